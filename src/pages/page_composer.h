// The pages the web view shows: composed as text, written to the page file
// "111.htm" in the working directory, and shown by navigating the web view to
// that file.
#pragma once

#include <string>
#include <string_view>

// The style element every page begins with: no margins, the window's dark
// background.
inline constexpr std::string_view PageStyle =
    "<style>body{padding:0px;margin:0px;background:#0A0A0A;}</style>";

// `text` made safe inside a quoted HTML attribute value: & < > " ' become
// character references, every other byte is kept.
std::string EscapeAttribute(std::string_view text);

// The poster page of a series: its picture "film/<series>.png", 480 x 280.
std::string PosterPage(const std::string& series);

// The episode page: a frame of 480 x 280 that loads the video address.
std::string EpisodePage(const std::string& address);

// The address the web view is pointed at: "file://localhost" followed by the
// page file's absolute path as the file system names it (UTF-8, unescaped).
std::string PageAddress();

// Replaces the page file with one holding `page` plus CR LF (a new file
// renamed over the name, so whatever stood there is never written through),
// then navigates the web view to it; the navigation happens even when the
// write failed.
void ShowPage(const std::string& page);

// Shows the poster of `series`.
void ShowPoster(const std::string& series);

// Deletes the page file, then shows the episode page for `address`.
void ShowEpisodePage(const std::string& address);
