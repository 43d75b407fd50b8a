// What a user keeps beside the episodes besides the videos: text sidecars,
// Kodi-style .nfo files, a poster and per-episode thumbnails.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "media.h"
#include "platform/picture.h"
#include "sources.h"

namespace add {

// The files of a run sorted out by what they are. Keys of the maps are the
// videos' paths (a video is any file left among `candidates`).
struct SortedFiles {
  std::vector<SourceFile> candidates;              // maybe videos, in order
  std::map<std::string, std::string> sidecar_of;   // "<stem>.txt" or "<name>.txt"
  std::map<std::string, std::string> nfo_of;       // "<stem>.nfo"
  std::map<std::string, std::string> thumb_of;     // "<stem>-thumb.jpg" (.jpeg, .png)
  // Subtitle files of each video: "<stem>.srt", "<stem>.<lang>.srt" (.ass,
  // .ssa, .vtt), in name order.
  std::map<std::string, std::vector<std::string>> subtitles_of;
  std::vector<SourceFile> lone_subtitles;          // subtitle files of no video
  std::vector<SourceFile> picture_subtitles;       // .sup, .idx, .sub: not shown
  std::string poster;                              // poster.*, folder.*, cover.* (first found)
  std::string show_nfo;                            // tvshow.nfo (first found)
};

// Sorts out the files by their names alone; reads nothing. A .nfo that
// belongs to no video, and a "-thumb" picture without its video, are left
// out with no note. A subtitle file belongs to the video whose name without
// its extension is the longest that the subtitle's name starts with,
// followed by a dot; subtitle files are never candidates.
SortedFiles SortOutFiles(const std::vector<SourceFile>& files);

// The title and the plot of a Kodi-style .nfo (XML, UTF-8): the text of
// the first <title> and <plot> elements, entities decoded, blanks
// collapsed. Both empty when the bytes hold no such elements (a .nfo that
// is only a web address).
struct NfoText {
  std::string title;
  std::string plot;
};
NfoText ParseNfo(std::string_view bytes);

// A picture as an opaque frame, transparent parts on the window's
// background colour.
Frame FrameOfPicture(const Picture& picture);

}  // namespace add
