// The text rules of tvshelf-add: episode order, titles from file names,
// addresses, sidecars, the list's new line, the still's size.
#include "addresses.h"
#include "catalogue_files.h"
#include "episode_names.h"
#include "sidecars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>

#include "fixture.h"
#include "images.h"
#include "sources.h"
#include "text_fit.h"

namespace {

TEST(AddNames, EpisodeOrderIsNaturalAndReadsMarkers) {
  const std::vector<std::vector<std::string>> orders = {
      {"1.webm", "2.webm", "10.webm", "11.webm"},
      {"Show.S01E02.mkv", "Show.S01E10.mkv", "Show.S02E01.mkv"},
      {"Маяк 1x02.mkv", "Маяк 1x10.mkv", "Маяк 2x01.mkv"},
      {"серия 3.avi", "Серия 9.avi", "серия 12.avi"},
      {"show ep 3.mp4", "show ep 12.mp4"},
      // The marker decides, not the title before it.
      {"Пятница - 1x01.mkv", "Среда - 1x02.mkv", "Понедельник - 1x03.mkv"},
      // Files with markers before those without; then by name.
      {"a e02.mkv", "b.mkv", "c.mkv"},
      // A leading number is an episode of the first season; "show.109" is 1x09.
      {"01 - Pilot.mkv", "Show.S01E02.mkv", "show.name.103.hdtv.mkv", "Show.S01E15.mkv"},
      {"[Grp] Show - 02 (1080p).mkv", "[Grp] Show - 10 (1080p).mkv", "[Grp] Show - 11 [ABCD1234].mkv"},
      // Equal ignoring case: the bytes decide, so the order is fixed.
      {"A.mkv", "a.mkv"},
  };
  std::mt19937 random(7);
  for (const auto& expected : orders) {
    std::vector<std::string> names = expected;
    for (int round = 0; round < 5; ++round) {
      std::shuffle(names.begin(), names.end(), random);
      std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return EpisodeLess(a, b); });
      EXPECT_EQ(names, expected);
    }
  }
}

TEST(AddNames, TitlesFromFileNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Lighthouse.S01E02.The.Storm.720p.WEB-DL.x264-GRP.mkv", "The Storm"},
      {"Маяк_s01e03_Туман_1080p_rus.mkv", "Туман"},
      {"[Group] Маяк - 1x04 - Чайки [720p].mkv", "Чайки"},
      {"03 - Шторм.webm", "Шторм"},
      {"07. Последняя вахта (2019).avi", "Последняя вахта"},
      {"Серия 5. Прилив.mp4", "Прилив"},
      {"show ep 6 HDTV.mp4", ""},
      {"Фильм H.264 AAC.mkv", "Фильм"},
      {"S01E01.mkv", ""},
      {"12.mkv", ""},
      {"Пролог", "Пролог"},
      {"Show Name - [1x01] - Title.mkv", "Title"},
      {"[Group] Show Name - 01 (1080p) [CRC32AB].mkv", ""},
      {"Show.S01E13E14.Finale.mkv", "Finale"},
      {"show.name.109.hdtv.mkv", ""},
      // Release tags of every source, alone or before the group's name.
      {"Ogv.Theora.S01E01.SDTV-GRP.ogv", ""},
      {"Show.S01E02.Pilot.HDTV.XviD-GRP.avi", "Pilot"},
      {"Маяк.S01E03.Туман.DVDRip.avi", "Туман"},
      {"Маяк.S01E04.Чайки.BDRip.1080p.mkv", "Чайки"},
      {"Show.S01E05.Fog.WEBRip-GRP.mkv", "Fog"},
      {"Show.S01E06.Fog.HDRip.mkv", "Fog"},
      {"Маяк s01e07 Шторм TVRip.avi", "Шторм"},
      {"Маяк s01e08 Шторм SATRip-GRP.avi", "Шторм"},
      {"Show.S01E09.Tide.AMZN.WEB-DL.DDP5.1.H.264-GRP.mkv", "Tide"},
      {"Маяк.S01E10.HDTVRip.avi", ""},
      {"Маяк.S01E11.Буря.WEB-DLRip.avi", "Буря"},
      {"Маяк.S01E12.Буря.PDTV.avi", "Буря"},
      {"05 Буря (SATRip).avi", "Буря"},
  };
  for (const auto& [file, title] : cases) EXPECT_EQ(TitleFromFileName(file), title) << file;
}

