#include "pages/page_composer.h"

#include <unistd.h>

#include "catalogue/series.h"
#include "objects.h"
#include "platform/files.h"
#include "toolkit/toolkit.h"

std::string EscapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PosterPage(const std::string& series) {
  std::string page(PageStyle);
  page += "<img src='";
  page += EscapeAttribute(PosterPath(series));
  page += "' width='480' height='280'/>";
  return page;
}

std::string EpisodePage(const std::string& address) {
  std::string page(PageStyle);
  page += "<iframe src='";
  page += EscapeAttribute(address);
  page += "'";
  page += " width='480'";
  page += " frameborder='0'";
  page += " height='280'>";
  page += "</iframe>";
  return page;
}

std::string PageAddress() {
  std::string dir = WorkingDirectory();
  // Without a readable working directory (too long a path), the kernel still
  // names it, also to the web view's own processes.
  if (dir.empty()) dir = "/proc/" + std::to_string(::getpid()) + "/cwd";
  if (dir.back() != '/') dir += '/';
  return "file://localhost" + dir + NativeFileName(PageFile);
}

void ShowPage(const std::string& page) {
  // A new file renamed over the name: a link or FIFO standing there is
  // replaced, and the web view never reads half a page.
  ReplaceFile(PageFile, page + "\r\n");
  tk::Navigate(WebView, PageAddress());
}

void ShowPoster(const std::string& series) { ShowPage(PosterPage(series)); }

void ShowEpisodePage(const std::string& address) {
  DeleteFile(PageFile);
  ShowPage(EpisodePage(address));
}
