// The catalogue: the folder "film/" in the working directory. Reads the series
// list, a series' episode titles, video addresses and descriptions straight
// into the window's controls and EpisodeAddresses, and forms the paths of
// settings files and stills.
#pragma once

#include <string>

// Appends one row per series of "film/список_фильмов.txt" to SeriesList.
void LoadSeriesList();

// Sets the texts of EpisodeLink 0, 1, ... (at most 20) and the slots 0, 1, ...
// (at most 31) of EpisodeAddresses from the settings file of `series`. Links
// and slots beyond the last one written keep what they held.
void LoadSeries(const std::string& series);

// Sets DescriptionText to the description of episode `episode` (from 1) of
// CurrentSeries. Leaves the settings file open.
void ReadDescription(int episode);

// "film/" + series + "/" + series + ".txt"
std::string SeriesFilePath(const std::string& series);

// "film/" + series + "/" + series + "/" + episode + ".jpg"
std::string StillPath(const std::string& series, int episode);

// False for a series name that would reach files outside "film/" (one holding
// "/" or "\", or "." or ".."); such a series is treated as one whose files are
// missing.
bool IsSafeSeriesName(const std::string& series);
