// The catalogue's steps that fill the window: each reads the catalogue as data
// (series.h) and puts it into the window's controls and EpisodeAddresses.
#pragma once

#include <string>

#include "catalogue/series.h"

// Appends one row per series of "film/список_фильмов.txt" to SeriesList,
// and its name to State.SeriesNames.
void LoadSeriesList();

// EpisodeLink n shows `title`, kept in State.EpisodeTitles.
void ShowEpisodeTitle(int n, const std::string& title);

// Sets the texts of EpisodeLink 0, 1, ... (at most 20) and the slots 0, 1, ...
// (at most 31) of EpisodeAddresses from the settings file of `series`. Links
// and slots beyond the last one written keep what they held; a series whose
// file cannot be opened changes nothing.
void LoadSeries(const std::string& series);

// Shows each EpisodeLink of CurrentSeries whose episode was watched in
// WatchedColour, marked visited, and the others as they were made.
void MarkWatchedEpisodes();

// Sets DescriptionText to the description of episode `episode` (from 1) of
// CurrentSeries. Leaves the settings file open in DescriptionFile. Changes
// nothing when the file cannot be opened.
void ReadDescription(int episode);

// Names StillView for assistive technology once the still of EpisodeLink n
// (from 0) is loaded: that link's title while the view shows the still
// (`shown`), nothing while it is empty, so that no picture is announced that
// is not there.
void NameStill(bool shown, int n);