TEST(AddNames, AddressesPlayInTheWebView) {
  // Relative under the catalogue, absolute file addresses elsewhere; "#",
  // "%", "?" and blanks escaped, Cyrillic kept as Windows-1251 letters,
  // characters Windows-1251 lacks as UTF-8 escapes.
  const std::string cat = "/home/u/Сериалы";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/u/Сериалы/media/a.webm", "media/a.webm"},
      {"/home/u/Сериалы/media/Серия 1.webm", W("media/Серия") + "%201.webm"},
      {"/home/u/Сериалы/x#y%z?.webm", "x%23y%25z%3F.webm"},
      {"/home/u/Сериалы/it's&\\.webm", "it%27s%26%5C.webm"},
      {"/home/u/Сериалы/中.webm", "%E4%B8%AD.webm"},
      {"/srv/video/Маяк/1.webm", W("file:///srv/video/Маяк/1.webm")},
      {"/home/u/Сериалы-2/1.webm", W("file:///home/u/Сериалы-2/1.webm")},
  };
  for (const auto& [file, address] : cases) EXPECT_EQ(EpisodeAddress(file, cat), address) << file;
}

TEST(AddNames, CharactersOutsideWindows1251AreNamed) {
  EXPECT_EQ(FirstCharacterOutsideCp1251("Маяк № 1 — «шторм»"), "");
  EXPECT_EQ(FirstCharacterOutsideCp1251("Маяк 中文"), "«中» (U+4E2D)");
  EXPECT_EQ(FirstCharacterOutsideCp1251("a\xFF"), "байт 0xFF (не UTF-8)");
}

// A title that is the series' name again is told by Folded: blanks, Latin
// and Cyrillic case, Ё included, do not count.
TEST(AddNames, FoldedIgnoresBlanksAndLetterCase) {
  EXPECT_EQ(Folded("  ЁЛКИ  зелёные\tTree "), Folded("ёлки Зелёные tree"));
  EXPECT_NE(Folded("Ёлки"), Folded("Елки"));
}

TEST(AddNames, SidecarsInEitherEncoding) {
  const std::string utf8 = "\xEF\xBB\xBF\nПервая строка\r\n  вторая.\n\nДругой абзац";
  EXPECT_EQ(ParseSidecar(utf8).description, "Первая строка вторая.");
  EXPECT_EQ(ParseSidecar(W("Ёлка\nгорит")).description, "Ёлка горит");
  const Sidecar titled = ParseSidecar("Название: Буря\n\nОписание.");
  EXPECT_EQ(titled.title, "Буря");
  EXPECT_EQ(titled.description, "Описание.");
  EXPECT_EQ(ParseSidecar("").description, "");
}

// Title lines are read by plain code: a title of tens of kilobytes once
// overflowed the stack of the pattern matcher that read it.
TEST(AddNames, SidecarTitleLines) {
  struct Case {
    std::string line;
    std::optional<std::string> title;  // none: not a title line, the line is the description
  };
  const std::string long_title(48 * 1024, 'x');
  const std::vector<Case> cases = {
      {"Title: " + long_title, long_title},
      {"Название: " + long_title, long_title},
      {"Название:" + std::string(1 << 20, 'y'), std::string(1 << 20, 'y')},
      {"  НАЗВАНИЕ \t:  Буря  ", "Буря"},
      {"TITLE:Storm", "Storm"},
      {"title :", ""},
      {"Названия: Буря", std::nullopt},
      {"Заголовок: Буря", std::nullopt},
      {"Title Буря", std::nullopt},
      {"Буря. Title: нет", std::nullopt},
  };
  for (const Case& c : cases) {
    const Sidecar s = ParseSidecar(c.line + "\n\nОписание.");
    const std::string shown = c.line.substr(0, 40);
    if (c.title) {
      EXPECT_EQ(s.title, *c.title) << shown;
      EXPECT_EQ(s.description, "Описание.") << shown;
    } else {
      EXPECT_EQ(s.title, "") << shown;
      EXPECT_EQ(s.description, CollapseBlanks(c.line)) << shown;
    }
  }
}

