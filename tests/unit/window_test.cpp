/*
 * Runs the viewer against a toolkit that records calls instead of drawing, and checks what the
 * user would see, hear read out or find on disk. A test writes catalogue files, calls StartUp,
 * which reads them and builds the window, then passes events to HandleEvent one by one. The
 * results are read from the recorded controls and log, from the viewer's shared State and from the
 * page file 111.htm. What StartUp is to find must be written before it; what is written later can
 * only be picked up by an event. Tests that end the process do so in a child.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "catalogue/preference_file.h"
#include "fixture.h"
#include "recording_toolkit.h"
#include "window/state.h"
#include "toolkit/core/bookkeeping.h"
#include "window/catalogue.h"
#include "window/event_loop.h"
#include "window/objects.h"
#include "window/slide.h"
#include "window/startup.h"

namespace {

// Object numbers of one kind do not stand in for another: passing the still's
// picture where its view is meant does not compile.
template <class View, class Picture>
concept ShowsPicture = requires(View v, Picture p) { tk::SetImageViewPicture(v, p); };
// This one must hold: without it the refusals below would also pass if the concept were false for
// every pair, for instance after a change to the parameters of SetImageViewPicture.
static_assert(ShowsPicture<decltype(StillView), decltype(StillImage)>);
static_assert(!ShowsPicture<decltype(StillImage), decltype(StillView)>);
static_assert(!ShowsPicture<int, decltype(StillImage)>);
static_assert(!std::is_convertible_v<tk::MenuItemId, tk::ControlId>);
// The episode links are numbered from 0, and adding to the first keeps the control type. The tests
// rely on both when they write EpisodeLink + k for the link at index k.
static_assert(EpisodeLink + 3 == 3 && std::is_same_v<decltype(EpisodeLink + 3), tk::ControlId>);

using rec::R;

// The position of the first log line starting with `prefix`, or -1.
long LogIndex(const std::string& prefix) {
  // The match is by prefix and stops at the first hit, so a short prefix such as "CreateLink 1"
  // would also find "CreateLink 19". Callers give enough of the line to tell the calls apart, and
  // leave off arguments that do not matter to them.
  const auto& log = R().log;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].compare(0, prefix.size(), prefix) == 0) return static_cast<long>(i);
  return -1;
}

class WindowTest : public CatalogueTest {
 protected:
  // A catalogue with the default series (three episodes, a still for the
  // first), a second series and the online series in the list.
  void WriteCatalogue() {
    const std::string def = "Звездные врата Вселенная сезон 1";
    dir.WriteText("film/список_фильмов.txt",
                  "[список фильмов]\nНазвание 0=" + def + "\nНазвание 1=Другой\nНазвание 2=Первобытное\n");
    dir.WriteText("film/" + def + "/" + def + ".txt",
                  "[" + def + "]\n0=1. Начало\n1=2. Середина\n2=07 Серия\n"
                  "[Series]\n0=http://a/1\n1=http://a/2\n2=http://a/3\n3=http://a/4\n4=http://a/5\n5=http://a/6\n6=http://a/7\n"
                  "[описание]\n1=Первое\n3=Третье\n");
    dir.WriteText("film/Другой/Другой.txt", "[Другой]\n0=1 Д\n[Series]\n0=http://b/1\n[описание]\n1=Д1\n");
    // The online series has no folder of its own here. Its listing is a local file, and the
    // address found in it must turn up in the page written when the series is chosen.
    dir.WriteText("film/online.txt", "[online]\nlisting=listing.html\nbase=http://video.test/\n");
    dir.WriteText("listing.html", "<x file=http://video.test/abc/play/pervobitnoe.xml>\n");
  }
  // Stills are counted from 1 while the links are counted from 0, so the link EpisodeLink + 2
  // shows 3.jpg. The picture's width of 2 is how the tests tell a view that has taken a still's
  // size from one that never had any.
  void WriteStill(const std::string& series, int k) {
    // A 2 x 3 PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0x36, 0x88, 0x49,
        0xd6, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x10, 0x68, 0x50, 0x00,
        0x22, 0x06, 0x14, 0x0a, 0x00, 0x2b, 0x05, 0x04, 0x21, 0xfa, 0x90, 0x0c, 0x49, 0x00, 0x00, 0x00,
        0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is given because the bytes contain zeros, at which a string built from the
    // pointer alone would end.
    dir.WriteBytes("film/" + series + "/" + series + "/" + std::to_string(k) + ".jpg",
                   std::string(reinterpret_cast<const char*>(png), sizeof png));
  }
  const rec::Control& C(int n) { return rec::DrawnControl(n); }
  std::string PageFileText() { return dir.Read("111.htm"); }
};

// The still is written before StartUp, so the view is created at the picture's 2 x 3 and already
// bears the first episode's title, although no episode has been chosen yet.
TEST_F(WindowTest, StartUpBuildsTheWindowInOrder) {
  WriteCatalogue();
  WriteStill("Звездные врата Вселенная сезон 1", 1);
  StartUp();

  const auto& w = rec::DrawnWindow(MainWindow);
  EXPECT_EQ(w.width, 570);
  EXPECT_EQ(w.height, 580);
  EXPECT_EQ(tk::WindowTitle(MainWindow), "");
  EXPECT_TRUE(w.shown && w.on_top);
  EXPECT_EQ(w.colour, BackgroundColour);

  // Geometry of every control: the window's layout, stated in numbers here
  // only; other tests use the rectangles the viewer is built from.
  const struct {
    // The links stand in two columns of ten, 16 apart: link 9 is at 310 + 9 * 16 = 454, and link
    // 10 is back at 310 in the second column. The list begins at 575, past the closed window's
    // width of 570, so it is out of sight until the window is widened.
    int control, x, y, width, height;
  } rects[] = {
      {TitleText, 10, 5, 500, 17},      {ViewFrame, 40, 20, 480, 280},  {WebView, 0, 0, 600, 280},
      {ListToggleLink, 460, 562, 100, 15}, {EpisodeLink + 0, 10, 310, 170, 15},
      {EpisodeLink + 9, 10, 454, 170, 15}, {EpisodeLink + 10, 185, 310, 160, 15},
      {EpisodeLink + 19, 185, 454, 160, 15}, {FocusButton, 0, 0, 0, 0}, {StillView, 344, 310, 2, 3},
      {PlayLink, 360, 450, 180, 15},    {DescriptionText, 10, 480, 550, 80}, {SeriesList, 575, 10, 270, 560},
  };
  for (const auto& r : rects) {
    SCOPED_TRACE(r.control);
    EXPECT_EQ(C(r.control).x, r.x);
    EXPECT_EQ(C(r.control).y, r.y);
    EXPECT_EQ(C(r.control).width, r.width);
    EXPECT_EQ(C(r.control).height, r.height);
  }
  // The web view lies in the frame, so its 0, 0 is the frame's corner and not the window's. It is
  // 600 wide in a frame of 480. The toggle link lies directly in the window, for which the
  // container is -1.
  EXPECT_EQ(tkcore::ContainerOf(WebView), ViewFrame);
  EXPECT_EQ(tkcore::ContainerOf(ListToggleLink), -1);
  EXPECT_EQ(tk::ControlText(TitleText), DefaultTitle);
  EXPECT_TRUE(C(TitleText).centred);
  EXPECT_FALSE(C(DescriptionText).centred);
  EXPECT_EQ(tk::ControlText(DescriptionText), DefaultSynopsis);
  // Counts bytes and not letters, so a change in the text's encoding shows here as well as a
  // change in its wording.
  EXPECT_EQ(DefaultSynopsis.size(), 338u);
  EXPECT_TRUE(C(PlayLink).underlined);
  EXPECT_FALSE(C(EpisodeLink + 3).underlined);
  EXPECT_EQ(tk::ControlText(PlayLink), "");
  EXPECT_EQ(C(StillView).picture, StillImage);
  EXPECT_EQ(tkcore::Name(StillView), W("1. Начало")) << "the still is named by its episode's title";
  EXPECT_EQ(tk::ControlText(SeriesList), "--------");
  EXPECT_EQ(C(SeriesList).column_width, 350);
  EXPECT_FALSE(C(SeriesList).border);
  EXPECT_EQ(C(SeriesList).back, ListBackColour);
  EXPECT_EQ(C(SeriesList).line, ListLineColour);
  for (int n : {TitleText, ListToggleLink, EpisodeLink + 7, PlayLink, DescriptionText}) {
    EXPECT_EQ(C(n).back, BackgroundColour) << n;
    EXPECT_EQ(C(n).front, TextColour) << n;
  }
  EXPECT_EQ(C(EpisodeLink + 5).hover, HoverColour);

  // The catalogue reached the controls.
  EXPECT_EQ(tkcore::Rows(SeriesList).size(), 3u);
  // Three titles fill the first three links and leave the fourth empty, while the addresses run on
  // to index 6. The two tables have lengths of their own.
  EXPECT_EQ(tk::ControlText(EpisodeLink + 2), W("07 Серия"));
  EXPECT_EQ(tk::ControlText(EpisodeLink + 3), "");
  EXPECT_EQ(State.EpisodeAddresses[6], "http://a/7");
  EXPECT_EQ(State.CurrentSeries, DefaultSeries);

  // The tray and its menu.
  EXPECT_TRUE(R().tray_added);
  const std::vector<std::pair<int, std::string>> menu = {{InfoItem, W("Инфо.")}, {-1, ""}, {ExitItem, W("Выход")}};
  EXPECT_EQ(R().menu_items, menu);

  // The order of the steps that depend on each other.
  const char* order[] = {
      "OpenWindow 100", "SetWindowColour 100", "CreateText 84", "CreateContainer 83", "CreateWebView 82",
      "CloseContainer", "Navigate 82",      "CreateLink 80", "CreateLink 0",      "CreateLink 19",
      "CreateButton 105", "SetControlColour 0 back", "LoadPicture 102", "CreateImageView 101",
      "CreateLink 103", "CreateText 104",  "CreateList 81", "SetControlColour 81 back",
      "SetControlColour 81 front", "SetControlColour 81 line", "ClearListBorder 81", "ResizeControl 81",
      "SetControlName 81", "AddTrayIcon 85", "CreatePopupMenu 0", "AppendListRow 81", "SetControlText 0",
      "SetControlName 101", "FocusControl 105", "SetAlwaysOnTop 100 1", "ShowWindow 100 1"};
  // LogIndex gives -1 for a step that is not there, which is never greater than previous, so a
  // missing step fails as well as a misplaced one. After a missing step the comparison begins
  // afresh, and the steps behind it are not reported along with it.
  long previous = -1;
  for (const char* step : order) {
    const long at = LogIndex(step);
    EXPECT_GT(at, previous) << step;
    previous = at;
  }
  EXPECT_EQ(R().LogLines("ResizeControl 81").at(0), "ResizeControl 81 -65535 -65535 270 560");

  // The poster page of the default series was written and shown.
  EXPECT_NE(PageFileText().find(W("film/Звездные врата Вселенная сезон 1.png")), std::string::npos);
  // This has to stop the test when it fails, because the next line reads the first navigation.
  ASSERT_EQ(R().navigations.size(), 1u);
  EXPECT_EQ(R().navigations[0].second, FileAddressIn(dir.path(), "111.htm"));
}

// With no files at all StartUp still has to get through to showing the window. The view is 0 x 0
// here because no still was ever loaded; one that is emptied later keeps its size.
TEST_F(WindowTest, StartUpWithoutCatalogueOrStill) {
  StartUp();
  EXPECT_EQ(C(StillView).picture, tk::NoPicture);
  EXPECT_EQ(C(StillView).width, 0);
  EXPECT_EQ(C(StillView).height, 0);
  EXPECT_EQ(tkcore::Name(StillView), "") << "an empty view is named nothing";
  EXPECT_TRUE(tkcore::Rows(SeriesList).empty());
  EXPECT_EQ(tk::ControlText(EpisodeLink), "");
  EXPECT_TRUE(rec::DrawnWindow(MainWindow).shown);
}

TEST_F(WindowTest, StartUpWithoutDisplayEndsWithStatusOne) {
  // Set before StartUp, which is expected to end the process and not return. EXPECT_EXIT runs it
  // in a child, so the test program itself goes on.
  R().display = false;
  EXPECT_EXIT(StartUp(), ::testing::ExitedWithCode(1), "tvshelf: cannot open display");
}

TEST_F(WindowTest, TypicalPathFromEpisodeClickToPlay) {
  WriteCatalogue();
  StartUp();
  // Written after StartUp, so the picture checked below can only have been loaded by the click.
  // The navigations are cleared for the same reason: the start has already shown the poster page.
  WriteStill("Звездные врата Вселенная сезон 1", 3);
  R().navigations.clear();

  HandleEvent({tk::GadgetEvent, EpisodeLink + 2, 0});
  EXPECT_EQ(R().LogLines("LoadPicture").back(), "LoadPicture 102 " + W("film/Звездные врата Вселенная сезон 1/Звездные врата Вселенная сезон 1/3.jpg"));
  EXPECT_EQ(C(StillView).picture, StillImage);
  EXPECT_EQ(C(StillView).width, 2);
  EXPECT_EQ(tk::ControlText(PlayLink), W("07 Серия"));
  EXPECT_EQ(tk::ControlText(DescriptionText), W("Третье"));
  EXPECT_EQ(State.LastGadget, EpisodeLink + 2);
  EXPECT_TRUE(R().navigations.empty()) << "choosing an episode does not touch the web view";
  // Choosing fills the play link and the description, but the window's title is changed by
  // playing.
  EXPECT_EQ(tk::WindowTitle(MainWindow), "");

  HandleEvent({tk::GadgetEvent, PlayLink, 0});
  EXPECT_EQ(tk::WindowTitle(MainWindow), W("07 Серия"));
  // The title 07 gives number 7, which is index 6 of the addresses. The whole page is compared,
  // line ending included, since the web view is given this file and nothing else.
  EXPECT_EQ(PageFileText(),
            "<style>body{padding:0px;margin:0px;background:#0A0A0A;}</style><iframe src='http://a/7' "
            "width='480' frameborder='0' height='280'></iframe>\r\n");
  EXPECT_EQ(R().navigations.size(), 1u);
}

// The play link resumes an episode where the reports of its page left it;
// played to its end it is watched: its link takes the watched colour and is
// visited, also after a new start, and it plays from the beginning again.
// Reports while no episode plays (the online player) are not kept.
TEST_F(WindowTest, PlayResumesWhereTheEpisodeWasLeftAndMarksWhatWasWatched) {
  WriteCatalogue();
  const std::string store = dir.path() + "/state.sqlite";
  // The store is opened after StartUp so that it replaces whatever State.Playback held, and the
  // links are marked after that, because the marks are read from the store. The second call works
  // as a restart: the window is built anew and only the file carries the positions over.
  auto Start = [&] {
    StartUp();
    State.Playback = PlaybackStore::Open(store);
    MarkWatchedEpisodes();
  };
  auto Report = [](std::int32_t type, double position, double duration) {
    tk::Event e{tk::PlaybackEvent, WebView, type};
    e.position = position;
    e.duration = duration;
    HandleEvent(e);
  };
  // Playing takes two events, the choice and then the play link. The result is the position in
  // seconds at which the web view was told to begin, 0 meaning the beginning.
  auto PlayEpisode = [this](int link) {
    HandleEvent({tk::GadgetEvent, EpisodeLink + link, 0});
    HandleEvent({tk::GadgetEvent, PlayLink, 0});
    return C(WebView).playback_start;
  };
  Start();
  EXPECT_EQ(PlayEpisode(2), 0);
  Report(tk::PlaybackPlaying, 95, 1200);
  // The later report replaces the 95 before it, so the episode resumes at 312.5. The reports of
  // the other episode in between must not disturb this value.
  Report(tk::PlaybackPaused, 312.5, 1200);
  EXPECT_EQ(PlayEpisode(0), 0) << "another episode starts from its beginning";
  Report(tk::PlaybackPlaying, 12, 1200);  // under half a minute: from the start next time
  EXPECT_EQ(PlayEpisode(2), 312.5);
  Report(tk::PlaybackEnded, 1200, 1200);
  EXPECT_EQ(C(EpisodeLink + 2).front, WatchedColour);
  EXPECT_TRUE(tkcore::Visited(EpisodeLink + 2));
  EXPECT_FALSE(tkcore::Visited(EpisodeLink + 0));
  EXPECT_EQ(C(EpisodeLink + 0).front, TextColour);

  // The online player's reports belong to no episode.
  rec::SelectRow(SeriesList, 2);
  // Choosing the online series ends the episode's hold on the reports. The 600 sent next is far
  // enough in to be kept if it were credited to an episode, and link 0, played again after the
  // restart, would then not begin at 0.
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  EXPECT_EQ(C(WebView).playback_start, 0);
  Report(tk::PlaybackPlaying, 600, 1200);

  // A new start: the mark and the positions are still there.
  Start();
  EXPECT_EQ(C(EpisodeLink + 2).front, WatchedColour);
  EXPECT_TRUE(tkcore::Visited(EpisodeLink + 2));
  EXPECT_EQ(PlayEpisode(0), 0);
  // The play link is read as title, then playing, then watched, the last part being added just for
  // an episode played to its end.
  EXPECT_EQ(tkcore::AccessibleName(PlayLink), W("1. Начало, воспроизводится"));
  EXPECT_EQ(PlayEpisode(2), 0) << "watched: from the beginning";
  EXPECT_EQ(tkcore::AccessibleName(PlayLink), W("07 Серия, воспроизводится, просмотрено"));
  EXPECT_EQ(State.Playback.Position({State.CatalogueKey, OnlineSeriesName, ""}), 0);

  // Another series shows its own marks: none.
  rec::SelectRow(SeriesList, 1);
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  // The link is the one marked above, but it now belongs to another series. The mark goes with the
  // episode and has to be taken off the link when the series changes.
  EXPECT_FALSE(tkcore::Visited(EpisodeLink + 2));
}

TEST_F(WindowTest, MissingStillEmptiesTheViewAndKeepsItsSize) {
  WriteCatalogue();
  WriteStill("Звездные врата Вселенная сезон 1", 1);
  StartUp();
  // Only the first still exists. The view had taken its size from that one, and emptying it
  // removes the picture and the name but not the width of 2.
  HandleEvent({tk::GadgetEvent, EpisodeLink + 1, 0});
  EXPECT_EQ(C(StillView).picture, tk::NoPicture);
  EXPECT_EQ(C(StillView).width, 2) << "keeps its last size";
  EXPECT_EQ(tk::ControlText(PlayLink), W("2. Середина"));
  EXPECT_EQ(tk::ControlText(DescriptionText), "") << "no key 2 in the description group";
}

// Assistive technology reads the still by the title of the episode it shows,
// whether chosen by a click or a key; a view left empty reads as nothing.
TEST_F(WindowTest, StillIsNamedByTheEpisodeItShows) {
  WriteCatalogue();
  WriteStill("Звездные врата Вселенная сезон 1", 1);
  WriteStill("Звездные врата Вселенная сезон 1", 3);
  StartUp();
  const struct {
    const char* what;
    tk::Event event;
    std::string name;
  } steps[] = {
      {"a click on the third title", {tk::GadgetEvent, EpisodeLink + 2, 0}, W("07 Серия")},
      {"a title without a still", {tk::GadgetEvent, EpisodeLink + 1, 0}, ""},
      {"a key back to the first title", {tk::KeyEvent, FocusButton, tk::KeyAltUp}, W("1. Начало")},
      {"a right click chooses nothing", {tk::GadgetEvent, EpisodeLink + 2, 1}, W("1. Начало")},
      {"another series clears the still", {tk::GadgetEvent, SeriesList, 0}, ""},
  };
  // Selecting a row changes nothing by itself. The viewer reads the selection when the list's own
  // event arrives in the last step, so it can be set ahead of the other steps.
  rec::SelectRow(SeriesList, 1);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    HandleEvent(step.event);
    EXPECT_EQ(tkcore::Name(StillView), step.name);
  }
}

TEST_F(WindowTest, PlayReadsTheNumberOfTheTitle) {
  WriteCatalogue();
  StartUp();
  const struct {
    const char* title;
    const char* page_source;  // nullptr: nothing is played
  } cases[] = {
      {"5", "http://a/5"},   {" 5. x", "http://a/5"}, {"07 x", "http://a/7"}, {"9 x", ""},
      {"31", ""},            {"", nullptr},           {"-3", nullptr},        {"0.", nullptr},
      {"32", nullptr},       {"ab", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The page of the case before is removed so that its presence afterwards tells whether this
    // case wrote one.
    std::remove("111.htm");
    R().navigations.clear();
    // The title is kept both in State and as the link's text. Both are set, as they agree after a
    // real choice.
    State.PlayTitle = c.title;
    tk::SetControlText(PlayLink, c.title);
    HandleEvent({tk::GadgetEvent, PlayLink, 0});
    // The window takes the title even when its number leads to nothing being played.
    EXPECT_EQ(tk::WindowTitle(MainWindow), c.title);
    if (c.page_source == nullptr) {
      EXPECT_FALSE(dir.Exists("111.htm"));
      EXPECT_TRUE(R().navigations.empty());
    } else {
      EXPECT_NE(PageFileText().find(std::string("<iframe src='") + c.page_source + "'"), std::string::npos);
      EXPECT_EQ(R().navigations.size(), 1u);
    }
  }
}

TEST_F(WindowTest, EventsThatDoNothing) {
  WriteCatalogue();
  StartUp();
  // These are near misses of events that do something: another button on a link, list events other
  // than a choice, tray and menu events without an action, and the numbers 20 and -1, which lie
  // just outside the links 0 to 19.
  const tk::Event events[] = {
      {tk::GadgetEvent, EpisodeLink + 3, 1}, {tk::GadgetEvent, StillView, 0}, {tk::GadgetEvent, ListToggleLink, 1},
      {tk::GadgetEvent, SeriesList, 768},    {tk::GadgetEvent, SeriesList, 2}, {tk::GadgetEvent, TitleText, 0},
      {tk::TrayEvent, TrayIcon, 0},          {tk::TrayEvent, TrayIcon, 2},     {tk::TrayEvent, TrayIcon, 3},
      {tk::MenuEvent, InfoItem, -1},         {tk::MenuEvent, 7, -1},           {5, 0, 0},
      {tk::GadgetEvent, 20, 0},              {tk::GadgetEvent, -1, 0},
  };
  for (const auto& e : events) {
    const auto log_size = R().log.size();
    const auto widths = R().client_widths.size();
    HandleEvent(e);
    EXPECT_EQ(R().log.size(), log_size) << e.code << " " << e.object << " " << e.type;
    EXPECT_EQ(R().client_widths.size(), widths);
    // The object of the event is remembered even when nothing else happens, also for tray and menu
    // events.
    EXPECT_EQ(State.LastGadget, e.object);
  }
}

TEST_F(WindowTest, SeriesChoiceSwitchesLayoutsAndClearsWhatBelongedToTheSeriesLeft) {
  WriteCatalogue();
  StartUp();
  // The choice opens the description file, and the play that follows sets a window title. Both
  // must be there before the series is left, or the checks on what is cleared and what is kept
  // would prove nothing.
  HandleEvent({tk::GadgetEvent, EpisodeLink + 0, 0});
  EXPECT_TRUE(State.DescriptionFile.IsOpen());
  tk::SetControlText(PlayLink, "1. x");
  HandleEvent({tk::GadgetEvent, PlayLink, 0});

  rec::SelectRow(SeriesList, 2);  // "Первобытное"
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  EXPECT_FALSE(State.DescriptionFile.IsOpen()) << "the series left lets go of its file";
  EXPECT_EQ(State.SelectedRow, 2);
  EXPECT_EQ(State.CurrentSeries, OnlineSeriesName);
  EXPECT_NE(PageFileText().find("file=http://video.test/abc/play/pervobitnoe.xml"), std::string::npos);
  EXPECT_FALSE(dir.Exists("Text.txt"));
  // The first and the last link are checked for all twenty, here and after the way back.
  for (int n : {EpisodeLink + 0, EpisodeLink + 19, StillView, PlayLink, DescriptionText}) EXPECT_FALSE(C(n).visible) << n;
  EXPECT_EQ(C(ViewFrame).x, OnlineFrame.x);
  EXPECT_EQ(C(ViewFrame).width, OnlineFrame.width);
  EXPECT_EQ(C(ViewFrame).height, OnlineFrame.height);
  EXPECT_EQ(C(WebView).height, OnlineWebView.height);
  // Choosing the online series sets the window's title and leaves the heading at its default. For
  // a series of the catalogue it is the other way round: the heading takes its name and the
  // window's title stays.
  EXPECT_EQ(tk::WindowTitle(MainWindow), OnlineSeriesName);
  EXPECT_EQ(tk::ControlText(TitleText), DefaultTitle);

  rec::SelectRow(SeriesList, 1);  // "Другой"
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  for (int n : {EpisodeLink + 0, EpisodeLink + 19, StillView, PlayLink, DescriptionText}) EXPECT_TRUE(C(n).visible) << n;
  EXPECT_EQ(C(ViewFrame).x, CatalogueFrame.x);
  EXPECT_EQ(C(ViewFrame).y, CatalogueFrame.y);
  EXPECT_EQ(C(ViewFrame).width, CatalogueFrame.width);
  EXPECT_EQ(C(WebView).height, CatalogueWebView.height);
  EXPECT_EQ(tk::WindowTitle(MainWindow), OnlineSeriesName) << "the window title is kept";
  EXPECT_EQ(tk::ControlText(TitleText), W("Другой"));
  EXPECT_NE(PageFileText().find(W("<img src='film/Другой.png'")), std::string::npos);
  EXPECT_EQ(tk::ControlText(EpisodeLink + 0), W("1 Д"));
  // Nothing of the series left shows beside the new one's.
  EXPECT_EQ(tk::ControlText(EpisodeLink + 1), "");
  EXPECT_EQ(tk::ControlText(EpisodeLink + 2), "");
  EXPECT_EQ(State.EpisodeAddresses[0], "http://b/1");
  EXPECT_EQ(State.EpisodeAddresses[1], "");
  EXPECT_EQ(tk::ControlText(PlayLink), "");
  EXPECT_EQ(tk::ControlText(DescriptionText), "");
  EXPECT_EQ(C(StillView).picture, tk::NoPicture);
  EXPECT_EQ(tkcore::Name(StillView), "");
}

TEST_F(WindowTest, ClickLeavingNoRowSelectedChoosesTheColumnTitle) {
  WriteCatalogue();
  StartUp();
  // With no row selected the list's text is its column title, as the start-up test shows. The
  // click takes that text for a series name, so the heading and the poster's file name are built
  // from it.
  rec::SelectRow(SeriesList, -1);
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  EXPECT_EQ(State.SelectedRow, -1);
  EXPECT_EQ(tk::ControlText(TitleText), "--------");
  EXPECT_NE(PageFileText().find("film/--------.png"), std::string::npos);
  EXPECT_EQ(tk::ControlText(EpisodeLink + 2), "") << "a series without a file has no titles";
}

TEST_F(WindowTest, ChoosingTheSameSeriesAgainRepeatsTheHandler) {
  WriteCatalogue();
  StartUp();
  rec::SelectRow(SeriesList, 2);
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  // The online series sets the window's title each time it is chosen, so two calls show that a
  // repeated choice is not skipped. For the other series the navigations are counted instead,
  // because it sets no window title.
  EXPECT_EQ(R().LogLines("SetWindowTitle").size(), 2u);
  rec::SelectRow(SeriesList, 1);
  const auto before = R().navigations.size();
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  HandleEvent({tk::GadgetEvent, SeriesList, 0});
  EXPECT_EQ(R().navigations.size(), before + 2);
}

TEST_F(WindowTest, ListToggleSlidesOpenThenClosedAndDropsEvents) {
  StartUp();
  R().client_widths.clear();
  // Events that arrive during the slide: a click on an episode link, a close
  // request and a second click on the toggle. All of them are dropped.
  R().on_fetch = [](int call) {
    if (call == 5) rec::Push(tk::GadgetEvent, EpisodeLink + 1, 0);
    if (call == 300) rec::Push(tk::CloseEvent, MainWindow);
    if (call == 600) rec::Push(tk::GadgetEvent, ListToggleLink, 0);
  };
  HandleEvent({tk::GadgetEvent, ListToggleLink, 0});
  // The window grows from 570 to 850 by 4 at a time, which makes 280 / 4 = 70 steps, and the
  // starting width is set once as well: 71. With ten fetches at each width there are 710 in all,
  // so the events pushed at calls 5, 300 and 600 all fall inside the slide.
  ASSERT_EQ(R().client_widths.size(), 71u);
  EXPECT_EQ(R().client_widths.front(), 570);
  EXPECT_EQ(R().client_widths[1], 574);
  EXPECT_EQ(R().client_widths.back(), 850);
  EXPECT_EQ(R().fetches, 710);
  // Each step's pause is one in which the main window is drawn at its width.
  EXPECT_EQ(R().drawing_pauses, (std::vector<std::pair<int, int>>(71, {MainWindow, 8})));
  // Had the second click on the toggle been handled, the list would be closed again. The close
  // request would have left the window minimised, and the click on the link would have filled the
  // play link.
  EXPECT_EQ(State.ListOpen, 1);
  EXPECT_EQ(tkcore::QueuedCount(), 0u);
  EXPECT_FALSE(rec::DrawnWindow(MainWindow).minimised);
  EXPECT_EQ(tk::ControlText(PlayLink), "");

  R().on_fetch = nullptr;
  R().client_widths.clear();
  HandleEvent({tk::GadgetEvent, ListToggleLink, 0});
  EXPECT_EQ(State.ListOpen, 0);
  ASSERT_EQ(R().client_widths.size(), 71u);
  EXPECT_EQ(R().client_widths.front(), 850);
  EXPECT_EQ(R().client_widths[1], 846);
  EXPECT_EQ(R().client_widths.back(), 570);
}

TEST_F(WindowTest, SlideFetchesAtMostTenPerStep) {
  // At ten fetches a step, 25 waiting events take three of the 71 steps, so the queue is empty
  // long before the slide ends.
  for (int i = 0; i < 25; ++i) rec::Push(tk::GadgetEvent, EpisodeLink, 0);
  SlideList(1);
  EXPECT_EQ(tkcore::QueuedCount(), 0u);
  for (int i = 0; i < 3; ++i) rec::Push(tk::GadgetEvent, EpisodeLink, 0);
  R().on_fetch = [](int call) {
    if (call == 1) rec::Push(tk::GadgetEvent, EpisodeLink, 0);
  };
  // Set back to zero so that call 1 is the first fetch of this slide and not of the one before.
  // The event pushed there joins the three waiting ones while the slide is running.
  R().fetches = 0;
  SlideList(0);
  EXPECT_EQ(tkcore::QueuedCount(), 0u);
}

TEST_F(WindowTest, TrayRightPressOpensTheMenuAtThePointer) {
  StartUp();
  R().pointer_x = 300;
  R().pointer_y = 20;
  HandleEvent({tk::TrayEvent, TrayIcon, tk::TrayRightPress});
  EXPECT_EQ(R().popups_shown, 1);
  // The menu opens one to the left of and one above the pointer, so 300, 20 becomes 299, 19.
  EXPECT_EQ(R().popup_x, 299);
  EXPECT_EQ(R().popup_y, 19);
  // The window is activated before the menu is shown. On Windows a tray menu whose window is not
  // in the foreground does not close when the user clicks elsewhere.
  EXPECT_LT(LogIndex("ActivateWindow 100"), LogIndex("ShowPopupMenu 0 100"));
}

TEST_F(WindowTest, CloseMinimisesWhileTheTrayIconIsEmbedded) {
  StartUp();
  HandleEvent({tk::CloseEvent, MainWindow, -1});
  EXPECT_TRUE(rec::DrawnWindow(MainWindow).minimised);
  EXPECT_TRUE(R().tray_added);
}

TEST_F(WindowTest, CloseQuitsWithoutANotificationArea) {
  StartUp();
  // Changed after StartUp, so the choice between minimising and quitting has to be made when the
  // window is closed and not once at the start.
  R().tray_embedded = false;
  EXPECT_EXIT(HandleEvent({tk::CloseEvent, MainWindow, -1}), ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowTest, ExitItemDeletesThePageAndEndsWithZero) {
  WriteCatalogue();
  StartUp();
  ASSERT_TRUE(dir.Exists("111.htm"));
  // The check runs in the process that exits (a death test may run in a
  // process of its own): a page file left behind turns the exit code into 3.
  EXPECT_EXIT(
      {
        std::atexit([] {
          if (std::filesystem::exists("111.htm")) std::_Exit(3);
        });
        HandleEvent({tk::MenuEvent, ExitItem, -1});
      },
      ::testing::ExitedWithCode(0), "");
  // Makes sure that no page is left for the second exit. Removing a file that is not there does no
  // harm, and the shut-down must take it just as calmly.
  std::remove("111.htm");
  EXPECT_EXIT(ShutDown(), ::testing::ExitedWithCode(0), "") << "no page file: still 0";
}

TEST_F(WindowTest, ShutDownReleasesInOrder) {
  WriteCatalogue();
  StartUp();
  HandleEvent({tk::GadgetEvent, EpisodeLink + 0, 0});  // opens the description's file
  // Run the shut-down in a child and report its log through the exit code.
  EXPECT_EXIT(
      {
        std::atexit([] {
          const long removed = LogIndex("RemoveTrayIcon 85");
          const long released = LogIndex("ReleaseEverything");
          // Asking for removed >= 0 keeps a log without either line from passing, as both would
          // then be -1. The tray icon has to go before everything is released, and the description
          // file opened above has to be closed by then.
          std::_Exit(removed >= 0 && released > removed && !State.DescriptionFile.IsOpen() ? 0 : 3);
        });
        ShutDown();
      },
      ::testing::ExitedWithCode(0), "");
}

// The keys, one step after another from the start: each row is a key, where
// the focus was, and what the window shows afterwards.
TEST_F(WindowTest, KeysChooseSeriesEpisodeAndPlayAsClicksDo) {
  WriteCatalogue();
  StartUp();
  // Saved rather than written out, because the first step must leave the text of the start
  // untouched.
  const std::string start_description = tk::ControlText(DescriptionText);
  // The steps build on one another and cannot be reordered. The window's title, once set by
  // playing the second episode, stays the same in each later row, even after the series has
  // changed.
  const struct {
    const char* what;
    std::int32_t object, key;
    // The row is selected before the key is sent, as it would be in a real list. Enter with no row
    // selected does nothing, unlike a click, which then takes the column title for a series.
    int select_row;  // selected in the list before the key; -2: leave it
    std::string play_link, description, title;
    bool other_series;  // "Другой" chosen, else still the default series
  } steps[] = {
      {"play before any episode is chosen does nothing", FocusButton, tk::KeyCtrlEnter, -2, "", start_description,
       "", false},
      {"previous with none chosen takes the first", FocusButton, tk::KeyAltUp, -2, W("1. Начало"), W("Первое"), "", false},
      {"next", SeriesList, tk::KeyAltDown, -2, W("2. Середина"), "", "", false},
      {"next, from the window itself", MainWindow, tk::KeyAltDown, -2, W("07 Серия"), W("Третье"), "", false},
      {"next past the last title stays", FocusButton, tk::KeyAltDown, -2, W("07 Серия"), W("Третье"), "", false},
      {"previous", FocusButton, tk::KeyAltUp, -2, W("2. Середина"), "", "", false},
      {"play", FocusButton, tk::KeyCtrlEnter, -2, W("2. Середина"), "", W("2. Середина"), false},
      {"Enter outside the list does nothing", FocusButton, tk::KeyEnter, 1, W("2. Середина"), "", W("2. Середина"), false},
      {"Enter in the list with no row does nothing", SeriesList, tk::KeyEnter, -1, W("2. Середина"), "",
       W("2. Середина"), false},
      {"Enter in the list chooses the series, clearing the play link", SeriesList, tk::KeyEnter, 1, "", "",
       W("2. Середина"), true},
      {"the new series starts from its first title", FocusButton, tk::KeyAltDown, -2, W("1 Д"), W("Д1"),
       W("2. Середина"), true},
      {"a key the viewer does not know", FocusButton, 99, -2, W("1 Д"), W("Д1"), W("2. Середина"), true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.select_row != -2) rec::SelectRow(SeriesList, step.select_row);
    HandleEvent({tk::KeyEvent, step.object, step.key});
    EXPECT_EQ(tk::ControlText(PlayLink), step.play_link);
    EXPECT_EQ(tk::ControlText(DescriptionText), step.description);
    EXPECT_EQ(tk::WindowTitle(MainWindow), step.title);
    EXPECT_EQ(tk::ControlText(TitleText), step.other_series ? W("Другой") : DefaultTitle);
  }
  // Nothing was played after the series was chosen, so the page still shows its poster.
  EXPECT_NE(PageFileText().find(W("<img src='film/Другой.png'")), std::string::npos);
  EXPECT_TRUE(R().client_widths.empty()) << "no key slid the list";
}

TEST_F(WindowTest, KeysPlayTheEpisodePageAndStillAsClicksDo) {
  WriteCatalogue();
  StartUp();
  WriteStill("Звездные врата Вселенная сезон 1", 3);
  R().navigations.clear();
  // With no episode chosen the first key goes to link 0, so three of them reach link 2, the one
  // titled 07.
  for (int i = 0; i < 3; ++i) HandleEvent({tk::KeyEvent, FocusButton, tk::KeyAltDown});
  EXPECT_EQ(R().LogLines("LoadPicture").back(),
            "LoadPicture 102 " + W("film/Звездные врата Вселенная сезон 1/Звездные врата Вселенная сезон 1/3.jpg"));
  EXPECT_EQ(C(StillView).picture, StillImage);
  HandleEvent({tk::KeyEvent, FocusButton, tk::KeyCtrlEnter});
  EXPECT_NE(PageFileText().find("<iframe src='http://a/7'"), std::string::npos);
  EXPECT_EQ(R().navigations.size(), 1u);
}

// A screen reader reads what has the focus: the keys move it with what they
// choose, and the play link is read as what plays. A click puts it on the
// unseen button, so that no link shows a focus mark.
TEST_F(WindowTest, KeysMoveTheFocusWithWhatTheyChooseAndClicksLeaveItUnseen) {
  WriteCatalogue();
  StartUp();
  EXPECT_EQ(R().focused, FocusButton) << "at the start";
  EXPECT_EQ(tkcore::AccessibleName(SeriesList), W("Список фильмов"));
  EXPECT_EQ(tkcore::WindowAccessibleName(MainWindow), W("Звездные врата Вселенная сезон 1"))
      << "the window is read by its series, its title empty";
  const struct {
    const char* what;
    // The object is where the event says it came from; it is not taken from the recorded focus. In
    // the row for Enter on EpisodeLink + 2 the focus therefore stays recorded on EpisodeLink + 1:
    // the viewer does not move it to a control that sent the key itself.
    std::int32_t code, object, type;
    // A key moves the focus to what it chose, played or opened, while a click sends it to the
    // unseen button. Sliding the list in moves the focus only when the key came from the list,
    // which is about to go out of sight.
    int focused;
    std::string play_name;  // what the play link is read as
    int list_open;
  } steps[] = {
      {"next episode", tk::KeyEvent, FocusButton, tk::KeyAltDown, EpisodeLink, W("1. Начало"), 0},
      {"next again", tk::KeyEvent, EpisodeLink, tk::KeyAltDown, EpisodeLink + 1, W("2. Середина"), 0},
      {"Enter on an episode link chooses it", tk::KeyEvent, EpisodeLink + 2, tk::KeyEnter, EpisodeLink + 1,
       W("07 Серия"), 0},
      {"a click on a link", tk::GadgetEvent, EpisodeLink, 0, FocusButton, W("1. Начало"), 0},
      {"play by key", tk::KeyEvent, FocusButton, tk::KeyCtrlEnter, PlayLink, W("1. Начало, воспроизводится"), 0},
      {"another episode is read by its title again", tk::KeyEvent, PlayLink, tk::KeyAltDown, EpisodeLink + 1,
       W("2. Середина"), 0},
      {"Enter on the play link plays", tk::KeyEvent, PlayLink, tk::KeyEnter, EpisodeLink + 1,
       W("2. Середина, воспроизводится"), 0},
      {"F9 slides the list out into the focus", tk::KeyEvent, PlayLink, tk::KeyF9, SeriesList,
       W("2. Середина, воспроизводится"), 1},
      {"F9 in the list slides it in, the focus back on the episode", tk::KeyEvent, SeriesList, tk::KeyF9,
       EpisodeLink + 1, W("2. Середина, воспроизводится"), 0},
      {"Enter on the toggle link slides it out", tk::KeyEvent, ListToggleLink, tk::KeyEnter, SeriesList,
       W("2. Середина, воспроизводится"), 1},
      {"F9 elsewhere slides it in and leaves the focus", tk::KeyEvent, FocusButton, tk::KeyF9, SeriesList,
       W("2. Середина, воспроизводится"), 0},
      {"a click on the toggle link", tk::GadgetEvent, ListToggleLink, 0, FocusButton,
       W("2. Середина, воспроизводится"), 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    HandleEvent({step.code, step.object, step.type});
    EXPECT_EQ(R().focused, step.focused);
    EXPECT_EQ(tkcore::AccessibleName(PlayLink), step.play_name);
    EXPECT_EQ(State.ListOpen, step.list_open);
  }
  // Closed by F9 from the list with no episode chosen, the focus goes to the
  // toggle link.
  rec::SelectRow(SeriesList, 1);
  // The last step left the list out, so the F9 that follows slides it in. Choosing the series
  // first clears the chosen episode, to which the focus would otherwise return.
  HandleEvent({tk::KeyEvent, SeriesList, tk::KeyEnter});
  HandleEvent({tk::KeyEvent, SeriesList, tk::KeyF9});
  EXPECT_EQ(State.ListOpen, 0);
  EXPECT_EQ(R().focused, ListToggleLink);
  EXPECT_EQ(tkcore::AccessibleName(PlayLink), "") << "the series left took its play link along";
  EXPECT_EQ(tkcore::WindowAccessibleName(MainWindow), W("Другой")) << "by the series chosen, not what played";
  EXPECT_EQ(tk::WindowTitle(MainWindow), W("2. Середина"));
}

TEST_F(WindowTest, EpisodeKeysDoNothingInTheOnlineLayout) {
  WriteCatalogue();
  StartUp();
  rec::SelectRow(SeriesList, 2);
  HandleEvent({tk::KeyEvent, SeriesList, tk::KeyEnter});
  ASSERT_EQ(State.CurrentSeries, OnlineSeriesName);
  tk::SetControlText(PlayLink, "1. x");  // hidden, but holding a title
  for (std::int32_t key : {tk::KeyAltDown, tk::KeyAltUp, tk::KeyCtrlEnter}) {
    // Not even a repeated text or focus call may be logged. The title put into the hidden link
    // makes sure that Ctrl+Enter is refused because of the layout and not for lack of something to
    // play.
    const auto log_size = R().log.size();
    HandleEvent({tk::KeyEvent, FocusButton, key});
    EXPECT_EQ(R().log.size(), log_size) << key;
  }
  EXPECT_EQ(tk::WindowTitle(MainWindow), OnlineSeriesName);
}

TEST_F(WindowTest, F9SlidesTheListAndKeysDuringTheSlideAreDropped) {
  WriteCatalogue();
  StartUp();
  R().client_widths.clear();
  R().on_fetch = [](int call) {
    // Each of these keys would leave a trace if it were kept until after the slide: the first
    // would choose an episode and fill the play link, the second would close the list again.
    if (call == 5) rec::Push(tk::KeyEvent, FocusButton, tk::KeyAltDown);
    if (call == 300) rec::Push(tk::KeyEvent, FocusButton, tk::KeyF9);
    if (call == 600) rec::Push(tk::KeyEvent, SeriesList, tk::KeyEnter);
  };
  HandleEvent({tk::KeyEvent, FocusButton, tk::KeyF9});
  EXPECT_EQ(State.ListOpen, 1);
  ASSERT_EQ(R().client_widths.size(), 71u);
  // The key slides the list through the same 71 widths as the click on the toggle link does.
  EXPECT_EQ(R().client_widths.back(), OpenWidth);
  EXPECT_EQ(tkcore::QueuedCount(), 0u);
  EXPECT_EQ(tk::ControlText(PlayLink), "");
  EXPECT_EQ(State.CurrentSeries, W("Звездные врата Вселенная сезон 1"));

  R().on_fetch = nullptr;
  HandleEvent({tk::KeyEvent, SeriesList, tk::KeyF9});
  EXPECT_EQ(State.ListOpen, 0);
  EXPECT_EQ(R().client_widths.back(), ClosedWidth);
}

TEST_F(WindowTest, EventLoopHandlesEventsInOrder) {
  WriteCatalogue();
  StartUp();
  rec::Push(tk::GadgetEvent, EpisodeLink + 2, 0);
  rec::Push(tk::GadgetEvent, PlayLink, 0);
  // The loop does not return by itself here. The recording toolkit throws once its queue is empty,
  // which is the way out of the loop after both events have been handled.
  EXPECT_THROW(EventLoop(), rec::EventsExhausted);
  // This depends on the order: the play link does nothing before an episode is chosen, so with the
  // two events swapped the title would have stayed empty.
  EXPECT_EQ(tk::WindowTitle(MainWindow), W("07 Серия"));
}

}  // namespace
