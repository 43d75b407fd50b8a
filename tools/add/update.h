// --update: the episodes a series already has, kept as they are, and the new
// ones that follow them.
#pragma once

#include <string>
#include <vector>

#include "catalogue/series.h"
#include "catalogue_files.h"

// The episodes of a series as the viewer reads them (Windows-1251), as
// tvshelf-add writes them again: UTF-8 titles without their "K. " number,
// addresses as they are, UTF-8 descriptions. Titles past the last address
// get an empty one; the series is cut at the shorter of the two lists.
std::vector<EpisodeText> ExistingEpisodes(const SeriesContent& content);

// The title without a leading "K." number and the blanks after it.
std::string WithoutNumber(const std::string& title);
