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

namespace {

// Text for a quoted attribute.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string PlayerPageHtml(const PlayerPage& page) {
  std::string tracks;
  for (const PlayerTrack& t : page.tracks) {
    tracks += "<track kind='subtitles' src='" + Escaped(t.src) + "'";
    if (!t.srclang.empty()) tracks += " srclang='" + Escaped(t.srclang) + "'";
    tracks += " label='" + Escaped(t.label) + "'";
    if (t.on) tracks += " default";
    tracks += ">";
  }
  // The engine sizes cues from the video's height, 5 % of 280 pixels: too
  // small to read in the frame, so the cues get the window's own text size
  // and a band that keeps them readable on any picture.
  const std::string cue_style =
      page.tracks.empty() ? std::string()
                          : "video::cue{font-family:'DejaVu Sans',sans-serif;font-size:18px;line-height:1.3;"
                            "color:#FFFFFF;background:rgba(10,10,10,0.8)}";
  // WebKitGTK leaves every track off whatever `default` says (its captions
  // preference, which no setting of the web view reaches, is "forced only"):
  // the page turns the default one on itself.
  const bool any_on = std::any_of(page.tracks.begin(), page.tracks.end(), [](const PlayerTrack& t) { return t.on; });
  const std::string turn_on =
      any_on ? "<script>(function(){var t=document.querySelector('track[default]').track;"
               "function on(){t.mode='showing'}on();"
               "document.querySelector('video').addEventListener('loadedmetadata',on)})()</script>"
             : std::string();
  return "<!DOCTYPE html>\r\n"
         "<html><head><style>html,body{margin:0;padding:0;background:#0A0A0A;overflow:hidden}"
         "video{display:block;width:480px;height:280px;background:#0A0A0A}" +
         cue_style + "</style></head>\r\n"
         "<body><video src='" +
         Escaped(page.video) + "' width='480' height='280' autoplay controls>" + tracks +
         "</video>" + turn_on + "</body></html>\r\n";
}
