#include "pages/page_composer.h"

#include "catalogue/series.h"
#include "platform/files.h"
#include "platform/page_place.h"
#include "platform/picture.h"

namespace {

// `text` with the characters that end or open markup in a quoted attribute
// value as character references, and, when `unquoted`, also those that end
// an unquoted value or begin another attribute.
std::string Escape(std::string_view text, bool unquoted) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const char* reference = nullptr;
    switch (c) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = "&quot;"; break;
      case '\'': reference = "&#39;"; break;
      case '=': reference = unquoted ? "&#61;" : nullptr; break;
      case '`': reference = unquoted ? "&#96;" : nullptr; break;
      case '\t': reference = unquoted ? "&#9;" : nullptr; break;
      case '\n': reference = unquoted ? "&#10;" : nullptr; break;
      case '\f': reference = unquoted ? "&#12;" : nullptr; break;
      case '\r': reference = unquoted ? "&#13;" : nullptr; break;
      case ' ': reference = unquoted ? "&#32;" : nullptr; break;
      default: break;
    }
    if (reference)
      out += reference;
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string EscapeAttribute(std::string_view text) { return Escape(text, false); }

std::string EscapeUnquotedAttribute(std::string_view text) { return Escape(text, true); }

bool IsScriptAddress(std::string_view address) {
  std::size_t i = 0;
  while (i < address.size() && static_cast<unsigned char>(address[i]) <= 0x20) ++i;
  std::string scheme;
  for (; i < address.size() && scheme.size() <= 10; ++i) {
    const char c = address[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme == "javascript" || scheme == "vbscript";
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return false;
}

namespace {

// The poster's path as a relative address of the page: the characters an
// address parser would take as something else than the path ("#" starts a
// fragment, "?" a query, "%" an escape, and a tab is dropped) are escaped as
// %XX, so the web view looks for the file of that very name; every other
// byte stands as it is, so a plain name's page is unchanged.
std::string PosterAddress(const std::string& series) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : PosterPath(series)) {
    if (c == '#' || c == '?' || c == '%' || c == '\t') {
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string PosterPage(const std::string& series) {
  std::string page(PageStyle);
  page += "<img src='";
  page += EscapeAttribute(PosterAddress(series));
  page += "' width='480' height='280'/>";
  return page;
}

std::string PageBase() {
  const std::string folder = WorkingFolderAddressForPage();
  return folder.empty() ? std::string() : "<base href='" + EscapeAttribute(folder) + "'>";
}

std::string PosterPageWithoutPicture() { return std::string(PageStyle); }

std::string EpisodePage(const std::string& address) {
  std::string page(PageStyle);
  page += "<iframe src='";
  if (!IsScriptAddress(address)) page += EscapeAttribute(address);
  page += "'";
  page += " width='480'";
  page += " frameborder='0'";
  page += " height='280'>";
  page += "</iframe>";
  return page;
}

std::string PageAddress() {
  return PagesMoved() ? AbsoluteFileAddress(PagePath(PageFile)) : FileAddress(PageFile);
}

std::string PlacePage(const std::string& page) {
  // A new file renamed over the name: a link or FIFO standing there is
  // replaced, and the web view never reads half a page. When the working
  // folder refuses it, the page goes to the user's folder, led by a base
  // address so that "film/..." still finds the catalogue; when that fails
  // too, the view is emptied rather than left on a page of another run. A
  // folder another viewer holds is never written, not even then.
  if (WorkingFolderTakesPages() && ReplaceFileContents(PageFile, page + "\r\n")) {
    NoteWrittenPage(PageFile);
  } else if (MovePagesToUserFolder() && ReplaceFileContents(PagePath(PageFile), PageBase() + page + "\r\n")) {
    NoteWrittenPage(PagePath(PageFile));
  } else {
    return "about:blank";
  }
  return PageAddress();
}

namespace {

// Whether the poster page may name the series' picture. The web view reads
// and decodes it on its own, so it must pass what a still passes here: a
// regular file (never a FIFO or device, which are not even opened) that
// decodes within the picture limits. A missing file is harmless and keeps
// the page as it always is.
bool PosterMayBeShown(const std::string& series) {
  if (!IsSafeSeriesName(series)) return false;
  const std::string path = PosterPath(series);
  if (PathIsMissing(path)) return true;
  // Only a regular file opens for decoding.
  return DecodePicture(path).has_value();
}

}  // namespace

std::string PosterPageToShow(const std::string& series) {
  return PosterMayBeShown(series) ? PosterPage(series) : PosterPageWithoutPicture();
}
