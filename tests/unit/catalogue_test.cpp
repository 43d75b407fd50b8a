/*
 * Writes small settings files, runs the catalogue's loading functions on them and checks what
 * reached the window's controls, the shared State and the recorder's log. A load overwrites just
 * the entries it finds, so a test that loads twice sees what the first load left, unless it calls
 * Reset for the controls and log and ResetState for the addresses. The count of open descriptors
 * taken at the start of each test shows whether a function closed its file.
 */
#include "window/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/preference_file.h"
#include "catalogue/series.h"
#include "fixture.h"
#include "process.h"
#include "recording_toolkit.h"
#include "window/state.h"
#include "window/objects.h"

namespace {

// Every test starts with empty controls and an empty log, so a logged line stems from the code
// under test.
class CatalogueOps : public CatalogueTest {
 protected:
  // Writes the settings file of `series` (UTF-8 source text) with `count`
  // titles "K. <tag> K" and addresses "http://<tag>/K".
  void WriteSeries(const std::string& series, int count, const std::string& tag) {
    std::string text = "[" + series + "]\n";
    // Keys count from 0 and the numbers in the text from 1: with the tag "short" the first line is
    // "0=1. short 1" and the fifth "4=5. short 5".
    for (int k = 0; k < count; ++k) text += std::to_string(k) + "=" + std::to_string(k + 1) + ". " + tag + " " + std::to_string(k + 1) + "\n";
    text += "[Series]\n";
    for (int k = 0; k < count; ++k) text += std::to_string(k) + "=http://" + tag + "/" + std::to_string(k + 1) + "\n";
    dir.WriteText("film/" + series + "/" + series + ".txt", text);
  }
  CatalogueOps() { MakeControls(); }
  // Forgets everything as a fresh test starts, controls made again.
  void Reset() {
    // The recorder is emptied first, since MakeControls opens the window and its controls anew.
    // State is left as it was.
    rec::Reset();
    MakeControls();
  }
  std::string Link(int n) { return tk::ControlText(EpisodeLink + n); }
  const std::vector<std::string>& Rows() { return tkcore::Rows(SeriesList); }
  // Whether the catalogue gave the control a text.
  static bool Touched(int control) { return !rec::R().LogLines("SetControlText " + std::to_string(control) + " ").empty(); }
  // True when every file opened since the test began has been closed.
  bool NoFileLeftOpen() const { return OpenDescriptors() == descriptors_; }

 private:
  // The window with the controls the catalogue fills (the episode links, the
  // series list, the description), made with nothing in them; the log is
  // then emptied, so that it holds what the catalogue did.
  static void MakeControls() {
    // The window comes before the controls placed in it, and the log is cleared last, so that
    // making them does not count as a touch.
    tk::OpenWindow(MainWindow, 570, 580, "");
    for (int n = 0; n < EpisodeLinkCount; ++n) tk::CreateLink(EpisodeLink + n, 0, 0, 1, 1, "", HoverColour, false);
    tk::CreateList(SeriesList, 0, 0, 1, 1, SeriesColumnTitle, 350);
    tk::CreateText(DescriptionText, 0, 0, 1, 1, "", false);
    rec::R().log.clear();
  }