// The list's bytes after adding "Новый": where the line goes, in which line
// ends, and that every earlier byte stays.
TEST(AddNames, TheListGetsOneLineAfterItsLastEntry) {
  struct Case {
    std::string old;       // UTF-8 source
    std::string expected;  // UTF-8 source
    int index;
  };
  const std::vector<Case> cases = {
      {"", "[список фильмов]\r\nНазвание 0=Новый\r\n", 0},
      {"[список фильмов]\nНазвание 0=А\nНазвание 1=Б", "[список фильмов]\nНазвание 0=А\nНазвание 1=Б\nНазвание 2=Новый\n", 2},
      {"; мой список\r\n[список фильмов]\r\n", "; мой список\r\n[список фильмов]\r\nНазвание 0=Новый\r\n", 0},
      // Cyrillic capitals name another group for the viewer: the list's own is added.
      {"[Список Фильмов]\r\n", "[Список Фильмов]\r\n[список фильмов]\r\nНазвание 0=Новый\r\n", 0},
      {"[список фильмов]\r\nНазвание 0 = А\r\n; конец\r\n[online]\r\nlisting=x\r\n",
       "[список фильмов]\r\nНазвание 0 = А\r\nНазвание 1=Новый\r\n; конец\r\n[online]\r\nlisting=x\r\n", 1},
      // A gap: the viewer reads up to it, so the new line fills it.
      {"[список фильмов]\nНазвание 0=А\nНазвание 2=В\n", "[список фильмов]\nНазвание 0=А\nНазвание 2=В\nНазвание 1=Новый\n", 1},
      {"[другое]\nx=1", "[другое]\nx=1\n[список фильмов]\nНазвание 0=Новый\n", 0},
  };
  for (const Case& c : cases) {
    const ListInsertion ins = InsertIntoList(W(c.old), W("Новый"));
    EXPECT_EQ(ins.problem, "") << c.old;
    EXPECT_EQ(ins.bytes, W(c.expected)) << c.old;
    EXPECT_EQ(ins.index, c.index) << c.old;
    const auto listed = ListedSeries(ins.bytes);
    ASSERT_GT(listed.size(), std::size_t(c.index)) << c.old;
    EXPECT_EQ(listed[std::size_t(c.index)], W("Новый")) << c.old;
  }
  // A list the new line could not be seen in is refused.
  EXPECT_NE(InsertIntoList("\xEF\xBB\xBF[список фильмов]\n", W("Новый")).problem, "");
  EXPECT_NE(InsertIntoList(W("[список фильмов]\nНазвание 0=А\nНазвание 1=\n"), W("Новый")).problem, "");
  // The line of the list a finding about the series points at: CR LF is one
  // break, a lone CR another; blanks around the name do not count.
  for (const auto& [bytes, line] : std::vector<std::pair<std::string, int>>{
           {"[список фильмов]\r\nНазвание 0=А\r\n\r\nНазвание 1= Новый \r\n", 4},
           {"[список фильмов]\rНазвание 0=Новый", 2},
           {"[список фильмов]\nНазвание 0=Новый дом\n", 0}})
    EXPECT_EQ(ListLineNaming(W(bytes), W("Новый")), line) << bytes;
}

