// The main window's object numbers, colours, layout and built-in texts. The
// catalogue's own names and limits are in catalogue/catalogue_names.h.
#pragma once

#include <string>

#include "catalogue/catalogue_names.h"
#include "platform/encoding.h"
#include "toolkit/toolkit.h"

// Windows.
inline constexpr tk::WindowId MainWindow{100};

// Controls.
inline constexpr tk::ControlId EpisodeLink{0};  // EpisodeLink n is control n, n = 0..19
inline constexpr int EpisodeLinkCount = MaxEpisodeTitles;
// Slots of EpisodeAddresses: the video addresses of episodes 1 to 31.
inline constexpr int EpisodeSlotCount = MaxEpisodeAddresses;
inline constexpr tk::ControlId ListToggleLink{80};
inline constexpr tk::ControlId SeriesList{81};
inline constexpr tk::ControlId WebView{82};
inline constexpr tk::ControlId ViewFrame{83};
inline constexpr tk::ControlId TitleText{84};
inline constexpr tk::ControlId StillView{101};
inline constexpr tk::ControlId PlayLink{103};
inline constexpr tk::ControlId DescriptionText{104};
inline constexpr tk::ControlId FocusButton{105};

// Pictures.
inline constexpr tk::PictureId StillImage{102};

// Tray icon, popup menu and its items.
inline constexpr tk::TrayIconId TrayIcon{85};
inline constexpr tk::MenuId TrayMenu{0};
inline constexpr tk::MenuItemId InfoItem{1};
inline constexpr tk::MenuItemId ExitItem{2};

// Colours.
inline constexpr tk::Colour BackgroundColour{10, 10, 10};
inline constexpr tk::Colour TextColour{137, 127, 98};
inline constexpr tk::Colour HoverColour{255, 255, 255};
// An episode watched to its end: a sage as light as TextColour, so as easy to
// read on the background (contrast 4.7 : 1 against 5.0 : 1).
inline constexpr tk::Colour WatchedColour{112, 128, 104};
inline constexpr tk::Colour ListBackColour{21, 21, 21};
inline constexpr tk::Colour ListLineColour{35, 35, 35};

// Where a control stands in the main window's client area (in its container
// for the web view).
struct LayoutRect {
  int x, y, width, height;
};

// ViewFrame and the WebView inside it in the catalogue layout and in the
// online layout (the web view is wider than its frame, which clips it).
inline constexpr LayoutRect CatalogueFrame{40, 20, 480, 280};
inline constexpr LayoutRect CatalogueWebView{0, 0, 600, 280};
inline constexpr LayoutRect OnlineFrame{5, 5, 565, 550};
inline constexpr LayoutRect OnlineWebView{0, 0, 600, 590};

// The other controls, one rectangle each.
inline constexpr LayoutRect TitleTextRect{10, 5, 500, 17};
inline constexpr LayoutRect ListToggleRect{460, 562, 100, 15};
// EpisodeLink n: ten links a column, 16 pixels apart.
constexpr LayoutRect EpisodeLinkRect(int n) {
  return n < 10 ? LayoutRect{10, 310 + 16 * n, 170, 15} : LayoutRect{185, 310 + 16 * (n - 10), 160, 15};
}
// Present only to take the focus away from the links; never seen.
inline constexpr LayoutRect FocusButtonRect{0, 0, 0, 0};
// No size: the still view takes the size of its picture.
inline constexpr LayoutRect StillViewRect{344, 310, 0, 0};
inline constexpr LayoutRect PlayLinkRect{360, 450, 180, 15};
inline constexpr LayoutRect DescriptionRect{10, 480, 550, 80};
inline constexpr LayoutRect SeriesListRect{575, 10, 270, 560};

// Client widths of the main window with the series list hidden and shown.
inline constexpr int ClosedWidth = 570;
inline constexpr int OpenWidth = 850;
inline constexpr int WindowHeight = 580;

// Built-in texts, in Windows-1251.
inline const std::string DefaultTitle = Cp1251("Звездные врата: Вселенная сезон 1");
// The series list's one column's title: hidden, but what a click that leaves
// no row selected chooses (the list answers row -1 with it).
inline const std::string SeriesColumnTitle = "--------";
