#include "subtitles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "text_fit.h"

namespace {

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

// The text's lines one by one, with LF, CR LF or a lone CR as line ends.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool Done() const { return at_ >= text_.size(); }
  // The line at the current place, without taking it.
  std::string_view Peek(std::size_t skip = 0) const {
    std::size_t at = at_;
    std::string_view line;
    for (std::size_t k = 0; k <= skip; ++k) {
      if (at >= text_.size()) return {};
      line = LineAt(at);
    }
    return line;
  }
  std::string_view Take() { return LineAt(at_); }

 private:
  std::string_view LineAt(std::size_t& at) const {
    const std::size_t end = text_.find_first_of("\r\n", at);
    const std::string_view line = text_.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text_.size() : end + 1;
    if (end != std::string_view::npos && text_[end] == '\r' && at < text_.size() && text_[at] == '\n') ++at;
    return line;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool Blank(std::string_view line) { return Trimmed(line).empty(); }

// A run of 1 to `most` digits at s[at]; false when there is none or it is
// longer.
bool Digits(std::string_view s, std::size_t& at, std::size_t most, std::int64_t& value) {
  std::size_t n = 0;
  value = 0;
  while (at + n < s.size() && IsDigit(s[at + n])) {
    if (++n > most) return false;
    value = value * 10 + (s[at + n - 1] - '0');
  }
  at += n;
  return n > 0;
}

// A time in milliseconds at s[at]: "H:MM:SS,mmm", "H:MM:SS.mmm", "MM:SS.mmm",
// "H:MM:SS.cc" (ASS), the fraction of one to three digits or none.
std::optional<std::int64_t> Time(std::string_view s, std::size_t& at) {
  std::int64_t parts[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    std::int64_t v = 0;
    if (!Digits(s, at, count == 0 ? 6 : 2, v)) return std::nullopt;
    parts[count++] = v;
    if (count == 3 || at >= s.size() || s[at] != ':') break;
    ++at;
  }
  if (count < 2) return std::nullopt;
  const std::int64_t hours = count == 3 ? parts[0] : 0, minutes = parts[count - 2], seconds = parts[count - 1];
  if (minutes > 59 || seconds > 59) return std::nullopt;
  std::int64_t ms = 0;
  if (at < s.size() && (s[at] == ',' || s[at] == '.')) {
    ++at;
    const std::size_t from = at;
    if (!Digits(s, at, 3, ms)) return std::nullopt;
    for (std::size_t n = at - from; n < 3; ++n) ms *= 10;
  }
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
}

struct Timing {
  std::int64_t start = 0, end = 0;
  std::string_view settings;  // what follows the end time
};

// "START --> END [settings]"; none when the line is not one, or ends before
// it starts.
std::optional<Timing> TimingLine(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && IsBlankChar(line[at])) ++at;
  const auto start = Time(line, at);
  if (!start) return std::nullopt;
  while (at < line.size() && IsBlankChar(line[at])) ++at;
  if (line.substr(at, 3) != "-->") return std::nullopt;
  at += 3;
  while (at < line.size() && IsBlankChar(line[at])) ++at;
  const auto end = Time(line, at);
  if (!end || *end < *start) return std::nullopt;
  if (at < line.size() && !IsBlankChar(line[at])) return std::nullopt;
  return Timing{*start, *end, Trimmed(line.substr(at))};
}

bool LooksLikeTiming(std::string_view line) { return line.find("-->") != std::string_view::npos; }

bool AllDigits(std::string_view s) {
  s = Trimmed(s);
  return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// The cues read so far: times, and where each one's text and settings lie
// in one shared buffer.
struct Cue {
  std::int64_t start, end;
  std::uint32_t text_at, text_size;
  std::uint32_t settings_at, settings_size;
};

// Italics, bold and underline as they stand while a cue's text is written,
// so that each tag is opened and closed once, in order.
struct Styling {
  bool italic = false, bold = false, underline = false;

  void Set(std::string& out, bool& flag, bool on, const char* tag) {
    if (flag == on) return;
    flag = on;
    out += on ? "<" : "</";
    out += tag;
    out += '>';
  }
  void CloseAll(std::string& out) {
    Set(out, underline, false, "u");
    Set(out, bold, false, "b");
    Set(out, italic, false, "i");
  }
};

class Converter {
 public:
  explicit Converter(WebVttText& result) : r_(result) {}

  // Appends one cue: its text lines trimmed, the empty ones dropped; a cue
  // with no text left is none.
  void AddCue(std::int64_t start, std::int64_t end, std::string_view text, std::string_view settings) {
    const std::size_t at = buffer_.size();
    std::size_t line_start = 0;
    while (line_start <= text.size()) {
      std::size_t nl = text.find('\n', line_start);
      if (nl == std::string_view::npos) nl = text.size();
      const std::string_view line = Trimmed(text.substr(line_start, nl - line_start));
      if (!line.empty() && !OnlyTags(line)) {
        if (buffer_.size() > at) buffer_ += '\n';
        buffer_ += line;
      }
      line_start = nl + 1;
    }
    if (buffer_.size() == at) return;
    const std::size_t text_size = buffer_.size() - at;
    buffer_ += settings;
    if (buffer_.size() > UINT32_MAX) {  // beyond any real file; the cue is left out
      buffer_.resize(at);
      return;
    }
    cues_.push_back({start, end, std::uint32_t(at), std::uint32_t(text_size), std::uint32_t(at + text_size),
                     std::uint32_t(settings.size())});
  }

  void Finish() {
    if (!std::is_sorted(cues_.begin(), cues_.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; }))
      std::stable_sort(cues_.begin(), cues_.end(), [](const Cue& a, const Cue& b) { return a.start < b.start; });
    std::string& out = r_.text;
    out.reserve(buffer_.size() + cues_.size() * 32 + 8);
    out = "WEBVTT\n";
    std::size_t cyrillic = 0, latin = 0;
    const Cue* previous = nullptr;
    for (const Cue& c : cues_) {
      const std::string_view text(buffer_.data() + c.text_at, c.text_size);
      // The same line twice at the same time (an ASS line drawn again as its
      // own shadow or outline) is shown once.
      if (previous && previous->start == c.start && previous->end == c.end &&
          text == std::string_view(buffer_.data() + previous->text_at, previous->text_size))
        continue;
      previous = &c;
      out += '\n';
      AppendTime(out, c.start);
      out += " --> ";
      AppendTime(out, c.end);
      if (c.settings_size) {
        out += ' ';
        out.append(buffer_, c.settings_at, c.settings_size);
      }
      out += '\n';
      out += text;
      out += '\n';
      ++r_.cues;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) ++latin;
        else if ((b == 0xD0 || b == 0xD1) && i + 1 < text.size()) ++cyrillic, ++i;
      }
    }
    r_.cyrillic = cyrillic > latin;
  }

  // SubRip and WebVTT: blocks parted by blank lines, each a timing line (an
  // index or identifier line may stand before it) and text lines.
  void Blocks(std::string_view text, SubtitleFormat format) {
    Lines lines(text);
    std::string cue;
    bool header = format == SubtitleFormat::Vtt;
    while (!lines.Done()) {
      if (Blank(lines.Peek())) {
        lines.Take();
        continue;
      }
      if (header) {  // "WEBVTT" and its header lines
        header = false;
        if (lines.Peek().starts_with("WEBVTT")) {
          SkipBlock(lines);
          continue;
        }
      }
      if (format == SubtitleFormat::Vtt && IsVttNonCue(lines.Peek())) {
        SkipBlock(lines);
        continue;
      }
      std::string_view timing_line = lines.Take();
      if (!LooksLikeTiming(timing_line)) {
        if (!LooksLikeTiming(lines.Peek()) || Blank(lines.Peek())) {
          ++r_.broken;
          SkipBlock(lines);
          continue;
        }
        timing_line = lines.Take();
      }
      const auto timing = TimingLine(timing_line);
      if (!timing) {
        ++r_.broken;
        SkipBlock(lines);
        continue;
      }
      cue.clear();
      srt_styling_ = {};
      while (!lines.Done() && !Blank(lines.Peek())) {
        // A blank line missing between two cues: the next one starts at its
        // timing line, or at its index right before one.
        const std::string_view next = lines.Peek();
        if (LooksLikeTiming(next) && TimingLine(next)) break;
        if (AllDigits(next) && TimingLine(lines.Peek(1))) break;
        const std::string_view line = lines.Take();
        if (format == SubtitleFormat::Vtt)
          VttLine(line, cue);
        else
          SrtLine(line, cue);
        cue += '\n';
      }
      AddCue(timing->start, timing->end, cue,
             format == SubtitleFormat::Vtt ? CleanSettings(timing->settings) : std::string());
    }
  }

  // Advanced SubStation Alpha and SubStation Alpha: the [Events] section's
  // Dialogue lines, with the styles of [V4+ Styles] (or [V4 Styles]).
  void Ass(std::string_view text) {
    Lines lines(text);
    std::string section;
    // Field places of the two sections; the ASS default when no Format line
    // says otherwise.
    std::vector<std::string> event_fields = {"layer", "start", "end", "style", "name",
                                             "marginl", "marginr", "marginv", "effect", "text"};
    std::vector<std::string> style_fields;
    std::string cue;
    while (!lines.Done()) {
      const std::string_view line = Trimmed(lines.Take());
      if (line.starts_with('[')) {
        section = Lowered(line);
        continue;
      }
      const bool events = section == "[events]";
      const bool styles = section == "[v4+ styles]" || section == "[v4 styles]";
      if (!events && !styles) continue;  // [Fonts], [Graphics], [Script Info]: nothing shown
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string key = Lowered(Trimmed(line.substr(0, colon)));
      const std::string_view value = line.substr(colon + 1);
      if (key == "format") {
        std::vector<std::string> fields;
        for (const std::string_view f : Split(value, SIZE_MAX)) fields.push_back(Lowered(Trimmed(f)));
        (events ? event_fields : style_fields) = std::move(fields);
      } else if (styles && key == "style") {
        AssStyle(Split(value, style_fields.size()), style_fields);
      } else if (events && key == "dialogue") {
        const std::vector<std::string_view> f = Split(value, event_fields.size());
        const auto field = [&](const char* name) -> std::optional<std::string_view> {
          const auto it = std::find(event_fields.begin(), event_fields.end(), name);
          if (it == event_fields.end() || std::size_t(it - event_fields.begin()) >= f.size()) return std::nullopt;
          return f[std::size_t(it - event_fields.begin())];
        };
        const auto start_field = field("start"), end_field = field("end"), text_field = field("text");
        std::optional<std::int64_t> start, end;
        if (start_field && end_field) {
          std::size_t a = 0, b = 0;
          const std::string_view s = Trimmed(*start_field), e = Trimmed(*end_field);
          start = Time(s, a);
          end = Time(e, b);
          if (a != s.size() || b != e.size()) start.reset();
        }
        if (!start || !end || *end < *start || !text_field) {
          ++r_.broken;
          continue;
        }
        Styling base;
        if (const auto style = field("style")) {
          const auto it = styles_.find(Lowered(Trimmed(*style)));
          if (it != styles_.end()) base = {it->second.italic, it->second.bold, it->second.underline};
        }
        cue.clear();
        Styling styling;
        styling.Set(cue, styling.italic, base.italic, "i");
        styling.Set(cue, styling.bold, base.bold, "b");
        styling.Set(cue, styling.underline, base.underline, "u");
        AssText(*text_field, base, styling, cue);
        AddCue(*start, *end, cue, {});
      }
    }
  }

 private:
  struct StyleFlags {
    bool italic = false, bold = false, underline = false;
  };

  // `value` split at its first `fields - 1` commas: the last field (an
  // event's text) keeps its own.
  static std::vector<std::string_view> Split(std::string_view value, std::size_t fields) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < fields) {
      const std::size_t comma = value.find(',');
      if (comma == std::string_view::npos) break;
      parts.push_back(value.substr(0, comma));
      value.remove_prefix(comma + 1);
    }
    parts.push_back(value);
    return parts;
  }

  void AssStyle(const std::vector<std::string_view>& f, const std::vector<std::string>& fields) {
    StyleFlags flags;
    std::string name;
    for (std::size_t k = 0; k < f.size() && k < fields.size(); ++k) {
      const std::string_view v = Trimmed(f[k]);
      const bool on = !v.empty() && v != "0";
      if (fields[k] == "name") name = Lowered(v);
      else if (fields[k] == "italic") flags.italic = on;
      else if (fields[k] == "bold") flags.bold = on && v != "400";
      else if (fields[k] == "underline") flags.underline = on;
    }
    if (!name.empty()) styles_[name] = flags;
  }

  // One override block's tags ("\i1\pos(10,20)"): italics, bold and
  // underline set, \r back to the line's style, drawing mode noted; the
  // rest is markup WebVTT cannot hold.
  void Overrides(std::string_view block, const Styling& base, Styling& s, std::string& out) {
    std::size_t at = block.find('\\');
    while (at != std::string_view::npos) {
      std::size_t end = block.find('\\', at + 1);
      // A tag's parentheses may hold a backslash (\clip with a drawing).
      if (const std::size_t paren = block.find('(', at); paren != std::string_view::npos && paren < end) {
        const std::size_t close = block.find(')', paren);
        end = close == std::string_view::npos ? std::string_view::npos : block.find('\\', close);
      }
      const std::string_view tag =
          Trimmed(block.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
      at = end;
      if (tag.empty()) continue;
      const char name = tag[0];
      const std::string_view rest = tag.substr(1);
      const bool number = std::all_of(rest.begin(), rest.end(), IsDigit);
      if ((name == 'i' || name == 'b' || name == 'u') && number) {
        bool on = !rest.empty() && rest != "0";
        if (name == 'b' && rest.size() >= 3) on = rest >= std::string_view("600");
        if (rest.empty()) on = name == 'i' ? base.italic : name == 'b' ? base.bold : base.underline;
        if (name == 'i') s.Set(out, s.italic, on, "i");
        if (name == 'b') s.Set(out, s.bold, on, "b");
        if (name == 'u') s.Set(out, s.underline, on, "u");
      } else if (name == 'r') {
        s.Set(out, s.underline, base.underline, "u");
        s.Set(out, s.bold, base.bold, "b");
        s.Set(out, s.italic, base.italic, "i");
        if (!rest.empty()) r_.markup_dropped = true;  // another style's look
      } else if (name == 'p' && number && !rest.empty()) {
        drawing_ = rest != "0";
        r_.markup_dropped = true;
      } else {
        r_.markup_dropped = true;
      }
    }
  }

  // An ASS line's text: "\N" a line break, "\h" a hard blank, "\n" a blank
  // (a break only in a wrapping mode WebVTT does not have), override blocks
  // read, comments in braces dropped, drawings left out.
  void AssText(std::string_view text, const Styling& base, Styling& s, std::string& out) {
    drawing_ = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '{') {
        const std::size_t close = text.find('}', i);
        if (close != std::string_view::npos) {
          Overrides(text.substr(i + 1, close - i - 1), base, s, out);
          i = close;
          continue;
        }
      }
      if (drawing_) continue;
      if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'N' || text[i + 1] == 'n' || text[i + 1] == 'h')) {
        out += text[i + 1] == 'N' ? "\n" : text[i + 1] == 'n' ? " " : "\xC2\xA0";
        ++i;
        continue;
      }
      Escaped(c, out);
    }
    s.CloseAll(out);
  }

  // A SubRip text line: <i>, <b>, <u> kept, ASS-style {\i1} read, every
  // other tag (<font ...>) dropped.
  void SrtLine(std::string_view line, std::string& out) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '<') {
        const std::size_t close = line.find('>', i);
        if (close != std::string_view::npos) {
          const std::string tag = Lowered(Trimmed(line.substr(i + 1, close - i - 1)));
          const std::string_view bare = std::string_view(tag).substr(tag.starts_with('/') ? 1 : 0);
          if (bare == "i" || bare == "b" || bare == "u") {
            out += '<';
            out += tag;
            out += '>';
            i = close;
            continue;
          }
          if (!bare.empty() && bare[0] >= 'a' && bare[0] <= 'z') {
            i = close;
            continue;
          }
        }
      } else if (c == '{' && i + 1 < line.size() && line[i + 1] == '\\') {
        const std::size_t close = line.find('}', i);
        if (close != std::string_view::npos) {
          Overrides(line.substr(i + 1, close - i - 1), Styling{}, srt_styling_, out);
          i = close;
          continue;
        }
      }
      Escaped(c, out);
    }
  }

  // A WebVTT text line as it is: only an arrow, which would start a new
  // cue, loses its ">".
  static void VttLine(std::string_view line, std::string& out) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.substr(i, 3) == "-->") {
        out += "--&gt;";
        i += 2;
      } else {
        out += line[i];
      }
    }
  }

  // Settings of a WebVTT cue ("align:start line:0"), kept when they are
  // plain words; anything else is dropped.
  static std::string CleanSettings(std::string_view settings) {
    for (const char c : settings)
      if (static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == '&') return {};
    return std::string(settings);
  }

  static bool IsVttNonCue(std::string_view line) {
    for (const std::string_view word : {"NOTE", "STYLE", "REGION"})
      if (line.starts_with(word) && (line.size() == word.size() || IsBlankChar(line[word.size()]))) return true;
    return false;
  }

  static void SkipBlock(Lines& lines) {
    while (!lines.Done() && !Blank(lines.Peek())) lines.Take();
  }

  static void Escaped(char c, std::string& out) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }

  // A line left with only tags and blanks shows nothing.
  static bool OnlyTags(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '<') {
        const std::size_t close = line.find('>', i);
        if (close == std::string_view::npos) return false;
        i = close + 1;
      } else if (IsBlankChar(line[i])) {
        ++i;
      } else {
        return false;
      }
    }
    return true;
  }

  static void AppendTime(std::string& out, std::int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d.%03d", static_cast<long long>(ms / 3600000),
                  int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
    out += buf;
  }

  WebVttText& r_;
  std::string buffer_;
  std::vector<Cue> cues_;
  std::map<std::string, StyleFlags> styles_;
  bool drawing_ = false;
  Styling srt_styling_;  // what {\i1} and the like set in the SubRip cue being read
};

}  // namespace

