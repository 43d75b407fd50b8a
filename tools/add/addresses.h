// The addresses tvshelf-add writes for the web view to open: an episode's
// video, a player page, a subtitle track.
#pragma once

#include <string>

// An episode's video address, as the web view opens it from the page file in
// the catalogue folder. `file` and `catalogue` are absolute, normalised
// file-system paths. A file under the catalogue gets a relative address,
// any other (or any, when `catalogue` is empty) an absolute "file:///" one. Letters Windows-1251 holds stay
// readable; "%", "#", "?", blanks, quotes, "&", "\", control characters and
// everything else become %XX of their UTF-8 bytes. The result is Windows-1251.
std::string EpisodeAddress(const std::string& file, const std::string& catalogue);