TEST(AddNames, StillsFitBesideTheLinksAndAboveThePlayLink) {
  const std::vector<std::tuple<double, int, int>> cases = {
      {16.0 / 9.0, 192, 108}, {4.0 / 3.0, 176, 132}, {2.39, 192, 80}, {9.0 / 16.0, 74, 132}};
  for (const auto& [aspect, w, h] : cases) {
    const Size s = FitInside(aspect, kStillBox);
    EXPECT_EQ(s.width, w) << aspect;
    EXPECT_EQ(s.height, h) << aspect;
    // In the window: right of x = 344 up to its edge at 570, and clear of
    // the play link at y = 450.
    EXPECT_LE(344 + s.width, 570 - 10);
    EXPECT_LE(310 + s.height, 450 - 8);
  }
}

}  // namespace

namespace {

TEST(AddNames, TextIsFittedToWindows1251) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ёлка №5 — «да» …", "Ёлка №5 — «да» …"},  // all of it fits
      {"Ærø ﬁn x² Straße", "AEro fin x2 Strasse"},
      {"Łódź ½", "Lodz 1/2"},
      {"a\xFF b", "a? b"},  // not UTF-8
  };
  for (const auto& [text, fitted] : cases) EXPECT_EQ(FitToCp1251(text).text, fitted) << text;
  EXPECT_TRUE(FitToCp1251("Ёлка").replaced.empty());
}

}  // namespace

namespace {

TEST(AddNames, SeriesNamesFromFolders) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Show.Name.S01.720p.WEB-DL.x264-GRP", "Show Name"},
      {"Show.Name.2019.1080p.BluRay", "Show Name"},
      {"1983", "1983"},
      {"[Group] Маяк (2019) 1080p", "Маяк"},
      {"Маяк - Сезон 2", "Маяк"},
      {"Маяк", "Маяк"},
      {"S01", ""},
      {"Show.Name.SDTV-GRP", "Show Name"},
      {"Маяк.DVDRip", "Маяк"},
      {"Маяк HDTVRip", "Маяк"},
      {"Маяк.2019.BDRip.720p", "Маяк"},
      {"Маяк (WEBRip)", "Маяк"},
      {"Show.Name.S02.TVRip-GRP", "Show Name"},
  };
  for (const auto& [folder, name] : names) EXPECT_EQ(SeriesNameFromFolder(folder), name) << folder;
  const std::vector<std::pair<std::string, int>> seasons = {
      {"Season 2", 2}, {"Сезон 10", 10}, {"3 сезон", 3}, {"S04", 4}, {"Маяк S01", 0}, {"Season", 0}};
  for (const auto& [folder, season] : seasons) EXPECT_EQ(SeasonOfFolder(folder), season) << folder;
}

}  // namespace

namespace {

TEST(AddNames, NumberTitlesAndMarkers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Show.S01E13E14.mkv", "Серии 13–14"}, {"Show.S01E13-E14.mkv", "Серии 13–14"},
      {"show.name.109.hdtv.mkv", "Серия 9"},  {"[Group] Show Name - 01 (1080p).mkv", "Серия 1"},
      {"Show Name - [1x03].mkv", "Серия 3"},  {"Без номера.mkv", "Серия 7"},
  };
  for (const auto& [file, title] : cases) EXPECT_EQ(NumberTitle(file, 7), title) << file;
}

}  // namespace

namespace {

// The progress line never reaches the terminal's last column, however
// narrow, so that it is redrawn in place instead of wrapping.
TEST(AddNames, TheProgressLineFitsTheTerminal) {
  const std::string name = "Очень длинное имя файла серии.S01E02.1080p.WEB-DL.mkv";
  for (const int columns : {20, 30, 45, 80, 200}) {
    std::ostringstream err;
    add::Progress(err, 3, 10, name, columns);
    const std::string line = err.str().substr(std::string("\r\033[K").size());
    const auto shown = std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    EXPECT_LT(shown, columns) << line;
    EXPECT_TRUE(line.starts_with("кадры: 3 из 10")) << line;
    if (columns == 200) {
      EXPECT_NE(line.find(name), std::string::npos) << line;
    }
  }
}

}  // namespace
