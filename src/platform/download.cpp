#include "platform/download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/files.h"

namespace {

struct EasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// Where the body goes while a transfer runs.
struct Sink {
  const FileHandle* file = nullptr;
  std::size_t written = 0;
  std::size_t max_bytes = 0;
  bool failed = false;
};

// Writes a piece of the body; a short count makes libcurl abort the transfer.
// The size limit is enforced here because libcurl checks its own maximum only
// against an announced length, not while a transfer runs.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (n > sink->max_bytes - sink->written) {
    sink->failed = true;
    return 0;
  }
  if (!WriteFully(*sink->file, std::string_view(data, n))) {
    sink->failed = true;
    return 0;
  }
  sink->written += n;
  return n;
}

bool GlobalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

bool Transfer(const std::string& address, Sink* sink) {
  if (!GlobalInit()) return false;
  EasyHandle curl(curl_easy_init());
  if (!curl) return false;
  const DownloadLimits& limits = CurrentDownloadLimits();
  CURL* c = curl.get();
  bool set = curl_easy_setopt(c, CURLOPT_URL, address.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.total_ms) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                              static_cast<curl_off_t>(limits.max_bytes)) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_USERAGENT, "tvshelf") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEDATA, sink) == CURLE_OK;
  if (!set) return false;
  sink->max_bytes = limits.max_bytes;
  if (curl_easy_perform(c) != CURLE_OK || sink->failed) return false;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status < 400;
}

}  // namespace

DownloadLimits& CurrentDownloadLimits() {
  static DownloadLimits limits;
  return limits;
}

bool DownloadToFile(const std::string& address, const std::string& cp1251_path) {
  // The body goes to a new file that replaces the path only when the
  // transfer succeeded: a link or FIFO at the path is never written through
  // or waited on.
  ReplacementFile file(cp1251_path);
  if (file.file()) {
    Sink sink;
    sink.file = &file.file();
    if (Transfer(address, &sink) && file.Commit()) return true;
  }
  RemoveFile(cp1251_path);
  return false;
}
