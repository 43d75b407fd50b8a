/*
 * Pairs the files beside the videos with them by folder and name, pulls two texts out of .nfo
 * bytes and flattens pictures to RGB. Sorting takes two passes over the same list: the first
 * indexes possible videos, the second looks every other kind of file up in that index. The .nfo
 * reader is a plain text search, not an XML parser, so broken markup gives empty texts instead of
 * an error.
 */
#include "artwork.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "text_fit.h"
#include "subtitles.h"

namespace add {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name whose only dot comes first, such as ".nfo", has no extension.
std::string Extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : Lower(name.substr(dot + 1));
}

bool IsPictureExtension(const std::string& ext) { return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "bmp"; }

std::string Folder(const SourceFile& f) { return fs::path(f.path).parent_path().string() + "/"; }

// The text between <tag ...> and </tag>, or empty.
std::string Element(std::string_view xml, const std::string& tag) {
  std::size_t at = 0;
  while ((at = xml.find("<" + tag, at)) != std::string_view::npos) {
    const std::size_t after = at + tag.size() + 1;
    // The character after the name must end it, or "<title" would also match "<titles>".
    if (after < xml.size() && (xml[after] == '>' || xml[after] == ' ')) break;
    at = after;
  }
  if (at == std::string_view::npos) return {};
  const std::size_t open_end = xml.find('>', at);
  const std::size_t close = xml.find("</" + tag + ">", open_end);
  if (open_end == std::string_view::npos || close == std::string_view::npos) return {};
  return std::string(xml.substr(open_end + 1, close - open_end - 1));
}

std::string DecodeEntities(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::size_t semi = s[i] == '&' ? s.find(';', i) : std::string::npos;
    // A "&" with no ";" within ten characters is ordinary text and is copied as it is.
    if (semi == std::string::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    const std::string name = s.substr(i + 1, semi - i - 1);
    static const std::map<std::string, std::string> kNamed = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    unsigned long cp = 0;
    if (const auto it = kNamed.find(name); it != kNamed.end()) {
      out += it->second;
    } else if (name.size() > 1 && name[0] == '#' &&
               (cp = std::strtoul(name.c_str() + (name[1] == 'x' ? 2 : 1), nullptr, name[1] == 'x' ? 16 : 10)) > 0 &&
               cp < 0x110000) {
      // The code point is written as UTF-8: "&#1071;" is 0x42F and gives the bytes D0 AF.
      if (cp < 0x80) out += char(cp);
      else if (cp < 0x800) out += {char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
      else if (cp < 0x10000) out += {char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 0x3F)), char(0x80 | (cp & 0x3F))};
      else out += {char(0xF0 | cp >> 18), char(0x80 | (cp >> 12 & 0x3F)), char(0x80 | (cp >> 6 & 0x3F)), char(0x80 | (cp & 0x3F))};
    } else {
      out += s.substr(i, semi - i + 1);
    }
    // Decoded text is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
    i = semi;
  }
  return out;
}

std::string ElementText(std::string_view xml, const std::string& tag) {
  std::string text = Element(xml, tag);
  // CDATA is literal, so its entities stay undecoded; 12 is the nine opening characters plus the
  // three closing ones.
  if (text.starts_with("<![CDATA[") && text.ends_with("]]>")) return CollapseBlanks(text.substr(9, text.size() - 12));
  return CollapseBlanks(DecodeEntities(text));
}

}  // namespace

SortedFiles SortOutFiles(const std::vector<SourceFile>& files) {
  SortedFiles sorted;
  // Every file that may be a video, by folder/stem and by folder/name.
  std::map<std::string, std::string> videos;
  // The index must be complete before the second pass, as a sidecar may come before its video in
  // the list.
  for (const SourceFile& f : files) {
    const std::string ext = Extension(f.name);
    if (ext == "txt" || ext == "nfo" || IsPictureExtension(ext) || SubtitleFormatOfName(f.name) ||
        IsPictureSubtitleName(f.name))
      continue;
    // emplace keeps the first entry: with a.mkv before a.mp4, a.srt goes to a.mkv. The full-name
    // key below lets a.mkv.txt find its video.
    videos.emplace(Folder(f) + Stem(f.name), f.path);
    videos.emplace(Folder(f) + f.name, f.path);
  }
  auto video_of = [&](const SourceFile& f, const std::string& stem) -> std::string {
    const auto it = videos.find(Folder(f) + stem);
    return it == videos.end() ? std::string() : it->second;
  };
  for (const SourceFile& f : files) {
    const std::string ext = Extension(f.name), stem = Stem(f.name), lower = Lower(stem);
    if (SubtitleFormatOfName(f.name)) {
      // "a.b.ru.srt": the video "a.b.ru", else "a.b", else "a".
      std::string v;
      for (std::string stem_left = stem; v.empty();) {
        v = video_of(f, stem_left);
        const std::size_t dot = stem_left.rfind('.');
        if (!v.empty() || dot == std::string::npos || dot == 0) break;
        stem_left.resize(dot);
      }
      if (v.empty())
        sorted.lone_subtitles.push_back(f);
      else
        sorted.subtitles_of[v].push_back(f.path);
      continue;
    }
    if (IsPictureSubtitleName(f.name)) {
      sorted.picture_subtitles.push_back(f);
      continue;
    }
    if (ext == "txt") {
      if (const std::string v = video_of(f, stem); !v.empty()) {
        // The last match wins here, unlike the poster, where the first is kept. A .txt without a
        // video falls through to the candidates.
        sorted.sidecar_of[v] = f.path;
        continue;
      }
    } else if (ext == "nfo") {
      if (Lower(f.name) == "tvshow.nfo") {
        if (sorted.show_nfo.empty()) sorted.show_nfo = f.path;
      } else if (const std::string v = video_of(f, stem); !v.empty()) {
        sorted.nfo_of[v] = f.path;
      }
      continue;
    } else if (IsPictureExtension(ext)) {
      if (lower == "poster" || lower == "folder" || lower == "cover") {
        if (sorted.poster.empty()) sorted.poster = f.path;
        continue;
      }
      if (lower.ends_with("-thumb") && ext != "bmp") {
        // Lower works byte for byte, so cutting the six characters of "-thumb" from the unlowered
        // stem is exact and keeps the case the index needs.
        if (const std::string v = video_of(f, stem.substr(0, stem.size() - 6)); !v.empty()) sorted.thumb_of[v] = f.path;
        continue;
      }
    }
    sorted.candidates.push_back(f);
  }
  for (auto& [video, subtitles] : sorted.subtitles_of) std::sort(subtitles.begin(), subtitles.end());
  return sorted;
}

NfoText ParseNfo(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return {ElementText(bytes, "title"), ElementText(bytes, "plot")};
}

Frame FrameOfPicture(const Picture& picture) {
  Frame f;
  f.width = picture.width;
  f.height = picture.height;
  // Widening before multiplying keeps large pictures from overflowing int.
  f.rgb.resize(std::size_t(f.width) * std::size_t(f.height) * 3);
  for (std::size_t i = 0; i < std::size_t(f.width) * std::size_t(f.height); ++i) {
    const std::uint8_t* p = &picture.rgba[i * 4];
    // Blends over a background of 10 in each channel, with 127 added to round to nearest. A value
    // of 200 at alpha 128 gives (25600 + 1270 + 127) / 255 = 105; alpha 0 gives 10 and alpha 255
    // leaves the colour unchanged.
    for (int c = 0; c < 3; ++c) f.rgb[i * 3 + c] = std::uint8_t((p[c] * p[3] + 10 * (255 - p[3]) + 127) / 255);
  }
  return f;
}

}  // namespace add
