#include "window/event_loop.h"

#include "catalogue/number_rule.h"
#include "pages/online_lookup.h"
#include "pages/page_composer.h"
#include "platform/encoding.h"
#include "platform/timestamps.h"
#include "window/state.h"
#include "window/catalogue.h"
#include "window/objects.h"
#include "window/page_view.h"
#include "window/slide.h"
#include "window/startup.h"

namespace {

void Place(tk::ControlId control, const LayoutRect& r) { tk::ResizeControl(control, r.x, r.y, r.width, r.height); }

// Controls of the catalogue layout that the online layout hides.
void SetCatalogueControlsVisible(bool visible) {
  for (int n = 0; n < EpisodeLinkCount; ++n) tk::SetControlVisible(EpisodeLink + n, visible);
  tk::SetControlVisible(StillView, visible);
  tk::SetControlVisible(PlayLink, visible);
  tk::SetControlVisible(DescriptionText, visible);
}

// The play link shows `title`, and is read by it until it plays.
void ShowPlayTitle(const std::string& title) {
  tk::SetControlText(PlayLink, title);
  tk::SetControlName(PlayLink, "");
  State.PlayTitle = title;
}

// A click on EpisodeLink n: its still, its title in PlayLink, its description.
void EpisodeChosen(int n) {
  // A series name that would reach outside the catalogue loads no file.
  const std::string path = IsSafeSeriesName(State.CurrentSeries) ? StillPath(State.CurrentSeries, n + 1) : "";
  const bool still = tk::LoadPicture(StillImage, path);
  tk::SetImageViewPicture(StillView, StillImage);
  NameStill(still, n);
  ShowPlayTitle(State.EpisodeTitles[static_cast<std::size_t>(n)]);
  ReadDescription(n + 1);
  State.ChosenEpisode = n + 1;
}

// The key that moves through the episode titles: chooses the next (step 1)
// or previous (step -1) link that shows a title, as a click on it would, and
// moves the focus to it, so that a screen reader reads what was chosen; with
// none chosen yet in this series, the first. At either end nothing changes.
void StepEpisode(int step) {
  const int from = State.ChosenEpisode - 1;
  int n = from < 0 ? 0 : from + step;
  for (; n >= 0 && n < EpisodeLinkCount; n += from < 0 ? 1 : step)
    if (!State.EpisodeTitles[static_cast<std::size_t>(n)].empty()) {
      EpisodeChosen(n);
      tk::FocusControl(EpisodeLink + n);
      return;
    }
}

// A click on PlayLink: plays the address of the episode its title is numbered.
void Play() {
  const std::string title = State.PlayTitle;
  tk::SetWindowTitle(MainWindow, title);
  tk::SetWindowName(MainWindow, title);
  const std::int64_t number = TitleNumber(title);
  // A number that names no slot plays nothing.
  if (number < 1 || number > static_cast<std::int64_t>(State.EpisodeAddresses.size())) return;
  const std::string& address = State.EpisodeAddresses[static_cast<std::size_t>(number - 1)];
  // It resumes where the user stopped it last.
  State.Playing = EpisodeKey{State.CatalogueKey, State.CurrentSeries, address};
  tk::SetPlaybackStart(WebView, State.Playback.Position(State.Playing));
  ShowEpisodePage(address);
  // Assistive technology reads the play link as what plays now, and whether
  // it was watched before.
  const bool watched =
      State.Playback.WatchedAddresses(State.CatalogueKey, State.CurrentSeries).count(address) > 0;
  tk::SetControlName(PlayLink, title + Cp1251(watched ? ", воспроизводится, просмотрено" : ", воспроизводится"));
}

// The episode playing reports where it has got to: kept, and its link marked
// once it is watched. Reports of a page that plays no episode of the
// catalogue (the online player) are not kept.
void PlaybackReported(const tk::Event& event) {
  if (event.object != WebView || State.Playing.series.empty()) return;
  State.Playback.Record(State.Playing, event.position, event.duration, event.type == tk::PlaybackEnded);
  if (State.Playing.series == State.CurrentSeries) MarkWatchedEpisodes();
}

void ListToggle() {
  State.ListOpen = State.ListOpen == 1 ? 0 : 1;
  SlideList(State.ListOpen == 1 ? 1 : 0);
}

// The list toggled by a key from `focused`: slid out, it takes the focus;
// slid in with the focus in it, the focus goes to the chosen episode's link,
// else to the list's toggle link, for a slid-in list cannot be worked.
void ListToggleByKey(std::int32_t focused) {
  ListToggle();
  if (State.ListOpen == 1)
    tk::FocusControl(SeriesList);
  else if (focused == SeriesList) {
    const int chosen = State.ChosenEpisode - 1;
    const bool shown = chosen >= 0 && !State.EpisodeTitles[static_cast<std::size_t>(chosen)].empty();
    tk::FocusControl(shown ? EpisodeLink + chosen : ListToggleLink);
  }
}

// What belonged to the series left: its episode titles and addresses, the
// still, the play link and the description, so that nothing of it shows
// beside the new series' own.
void ClearSeriesDetails() {
  for (int n = 0; n < EpisodeLinkCount; ++n) ShowEpisodeTitle(n, "");
  State.EpisodeAddresses.fill(std::string());
  tk::LoadPicture(StillImage, "");
  tk::SetImageViewPicture(StillView, StillImage);
  NameStill(false, 0);
  ShowPlayTitle("");
  tk::SetControlText(DescriptionText, "");
}

// The series a row of the list names; row -1 (no row selected) names the
// column's title, as the list reads it.
std::string SeriesNameOfRow(std::int32_t row) {
  if (row == -1) return SeriesColumnTitle;
  const bool listed = row >= 0 && row < static_cast<std::int32_t>(State.SeriesNames.size());
  return listed ? State.SeriesNames[static_cast<std::size_t>(row)] : std::string();
}

void SeriesChosen() {
  // The series left behind lets go of its file.
  State.DescriptionFile.Close();
  ClearSeriesDetails();
  State.ChosenEpisode = 0;
  State.SelectedRow = tk::SelectedListRow(SeriesList);
  State.CurrentSeries = SeriesNameOfRow(State.SelectedRow);
  // Whatever played is left for the poster or the online player.
  State.Playing = EpisodeKey{};
  tk::SetPlaybackStart(WebView, 0);
  if (State.CurrentSeries == OnlineSeriesName) {
    ShowOnlinePlayer();
    SetCatalogueControlsVisible(false);
    Place(ViewFrame, OnlineFrame);
    Place(WebView, OnlineWebView);
    tk::SetWindowTitle(MainWindow, OnlineSeriesName);
  } else {
    SetCatalogueControlsVisible(true);
    Place(ViewFrame, CatalogueFrame);
    Place(WebView, CatalogueWebView);
    ShowPoster(State.CurrentSeries);
    tk::SetControlText(TitleText, State.CurrentSeries);
    LoadSeries(State.CurrentSeries);
  }
  // The window is read by the series it shows now, though its title keeps
  // what played last (or stays empty).
  tk::SetWindowName(MainWindow, State.CurrentSeries);
}

void OpenTrayMenu() {
  int x = 0, y = 0;
  tk::PointerPosition(&x, &y);
  tk::ActivateWindow(MainWindow);
  tk::ShowPopupMenu(TrayMenu, MainWindow, x - 1, y - 1);
}

// The keys: each does what a click does, and only where the mouse could do
// it (the episode links and the play link are hidden in the online layout).
void KeyPressed(std::int32_t object, std::int32_t key) {
  const bool catalogue_layout = State.CurrentSeries != OnlineSeriesName;
  switch (key) {
    case tk::KeyF9:
      ListToggleByKey(object);
      break;
    case tk::KeyEnter:
      // Enter does what a click does on the control with the focus: chooses
      // the list's selected row, an episode, plays, slides the list. Anywhere
      // else it does nothing, so it can never quit or open a menu.
      if (object == SeriesList && tk::SelectedListRow(SeriesList) >= 0)
        SeriesChosen();
      else if (catalogue_layout && object >= EpisodeLink && object < EpisodeLink + EpisodeLinkCount &&
               !State.EpisodeTitles[static_cast<std::size_t>(object - EpisodeLink)].empty())
        EpisodeChosen(object - EpisodeLink);
      else if (catalogue_layout && object == PlayLink && !State.PlayTitle.empty())
        Play();
      else if (object == ListToggleLink)
        ListToggleByKey(object);
      break;
    case tk::KeyAltDown:
    case tk::KeyAltUp:
      if (catalogue_layout && !State.CurrentSeries.empty()) StepEpisode(key == tk::KeyAltDown ? 1 : -1);
      break;
    case tk::KeyCtrlEnter:
      if (catalogue_layout && !State.PlayTitle.empty()) {
        Play();
        // The focus goes with what plays, so that a screen reader reads it.
        tk::FocusControl(PlayLink);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void HandleEvent(const tk::Event& event) {
  Timestamp("event", event.object);
  State.LastGadget = event.object;
  const int n = State.LastGadget;
  switch (event.code) {
    case tk::GadgetEvent:
      if (n >= EpisodeLink && n < EpisodeLink + EpisodeLinkCount && event.type == 0)
        EpisodeChosen(n);
      else if (n == PlayLink)
        Play();
      else if (n == ListToggleLink && event.type == 0)
        ListToggle();
      else if (n == SeriesList && event.type == 0)
        SeriesChosen();
      // A click on a link leaves no focus mark: the focus goes to the button
      // that holds it unseen.
      if (event.type == 0 &&
          ((n >= EpisodeLink && n < EpisodeLink + EpisodeLinkCount) || n == PlayLink || n == ListToggleLink))
        tk::FocusControl(FocusButton);
      break;
    case tk::TrayEvent:
      if (event.type == tk::TrayRightPress) OpenTrayMenu();
      break;
    case tk::KeyEvent:
      KeyPressed(event.object, event.type);
      break;
    case tk::PlaybackEvent:
      PlaybackReported(event);
      break;
    case tk::MenuEvent:
      if (n == ExitItem) ShutDown();
      break;
    default:
      break;
  }
  if (event.code == tk::CloseEvent) {
    // Closing only minimises; without a notification area nothing else could
    // end the program, so there it quits.
    if (tk::TrayIconEmbedded(TrayIcon))
      tk::MinimiseWindow(MainWindow);
    else
      ShutDown();
  }
  Timestamp("handled", event.object);
}

void EventLoop() {
  for (;;) HandleEvent(tk::WaitEvent());
}
