// Showing the composed pages in the main window's web view: each is written
// to the page file (pages/page_composer.h) and the view is pointed at it.
#pragma once

#include <string>

// Writes `page` to the page file and navigates the web view to it
// ("about:blank" when no page file could be written).
void ShowPage(const std::string& page);

// Shows the poster page of `series` (PosterPageToShow).
void ShowPoster(const std::string& series);

// Deletes this viewer's page file, then shows the episode page for `address`.
void ShowEpisodePage(const std::string& address);

// Shows the online series' player page (OnlinePlayerPage); blocks while the
// listing downloads.
void ShowOnlinePlayer();
