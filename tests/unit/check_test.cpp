/*
 * Builds small catalogues on disk and compares what the checker reports, dumps and looks up with
 * exact expected results. The table tests write one clean catalogue, apply a single change and
 * call CheckCatalogue, so that what is reported can be put down to that change. Dumps and lookups
 * are tested by calling DumpCommand and GetCommand directly, and the last test runs the checker
 * program for its exit status and output. Expected line numbers follow from the layout of
 * kTestText and SeriesText, so a line added to either shifts them.
 */
#include "check.h"

#include "catalogue/preference_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// Returns a sample picture's bytes. Binary mode matters on Windows, where text mode would change
// line-end bytes inside the picture.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TVSHELF_TEST_DATA) + "/pictures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The checker reports this series when its files are absent, even if the list does not name it, so
// the clean catalogue has to contain it.
const std::string kDefault = "Звездные врата Вселенная сезон 1";
const std::string kList = "film/список_фильмов.txt";
const std::string kTest = "film/Тест/Тест.txt";
// "Тест" has its files but a list that does not name it: reported last.
const std::string kTestUnlisted = "series-unlisted";

// A series file in UTF-8 source text: the title group, "Series" and
// "описание", one key a line, LF line ends.
std::string SeriesText(const std::string& name, int titles, int addresses, int descriptions) {
  std::string t = "[" + name + "]\n";
  for (int k = 0; k < titles; ++k) t += std::to_string(k) + "=" + std::to_string(k + 1) + " Серия\n";
  t += "[Series]\n";
  for (int k = 0; k < addresses; ++k) t += std::to_string(k) + "=http://video/" + std::to_string(k) + "\n";
  t += "[описание]\n";
  // Descriptions are numbered from 1, as the titles' own numbers are: the title under key 0 goes
  // with description 1.
  for (int k = 1; k <= descriptions; ++k) t += std::to_string(k) + "=Описание серии\n";
  return t;
}

// The clean base of every case: the default series and "Тест", three
// episodes each, with posters and stills.
const std::string kTestText =
    "[Тест]\n"            // 1
    "0=1 Начало\n"        // 2
    "1=2 Середина\n"      // 3
    "2=3 Конец\n"         // 4
    "[Series]\n"          // 5
    "0=http://v/1\n"      // 6
    "1=http://v/2\n"      // 7
    "2=http://v/3\n"      // 8
    "[описание]\n"        // 9
    "1=Один\n"            // 10
    "2=Два\n"             // 11
    "3=Три\n";            // 12

// Lays out one series: its text in a folder of its name, the poster beside that folder and the
// stills in a second folder of the same name inside it. Pass as many stills as there are titles,
// since a title without its still is a problem of its own.
void WriteSeries(const TempDir& dir, const std::string& name, const std::string& text, int stills) {
  dir.WriteText("film/" + name + "/" + name + ".txt", text);
  dir.WriteBytes("film/" + name + ".png", Fixture("rgb.png"));
  for (int k = 1; k <= stills; ++k)
    dir.WriteBytes("film/" + name + "/" + name + "/" + std::to_string(k) + ".jpg", Fixture("rgb.jpg"));
}

// The list names both series, so neither is reported as unlisted. Calling this again in the same
// folder puts these files back but does not remove others a test added.
void WriteClean(const TempDir& dir) {
  dir.WriteText(kList, "[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Тест\n");
  WriteSeries(dir, kDefault, SeriesText(kDefault, 3, 3, 3), 3);
  WriteSeries(dir, "Тест", kTestText, 3);
}

// Takes a file or a whole folder, and does nothing if the path does not exist. Both parts go
// through Utf8Path because Windows reads a plain narrow path in its own code page, which would
// garble the Cyrillic names.
void Remove(const TempDir& dir, const std::string& relative) { fs::remove_all(Utf8Path(dir.path()) / Utf8Path(relative)); }

// kTestText with one line replaced (lines from 1), or with `line` 0 the text
// given.
std::string TestTextWith(int line, const std::string& replacement) {
  std::istringstream in(kTestText);
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) out += (n == line ? replacement : l) + "\n";
  return out;
}

struct Expected {
  std::string file;
  int line;
  std::string kind;
};

// Lists the problems for failure messages, so that a wrong count shows what was found.
std::string Describe(const std::vector<Problem>& problems) {
  std::string s;
  for (const Problem& p : problems) s += "  " + FormatProblem(p) + "\n";
  return s;
}

class Check : public CatalogueTest {};

