// Subtitle files beside an episode (SubRip, SubStation Alpha / Advanced
// SubStation, WebVTT) turned into WebVTT, the one subtitle format the web
// view's <track> reads. Pure functions: no file is read or written here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The kinds of subtitle text read: SubRip, SubStation Alpha (ASS and SSA),
// WebVTT.
enum class SubtitleFormat { Srt, Ass, Vtt };

// The format a file's name gives by its extension (.srt; .ass or .ssa;
// .vtt; any case), none for any other name.
std::optional<SubtitleFormat> SubtitleFormatOfName(std::string_view file_name);

// True for the extensions of subtitles the web view cannot be given: the
// pictures of PGS (.sup) and VobSub (.idx, .sub), and MicroDVD (.sub too).
bool IsPictureSubtitleName(std::string_view file_name);

// The result of a conversion.
struct WebVttText {
  // "WEBVTT" and the cues in order of their start (cues that start together
  // keep the file's order), UTF-8 with LF line ends. Just the header when
  // no cue was read.
  std::string text;
  std::size_t cues = 0;
  // Cues left out: their timing line cannot be read, or ends before it
  // starts. The text after such a line is skipped up to the next blank line.
  std::size_t broken = 0;
  // ASS/SSA markup WebVTT cannot hold was dropped: positions, colours,
  // fonts, sizes, effects and drawings. Italics, bold and underline, line
  // breaks and hard blanks are kept, from the style of the line too.
  bool markup_dropped = false;
  // The bytes hold NUL characters (UTF-16 or UTF-32 without their mark, or
  // not text at all): nothing was read.
  bool not_text = false;
  // Cyrillic letters make up most of the letters of the cues' text.
  bool cyrillic = false;
};

// Converts a subtitle file's bytes. The text is UTF-16 when it starts with
// that mark, UTF-8 (with or without its mark) when it is valid UTF-8, and
// Windows-1251 otherwise, as the episodes' text files are read (a file in
// yet another encoding comes out with the wrong letters). SubRip markup
// <i>, <b>, <u> (and {\i1} and the like) is kept, <font> and any other tag
// dropped, and text that WebVTT would take for markup is escaped. Work and
// memory grow in step with the input: one pass over it, a decoded copy of
// it, the cues' text and a table of 32 bytes a cue, then the output; a few
// times the input's size at most.
WebVttText ConvertToWebVtt(std::string_view bytes, SubtitleFormat format);

// A subtitle track's language: its code for the <track>'s srclang (empty
// when unknown) and the name the web view's menu shows (UTF-8, Russian).
struct SubtitleLanguage {
  std::string code;
  std::string label;
};

// The language the words between a video's name and its subtitle file's
// extension give (".ru", ".rus.forced", ".English"; any case), the first
// word that names one: a known code or name gives its own, any other word
// of two or three Latin letters is taken as a code and named by itself.
// When no word gives one: Russian when `cyrillic` (the cues are mostly
// Cyrillic), else unknown, labelled "Субтитры".
SubtitleLanguage LanguageOfSubtitle(std::string_view words, bool cyrillic);
