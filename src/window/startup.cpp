#include "window/startup.h"

#include <cstdio>
#include <cstdlib>

#include "catalogue/catalogue.h"
#include "objects.h"
#include "pages/page_composer.h"
#include "platform/files.h"
#include "platform/timestamps.h"
#include "state.h"
#include "toolkit/toolkit.h"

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

}  // namespace

void StartUp() {
  ResetState();
  if (!tk::InitToolkit()) {
    std::fputs("tvshelf: cannot open display\n", stderr);
    std::exit(1);
  }
  State.CurrentSeries = DefaultSeries;

  tk::OpenWindow(MainWindow, ClosedWidth, WindowHeight, "");
  tk::SetWindowColour(MainWindow, BackgroundColour);

  tk::CreateText(TitleText, 10, 5, 500, 17, DefaultTitle, true);
  SetColours(TitleText, BackgroundColour, TextColour);

  const LayoutRect frame = CatalogueFrame, view = CatalogueWebView;
  tk::CreateContainer(ViewFrame, frame.x, frame.y, frame.width, frame.height);
  tk::CreateWebView(WebView, view.x, view.y, view.width, view.height, "");
  tk::CloseContainer();

  // The poster starts loading while the rest of the window is built.
  ShowPoster(DefaultSeries);

  tk::CreateLink(ListToggleLink, 460, 562, 100, 15, Cp1251("Список фильмов"), HoverColour, false);
  SetColours(ListToggleLink, BackgroundColour, TextColour);

  for (int n = 0; n < EpisodeLinkCount; ++n) {
    if (n < 10)
      tk::CreateLink(EpisodeLink + n, 10, 310 + 16 * n, 170, 15, "", HoverColour, false);
    else
      tk::CreateLink(EpisodeLink + n, 185, 310 + 16 * (n - 10), 160, 15, "", HoverColour, false);
  }

  tk::CreateButton(FocusButton, 0, 0, 0, 0, Cp1251("Убираем дурацкий фокус"));

  for (int n = 0; n < EpisodeLinkCount; ++n) SetColours(EpisodeLink + n, BackgroundColour, TextColour);

  const bool still = tk::LoadPicture(StillImage, StillPath(State.CurrentSeries, 1));
  tk::CreateImageView(StillView, 344, 310, 0, 0, still ? StillImage : tk::NoPicture);

  tk::CreateLink(PlayLink, 360, 450, 180, 15, "", HoverColour, true);
  SetColours(PlayLink, BackgroundColour, TextColour);

  tk::CreateText(DescriptionText, 10, 480, 550, 80, DefaultSynopsis, false);
  SetColours(DescriptionText, BackgroundColour, TextColour);

  tk::CreateList(SeriesList, 575, 10, 0, 0, "--------", 350);
  tk::SetControlColour(SeriesList, tk::ColourRole::Back, ListBackColour);
  tk::SetControlColour(SeriesList, tk::ColourRole::Front, TextColour);
  tk::SetControlColour(SeriesList, tk::ColourRole::Line, ListLineColour);
  tk::ClearListBorder(SeriesList);
  tk::ResizeControl(SeriesList, tk::Keep, tk::Keep, 270, 560);

  tk::AddTrayIcon(TrayIcon, MainWindow);

  tk::CreatePopupMenu(TrayMenu);
  tk::AppendMenuItem(InfoItem, Cp1251("Инфо."));
  tk::AppendMenuSeparator();
  tk::AppendMenuItem(ExitItem, Cp1251("Выход"));

  LoadSeriesList();
  LoadSeries(State.CurrentSeries);

  tk::SetAlwaysOnTop(MainWindow, true);
  tk::ShowWindow(MainWindow, true);
  Timestamp("shown");
}

void ShutDown() {
  DeleteFile(PageFile);
  tk::RemoveTrayIcon(TrayIcon);
  State.DescriptionFile.Close();
  tk::ReleaseEverything();
  std::exit(0);
}
