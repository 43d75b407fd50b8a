// One series-name rule for the viewer, the checker and tvshelf-add: a name
// tvshelf-add takes is one the viewer opens and the checker passes but for
// what Windows cannot hold; a name the viewer cannot show is reported by
// the checker and refused by tvshelf-add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/series.h"
#include "check.h"
#include "fixture.h"

namespace {

// The kinds of "series-name-…" findings the checker reports on the list
// line of a catalogue that lists `cp1251` and nothing else.
std::vector<std::string> NameFindings(const std::string& cp1251) {
  const TempDir dir;
  dir.WriteBytes("film/список_фильмов.txt", W("[список фильмов]\nНазвание 0=") + cp1251 + "\n");
  std::vector<std::string> kinds;
  for (const Problem& p : CheckCatalogue())
    if (p.kind.starts_with("series-name-")) {
      EXPECT_EQ(p.file, "film/список_фильмов.txt") << p.kind;
      EXPECT_EQ(p.line, 2) << p.kind;
      kinds.push_back(p.kind);
    }
  return kinds;
}

TEST(SeriesNameRule, ViewerCheckerAndAddAgree) {
  struct Case {
    std::string name;                // UTF-8
    bool viewer_opens;               // IsSafeSeriesName: the viewer reads the series' files
    std::vector<std::string> kinds;  // what the checker says of it, listed
    bool add_takes;                  // tvshelf-add writes a series of this name
  };
  std::string cyrillic_130;
  for (int i = 0; i < 130; ++i) cyrillic_130 += "Я";
  const std::vector<Case> cases = {
      {"Маяк на косе (2021)", true, {}, true},
      // The poster page escapes them in the poster's address, so the web view
      // finds the file.
      {"Сад #1", true, {}, true},
      {"100%", true, {}, true},
      // Shown on Linux; Windows forbids "?" and ":" in file names, which the
      // checker reports after tvshelf-add wrote the series.
      {"Вопрос?", true, {"series-name-windows"}, true},
      {"Маяк: сезон 1", true, {"series-name-windows"}, true},
      {"CON", true, {"series-name-windows"}, true},
      {"a]b", true, {"series-name-bracket"}, false},
      {"a]b?", true, {"series-name-bracket", "series-name-windows"}, false},
      {"a/b", false, {"series-name-unsafe"}, false},
      {"a\\b", false, {"series-name-unsafe"}, false},
      {".", false, {"series-name-unsafe"}, false},
      {"..", false, {"series-name-unsafe"}, false},
      {std::string(kLongestSeriesName + 1, 'x'), false, {"series-name-too-long"}, false},
      {std::string(kLongestSeriesName, 'x') + "/", false, {"series-name-too-long"}, false},
      // The longest name the viewer opens; its files' names fit Linux too.
      {std::string(kLongestSeriesName, 'x'), true, {}, true},
      // 130 Cyrillic letters fit the viewer's limit, but their file names
      // take 264 bytes on Linux: no file of the series can be made here.
      {cyrillic_130, true, {}, false},
      {"a\tb", true, {"series-name-windows"}, false},
      {"a\x7F" "b", true, {}, false},
      {"Series", true, {}, false},
      {"SERIES", true, {}, false},
      {"sEries", true, {}, false},
      {"описание", true, {}, false},
      {".скрытый", true, {}, false},
      {".tvshelf-add-1-x", true, {}, false},
      // Looked up on the web: the checker passes it by, tvshelf-add refuses it.
      {"Первобытное", true, {}, false},
  };
  for (const Case& c : cases) {
    const std::string cp = W(c.name);
    const std::string shown = c.name.substr(0, 40);
    EXPECT_EQ(IsSafeSeriesName(cp), c.viewer_opens) << shown;
    EXPECT_EQ(NameFindings(cp), c.kinds) << shown;
    EXPECT_EQ(WhyNewSeriesNameIsRefused(cp).empty(), c.add_takes) << shown << ": " << WhyNewSeriesNameIsRefused(cp);
    // What the viewer cannot open, the checker reports and tvshelf-add refuses.
    if (!c.viewer_opens) {
      EXPECT_FALSE(c.kinds.empty()) << shown;
      EXPECT_FALSE(c.add_takes) << shown;
    }
  }
  EXPECT_NE(WhyNewSeriesNameIsRefused(""), "");
}

}  // namespace