// One small change to a clean catalogue per kind of problem; each must be
// reported exactly once, on the right file and line, and nothing else.
TEST_F(Check, EachProblemReportedOnceOnItsFileAndLine) {
  using Change = std::function<void(const TempDir&)>;
  // The change is only described here and runs later, on the folder made for its case. It
  // therefore captures its arguments by copy: references would dangle by then.
  auto TestFile = [](int line, std::string replacement) -> Change {
    return [=](const TempDir& d) { d.WriteText(kTest, TestTextWith(line, replacement)); };
  };
  auto ListFile = [](std::string text) -> Change { return [=](const TempDir& d) { d.WriteText(kList, text); }; };
  // A sparse file a byte over the cap: nothing big is written.
  auto Oversized = [](std::string file) -> Change {
    return [=](const TempDir& d) {
      // resize_file works on an existing file only, so an empty one is made first.
      d.WriteText(file, "");
      fs::resize_file(Utf8Path(d.path()) / Utf8Path(file), kMaxSettingsFileBytes + 1);
    };
  };
  const std::string still2 = "film/Тест/Тест/2.jpg";
  // Each case is one change to the clean catalogue and the problems it must cause, in the order
  // they are reported.
  const struct {
    const char* name;
    Change change;
    std::vector<Expected> expected;
  } cases[] = {
      // The series list.
      {"list missing", [](const TempDir& d) { Remove(d, kList); }, {{kList, 0, "list-missing"}}},
      {"list not a file", [](const TempDir& d) { Remove(d, kList); d.WriteText(kList + "/x", ""); },
       {{kList, 0, "list-unreadable"}}},
      {"list group missing", ListFile("[фильмы]\nНазвание 0=Тест\n"), {{kList, 0, "list-group-missing"}}},
      {"list group in other Cyrillic case", ListFile("[Список фильмов]\nНазвание 0=Тест\n"),
       {{kList, 1, "list-group-case"}}},
      // "Тест", named past the gap, is not reported as unlisted as well.
      {"list gap", ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 2=Тест\n"),
       {{kList, 3, "list-gap"}}},
      {"list empty value", ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=\nНазвание 2=Тест\n"),
       {{kList, 3, "list-empty-value"}}},
      {"list without series", ListFile("[список фильмов]\n"),
       {{kList, 1, "list-no-series"}, {kTest, 0, kTestUnlisted}}},
      {"name with trailing blanks", ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Тест \t\n"),
       {{kList, 3, "name-blanks"}}},
      {"name with a tab before it", ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=\tТест\n"),
       {{kList, 3, "name-blanks"}}},
      {"list key the viewer never asks for",
       ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Тест\nназвание 2=Другой\n"),
       {{kList, 4, "key-unread"}}},
      {"unsafe series name", ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=../Тест\n"),
       {{kList, 3, "series-name-unsafe"}, {kTest, 0, kTestUnlisted}}},
      {"series name longer than a file name",
       ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=" + std::string(256, 'x') + "\n"),
       {{kList, 3, "series-name-too-long"}, {kTest, 0, kTestUnlisted}}},
      {"series name Windows cannot hold", ListFile("[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Вопрос?2\n"),
       {{kList, 3, "series-name-windows"},
        {"film/Вопрос?2.png", 0, "poster-missing"},
        {"film/Вопрос?2/Вопрос?2.txt", 0, "series-file-missing"},
        {kTest, 0, kTestUnlisted}}},
      {"a series listed twice is checked once",
       [](const TempDir& d) {
         // "Тест" is named on both sides of the default series. A check run for each list line
         // would report its absent poster twice.
         d.WriteText(kList, "[список фильмов]\nНазвание 0=Тест\nНазвание 1=" + kDefault + "\nНазвание 2=Тест\n");
         Remove(d, "film/Тест.png");
       },
       {{"film/Тест.png", 0, "poster-missing"}}},
      {"list over the size cap", Oversized(kList), {{kList, 0, "list-too-large"}}},
      {"series file over the size cap", Oversized(kTest), {{kTest, 0, "series-file-too-large"}}},
      {"online settings over the size cap", Oversized("film/online.txt"), {{"film/online.txt", 0, "online-too-large"}}},
      {"series name with ]",
       [](const TempDir& d) {
         // The series is written complete, so the bracket in its name is the one thing wrong with
         // it. No problem in its own files is expected beside that.
         d.WriteText(kList, "[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Те]ст\n");
         WriteSeries(d, "Те]ст", SeriesText("Те]ст", 3, 3, 3), 3);
       },
       {{kList, 3, "series-name-bracket"}, {kTest, 0, kTestUnlisted}}},
      {"default series missing",
       [](const TempDir& d) {
         // The list must not name the default series here, so that the report comes from the check
         // of the default series and not from a list line. The files being gone makes the
         // difference: unlisted but present, it is no problem.
         d.WriteText(kList, "[список фильмов]\nНазвание 0=Тест\n");
         Remove(d, "film/" + kDefault);
       },
       {{"film/" + kDefault + "/" + kDefault + ".txt", 0, "default-series-missing"}}},

      // A series' own files.
      {"series file missing", [](const TempDir& d) { Remove(d, kTest); }, {{kTest, 0, "series-file-missing"}}},
      {"title group missing", TestFile(1, "[Другое]"), {{kTest, 0, "title-group-missing"}}},
      {"title group in other Cyrillic case", TestFile(1, "[ТЕСТ]"), {{kTest, 1, "title-group-case"}}},
      {"address group missing", TestFile(5, "[Serie]"), {{kTest, 0, "address-group-missing"}}},
      {"description group missing", TestFile(9, "[Описание]"), {{kTest, 9, "description-group-case"}}},
      {"description group absent", TestFile(9, "[прочее]"), {{kTest, 0, "description-group-missing"}}},
      {"title gap", TestFile(3, "3=4 Потом"), {{kTest, 4, "title-gap"}}},
      {"title empty value", TestFile(3, "1="), {{kTest, 3, "title-empty-value"}}},
      {"no titles", [](const TempDir& d) { d.WriteText(kTest, "[Тест]\n[Series]\n0=a\n[описание]\n1=b\n"); },
       {{kTest, 1, "title-none"}}},
      {"more than 20 titles",
       [](const TempDir& d) { WriteSeries(d, "Тест", SeriesText("Тест", 21, 21, 21), 21); },
       {{kTest, 22, "title-too-many"}}},
      {"address gap", TestFile(7, "3=http://v/4"), {{kTest, 8, "address-gap"}}},
      {"address empty value", TestFile(7, "1="),
       {{kTest, 7, "address-empty-value"}}},
      {"no addresses", [](const TempDir& d) { d.WriteText(kTest, "[Тест]\n0=1 a\n[Series]\n[описание]\n1=b\n"); },
       {{kTest, 3, "address-none"}}},
      {"more than 31 addresses",
       [](const TempDir& d) { WriteSeries(d, "Тест", SeriesText("Тест", 3, 32, 3), 3); },
       {{kTest, 37, "address-too-many"}}},
      {"fewer addresses than titles", TestFile(8, ""), {{kTest, 4, "address-fewer"}}},
      {"address of a transport stream", TestFile(7, "1=Серии/02 Эфир.M2TS#t=5"), {{kTest, 7, "address-no-page"}}},
      {"address of an ASF video on a server", TestFile(6, "0=http://v/1.wmv?x=1"), {{kTest, 6, "address-no-page"}}},
      {"title without a number", TestFile(4, "2=Конец"), {{kTest, 4, "title-no-number"}}},
      {"title with another episode's number", TestFile(4, "2=07 Конец"), {{kTest, 4, "title-number-mismatch"}}},
      {"title numbered 0", TestFile(4, "2=0 Конец"), {{kTest, 4, "title-number-range"}}},
      {"title numbered -3", TestFile(4, "2=-3 Конец"), {{kTest, 4, "title-number-range"}}},
      {"description missing", TestFile(12, ""), {{kTest, 4, "description-missing"}}},
      {"description empty", TestFile(12, "3= "), {{kTest, 12, "description-missing"}}},
      {"title key with a leading zero", TestFile(4, "2=3 Конец\n03=4 Ещё"), {{kTest, 5, "key-unread"}}},
      {"description numbered from 0", TestFile(12, "3=Три\n0=Ноль"), {{kTest, 13, "key-unread"}}},

      // Pictures.
      {"still missing", [=](const TempDir& d) { Remove(d, still2); }, {{still2, 0, "still-missing"}}},
      {"still is junk", [=](const TempDir& d) { d.WriteBytes(still2, "not a picture"); },
       {{still2, 0, "still-undecodable"}}},
      {"still cut short", [=](const TempDir& d) { d.WriteBytes(still2, Fixture("truncated.jpg")); },
       {{still2, 0, "still-undecodable"}}},
      {"still too large", [=](const TempDir& d) { d.WriteBytes(still2, Fixture("huge.png")); },
       {{still2, 0, "still-undecodable"}}},
      {"poster missing", [](const TempDir& d) { Remove(d, "film/Тест.png"); }, {{"film/Тест.png", 0, "poster-missing"}}},
      {"poster is junk", [](const TempDir& d) { d.WriteBytes("film/Тест.png", "GIF89a"); },
       {{"film/Тест.png", 0, "poster-undecodable"}}},
      {"poster is a FIFO",
       [](const TempDir& d) {
         // The clean poster has to go first, because a FIFO cannot be made over an existing file.
         Remove(d, "film/Тест.png");
         // ASSERT_TRUE leaves only this lambda when it fails. The loop then goes on to compare the
         // reported problems.
         ASSERT_TRUE(MakeFifo(d.path() + "/film/Тест.png"));
       },
       {{"film/Тест.png", 0, "poster-not-regular"}}},
      {"still is a device",
       [=](const TempDir& d) {
         Remove(d, still2);
         // The link leads to a character device, so the checker must judge what the link points to
         // and not the link itself.
         fs::create_symlink("/dev/null", fs::path(d.path()) / still2);
       },
       {{still2, 0, "still-not-regular"}}},

      // Encoding and structure, in any settings file.
      {"series file with the UTF-8 mark",
       [](const TempDir& d) { d.WriteBytes(kTest, "\xEF\xBB\xBF" + kTestText); },
       {{kTest, 1, "utf8-bom"}}},
      {"series list with the UTF-8 mark",
       [](const TempDir& d) { d.WriteBytes(kList, "\xEF\xBB\xBF[список фильмов]\nНазвание 0=Тест\n"); },
       {{kList, 1, "utf8-bom"}}},
      {"series file in UTF-8 without the mark",
       [](const TempDir& d) { d.WriteBytes(kTest, "; notes\r\n" + kTestText); },
       {{kTest, 2, "utf8-no-bom"}}},
      {"duplicate group", [](const TempDir& d) { d.WriteText(kTest, kTestText + "[SERIES]\n0=http://other\n"); },
       {{kTest, 13, "duplicate-group"}}},
      {"duplicate key", TestFile(7, "1=http://v/2\n1=http://other"), {{kTest, 8, "duplicate-key"}}},
      {"key line before the first group", [](const TempDir& d) { d.WriteText(kTest, "автор=я\n" + kTestText); },
       {{kTest, 1, "key-before-group"}}},

      // What film/ holds that no list line leads to: what an interrupted
      // tvshelf-add left, and series the list does not name.
      {"staging folder of an interrupted tvshelf-add",
       [](const TempDir& d) {
         d.WriteText("film/.tvshelf-add-4242-AbCdEf/plan", "tvshelf-add plan 1\n");
         // Access for the owner alone is part of the case: a staging folder that others can enter
         // is reported as add-leftover-foreign instead. The path is relative, so it counts on the
         // case's folder being the working directory.
         std::filesystem::permissions("film/.tvshelf-add-4242-AbCdEf", std::filesystem::perms::owner_all);
       },
       {{"film/.tvshelf-add-4242-AbCdEf", 0, "add-leftover"}}},
      {"staging folder of an earlier version",
       [](const TempDir& d) {
         d.WriteText("film/.tvshelf-add-AbCdEf/list.txt", "");
         // Again closed to others, so that the folder counts as tvshelf-add's own. This name has
         // no number before the six characters and must be recognised all the same.
         std::filesystem::permissions("film/.tvshelf-add-AbCdEf", std::filesystem::perms::owner_all);
       },
       {{"film/.tvshelf-add-AbCdEf", 0, "add-leftover"}}},
      {"an earlier version's temporary list and kept poster",
       [](const TempDir& d) {
         // The two names are reported in byte order, in which the capital "Т" comes before the
         // small "с", so the kept poster precedes the list although it is written second.
         d.WriteText("film/.список_фильмов.txt.tmp-Ab12Cd", "[список фильмов]\nНазвание 0=Тест\n");
         d.WriteBytes("film/.Тест.png.old-XyZ789", Fixture("rgb.png"));
       },
       {{"film/.Тест.png.old-XyZ789", 0, "add-leftover-old"},
        {"film/.список_фильмов.txt.tmp-Ab12Cd", 0, "add-leftover-old"}}},
      {"an earlier version's staging folder inside a series folder",
       [](const TempDir& d) { d.WriteText("film/Тест/.tvshelf-add-QwErTy/Тест.txt", kTestText); },
       {{"film/Тест/.tvshelf-add-QwErTy", 0, "add-leftover-old"}}},
      {"series folder no list line names",
       [](const TempDir& d) { WriteSeries(d, "Другой", SeriesText("Другой", 1, 1, 1), 1); },
       {{"film/Другой/Другой.txt", 0, "series-unlisted"}}},
      {"unlisted series in name order, a poster alone too",
       [](const TempDir& d) {
         // Written in the reverse of the expected order, so a report that followed the order of
         // creation would fail.
         d.WriteText("film/Б/Б.txt", SeriesText("Б", 1, 1, 1));
         d.WriteBytes("film/А.png", Fixture("rgb.png"));
       },
       {{"film/А.png", 0, "series-unlisted"}, {"film/Б/Б.txt", 0, "series-unlisted"}}},

      // The online settings.
      {"online settings not a file", [](const TempDir& d) { d.WriteText("film/online.txt/x", ""); },
       {{"film/online.txt", 0, "online-unreadable"}}},
      {"online settings without their group", [](const TempDir& d) { d.WriteText("film/online.txt", "[other]\n"); },
       {{"film/online.txt", 0, "online-group-missing"}}},
      {"online settings without a key",
       [](const TempDir& d) { d.WriteText("film/online.txt", "[online]\nlisting=demo.html\nbase =\n"); },
       {{"film/online.txt", 3, "online-key-missing"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows has neither FIFOs nor links to devices to make.
    const std::string name = c.name;
    // Skipped by name, so renaming either case in the table means renaming it here.
    if (!SystemHasFifos() && (name == "poster is a FIFO" || name == "still is a device")) continue;
    // Hides the fixture's own dir: each case gets a fresh folder, and nothing one case added can
    // be reported in another.
    TempDir dir;
    WriteClean(dir);
    c.change(dir);
    const std::vector<Problem> problems = CheckCatalogue();
    // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(problems.size(), c.expected.size()) << Describe(problems);
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_EQ(problems[i].file, c.expected[i].file) << Describe(problems);
      EXPECT_EQ(problems[i].line, c.expected[i].line) << Describe(problems);
      EXPECT_EQ(problems[i].kind, c.expected[i].kind) << Describe(problems);
      // The wording is left open here. It only has to exist, while file, line and kind must match
      // exactly.
      EXPECT_FALSE(problems[i].message.empty());
    }
  }
}

// Catalogues the viewer reads in full: nothing to report.
TEST_F(Check, CleanCataloguesReportNothing) {
  using Change = std::function<void(const TempDir&)>;
  // Variations that look unusual but must stay without a report, each applied to the clean
  // catalogue like the cases above.
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"as written", [](const TempDir&) {}},
      {"blanks around '='",
       [](const TempDir& d) { d.WriteText(kList, "[список фильмов]\nНазвание 0 = " + kDefault + "\nНазвание 1 = Тест\n"); }},
      {"group names in other ASCII case", [](const TempDir& d) { d.WriteText(kTest, TestTextWith(5, "[sERIES]")); }},
      {"a transport stream's player page, and addresses that only contain \".ts\"",
       [](const TempDir& d) {
         // The first address holds ".ts" but ends in ".html". A check that searched the whole
         // address for the extension, and not just its end, would report it.
         std::string t = TestTextWith(6, "0=film/Тест/Тест/01.ts.0a1b2c3d.html");
         t.replace(t.find("http://v/2"), 10, "http://v/stats");
         d.WriteText(kTest, t);
       }},
      {"a PNG stored as .jpg", [](const TempDir& d) { d.WriteBytes("film/Тест/Тест/2.jpg", Fixture("rgb.png")); }},
      {"twenty titles, 31 addresses",
       [](const TempDir& d) { WriteSeries(d, "Тест", SeriesText("Тест", 20, 31, 20), 20); }},
      {"the online series and its settings",
       [](const TempDir& d) {
         // "Первобытное" is listed without a folder or poster, which would be reported for an
         // ordinary series. With the online settings present it is not.
         d.WriteText(kList, "[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Первобытное\nНазвание 2=Тест\n");
         d.WriteText("film/online.txt", "[online]\nlisting=listing.html\nbase=http://localhost/\n");
       }},
      {"CR line ends",
       [](const TempDir& d) {
         std::string t = kTestText;
         // Leaves no LF in the file, so a reader that split at LF alone would see a single line
         // and find no group.
         for (char& ch : t)
           if (ch == '\n') ch = '\r';
         d.WriteText(kTest, t);
       }},
      {"CR LF line ends, comments and blank lines",
       [](const TempDir& d) {
         // Also puts blanks before a key and a comment and an empty line before the first group.
         // None of these may count as an entry or hide the group.
         d.WriteText(kList, "; список\r\n\r\n[список фильмов]\r\n  Название 0=" + kDefault + "\r\nНазвание 1=Тест\r\n");
       }},
      {"the default series not listed, and the online series' files",
       [](const TempDir& d) {
         // Neither series is named by the list, yet neither is reported as unlisted, and the empty
         // file of the online series is not checked for groups.
         d.WriteText(kList, "[список фильмов]\nНазвание 0=Тест\n");
         d.WriteText("film/Первобытное/Первобытное.txt", "");
       }},
      {"files in film/ that look like no leftover or series",
       [](const TempDir& d) {
         d.WriteText("film/.notes.tmp-1", "");          // not six characters
         d.WriteText("film/.notes.tmp-AbCdEf/x", "");   // a folder
         d.WriteText("film/Архив/readme.txt", "");     // no series file
         d.WriteText("film/Тест/.tvshelf-add-x", "");  // a file, not a staging folder
       }},
      {"stills beyond the titles and gaps in descriptions",
       [](const TempDir& d) {
         // Three titles make three episodes. Description 7 and still 9 belong to none of them, so
         // the extra key is accepted and the junk picture is not decoded.
         d.WriteText(kTest, kTestText + "7=Лишнее\n");
         d.WriteBytes("film/Тест/Тест/9.jpg", "junk");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows has neither FIFOs nor links to devices to make.
    const std::string name = c.name;
    if (!SystemHasFifos() && (name == "poster is a FIFO" || name == "still is a device")) continue;
    TempDir dir;
    // Written anew for each case, so the change that follows always meets the same files.
    WriteClean(dir);
    c.change(dir);
    const std::vector<Problem> problems = CheckCatalogue();
    EXPECT_TRUE(problems.empty()) << Describe(problems);
  }
}

// Line numbers count CR LF, CR and LF as one break each, whatever the file
// mixes, and NUL is no line break to a person.
TEST_F(Check, LineNumbersCountEveryKindOfLineBreak) {
  WriteClean(dir);
  dir.WriteText(kTest, "[Тест]\r\n0=1 a\r1=2 b\n\n2=Без номера\n[Series]\n0=x\n1=y\n2=z\n[описание]\n1=a\n2=b\n3=c\n");
  auto problems = CheckCatalogue();
  ASSERT_EQ(problems.size(), 1u) << Describe(problems);
  EXPECT_EQ(problems[0].line, 5);
  EXPECT_EQ(problems[0].kind, "title-no-number");
}

// A picture the viewer cannot show is named for what it is, so that the
// user knows whether to convert, shrink or replace it.
TEST_F(Check, UndecodablePicturesSayWhatTheFileIs) {
  // `said` is a part of the expected message, so wording around it, such as the measured picture
  // size, is not pinned down.
  const struct {
    const char* name;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"junk", "GIF89a", "это не картинка известного программе формата (JPEG, PNG, BMP, ICO)"},
      {"PNG too large", Fixture("huge.png"), "картинка PNG размером"},
      {"JPEG cut short", Fixture("truncated.jpg"), "картинка JPEG, но она повреждена или обрезана"},
      {"icon cut short", Fixture("icon.ico").substr(0, 30), "значок ICO, но она повреждена или обрезана"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's folder. Writing the clean catalogue again restores the files
    // before the poster is replaced.
    WriteClean(dir);
    dir.WriteBytes("film/Тест.png", c.bytes);
    const auto problems = CheckCatalogue();
    // The message is read from the first problem, so a wrong count has to stop the test before
    // that.
    ASSERT_EQ(problems.size(), 1u) << Describe(problems);
    EXPECT_NE(problems[0].message.find(c.said), std::string::npos) << problems[0].message;
  }
}

TEST_F(Check, ProblemLinesNameFileLineAndKind) {
  EXPECT_EQ(FormatProblem({"film/a.txt", 3, "title-gap", "нет ключа"}), "film/a.txt:3: нет ключа [title-gap]");
  EXPECT_EQ(FormatProblem({"film/a.png", 0, "poster-missing", "нет"}), "film/a.png: нет [poster-missing]");
  // Control characters from a catalogue never reach the terminal as they are.
  EXPECT_EQ(FormatProblem({"film/a\x1b[31m.png", 0, "poster-missing", "«a\x0b» «a\x0c» «\xC2\x9b»"}),
            "film/a\\x1b[31m.png: «a\\x0b» «a\\x0c» «\\u009b» [poster-missing]");
  // Nor do the characters that turn or break the text after them.
  EXPECT_EQ(VisibleText("a\u202Eb\u2066c\u2069\u200F\u2028\u061C d\u2010е"),
            "a\\u202eb\\u2066c\\u2069\\u200f\\u2028\\u061c d\u2010е");
}

// A name with control characters, as the report and dump show it.
TEST_F(Check, ControlCharactersOfNamesAreShownVisibly) {
  WriteClean(dir);
  // The third name holds an escape sequence that would clear a terminal. It also has no files, so
  // it turns up in several problems, in paths as well as in messages.
  dir.WriteText(kList, "[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Тест\nНазвание 2=a\x1b[2Jb\n");
  const std::vector<Problem> problems = CheckCatalogue();
  ASSERT_FALSE(problems.empty());
  // Goes through every problem, because the name can reach the output by way of the file or the
  // message. The check after it makes sure the name is shown escaped and not just dropped.
  for (const Problem& p : problems) EXPECT_EQ(FormatProblem(p).find('\x1b'), std::string::npos) << FormatProblem(p);
  EXPECT_NE(Describe(problems).find("a\\x1b[2Jb"), std::string::npos) << Describe(problems);
  std::ostringstream out;
  // The second argument is `raw`. Without it the dump escapes control characters just as the
  // report does.
  ASSERT_EQ(DumpCommand(kList, false, out), 0);
  EXPECT_NE(out.str().find("=a\\x1b[2Jb\n"), std::string::npos) << out.str();
}

// Problems of one kind in one file: the first are listed, the rest counted.
TEST_F(Check, RepeatedProblemsOfAKindAreCountedNotListed) {
  WriteClean(dir);
  std::string list = "[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Тест\n";
  for (int i = 0; i < 100; ++i) list += "лишний " + std::to_string(i) + "=x\n";
  dir.WriteText(kList, list);
  const std::vector<Problem> problems = CheckCatalogue();
  // One hundred problems of one kind become 20 listed ones and a closing entry that stands for the
  // other 80.
  ASSERT_EQ(problems.size(), 21u) << Describe(problems);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(problems[i].kind, "key-unread");
    EXPECT_EQ(problems[i].line, 4 + i);
  }
  EXPECT_EQ(problems[20].kind, "key-unread");
  // `more` carries the number of problems left out, so a total can be formed without listing them.
  // The message states the same number for the reader.
  EXPECT_EQ(problems[20].more, 80);
  EXPECT_NE(problems[20].message.find("80"), std::string::npos);
}

// ---- dump and get ----

std::string Dump(const std::string& file, bool raw, int expected_status = 0) {
  // Returns what was written even when the status is wrong. EXPECT is needed here, since ASSERT
  // cannot be used in a function that returns a value.
  std::ostringstream out;
  EXPECT_EQ(DumpCommand(file, raw, out), expected_status);
  return out.str();
}

TEST_F(Check, DumpShowsEveryEntryAsTheViewerReadsIt) {
  // The NUL ends a line of its own, as a line break does.
  const std::string text = W("  ; комментарий\r\nk0=before\r\n[Группа] хвост\r\r\n  ключ  =  значение с ; и = внутри  \r\n"
                             "[ пробелы ]\nбез равенства  \n=пустой ключ\n[без скобки\nk=\t\n") +
                           std::string("k2=a\0b\n[]", 10);
  // The length is given because the tail has a NUL inside, at which a plain C string would end.
  // Ten counts the literal's closing NUL as well, so the file ends with one after "[]".
  dir.WriteBytes("a.txt", text);
  // Follows the input entry by entry: a comment leaves a bare ";", text behind "]" is dropped,
  // blanks inside brackets are kept and those around keys and values are not. A line without "="
  // becomes a key with an empty value, a group without its bracket gets one, and empty lines
  // vanish. The NUL splits "k2=a" from "b".
  const std::string expected_utf8 =
      ";\n"
      "k0=before\n"
      "[Группа]\n"
      "ключ=значение с ; и = внутри\n"
      "[ пробелы ]\n"
      "без равенства=\n"
      "=пустой ключ\n"
      "[без скобки]\n"
      "k=\n"
      "k2=a\n"
      "b=\n"
      "[]\n";
  // Both modes list the same entries. The plain one turns them into UTF-8 for the terminal, the
  // raw one keeps the viewer's encoding.
  EXPECT_EQ(Dump("a.txt", false), expected_utf8);
  EXPECT_EQ(Dump("a.txt", true), W(expected_utf8));
  // A file that cannot be opened gives status 2 and no output, unlike a readable file without
  // entries.
  EXPECT_EQ(Dump("absent.txt", false, 2), "");
}

TEST_F(Check, DumpOfAFileWithTheUtf8Mark) {
  // Names stay as the file has them (UTF-8); values come out as the viewer
  // reads them: narrowed, then shown as Windows-1251.
  dir.WriteBytes("u.txt", "\xEF\xBB\xBF[группа]\nключ=abc\xC3\xA9\nk=Я \n");
  // The letter é is narrowed to the single byte E9, which Windows-1251 shows as й. Я has no such
  // narrow form and becomes "?". The raw dump gives the byte E9 itself, while the names come out
  // as they stand in the file.
  EXPECT_EQ(Dump("u.txt", false), "[группа]\nключ=abcй\nk=?\n");
  EXPECT_EQ(Dump("u.txt", true), "[группа]\nключ=abc\xE9\nk=?\n");
  dir.WriteBytes("mark-only.txt", "\xEF\xBB\xBF");
  // The mark is not taken for text: a file with nothing else has no entries, and the status is
  // still 0.
  EXPECT_EQ(Dump("mark-only.txt", false), "");
}

TEST_F(Check, GetReadsOneValueWithTheViewersRules) {
  // "key" and "KEY" are the same name here, since ASCII case does not count, and the first of them
  // wins.
  dir.WriteText("s.txt", "top=верх\n[Серия]\nКлюч = значение \n[Series]\nkey=v1\nKEY=v2\n");
  const struct {
    // Status 1 means that the group was not found. A key absent from a group that was found gives
    // 0, and both print an empty line, so only the status tells them apart.
    std::string group, key;
    bool raw;
    int status;
    std::string out;
  } cases[] = {
      {"Серия", "Ключ", false, 0, "значение\n"},
      {"series", "key", false, 0, "v1\n"},
      {"СЕРИЯ", "Ключ", false, 1, "\n"},       // Cyrillic case matters
      {"Серия", "ключ", false, 0, "\n"},       // found group, missing key
      {"", "top", false, 0, "верх\n"},         // the area above the first group
      {W("Серия"), W("Ключ"), true, 0, W("значение\n")},
      {"Серия", "Ключ", true, 1, "\n"},        // UTF-8 bytes taken as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group + "/" + c.key);
    // A new stream for each case, since output would otherwise pile up and the comparison fail
    // from the second case on.
    std::ostringstream out;
    EXPECT_EQ(GetCommand("s.txt", c.group, c.key, c.raw, out), c.status);
    EXPECT_EQ(out.str(), c.out);
  }
  std::ostringstream out;
  // An unreadable file has its own status, apart from a group that was not found.
  EXPECT_EQ(GetCommand("absent.txt", "g", "k", false, out), 2);
}

// ---- the command itself ----

struct CommandResult {
  // The exit status: 0 for a clean catalogue, 1 when problems were found, 2 when the arguments or
  // the folder do not allow a check. For `get` and `dump`, 2 also covers a file that cannot be
  // read.
  int status;
  std::string out;
};

// Runs the checker with the arguments, split at blanks.
CommandResult RunCheck(const std::string& arguments) {
  std::vector<std::string> args;
  std::istringstream words(arguments);
  // Words end at any run of blanks, so an argument that itself contains a blank cannot be passed
  // this way. The file names in these tests avoid them.
  for (std::string w; words >> w;) args.push_back(w);
  CommandResult r{};
  r.status = RunProgram(TVSHELF_CHECK_BINARY, args, &r.out);
  return r;
}

TEST_F(Check, CommandExitStatusesAndOutput) {
  fs::create_directory("cat");
  {
    TempDir inner;  // writes below its own directory; copy it into place
    WriteClean(inner);
    // Copied before the block ends, while the inner folder still exists. Both paths start from the
    // folders' own full names, so the working directory does not matter.
    fs::copy(fs::path(inner.path()) / "film", fs::path(dir.path()) / "cat" / "film", fs::copy_options::recursive);
  }
  CommandResult r = RunCheck("cat");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "Проблем не найдено.\n");

  // The copy under "cat" stays without its poster from here on, so each later check of it counts
  // this problem too.
  fs::remove(Utf8Path("cat/film/Тест.png"));
  r = RunCheck("cat");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "film/Тест.png: постера нет: на странице сериала вместо него будет пустое место [poster-missing]\n"
                   "Найдено проблем: 1.\n");

  // Counted problems add up in the last line.
  std::string list = "[список фильмов]\nНазвание 0=" + kDefault + "\nНазвание 1=Тест\n";
  // Thirty surplus keys make 20 listed problems and one entry for 10 more. With the absent poster
  // the total is 20 + 10 + 1 = 31, which a count of printed lines would miss.
  for (int i = 0; i < 30; ++i) list += "лишний " + std::to_string(i) + "=x\n";
  // The list's bytes are kept and later put back with WriteBytes, so no second conversion of the
  // text can alter them.
  const std::string saved = dir.Read("cat/" + kList);
  dir.WriteText("cat/" + kList, list);
  r = RunCheck("cat");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Найдено проблем: 31.\n")) << r.out;
  dir.WriteBytes("cat/" + kList, saved);

  // A list over the size cap is named, and the check goes on.
  fs::resize_file(Utf8Path("cat/" + kList), kMaxSettingsFileBytes + 1);
  r = RunCheck("cat");
  // A file that is too large is a problem in the catalogue, so the status is 1, as for others, and
  // not the 2 of a check that could not be made.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("film/список_фильмов.txt: файл больше 64 МиБ")) << r.out;
  EXPECT_NE(r.out.find("[list-too-large]"), std::string::npos) << r.out;
  dir.WriteBytes("cat/" + kList, saved);

  // No folder of that name: nothing was checked, which must not look like a clean result.
  EXPECT_EQ(RunCheck("nowhere").status, 2);
  EXPECT_EQ(RunCheck(".").status, 2) << "no film/ here";
  r = RunCheck("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("tvshelf-check dump"), std::string::npos);
  // Two words make two arguments, and the check takes one folder.
  EXPECT_EQ(RunCheck("a b").status, 2);

  // dump and get take their arguments from the terminal's UTF-8.
  dir.WriteText("Файл.txt", "[Группа]\nКлюч=Значение\n");
  r = RunCheck("get Файл.txt Группа Ключ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Значение\n");
  // With --raw the names are compared as the bytes given. The UTF-8 "Группа" differs from the
  // group in the file, so the status is 1. It is not 2, because the file itself is still found by
  // its UTF-8 name.
  r = RunCheck("get --raw Файл.txt Группа Ключ");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(RunCheck("get Нет.txt Группа Ключ").status, 2);
  r = RunCheck("dump --raw Файл.txt");
  EXPECT_EQ(r.status, 0);
  // Raw output carries the viewer's encoding through the program's standard output unchanged, so
  // it is compared with converted text.
  EXPECT_EQ(r.out, W("[Группа]\nКлюч=Значение\n"));
  // The command without a file name is a usage error and shares status 2.
  EXPECT_EQ(RunCheck("dump").status, 2);
  // A file name Windows-1251 cannot hold opens all the same, on every system.
  dir.WriteText("日本✓.txt", "[Группа]\nКлюч=Значение\n");
  r = RunCheck("get 日本✓.txt Группа Ключ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Значение\n");
  // Opening by name is tested for `dump` separately from `get`, as each command takes the name
  // from its own arguments.
  r = RunCheck("dump 日本✓.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[Группа]\nКлюч=Значение\n");
}

}  // namespace
