#include "window/startup.h"

#include <cstdio>
#include <cstdlib>

#include "pages/page_composer.h"
#include "platform/files.h"
#include "platform/page_place.h"
#include "platform/timestamps.h"
#include "window/state.h"
#include "store/store_place.h"
#include "toolkit/toolkit.h"
#include "window/catalogue.h"
#include "window/objects.h"
#include "window/page_view.h"

const std::string DefaultSynopsis = Cp1251(
    "Экспедиция учёных и военных попадает на древний корабль, запущенный миллионы лет назад "
    "к дальнему краю Вселенной, и теряет всякую надежду на путь домой. Чтобы выжить, людям "
    "придётся разобраться в системах звездолёта, искать пресную воду и пищу на чужих планетах "
    "и научиться доверять друг другу, пока корабль уносит их всё дальше от Земли.");

namespace {

void SetColours(tk::ControlId control, tk::Colour back, tk::Colour front) {
  tk::SetControlColour(control, tk::ColourRole::Back, back);
  tk::SetControlColour(control, tk::ColourRole::Front, front);
}

// The title above the view and the view frame with its web view, which starts
// loading the poster while the rest of the window is built.
void CreateTitleAndView() {
  const LayoutRect title = TitleTextRect;
  tk::CreateText(TitleText, title.x, title.y, title.width, title.height, DefaultTitle, true);
  SetColours(TitleText, BackgroundColour, TextColour);

  const LayoutRect frame = CatalogueFrame, view = CatalogueWebView;
  tk::CreateContainer(ViewFrame, frame.x, frame.y, frame.width, frame.height);
  tk::CreateWebView(WebView, view.x, view.y, view.width, view.height, "");
  tk::CloseContainer();
  // Another viewer in this folder, or a folder that takes no files, sends
  // the pages to the user's own folder.
  ChoosePagePlace();
  ShowPoster(DefaultSeries);
}

// The list toggle, the episode links and the button that takes the focus
// away from the links.
void CreateLinks() {
  const LayoutRect toggle = ListToggleRect;
  tk::CreateLink(ListToggleLink, toggle.x, toggle.y, toggle.width, toggle.height, Cp1251("Список фильмов"),
                 HoverColour, false);
  SetColours(ListToggleLink, BackgroundColour, TextColour);

  for (int n = 0; n < EpisodeLinkCount; ++n) {
    const LayoutRect link = EpisodeLinkRect(n);
    tk::CreateLink(EpisodeLink + n, link.x, link.y, link.width, link.height, "", HoverColour, false);
  }

  const LayoutRect focus = FocusButtonRect;
  tk::CreateButton(FocusButton, focus.x, focus.y, focus.width, focus.height, Cp1251("Убираем дурацкий фокус"));

  for (int n = 0; n < EpisodeLinkCount; ++n) SetColours(EpisodeLink + n, BackgroundColour, TextColour);
}

// The first episode's still, the play link and the description. Returns
// whether the still was loaded.
bool CreateEpisodeDetails() {
  const bool still = tk::LoadPicture(StillImage, StillPath(State.CurrentSeries, 1));
  const LayoutRect still_rect = StillViewRect;
  tk::CreateImageView(StillView, still_rect.x, still_rect.y, still_rect.width, still_rect.height,
                      still ? StillImage : tk::NoPicture);

  const LayoutRect play = PlayLinkRect;
  tk::CreateLink(PlayLink, play.x, play.y, play.width, play.height, "", HoverColour, true);
  SetColours(PlayLink, BackgroundColour, TextColour);

  const LayoutRect description = DescriptionRect;
  tk::CreateText(DescriptionText, description.x, description.y, description.width, description.height,
                 DefaultSynopsis, false);
  SetColours(DescriptionText, BackgroundColour, TextColour);
  return still;
}

// The series list, created without a size and sized once its border is gone.
void CreateSeriesList() {
  const LayoutRect list = SeriesListRect;
  tk::CreateList(SeriesList, list.x, list.y, 0, 0, SeriesColumnTitle, 350);
  tk::SetControlColour(SeriesList, tk::ColourRole::Back, ListBackColour);
  tk::SetControlColour(SeriesList, tk::ColourRole::Front, TextColour);
  tk::SetControlColour(SeriesList, tk::ColourRole::Line, ListLineColour);
  tk::ClearListBorder(SeriesList);
  tk::ResizeControl(SeriesList, tk::Keep, tk::Keep, list.width, list.height);
  // Assistive technology reads it by the link that slides it.
  tk::SetControlName(SeriesList, Cp1251("Список фильмов"));
}

void CreateTrayIconAndMenu() {
  tk::AddTrayIcon(TrayIcon, MainWindow);
  tk::CreatePopupMenu(TrayMenu);
  tk::AppendMenuItem(InfoItem, Cp1251("Инфо."));
  tk::AppendMenuSeparator();
  tk::AppendMenuItem(ExitItem, Cp1251("Выход"));
}

// The user's playback store, for the catalogue in the working folder. A
// store that cannot be used says so once and remembers nothing.
void OpenPlaybackStore() {
  std::string why;
  const std::string file = DefaultStoreFile(&why);
  if (file.empty()) {
    std::fprintf(stderr, "tvshelf: просмотренное не запоминается: %s\n", why.c_str());
    return;
  }
  State.Playback = PlaybackStore::Open(file);
  State.CatalogueKey = CatalogueFolderKey();
}

}  // namespace

void StartUp() {
  ResetState();
  if (!tk::InitToolkit()) {
    std::fputs("tvshelf: cannot open display\n", stderr);
    std::exit(1);
  }
  State.CurrentSeries = DefaultSeries;
  OpenPlaybackStore();

  tk::OpenWindow(MainWindow, ClosedWidth, WindowHeight, "");
  tk::SetWindowColour(MainWindow, BackgroundColour);
  CreateTitleAndView();
  CreateLinks();
  const bool still = CreateEpisodeDetails();
  CreateSeriesList();
  CreateTrayIconAndMenu();

  LoadSeriesList();
  LoadSeries(State.CurrentSeries);
  NameStill(still, 0);

  tk::SetWindowName(MainWindow, State.CurrentSeries);
  // The focus starts on the unseen button, so that no link shows a mark
  // before a key moves it.
  tk::FocusControl(FocusButton);
  tk::SetAlwaysOnTop(MainWindow, true);
  tk::ShowWindow(MainWindow, true);
  Timestamp("shown");
}

void ShutDown() {
  DeleteOwnPageFiles();
  tk::RemoveTrayIcon(TrayIcon);
  State.DescriptionFile.Close();
  tk::ReleaseEverything();
  std::exit(0);
}
