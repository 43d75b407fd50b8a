#include "pages/online_lookup.h"

#include <cstdint>

#include "catalogue/preference_file.h"
#include "pages/page_composer.h"
#include "platform/download.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/page_place.h"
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// The local path a "file:" URL names, as a Windows-1251 path: the host empty
// or "localhost", the query and fragment left off, percent escapes decoded to
// the bytes of the file-system name. False when the URL names another host
// or a name that has no Windows-1251 spelling.
bool FileUrlPath(std::string_view address, std::string* cp1251_path) {
  std::string_view rest = address.substr(address.find("://") + 3);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string host(rest.substr(0, slash));
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (!host.empty() && host != "localhost") return false;
  rest = rest.substr(slash);
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Decoded, the path names the file as the file system does (UTF-8 here),
  // like the rest of the address after its conversion.
  const std::string utf8 = Cp1251ToUtf8(rest);
  std::string native;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '%' && i + 2 < utf8.size() && HexValue(utf8[i + 1]) >= 0 && HexValue(utf8[i + 2]) >= 0) {
      native += static_cast<char>(HexValue(utf8[i + 1]) * 16 + HexValue(utf8[i + 2]));
      i += 2;
    } else {
      native += utf8[i];
    }
  }
  if (native.find('\0') != std::string::npos) return false;
  native = LocalPathOfFileUrl(native);
  *cp1251_path = Utf8ToCp1251(native);
  return Cp1251ToUtf8(*cp1251_path) == native;
}

bool IsFileUrl(std::string_view address) {
  if (address.size() < 7) return false;
  std::string scheme(address.substr(0, 7));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return scheme == "file://";
}

// Copies a local listing into the listing file: a regular file only, of at
// most the download size limit.
bool CopyListing(const std::string& cp1251_path) {
  std::string bytes;
  return ReadWholeFile(cp1251_path, CurrentDownloadLimits().max_bytes, &bytes) &&
         ReplaceFileContents(PagePath(ListingFile), bytes);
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
  PreferenceFile reader;
  if (reader.Open(std::string(OnlineSettingsFile)) && reader.SelectGroup(std::string(OnlineGroup))) {
    const std::string listing = reader.ReadValue("listing", "");
    const std::string base = reader.ReadValue("base", "");
    if (!listing.empty()) s.ListingPageAddress = listing;
    if (!base.empty()) s.VideoSiteBase = base;
  }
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

std::string online_detail::VideoIdentifier(std::string_view listing, const std::string& base, bool cut,
                                           const LookupBudget& limits) {
  std::string identifier;
  SearchBudget budget(limits.time, limits.steps);
  // One compiled pattern serves every line of this lookup and is released
  // when it ends. Every search takes from the lookup's budget, so neither a
  // base with nested repeats nor a long line can hold the window for long.
  CompiledPattern pattern(ListingPattern(base), PCRE2_DOTALL, CompiledPattern::kDefaultMatchLimit, &budget);
  if (!pattern) return identifier;
  const std::string prefix = std::string(kPrefix) + base;
  // A match ends with the suffix, so nothing behind a line's last suffix can
  // be part of one; leaving it out keeps prefixes without a suffix from
  // making the search quadratic. Valid only while the base is plain text.
  cut = cut && PlainBase(base);
  std::size_t pos = 0;
  std::string_view line;
  while (NextListingLine(listing, &pos, &line)) {
    if (!budget.Step()) break;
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
    // A line cut short by the budget counts as failed, and ends the search.
    if (budget.Spent()) break;
    if (matched && !failed) identifier = std::move(found);
  }
  return identifier;
}

std::string VideoIdentifier(std::string_view listing, const std::string& base, const LookupBudget& budget) {
  return online_detail::VideoIdentifier(listing, base, true, budget);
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
  bool fetched = false;
  if (!IsUrl(address)) {
    fetched = CopyListing(address);
  } else if (IsFileUrl(address)) {
    // Read like a plain path, never through the downloader, which would wait
    // on a FIFO or read a device without end.
    std::string path;
    fetched = FileUrlPath(address, &path) && CopyListing(path);
  } else {
    return DownloadToFile(Cp1251ToUtf8(address), PagePath(ListingFile));
  }
  if (!fetched) RemoveFile(PagePath(ListingFile));
  return fetched;
}

std::string OnlinePlayerPage() {
  RemoveFile(PagePath(PageFile));
  const OnlineSettings settings = ReadOnlineSettings();
  std::string listing;
  std::string identifier;
  // Only a listing fetched now is read: a failed fetch gives no identifier,
  // whatever file an earlier run left at the name.
  if (FetchListing(settings.ListingPageAddress) &&
      ReadWholeFile(PagePath(ListingFile), CurrentDownloadLimits().max_bytes, &listing))
    identifier = VideoIdentifier(listing, settings.VideoSiteBase);
  RemoveFile(PagePath(ListingFile));
  return PlayerPage(settings.VideoSiteBase, identifier);
}
