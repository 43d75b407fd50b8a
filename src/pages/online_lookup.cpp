#include "pages/online_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "catalogue/preference_file.h"
#include "objects.h"
#include "pages/page_composer.h"
#include "platform/download.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/regex.h"

namespace {

constexpr std::string_view kListingPath = "/fantastika/251-pervobytnoe-primeval-123-sezon-onlajn.html";
// A host under a top-level domain reserved never to resolve.
constexpr std::string_view kDefaultBase = "http://video-site.invalid/";
constexpr std::string_view kPrefix = "file=";
constexpr std::string_view kSuffix = "/play/pervobitnoe.xml";

// Every occurrence of `needle` removed in one pass from left to right; an
// occurrence formed by a removal stays.
std::string RemoveAll(std::string_view text, std::string_view needle) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

// True when `base` holds no pattern character other than ".", so that the
// pattern is "file=", the base and the suffix as plain text with "." matching
// any byte, joined by a lazy gap.
bool PlainBase(std::string_view base) {
  return base.find_first_of("\\^$|?*+()[]{}") == std::string_view::npos;
}

// Where the last text the suffix pattern matches ends in `line`, or 0 when it
// matches nowhere. The suffix's "." matches any byte.
std::size_t EndOfLastSuffix(std::string_view line) {
  if (line.size() < kSuffix.size()) return 0;
  for (std::size_t at = line.size() - kSuffix.size() + 1; at-- > 0;) {
    bool same = true;
    for (std::size_t i = 0; i < kSuffix.size() && same; ++i)
      same = kSuffix[i] == '.' || kSuffix[i] == line[at + i];
    if (same) return at + kSuffix.size();
  }
  return 0;
}

// Reads a whole regular file of at most `max_bytes`.
bool ReadWholeFile(const std::string& cp1251_path, std::size_t max_bytes, std::string* bytes) {
  UniqueFd fd = OpenForReading(cp1251_path);
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) return false;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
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

// True when the address names a scheme: letters, digits, "+", "-" or "."
// after a first letter, then "://".
bool IsUrl(std::string_view address) {
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (!(letter || (i > 0 && (digit || c == '+' || c == '-' || c == '.')))) return false;
  }
  return true;
}

}  // namespace

OnlineSettings DefaultOnlineSettings() {
  OnlineSettings s;
  s.VideoSiteBase = std::string(kDefaultBase);
  s.ListingPageAddress = std::string(kDefaultBase.substr(0, kDefaultBase.size() - 1)) + std::string(kListingPath);
  return s;
}

OnlineSettings ReadOnlineSettings() {
  OnlineSettings s = DefaultOnlineSettings();
  if (OpenPreferenceFile(std::string(OnlineSettingsFile)) != 0 && SelectGroup("online") != 0) {
    const std::string listing = ReadValue("listing", "");
    const std::string base = ReadValue("base", "");
    if (!listing.empty()) s.ListingPageAddress = listing;
    if (!base.empty()) s.VideoSiteBase = base;
  }
  ClosePreferenceFile();
  return s;
}

bool NextListingLine(std::string_view listing, std::size_t* pos, std::string_view* line) {
  std::size_t at = *pos;
  if (at >= listing.size()) return false;
  std::size_t end = at;
  while (end < listing.size() && listing[end] != '\n' && listing[end] != '\r' && listing[end] != '\0') ++end;
  *line = listing.substr(at, end - at);
  if (end < listing.size()) {
    // The ending bytes: CR LF together, any other one alone.
    end += listing[end] == '\r' && end + 1 < listing.size() && listing[end + 1] == '\n' ? 2 : 1;
  }
  *pos = end;
  return true;
}

std::vector<std::string_view> ListingLines(std::string_view listing) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  std::string_view line;
  while (NextListingLine(listing, &pos, &line)) lines.push_back(line);
  return lines;
}

std::string ListingPattern(const std::string& base) {
  return "(file=" + base + ")(.*?)(/play/pervobitnoe.xml)";
}

std::string online_detail::VideoIdentifier(std::string_view listing, const std::string& base, bool cut) {
  std::string identifier;
  // One compiled pattern serves every line of this lookup and is released
  // when it ends.
  CompiledPattern pattern(ListingPattern(base), PCRE2_DOTALL);
  if (!pattern) return identifier;
  const std::string prefix = std::string(kPrefix) + base;
  // A match ends with the suffix, so nothing behind a line's last suffix can
  // be part of one; leaving it out keeps prefixes without a suffix from
  // making the search quadratic. Valid only while the base is plain text.
  cut = cut && PlainBase(base);
  std::size_t pos = 0;
  std::string_view line;
  while (NextListingLine(listing, &pos, &line)) {
    if (cut) line = line.substr(0, EndOfLastSuffix(line));
    if (cut && line.empty()) continue;  // no suffix, so no match
    std::string found;
    bool matched = false, failed = false;
    std::size_t from = 0;
    while (from <= line.size()) {
      std::size_t begin = 0, end = 0;
      const auto r = pattern.Find(line, from, &begin, &end);
      if (r == CompiledPattern::Result::Error) failed = true;
      if (r != CompiledPattern::Result::Match) break;
      found = RemoveAll(RemoveAll(line.substr(begin, end - begin), prefix), kSuffix);
      matched = true;
      // Only a base with pattern syntax can give an empty match; the next
      // search then starts one byte further.
      from = end > begin ? end : begin + 1;
    }
    if (matched && !failed) identifier = std::move(found);
  }
  return identifier;
}

std::string VideoIdentifier(std::string_view listing, const std::string& base) {
  return online_detail::VideoIdentifier(listing, base, true);
}

std::string PlayerPage(const std::string& base, const std::string& identifier) {
  std::string page(PageStyle);
  // The base is escaped for an unquoted attribute in both places (the source
  // is unquoted; in the quoted flashvars the same references decode alike),
  // so the player is given exactly its bytes and no markup.
  page += "<EMBED src=";
  page += EscapeUnquotedAttribute(base);
  page += "mediaplayerser.swf width=565 height=550 type=application/x-shockwave-flash ";
  page += "flashvars='&amp;displayheight=430&amp;file=";
  page += EscapeUnquotedAttribute(base);
  page += EscapeAttribute(identifier);
  page +=
      "/play/pervobitnoe.xml&#13;&#10;&amp;height=550&amp;width=565&amp; "
      "overstretch=true&amp;autostart=false&amp;shuffle&#13;&#10;&amp;backcolor=0xdbdbdb&amp;"
      "lightcolor=0xff6f02&=false' ";
  page += "allowscriptaccess='always' ";
  page += "allowfullscreen='true'>";
  return page;
}

bool FetchListing(const std::string& address) {
  if (IsUrl(address)) return DownloadToFile(Cp1251ToUtf8(address), ListingFile);
  std::string bytes;
  if (ReadWholeFile(address, CurrentDownloadLimits().max_bytes, &bytes) &&
      WriteWholeFile(ListingFile, bytes))
    return true;
  DeleteFile(ListingFile);
  return false;
}

void ShowOnlinePlayer() {
  DeleteFile(PageFile);
  const OnlineSettings settings = ReadOnlineSettings();
  FetchListing(settings.ListingPageAddress);
  std::string listing;
  std::string identifier;
  if (ReadWholeFile(ListingFile, CurrentDownloadLimits().max_bytes, &listing))
    identifier = VideoIdentifier(listing, settings.VideoSiteBase);
  ShowPage(PlayerPage(settings.VideoSiteBase, identifier));
  DeleteFile(ListingFile);
}
