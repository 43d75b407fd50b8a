// The viewer's process-wide state: a handful of plain variables in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/preference_file.h"
#include "store/playback_store.h"
#include "window/objects.h"

struct ProgramState {
  // The series list's names, row by row, as LoadSeriesList put them in it.
  std::vector<std::string> SeriesNames;
  // The series whose files descriptions and stills come from.
  std::string CurrentSeries;
  // What EpisodeLink n shows ("" when hidden by having no title).
  std::array<std::string, EpisodeLinkCount> EpisodeTitles;
  // What the play link shows: the chosen episode's title, "" before one is
  // chosen.
  std::string PlayTitle;
  // Video address of episode k + 1 in slot k; filled by LoadSeries.
  std::array<std::string, EpisodeSlotCount> EpisodeAddresses;
  // 1 while the series list is slid out.
  std::int32_t ListOpen = 0;
  // Row of the series list at the last series choice, -1 when none.
  std::int32_t SelectedRow = 0;
  // 1 + the number of the EpisodeLink chosen last in this series, 0 when none:
  // where the keys that move through the episode titles start.
  std::int32_t ChosenEpisode = 0;
  // Object number of the event just received.
  std::int32_t LastGadget = 0;
  // The settings file of CurrentSeries that the shown description came from,
  // kept open until another series is chosen or the viewer ends, so that
  // others can read it but not write it meanwhile (on Windows).
  PreferenceFile DescriptionFile;
  // What the user has played: where each episode resumes, which were
  // watched. Remembers nothing until StartUp opens the user's file.
  PlaybackStore Playback;
  // The catalogue folder as the store names it.
  std::string CatalogueKey;
  // The episode the web view plays, as the store keys it: its series and
  // address are empty while no episode of the catalogue plays.
  EpisodeKey Playing;
  // Which EpisodeLinks show as watched.
  std::array<bool, EpisodeLinkCount> LinkWatched{};
};

extern ProgramState State;

// Clears every variable (numbers 0, strings empty, the description file
// closed), and forgets where pages went and which were written (ResetPagePlace).
void ResetState();
