// The catalogue's file names, group names, keys and limits: what the viewer,
// the checker and the importer agree on about the files under "film/". Every
// string is Windows-1251, as the files hold it.
#pragma once

#include <string>
#include <string_view>

#include "platform/encoding.h"

// The most episode titles a series shows (one link each).
inline constexpr int MaxEpisodeTitles = 20;
// The most video addresses a series holds: those of episodes 1 to 31.
inline constexpr int MaxEpisodeAddresses = 31;

// The folder under the working directory that holds the catalogue's files.
inline const std::string CatalogueFolder = "film";

// The start of the hidden folder in film/ where a tvshelf-add run stages
// what it writes (staging.h in tools/add), which the checker reports when a
// killed run left one.
inline const std::string StagingFolderPrefix = ".tvshelf-add-";

// The series list and its keys "Название 0", "Название 1", ...
inline const std::string SeriesListFile = Cp1251("film/список_фильмов.txt");
inline const std::string SeriesListGroup = Cp1251("список фильмов");
inline const std::string SeriesNameKey = Cp1251("Название ");

// Groups of a series' settings file besides the one named after the series.
inline const std::string AddressGroup = "Series";
inline const std::string DescriptionGroup = Cp1251("описание");

// The series shown at start-up, listed or not.
inline const std::string DefaultSeries = Cp1251("Звездные врата Вселенная сезон 1");

// The series looked up on the web; its catalogue files are unused.
inline const std::string OnlineSeriesName = Cp1251("Первобытное");

// The settings file that may override the online series' built-in addresses:
// group OnlineGroup, keys "listing" and "base".
inline constexpr std::string_view OnlineSettingsFile = "film/online.txt";
inline constexpr std::string_view OnlineGroup = "online";
