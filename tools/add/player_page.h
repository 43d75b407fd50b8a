// Player pages: a small page that plays one episode's video, for videos the
// web view shows no page of its own for (an MPEG transport stream, ASF).
// Such a video plays in a <video> element all the same.
#pragma once

#include <string>
#include <vector>

// True when the web view shows the video file as a page of its own and plays
// it there: the file's name ends in an extension the web view takes for a
// video type it shows (.webm, .mkv, .mp4, .mov, .ogv, .avi, .flv, any case),
// or has no extension, which lets the web view look at the content; and the
// content is of that type (`container`: the media type of the file's
// container as GStreamer names it, "video/x-matroska" and the like). False
// for everything else, which a player page plays instead.
bool ShownAsOwnPage(const std::string& file_name, const std::string& container);

// A subtitle track of a player page: a WebVTT file.
struct PlayerTrack {
  std::string src;       // the file's address from the page's own folder
  std::string srclang;   // language code; empty when unknown
  std::string label;     // the name the web view's menu shows
  bool on = false;       // shown from the start
};

// What a player page shows.
struct PlayerPage {
  std::string video;  // the video's address from the page's own folder
  std::vector<PlayerTrack> tracks;
};

// The page's bytes: the video, started by itself with its sound and with
// the web view's controls, fitted into the frame's 480 x 280 on the window's
// dark background, with a <track> for each subtitle file, their cues in
// white on a dark band at a size readable in that frame, the one marked
// `on` turned on by a line of script (the engine's own choice leaves it
// off). Bytes of the
// addresses and labels that markup would take as its own are escaped; the
// page is read as Windows-1251 like every page of the catalogue, so the
// strings are given in it.
std::string PlayerPageHtml(const PlayerPage& page);