std::optional<SubtitleFormat> SubtitleFormatOfName(std::string_view file_name) {
  const std::string ext = Lowered(Extension(file_name));
  if (ext == "srt") return SubtitleFormat::Srt;
  if (ext == "ass" || ext == "ssa") return SubtitleFormat::Ass;
  if (ext == "vtt") return SubtitleFormat::Vtt;
  return std::nullopt;
}

bool IsPictureSubtitleName(std::string_view file_name) {
  const std::string ext = Lowered(Extension(file_name));
  return ext == "sup" || ext == "idx" || ext == "sub";
}

WebVttText ConvertToWebVtt(std::string_view bytes, SubtitleFormat format) {
  WebVttText result;
  Converter converter(result);
  {
    // The decoded copy goes before the output is written.
    const std::string text = DecodedText(bytes);
    if (text.find('\0') != std::string::npos) {
      result.not_text = true;
      result.text = "WEBVTT\n";
      return result;
    }
    if (format == SubtitleFormat::Ass)
      converter.Ass(text);
    else
      converter.Blocks(text, format);
  }
  converter.Finish();
  return result;
}

SubtitleLanguage LanguageOfSubtitle(std::string_view words, bool cyrillic) {
  struct Known {
    std::string_view code, label;
    std::string_view names[4];
  };
  static constexpr Known kKnown[] = {
      {"ru", "Русский", {"ru", "rus", "russian", "русский"}},
      {"en", "Английский", {"en", "eng", "english", "английский"}},
      {"uk", "Украинский", {"uk", "ukr", "ukrainian", "украинский"}},
      {"de", "Немецкий", {"de", "ger", "deu", "german"}},
      {"fr", "Французский", {"fr", "fre", "fra", "french"}},
      {"es", "Испанский", {"es", "spa", "spanish", ""}},
      {"it", "Итальянский", {"it", "ita", "italian", ""}},
      {"ja", "Японский", {"ja", "jpn", "japanese", ""}},
      {"zh", "Китайский", {"zh", "chi", "zho", "chinese"}},
  };
  // Words that say what kind of subtitles they are, not their language.
  static constexpr std::string_view kKinds[] = {"forced", "sdh", "cc", "hi", "full", "sub", "subs", "srt", "und"};
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t end = words.find('.', at);
    if (end == std::string_view::npos) end = words.size();
    const std::string word = Lowered(words.substr(at, end - at));
    at = end + 1;
    if (word.empty()) continue;
    for (const Known& k : kKnown)
      for (const std::string_view name : k.names)
        if (!name.empty() && word == name) return {std::string(k.code), std::string(k.label)};
    if (word == "рус") return {"ru", "Русский"};
    const bool letters = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (letters && word.size() >= 2 && word.size() <= 3 &&
        std::find(std::begin(kKinds), std::end(kKinds), word) == std::end(kKinds))
      return {word, word};
  }
  if (cyrillic) return {"ru", "Русский"};
  return {"", "Субтитры"};
}
