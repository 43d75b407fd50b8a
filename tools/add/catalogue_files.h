// The bytes tvshelf-add writes into the catalogue's files: a series'
// settings file, and the list file with one more series in it; and what it
// reads back from the list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