  // Counted after the base fixture is built and before the test body runs, so files the fixture
  // itself holds open are part of the baseline.
  const long descriptors_ = OpenDescriptors();
};

TEST_F(CatalogueOps, PathsAreConcatenated) {
  EXPECT_EQ(SeriesFilePath(W("Тест")), W("film/Тест/Тест.txt"));
  EXPECT_EQ(StillPath(W("Тест"), 12), W("film/Тест/Тест/12.jpg"));
  // An empty name is not treated apart: its two places in the path stay empty and leave three
  // slashes in a row.
  EXPECT_EQ(StillPath("", 1), "film///1.jpg");
}

TEST_F(CatalogueOps, SeriesListInIndexOrderUntilTheFirstGap) {
  dir.WriteText("film/список_фильмов.txt",
                "[список фильмов]\nНазвание 1 = Второй \nНазвание 0=  Первый\t\nНазвание 3=Четвёртый\n");
  // The file gives the keys in the order 1, 0, 3. The list follows the index, and key 2 is absent,
  // so the fourth name is not reached. Blanks and tabs around the values are dropped.
  LoadSeriesList();
  EXPECT_EQ(Rows(), (std::vector<std::string>{W("Первый"), W("Второй")}));
  EXPECT_TRUE(NoFileLeftOpen());
}

TEST_F(CatalogueOps, SeriesListStaysEmptyWhenItsStartIsMissing) {
  const char* files[] = {
      nullptr,                                          // no file at all
      "[другая группа]\nНазвание 0=A\n",                // group missing
      "[список фильмов]\nНазвание 0=\nНазвание 1=B\n",  // empty first value
      "[список фильмов]\nназвание 0=A\n",               // Cyrillic case differs
  };
  for (const char* text : files) {
    // The cases share one fixture, so rows left by one would hide or fake the result of the next.
    Reset();
    if (text != nullptr) dir.WriteText("film/список_фильмов.txt", text);
    LoadSeriesList();
    EXPECT_TRUE(Rows().empty()) << (text ? text : "(no file)");
    EXPECT_TRUE(NoFileLeftOpen());
  }
}

TEST_F(CatalogueOps, ShorterSeriesLeavesTheRestOfTheEarlierOne) {
  WriteSeries("Long", 12, "long");
  WriteSeries("Short", 5, "short");
  // The second load sets entries 0 to 4 only, so 5 to 11 still show the long series, in the links
  // and in the addresses alike.
  LoadSeries("Long");
  LoadSeries("Short");
  EXPECT_EQ(Link(0), "1. short 1");
  EXPECT_EQ(Link(4), "5. short 5");
  EXPECT_EQ(Link(5), "6. long 6");
  EXPECT_EQ(Link(11), "12. long 12");
  EXPECT_EQ(State.EpisodeAddresses[4], "http://short/5");
  EXPECT_EQ(State.EpisodeAddresses[11], "http://long/12");
  EXPECT_EQ(State.EpisodeAddresses[12], "");
  EXPECT_TRUE(NoFileLeftOpen());
}

TEST_F(CatalogueOps, LoopsEndAtTheFirstGapOrEmptyValue) {
  // Titles stop at the absent key 2, so link 3 gets no text although key 3 exists. Addresses stop
  // at the empty key 1, so "z" under key 2 is not stored.
  dir.WriteText("film/S/S.txt", "[S]\n0=a\n1=b\n3=d\n[Series]\n0=x\n1=\n2=z\n");
  LoadSeries("S");
  EXPECT_EQ(Link(1), "b");
  EXPECT_FALSE(Touched(EpisodeLink + 3));
  EXPECT_EQ(State.EpisodeAddresses[0], "x");
  EXPECT_EQ(State.EpisodeAddresses[2], "") << "an empty value ends the loop like a missing key";
}

TEST_F(CatalogueOps, TitleGroupMatchesAsciiCaseOnly) {
  // The group differs from the folder name in its Latin letters alone, and these match in either
  // case.
  dir.WriteText("film/Abc Сериал/Abc Сериал.txt", "[aBC Сериал]\n0=t\n[Series]\n0=u\n");
  LoadSeries(W("Abc Сериал"));
  EXPECT_EQ(Link(0), "t");

  Reset();
  // The first half already stored "u" as address 0. Without this call the last check would pass
  // even if the second load read nothing.
  ResetState();
  dir.WriteText("film/Abc Сериал/Abc Сериал.txt", "[Abc сериал]\n0=t\n[Series]\n0=u\n");
  LoadSeries(W("Abc Сериал"));
  EXPECT_FALSE(Touched(EpisodeLink)) << "Cyrillic case differs: titles not found";
  EXPECT_EQ(State.EpisodeAddresses[0], "u") << "addresses are still read";
}

TEST_F(CatalogueOps, AtMostTwentyTitlesAndThirtyOneAddresses) {
  // Forty entries exceed both limits: links end at index 19 and addresses at index 30, which holds
  // the 31st.
  WriteSeries("Big", 40, "big");
  LoadSeries("Big");
  EXPECT_EQ(Link(19), "20. big 20");
  // A log line is a call's name, a blank and the control's number, so the number is read from
  // behind the first blank.
  for (const std::string& line : rec::R().log)  // each names the control it touched
    EXPECT_LT(std::stoi(line.substr(line.find(' ') + 1)), EpisodeLinkCount) << line;
  EXPECT_EQ(State.EpisodeAddresses[30], "http://big/31");
  EXPECT_EQ(rec::R().LogLines("SetControlText").size(), 20u);
}

TEST_F(CatalogueOps, MissingFileChangesNothing) {
  WriteSeries("A", 3, "a");
  LoadSeries("A");
  // An unchanged log length shows that neither failed load touched a control, not even to empty
  // it.
  const auto log_size = rec::R().log.size();
  LoadSeries("Absent");
  EXPECT_EQ(rec::R().log.size(), log_size);
  // A file over the size cap (sparse: nothing big is written) is as missing.
  WriteSeries("Big", 3, "big");
  // One byte over the cap is the smallest size that is refused.
  std::filesystem::resize_file("film/Big/Big.txt", kMaxSettingsFileBytes + 1);
  LoadSeries("Big");
  EXPECT_EQ(rec::R().log.size(), log_size);
  EXPECT_EQ(State.EpisodeAddresses[2], "http://a/3");
}

TEST_F(CatalogueOps, NamesWindowsCannotHoldAreTold) {
  // Covers device names in either case and with an extension, characters Windows forbids, a dot or
  // blank at the end, and a control character.
  for (const char* name : {"CON", "con", "Com1", "LPT9", "NUL.backup", "aux .x", "prn", "Звезда*", "Вопрос?",
                           "a<b", "a>b", "a:b", "a\"b", "a|b", "Тест.", "Тест ", "tab\there"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(WhyWindowsCannotHoldName(W(name)), "");
  }
  // Near misses that must pass: a device name counts only as the whole part before the dot, COM
  // and LPT need a single digit, and a dot may stand first or inside.
  for (const char* name : {"Решётка #1", "Процент %41", "CONSOLE", "COM10", "LPT", "Сезон 1. Начало", ".скрытый",
                           "NULL", "Ёлка"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WhyWindowsCannotHoldName(W(name)), "");
  }
}

TEST_F(CatalogueOps, UnsafeNamesOpenNoFile) {
  // A settings file reachable through "..": the names must not reach it.
  dir.WriteText("film/x.txt", "[..]\n0=escaped\n[Series]\n0=escaped\n");
  // The name "a/b" put into the path pattern gives exactly film/a/b/a/b.txt, so a load that
  // skipped the name check would find this file and show "escaped".
  dir.WriteText("film/a/b/a/b.txt", "[a/b]\n0=escaped\n");
  // A name longer than any file name is let go before a path is built.
  const std::string too_long(kLongestSeriesName + 1, 'n');
  dir.WriteText("film/" + std::string(kLongestSeriesName, 'n') + "/" + std::string(kLongestSeriesName, 'n') + ".txt",
                "[" + std::string(kLongestSeriesName, 'n') + "]\n0=fits\n");
  // The braces need one element type, so the long string is passed as a C string beside the
  // literals.
  for (const std::string name : {"..", ".", "a/b", "a\\b", "../film", too_long.c_str()}) {
    LoadSeries(name);
    // ReadDescription takes the series from State, not as an argument, so the name has to be
    // planted there to test that way in as well.
    State.CurrentSeries = name;
    ReadDescription(1);
  }
  EXPECT_TRUE(rec::R().log.empty());
  EXPECT_EQ(State.EpisodeAddresses[0], "");
  EXPECT_TRUE(IsSafeSeriesName(W("Звездные врата. Сезон 1")));
  EXPECT_TRUE(IsSafeSeriesName(std::string(kLongestSeriesName, 'n')));
  // Comes after the check for an empty log, because this load succeeds and writes a title.
  LoadSeries(std::string(kLongestSeriesName, 'n'));
  EXPECT_EQ(tk::ControlText(EpisodeLink), "fits") << "the longest name still names its files";
}

TEST_F(CatalogueOps, DescriptionIsReadAfreshAndTheFileLeftOpen) {
  dir.WriteText("film/S/S.txt", "[S]\n0=1 t\n[описание]\n1=первое\n4=четвёртое\n");
  State.CurrentSeries = "S";
  ReadDescription(4);
  EXPECT_EQ(tk::ControlText(DescriptionText), W("четвёртое"));
  // Unlike LoadSeries, ReadDescription keeps its file open in State.DescriptionFile, so the
  // descriptor count stays above the baseline.
  EXPECT_TRUE(State.DescriptionFile.IsOpen());
  EXPECT_FALSE(NoFileLeftOpen());

  // Others may read the open file but not write it (on Windows): the file is
  // changed the way an editor can, once the reader has let go of it.
  State.DescriptionFile.Close();
  dir.WriteText("film/S/S.txt", "[описание]\n4=изменено\n");
  ReadDescription(4);
  EXPECT_EQ(tk::ControlText(DescriptionText), W("изменено")) << "nothing is cached";

  ReadDescription(2);
  EXPECT_EQ(tk::ControlText(DescriptionText), "") << "a missing key empties the text";

  State.DescriptionFile.Close();
  dir.WriteText("film/S/S.txt", "[S]\n0=1 t\n");
  // The text is planted so that a control that was emptied can be told from one that was not
  // touched.
  tk::SetControlText(DescriptionText, "kept");
  ReadDescription(1);
  EXPECT_EQ(tk::ControlText(DescriptionText), "") << "no description group: emptied";

  State.CurrentSeries = "Absent";
  tk::SetControlText(DescriptionText, "kept");
  ReadDescription(1);
  EXPECT_EQ(tk::ControlText(DescriptionText), "kept") << "no file: text kept";
}

TEST_F(CatalogueOps, SeriesReadAsDataWithoutTheWindow) {
  // The empty third title ends the titles at two, and the descriptions follow that count: key 1 is
  // absent and gives "", key 2 gives its text.
  dir.WriteText("film/S/S.txt", "[S]\n0=1 a\n1=2 b\n2=\n[Series]\n0=http://x/1\n[описание]\n2=второе\n");
  const std::optional<SeriesContent> s = ReadSeries("S");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->titles, (std::vector<std::string>{"1 a", "2 b"}));
  EXPECT_EQ(s->addresses, (std::vector<std::string>{"http://x/1"}));
  EXPECT_EQ(s->descriptions, (std::vector<std::string>{"", W("второе")})) << "one per title, empty when missing";
  EXPECT_TRUE(NoFileLeftOpen());
  EXPECT_FALSE(ReadSeries("Absent").has_value());
  EXPECT_FALSE(ReadSeries("..").has_value());
  EXPECT_TRUE(rec::R().log.empty()) << "reading touches no control";
  EXPECT_EQ(State.EpisodeAddresses[0], "");
}

TEST_F(CatalogueOps, TrimmedListNameFindsItsFiles) {
  dir.WriteText("film/список_фильмов.txt", "[список фильмов]\nНазвание 0=  Сериал  \n");
  dir.WriteText("film/Сериал/Сериал.txt", "[Сериал]\n0=1 Пилот\n");
  LoadSeriesList();
  // The row as listed, without its blanks, serves as folder, file and group name at once. An
  // untrimmed name would find none of them.
  LoadSeries(Rows().at(0));
  EXPECT_EQ(Link(0), W("1 Пилот"));
}

}  // namespace
