#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/encoding.h"

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string NativeFileName(std::string_view cp1251_path) {
  return Cp1251ToUtf8(cp1251_path);
}

UniqueFd OpenForReading(std::string_view cp1251_path) {
  const std::string name = NativeFileName(cp1251_path);
  if (name.empty()) return {};
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return {};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::size_t ReadFully(int fd, char* to, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd, to + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool FileSize(int fd, std::uint64_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

char* AllocateReadBuffer(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes < 4 * kHugePage || bytes > static_cast<std::size_t>(-1) - kHugePage)
    return static_cast<char*>(std::malloc(bytes));
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p != nullptr) ::madvise(p, rounded, MADV_HUGEPAGE);
  return static_cast<char*>(p);
}

bool WriteFully(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadWholeFile(std::string_view cp1251_path, std::size_t max_bytes, std::string* bytes) {
  const UniqueFd fd = OpenForReading(cp1251_path);
  return fd && ReadWholeFile(fd.get(), max_bytes, bytes);
}

bool ReadWholeFile(int fd, std::size_t max_bytes, std::string* bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) return false;
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > max_bytes - out.size()) return false;  // grew meanwhile
    out.append(buf, static_cast<std::size_t>(n));
  }
  *bytes = std::move(out);
  return true;
}

bool WriteWholeFile(std::string_view cp1251_path, std::string_view bytes) {
  const std::string name = NativeFileName(cp1251_path);
  if (name.empty()) return false;
  UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) return false;
  if (!WriteFully(fd.get(), bytes)) return false;
  return ::close(fd.release()) == 0;
}

bool DeleteFile(std::string_view cp1251_path) {
  const std::string name = NativeFileName(cp1251_path);
  return !name.empty() && ::unlink(name.c_str()) == 0;
}

std::string WorkingDirectory() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

ReplacementFile::ReplacementFile(std::string_view cp1251_path) : target_(NativeFileName(cp1251_path)) {
  if (target_.empty() || target_.back() == '/') return;
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  // A name no one else picks: the process, a counter and the clock. A name
  // that exists already (left by a crash, or planted) is never opened;
  // another one is tried.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = folder + ".tvshelf-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::to_string(now) + ".tmp";
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
    if (fd) {
      temporary_ = std::move(name);
      fd_ = std::move(fd);
      return;
    }
    if (errno != EEXIST) return;
  }
}

ReplacementFile::~ReplacementFile() {
  fd_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::Commit() {
  if (!fd_) return false;
  const bool closed = ::close(fd_.release()) == 0;
  if (!closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

bool ReplaceFile(std::string_view cp1251_path, std::string_view bytes) {
  ReplacementFile file(cp1251_path);
  if (file.fd() < 0) return false;
  return WriteFully(file.fd(), bytes) && file.Commit();
}
