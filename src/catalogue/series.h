// The catalogue read as data: the series list and a series' settings file, as
// the viewer reads them, with no window involved. The viewer's catalogue steps
// (catalogue.h) put this data on screen; the checker and other tools read the
// same values through the same functions.
//
// Paths are Windows-1251, relative to the working directory (the folder that
// holds "film/"). Every string is Windows-1251 bytes as read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the settings file of one series holds, as the viewer reads it.
struct SeriesContent {
  // Episode k + 1's title at k: the keys "0", "1", ... of the group named after
  // the series, read up to the first missing or empty one, at most
  // MaxEpisodeTitles (20).
  std::vector<std::string> titles;
  // Episode k + 1's video address at k: the keys "0", "1", ... of the group
  // [Series], read the same way, at most MaxEpisodeAddresses (31).
  std::vector<std::string> addresses;
  // Episode k + 1's description at k, one for each title: the key "k + 1" of
  // the group [описание]; empty when there is none.
  std::vector<std::string> descriptions;
};

class PreferenceFile;

// The names of the series list "film/список_фильмов.txt": the keys
// "Название 0", "Название 1", ... of its group, up to the first missing or
// empty one. Empty when the file or the group is missing. Reads with a reader
// of its own, closed on return.
std::vector<std::string> ReadSeriesList();

// The same with the reader given, which is left open on the list (or closed
// when it could not be opened), so that the caller can ask it more, or ask
// whether it failed.
std::vector<std::string> ReadSeriesList(PreferenceFile& reader);

// The names of a series list that `reader` holds open already (one read from
// other than SeriesListFile, such as a list about to be written), read as
// ReadSeriesList reads them; the list's group is left selected. Empty when
// no file is open or it has no list group.
std::vector<std::string> ReadOpenSeriesList(PreferenceFile& reader);

// The settings file of `series`. Nothing (std::nullopt) when the name is not
// safe (IsSafeSeriesName) or the file cannot be opened; a missing group leaves
// its part empty. Reads with a reader of its own, closed on return.
std::optional<SeriesContent> ReadSeries(const std::string& series);

// The same with the reader given, which is left open on the file as with
// ReadSeriesList(PreferenceFile&).
std::optional<SeriesContent> ReadSeries(const std::string& series, PreferenceFile& reader);

// The description of episode `episode` (from 1) of `series`, empty when there
// is none; nothing (std::nullopt) when the name is not safe or the file cannot
// be opened. Reads with `reader` and leaves the file open there, as a click on
// an episode does (an unsafe name leaves the reader as it was; a file that
// cannot be opened leaves it closed).
std::optional<std::string> ReadEpisodeDescription(const std::string& series, int episode, PreferenceFile& reader);

// Where a series' files lie. Every path of the catalogue is built here, so
// that the viewer, the checker and tvshelf-add name the same files; none of
// them checks the name (IsSafeSeriesName is the caller's). Each is the name
// given with ASCII around it, so a path comes in the name's own encoding:
// Windows-1251 for the viewer, the file system's (UTF-8) for tvshelf-add.

// Of the temporary files an earlier tvshelf-add wrote beside the pieces it
// replaced in film/, ".<name>.tmp-XXXXXX" (a new piece) and
// ".<name>.old-XXXXXX" (a piece kept until its run ended): the name of the
// file it stood for; empty for any other name. The checker reports them,
// tvshelf-add removes them.
std::string OldTemporaryOf(const std::string& name);

// "film/" + name: an entry of the catalogue folder CatalogueFolder.
std::string CatalogueEntryPath(const std::string& name);

// "film/" + series: the series' own folder.
std::string SeriesFolderPath(const std::string& series);

// The names inside the series' folder: its settings file series + ".txt"
// and the folder of its stills (and player pages), named like the series.
std::string SeriesFileName(const std::string& series);
std::string StillsFolderName(const std::string& series);

// The name of episode `episode`'s still (from 1) in the stills folder:
// episode + ".jpg".
std::string StillName(int episode);

// "film/" + series + "/" + series: the stills folder.
std::string StillsFolderPath(const std::string& series);

// "film/" + series + "/" + series + ".txt"
std::string SeriesFilePath(const std::string& series);

// "film/" + series + "/" + series + "/" + episode + ".jpg"
std::string StillPath(const std::string& series, int episode);

// series + ".png": the poster's name in the catalogue folder.
std::string PosterFileName(const std::string& series);

// "film/" + series + ".png"
std::string PosterPath(const std::string& series);

// The longest series name that can name the series' files: the settings file
// and the poster add ".txt" and ".png" to it, the longest file name of Linux
// and of Windows (in bytes and in UTF-16 units) is 255, and no name gets
// shorter on its way to either.
constexpr std::size_t kLongestSeriesName = 255 - 4;

// False for a series name that would reach files outside "film/" (one holding
// "/" or "\", or "." or ".."), and for one longer than kLongestSeriesName,
// which names no file of a series; such a series is treated as one whose files are
// missing, and no path is built from its name (a list may hold names of many
// megabytes).
bool IsSafeSeriesName(const std::string& series);

// Why Windows can hold no file or folder of the series under this name, in
// Russian, UTF-8 (the character it forbids, a final dot or blank, which it
// drops from the folder's name, or a device name such as CON, COM1 or NUL
// before the first dot); empty when it can. Says nothing about length or
// "/" and "\\", which IsSafeSeriesName covers on every system.
std::string WhyWindowsCannotHoldName(const std::string& series);

// Why a new series must not take this name although every system can hold
// it, in Russian, UTF-8; empty when it may. Its titles' group would be one of
// the series file's other groups ("Series", "описание", with the reader's
// matching of group names: ASCII letters in any case), or its folder would be hidden and named like
// a staging folder of tvshelf-add (a leading dot).
std::string WhySeriesNameClashes(const std::string& series);

// The series-name rule of the viewer, the checker and tvshelf-add: what
// keeps a series listed under this name from showing, in the order it is
// looked at.
enum class SeriesNameFault {
  TooLong,  // longer than kLongestSeriesName: no file of the series is opened
  Unsafe,   // "/" or "", "." or "..": no file of the series is opened
  Bracket,  // "]": no group header can name it, its titles are not found
  Windows,  // Windows can hold no file of it (WhyWindowsCannotHoldName)
};

// The faults of a series name (Windows-1251), none for a name the viewer
// shows on every system. TooLong and Unsafe come alone, as IsSafeSeriesName
// refuses the name and nothing of the series is read; "#", "?" and "%" are
// no fault of their own, as the poster page escapes them in the poster's
// address ("?" is one of the characters Windows forbids, though).
std::vector<SeriesNameFault> SeriesNameFaults(const std::string& series);

// Why a new series must not take this name (Windows-1251), in Russian,
// UTF-8; empty when it may. Refused: an empty name; one with a fault of
// SeriesNameFaults but Windows (a Linux catalogue shows such a series, and
// the checker says what Windows will do with it); a control character; a
// name that clashes (WhySeriesNameClashes); the online series' name; and
// one whose settings file's name is longer than a file name may be (255
// bytes) as this system names files (NativeFileName).
std::string WhyNewSeriesNameIsRefused(const std::string& series);
