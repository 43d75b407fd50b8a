/*
 * Page text composed elsewhere reaches the web view through ShowPage alone.
 */
#include "window/page_view.h"

#include "pages/online_lookup.h"
#include "pages/page_composer.h"
#include "platform/files.h"
#include "platform/page_place.h"
#include "toolkit/toolkit.h"
#include "window/objects.h"

void ShowPage(const std::string& page) { tk::Navigate(WebView, PlacePage(page)); }

void ShowPoster(const std::string& series) { ShowPage(PosterPageToShow(series)); }

void ShowEpisodePage(const std::string& address) {
  // Must come before ShowPage, since deleting afterwards would remove the file just written for
  // the view.
  RemoveFile(PagePath(PageFile));
  ShowPage(EpisodePage(address));
}

void ShowOnlinePlayer() { ShowPage(OnlinePlayerPage()); }
