// Object numbers, colours and built-in texts shared by the whole viewer.
#pragma once

#include <string>

#include "platform/encoding.h"
#include "toolkit/toolkit.h"

// Windows.
inline constexpr tk::WindowId MainWindow{100};

// Controls.
inline constexpr tk::ControlId EpisodeLink{0};  // EpisodeLink n is control n, n = 0..19
inline constexpr int EpisodeLinkCount = 20;
// Slots of EpisodeAddresses: the video addresses of episodes 1 to 31.
inline constexpr int EpisodeSlotCount = 31;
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
inline constexpr tk::Colour ListBackColour{21, 21, 21};
inline constexpr tk::Colour ListLineColour{35, 35, 35};

// Where ViewFrame and the WebView inside it stand in the catalogue layout and
// in the online layout (the web view is wider than its frame, which clips it).
struct LayoutRect {
  int x, y, width, height;
};
inline constexpr LayoutRect CatalogueFrame{40, 20, 480, 280};
inline constexpr LayoutRect CatalogueWebView{0, 0, 600, 280};
inline constexpr LayoutRect OnlineFrame{5, 5, 565, 550};
inline constexpr LayoutRect OnlineWebView{0, 0, 600, 590};

// Client widths of the main window with the series list hidden and shown.
inline constexpr int ClosedWidth = 570;
inline constexpr int OpenWidth = 850;
inline constexpr int WindowHeight = 580;

// Built-in texts, in Windows-1251.
inline const std::string DefaultSeries = Cp1251("Звездные врата Вселенная сезон 1");
inline const std::string DefaultTitle = Cp1251("Звездные врата: Вселенная сезон 1");
inline const std::string OnlineSeriesName = Cp1251("Первобытное");
inline const std::string SeriesListFile = Cp1251("film/список_фильмов.txt");
inline const std::string SeriesListGroup = Cp1251("список фильмов");
inline const std::string SeriesNameKey = Cp1251("Название ");
inline const std::string AddressGroup = "Series";
inline const std::string DescriptionGroup = Cp1251("описание");
inline const std::string PageFile = "111.htm";
inline const std::string ListingFile = "Text.txt";
