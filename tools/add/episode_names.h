// What file and folder names say about episodes: season/episode markers, the
// order of episode files, titles made from file names, the season of a
// folder and the series' name of a release folder. Plain comparisons only:
// the names come from outside, and none goes through a pattern matcher.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Season and episode read from a file name ("S01E02", "S01E13E14", "1x02",
// "серия 3", "ep 3", "e03", "show.109" for 1x09, "show - 01"); season 0
// when the name gives only an episode.
struct EpisodeMarker {
  int season = 0;
  int episode = 0;
  int last = 0;                    // the last episode of a file of several ("S01E13E14"); 0 when one
  std::size_t begin = 0, end = 0;  // where the marker stands in the name
};

// The first season/episode marker of a UTF-8 file name, if any.
std::optional<EpisodeMarker> FindEpisodeMarker(std::string_view name);

// Compares two file names as a person orders them: runs of digits by their
// value (2 before 10), other bytes with ASCII case ignored; equal names by
// their bytes, so the order never depends on how they were listed.
bool NaturalLess(std::string_view a, std::string_view b);

// Episode order of two file names (UTF-8, without folders): names with a
// marker or a leading number first, by season and episode (a season not
// given counts as 1; a leading number is the episode), then the others; ties
// in NaturalLess order.
bool EpisodeLess(std::string_view a, std::string_view b);

// A title from a file name (UTF-8, with its extension): separators become
// blanks, release tags (resolution, codec, source, group) and season/episode
// markers are dropped with whatever precedes a marker (the series' name),
// and a leading episode number goes. Empty when nothing is left.
std::string TitleFromFileName(std::string_view file_name);

// The season a folder's name gives when that is all it says ("Season 2",
// "Сезон 2", "2 сезон", "S02"); 0 for any other name.
int SeasonOfFolder(std::string_view folder_name);

// A series' name from a folder's: separators become blanks, bracketed
// parts go, and so does everything from the first season or episode marker
// or release tag on ("Show.Name.S01.720p.WEB-DL.x264-GRP" -> "Show Name").
// Empty when nothing is left.
std::string SeriesNameFromFolder(std::string_view folder_name);

// The episode number a file name gives: its marker's, else a number of at
// most three digits it starts with; 0 when none.
int EpisodeNumberInName(std::string_view file_name);

// The title of an episode whose name gives none: "Серия N" with the number
// its name gives, else `position`; "Серии 13–14" for a file of several.
std::string NumberTitle(std::string_view file_name, int position);
