// The files a run reads: episode files found in the folders and files named
// on the command line, and what is known of each.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "media.h"
#include "catalogue_files.h"
#include "player_page.h"

namespace add {

struct SourceFile {
  std::string path;  // absolute, normalised
  std::string name;  // the file's own name
  bool named = false;  // named on the command line, not found in a folder given
};

// A subtitle file of an episode as it is written beside its player page.
struct SubtitleCopy {
  std::string source; // the subtitle file's own name
  std::string file;   // its name in the stills folder (UTF-8)
  std::string vtt;    // its WebVTT bytes
  PlayerTrack track;  // how the page names it (Windows-1251)
};

struct Episode {
  SourceFile file;
  VideoInfo info;
  EpisodeText text;
  std::string sidecar;  // path, when there is one
  std::string nfo;      // path of its .nfo, when there is one
  std::string thumb;    // path of its "-thumb" picture, when there is one
  std::vector<std::string> subtitles;  // paths of its subtitle files
  std::vector<SubtitleCopy> tracks;     // those that were read, converted
  std::string page;     // its player page's name in the stills folder, when it has subtitles or the web view needs one
  std::string video;    // the video's own address; text.address is the page's when it has one
  bool still = false;
};

// The files named on the command line, folders opened (one level; dot files
// and sub-folders skipped, the latter with a note). Each folder's files are
// sorted into episode order, and so is each run of files named one by one;
// folders and runs keep the order they were given in (a season after
// another). Throws a Failure for a source that does not exist, is neither a
// file nor a folder, or a folder that cannot be read.
std::vector<SourceFile> CollectSources(const std::vector<std::string>& sources, std::ostream& out);

// A file name without its last extension ("a.b.mkv" -> "a.b"); a dot file
// keeps its name.
std::string Stem(const std::string& name);

// Whether a file name ends in ".txt" (any case).
bool IsTextName(const std::string& name);

// The series' name the first source gives: its folder's (a file's parent
// folder's) name cleaned of release tags, with " сезон N" when it names a
// season; for a season's own folder ("Season 2", "Сезон 2"), the show's
// folder above it with " сезон N". Empty when there is none (the root).
std::string DefaultName(const std::vector<std::string>& sources);

// "кадры: K из N  [#####.....]  название" on one line of `err`, redrawn in
// place, shortened (the bar, then the name) to fit a terminal `columns` wide.
void Progress(std::ostream& err, int k, int n, const std::string& name, int columns);

// `s` in single quotes, as a shell takes it whatever it holds.
std::string ShellQuoted(const std::string& s);

// For a show's folder among `sources` that holds season folders: the
// commands that add each season as a series of its own (the viewer numbers a
// series' episodes from 1 and shows at most 20), after a ", но есть папки
// сезонов" that continues a sentence; empty when there are none.
std::string SeasonAdvice(const std::vector<std::string>& sources);

// When `sources` are season folders (or files in them) of more than one
// season: the refusal (Russian) with a command for each; else empty.
std::string SeveralSeasons(const std::vector<std::string>& sources);

// The width of the terminal on standard error; 80 when it is none.
int TerminalColumns();

}  // namespace add
