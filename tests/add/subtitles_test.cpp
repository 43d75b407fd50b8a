// Subtitle files turned into WebVTT: the text, timing, line breaks and
// styling that survive, what is dropped and counted, and the work done on a
// file of tens of megabytes.
#include "subtitles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "fixture.h"

namespace {

// UTF-16 little endian with its mark, from ASCII and Cyrillic UTF-8 text.
std::string Utf16Le(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned cp = static_cast<unsigned char>(utf8[i]);
    if (cp >= 0xC0) {
      cp = (cp & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      ++i;
    }
    out += char(cp & 0xFF);
    out += char(cp >> 8);
  }
  return out;
}

const std::string kAss =
    "[Script Info]\r\nScriptType: v4.00+\r\n\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, Underline\r\n"
    "Style: Default,Arial,20,&H00FFFFFF,0,0,0\r\n"
    "Style: Мысли,Arial,20,&H00FFFFFF,0,-1,0\r\n\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    // Out of order, a position and a colour, a comma in the text, a break.
    "Dialogue: 0,0:00:05.50,0:00:07.00,Default,,0,0,0,,{\\pos(10,20)\\c&H0000FF&}Да, сэр,\\Nкапитан\r\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Мысли,,0,0,0,,Где я?\r\n"
    "Comment: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,не показывать\r\n"
    // Italics switched on and off, and \\r back to the style; a hard blank.
    "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\i1}Тише{\\i0} —\\hсказал {\\b1}он{\\r}.\r\n"
    // A drawing, and the same line twice as its own shadow.
    "Dialogue: 1,0:00:08.00,0:00:09.00,Default,,0,0,0,,{\\p1}m 0 0 l 100 0 100 100{\\p0}Конец\r\n"
    "Dialogue: 0,0:00:08.00,0:00:09.00,Default,,0,0,0,,Конец\r\n"
    "Dialogue: 0,0:00:0x.00,0:00:09.00,Default,,0,0,0,,время не читается\r\n"
    "\r\n[Fonts]\r\nfontname: a.ttf\r\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,не реплика\r\n";

TEST(Subtitles, ConvertedToWebVtt) {
  struct Case {
    const char* what;
    SubtitleFormat format;
    std::string bytes;
    std::string vtt;  // after "WEBVTT\n"
    std::size_t broken = 0;
    bool markup_dropped = false;
  };
  const std::vector<Case> cases = {
      {"UTF-8 with its mark, CR LF, italics and two lines, no blank line at the end", SubtitleFormat::Srt,
       "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Привет,</i>\r\nмир\r\n\r\n"
       "2\r\n00:00:03,000 --> 00:00:04,000\r\nПока",
       "\n00:00:01.000 --> 00:00:02.500\n<i>Привет,</i>\nмир\n\n00:00:03.000 --> 00:00:04.000\nПока\n"},
      {"Windows-1251", SubtitleFormat::Srt, W("1\n00:00:01,000 --> 00:00:02,000\nЁлка горит\n\n"),
       "\n00:00:01.000 --> 00:00:02.000\nЁлка горит\n"},
      {"UTF-16 with its mark, lone CR line ends", SubtitleFormat::Srt,
       Utf16Le("1\r00:00:01,000 --> 00:00:02,000\rДа\r"), "\n00:00:01.000 --> 00:00:02.000\nДа\n"},
      {"overlapping cues out of order: both kept, sorted by start", SubtitleFormat::Srt,
       "1\n00:00:05,000 --> 00:00:08,000\nB\n\n2\n00:00:01,000 --> 00:00:06,000\nA\n\n3\n00:00:05,000 --> "
       "00:00:06,000\nC\n",
       "\n00:00:01.000 --> 00:00:06.000\nA\n\n00:00:05.000 --> 00:00:08.000\nB\n\n00:00:05.000 --> 00:00:06.000\nC\n"},
      {"a blank line missing between cues", SubtitleFormat::Srt,
       "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n00:00:05,000 --> 00:00:06,000\nC\n",
       "\n00:00:01.000 --> 00:00:02.000\nA\n\n00:00:03.000 --> 00:00:04.000\nB\n\n00:00:05.000 --> 00:00:06.000\nC\n"},
      {"broken timing lines skip their cue only", SubtitleFormat::Srt,
       "1\n00:00:01,000 -> 00:00:02,000\nlost\n\n2\n00:00:03,000 --> 00:00:04,000\nkept\n\n"
       "3\n00:00:06,000 --> 00:00:05,000\nbackwards\n\n4\n00:61:00,000 --> 00:62:00,000\nminutes\n\n"
       "no index, no timing\n\n5\n00:00:07,5 --> 00:00:08\nshort fraction\n",
       "\n00:00:03.000 --> 00:00:04.000\nkept\n\n00:00:07.500 --> 00:00:08.000\nshort fraction\n", 4},
      {"markup: fonts dropped, text that looks like markup escaped, {\\i1} read", SubtitleFormat::Srt,
       "1\n00:00:01,000 --> 00:00:02,000\n<font color=\"#ff0000\">Red</font> & <B>bold</B> <3 a-->b\n"
       "{\\i1}x{\\i0} y\n<font color=red></font>\n",
       "\n00:00:01.000 --> 00:00:02.000\nRed &amp; <b>bold</b> &lt;3 a--&gt;b\n<i>x</i> y\n"},
      {"ASS: styles, overrides, drawings, breaks; other sections ignored", SubtitleFormat::Ass, kAss,
       "\n00:00:01.000 --> 00:00:02.000\n<i>Где я?</i>\n\n"
       "00:00:03.000 --> 00:00:04.000\n<i>Тише</i> —\xC2\xA0сказал <b>он</b>.\n\n"
       "00:00:05.500 --> 00:00:07.000\nДа, сэр,\nкапитан\n\n"
       "00:00:08.000 --> 00:00:09.000\nКонец\n",
       1, true},
      {"SSA without a Format line, in Windows-1251", SubtitleFormat::Ass,
       W("[Events]\nDialogue: Marked=0,0:00:01.00,0:00:02.50,*Default,,0000,0000,0000,,Тихо\n"),
       "\n00:00:01.000 --> 00:00:02.500\nТихо\n"},
      {"WebVTT: notes and styles dropped, identifiers and settings kept as cue settings, short times",
       SubtitleFormat::Vtt,
       "\xEF\xBB\xBFWEBVTT - title\nKind: captions\n\nNOTE a note\nover two lines\n\nSTYLE\n::cue { color: red }\n\n"
       "intro\n00:01.000 --> 00:02.000 align:start line:0\n<v Анна>Привет</v>\n\n"
       "00:00:03.000 --> 00:00:04.000\nРаз\n\nДва\n",
       "\n00:00:01.000 --> 00:00:02.000 align:start line:0\n<v Анна>Привет</v>\n\n"
       "00:00:03.000 --> 00:00:04.000\nРаз\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WebVttText r = ConvertToWebVtt(c.bytes, c.format);
    EXPECT_EQ(r.text, "WEBVTT\n" + c.vtt);
    EXPECT_EQ(r.broken, c.broken);
    EXPECT_EQ(r.markup_dropped, c.markup_dropped);
    EXPECT_FALSE(r.not_text);
  }
}

TEST(Subtitles, WhatIsNotReadAsCues) {
  // UTF-16 without its mark: NUL bytes, not text in any encoding read here.
  std::string utf16;
  for (const char c : std::string("1\n00:00:01,000 --> 00:00:02,000\nA\n")) utf16 += {c, '\0'};
  const WebVttText r = ConvertToWebVtt(utf16, SubtitleFormat::Srt);
  EXPECT_TRUE(r.not_text);
  EXPECT_EQ(r.cues, 0u);
  EXPECT_EQ(r.text, "WEBVTT\n");
  for (const std::string& nothing : {std::string(), std::string("\r\n\r\n"), std::string("1\n2\n3\n")}) {
    const WebVttText empty = ConvertToWebVtt(nothing, SubtitleFormat::Srt);
    EXPECT_EQ(empty.cues, 0u) << nothing;
    EXPECT_EQ(empty.text, "WEBVTT\n");
  }
  // The language guess: by the letters of the cues.
  EXPECT_TRUE(ConvertToWebVtt("1\n00:00:01,000 --> 00:00:02,000\nПривет, OK\n", SubtitleFormat::Srt).cyrillic);
  EXPECT_FALSE(ConvertToWebVtt("1\n00:00:01,000 --> 00:00:02,000\nYes, да\n", SubtitleFormat::Srt).cyrillic);
}

TEST(Subtitles, FormatsByName) {
  EXPECT_EQ(SubtitleFormatOfName("a.srt"), SubtitleFormat::Srt);
  EXPECT_EQ(SubtitleFormatOfName("a.ru.SRT"), SubtitleFormat::Srt);
  EXPECT_EQ(SubtitleFormatOfName("a.ssa"), SubtitleFormat::Ass);
  EXPECT_EQ(SubtitleFormatOfName("a.Ass"), SubtitleFormat::Ass);
  EXPECT_EQ(SubtitleFormatOfName("a.vtt"), SubtitleFormat::Vtt);
  EXPECT_EQ(SubtitleFormatOfName("a.srt.txt"), std::nullopt);
  EXPECT_EQ(SubtitleFormatOfName(".srt"), std::nullopt);
  EXPECT_TRUE(IsPictureSubtitleName("a.sup"));
  EXPECT_TRUE(IsPictureSubtitleName("a.IDX"));
  EXPECT_FALSE(IsPictureSubtitleName("a.srt"));
}

// The VM size of this process in bytes.
[[maybe_unused]] long VmBytes() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// Files of 50 MB, as an ASS file with its fonts attached can be, and a
// SubRip file of a million short cues in Windows-1251: converted in a child
// held to a CPU time far above one pass over them (a pass that goes back
// over what it has read, or copies the text per cue, does not finish) and,
// outside the sanitizers, which reserve address space of their own, to
// address space for a few copies of the input.
TEST(Subtitles, FiftyMegabytesInBoundedTimeAndMemory) {
  constexpr std::size_t kSize = 50u << 20;
  std::string srt;
  srt.reserve(kSize + 100);
  char timing[128];
  std::size_t n = 0;
  while (srt.size() < kSize) {
    const long s = long(n);
    std::snprintf(timing, sizeof timing, "%zu\r\n%02ld:%02ld:%02ld,000 --> %02ld:%02ld:%02ld,500\r\n", n + 1,
                  s / 3600, s / 60 % 60, s % 60, s / 3600, s / 60 % 60, s % 60);
    srt += timing;
    srt += W("Реплика <i>номер</i>\r\n\r\n");
    ++n;
  }
  std::string ass = kAss.substr(0, kAss.find("[Fonts]")) + "[Fonts]\r\nfontname: a.ttf\r\n";
  ass.reserve(kSize + 100);
  while (ass.size() < kSize) ass += "M)>6FEU2?[Q1;!U,/1&-*6=&:B#)`6DKE;-HT:S%P&:F)P7J3\"/(!O+IM2+S94M=U5R#E7%Y4%W\r\n";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit cpu{60, 60};
    ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t room = rlim_t(VmBytes()) + 4 * rlim_t(kSize) + (64u << 20);
    const rlimit memory{room, room};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    try {
      const WebVttText a = ConvertToWebVtt(srt, SubtitleFormat::Srt);
      const bool srt_ok = a.cues == n && a.text.ends_with("Реплика <i>номер</i>\n");
      const WebVttText b = ConvertToWebVtt(ass, SubtitleFormat::Ass);
      const bool ass_ok = b.cues == 4;
      ::_exit(srt_ok && ass_ok ? 0 : 3);
    } catch (...) {
      ::_exit(4);  // out of memory
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status) << " (out of CPU time)";
  EXPECT_NE(WEXITSTATUS(status), 4) << "out of memory";
  EXPECT_NE(WEXITSTATUS(status), 3) << "wrong cues";
}

}  // namespace
