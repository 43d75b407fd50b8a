#include "player_page.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Extensions the web view takes for a video type it shows as a page, each
// with the containers of that type.
struct ShownType {
  std::string_view extension;
  std::string_view containers[2];
};
constexpr ShownType kShownTypes[] = {
    {".webm", {"video/webm", "video/x-matroska"}},
    {".mkv", {"video/x-matroska", "video/webm"}},
    {".mp4", {"video/quicktime", ""}},
    {".mov", {"video/quicktime", ""}},
    {".ogv", {"video/ogg", "application/ogg"}},
    {".avi", {"video/x-msvideo", ""}},
    {".flv", {"video/x-flv", ""}},
};

std::string Lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

}  // namespace

bool ShownAsOwnPage(const std::string& file_name, const std::string& container) {
  const std::string name = Lowered(file_name);
  // A name without an extension gets its type from the content.
  const bool by_content = name.find('.') == std::string::npos;
  for (const ShownType& t : kShownTypes) {
    if (!by_content && (!name.ends_with(t.extension) || name.size() == t.extension.size())) continue;
    for (std::string_view c : t.containers)
      if (!c.empty() && c == container) return true;
  }
  return false;
}

std::string PlayerPageHtml(const PlayerPage& page) {
  std::string src;
  for (const char c : page.video) {
    switch (c) {
      case '&': src += "&amp;"; break;
      case '\'': src += "&#39;"; break;
      case '"': src += "&quot;"; break;
      case '<': src += "&lt;"; break;
      case '>': src += "&gt;"; break;
      default: src += c;
    }
  }
  return "<!DOCTYPE html>\r\n"
         "<html><head><style>html,body{margin:0;padding:0;background:#0A0A0A;overflow:hidden}"
         "video{display:block;width:480px;height:280px;background:#0A0A0A}</style></head>\r\n"
         "<body><video src='" +
         src + "' width='480' height='280' autoplay controls></video></body></html>\r\n";
}
