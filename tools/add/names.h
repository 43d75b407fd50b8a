// Text rules of tvshelf-add that need no video and no file: the order of
// episode files, titles made from file names, episode addresses, Windows-1251
// checks, sidecar texts, and the bytes of the settings file and of the list
// (those in list_file.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The first character of UTF-8 text that Windows-1251 cannot hold, as
// "«X» (U+XXXX)", or empty when every character fits (bytes that are not
// UTF-8 are named by their value).
std::string FirstCharacterOutsideCp1251(std::string_view utf8);

// Blanks and control characters at the ends removed; runs of blanks inside
// (tabs and line breaks too) made one blank.
std::string CollapseBlanks(std::string_view text);

// An episode's video address, as the web view opens it from the page file in
// the catalogue folder. `file` and `catalogue` are absolute, normalised
// file-system paths. A file under the catalogue gets a relative address,
// any other (or any, when `catalogue` is empty) an absolute "file:///" one. Letters Windows-1251 holds stay
// readable; "%", "#", "?", blanks, quotes, "&", "\", control characters and
// everything else become %XX of their UTF-8 bytes. The result is Windows-1251.
std::string EpisodeAddress(const std::string& file, const std::string& catalogue);

// A sidecar text: title (from a first line "Название: ..." or "Title: ..."),
// and the first paragraph after it joined into one line. UTF-16 when the
// bytes start with its mark, UTF-8 (with or without its mark) when they are
// valid UTF-8, else Windows-1251; the result is UTF-8.
struct Sidecar {
  std::string title;
  std::string description;
};
Sidecar ParseSidecar(std::string_view bytes);

// One episode as written: title and description UTF-8, address Windows-1251.
struct EpisodeText {
  std::string title;        // without its number
  std::string address;
  std::string description;  // may be empty
};

// "K. title", the form the play link's number rule reads (K from 1).
std::string NumberedTitle(int episode, std::string_view title);

// The settings file of a series, in Windows-1251 with CR LF line ends: the
// title group, "Series" and "описание" (always present, descriptions only
// for the episodes that have one). Text must have passed the Windows-1251
// check.
std::string SeriesFileBytes(const std::string& name_utf8, const std::vector<EpisodeText>& episodes);

// The list file with one more series: `old` is the file's bytes (empty when
// it does not exist). The line "Название N=name" goes right after the last
// key line of the list's group, in the file's own line ends (CR LF for a new
// file); a file without the group gets it at its end. Every byte of `old`
// stays, in order. `index` is the number the viewer reads next.
struct ListInsertion {
  std::string bytes;    // the new file
  int index = 0;        // N
  std::size_t at = 0;   // where the new line starts in `bytes`
  std::string problem;  // non-empty (Russian) when the name cannot be added
};
ListInsertion InsertIntoList(const std::string& old, const std::string& name_cp1251);

// The names listed in the list file's bytes, as the viewer reads them (in
// Windows-1251). Uses the viewer's settings-file reader.
std::vector<std::string> ListedSeries(const std::string& list_bytes);

// The line of the list file's bytes (from 1) whose "Название N" names the
// series `name_cp1251`, blanks around the name aside; 0 when none does.
int ListLineNaming(const std::string& list_bytes, const std::string& name_cp1251);

// Text compared ignoring blanks and letter case (Latin and Cyrillic): UTF-8
// text as Windows-1251 with its blanks collapsed and its capitals made small.
std::string Folded(const std::string& utf8);
