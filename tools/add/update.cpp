/*
 * Pairs a series' titles, addresses and descriptions by index into episode records, converting
 * titles and descriptions to UTF-8.
 */
#include "update.h"

#include <algorithm>
#include <cctype>

#include "platform/encoding.h"

std::string WithoutNumber(const std::string& title) {
  std::size_t i = 0;
  while (i < title.size() && std::isdigit(static_cast<unsigned char>(title[i]))) ++i;
  // "12. Pilot" becomes "Pilot", while "24 hours" has no dot right after its digits and stays
  // whole.
  if (i == 0 || i >= title.size() || title[i] != '.') return title;
  ++i;
  while (i < title.size() && title[i] == ' ') ++i;
  return title.substr(i);
}

std::vector<EpisodeText> ExistingEpisodes(const SeriesContent& content) {
  std::vector<EpisodeText> episodes;
  const std::size_t n = std::min(content.titles.size(), content.addresses.size());
  for (std::size_t k = 0; k < n; ++k) {
    EpisodeText e;
    e.title = Cp1251ToUtf8(WithoutNumber(content.titles[k]));
    e.address = content.addresses[k];
    // The loop bound ignores this list, so a shorter one must not be indexed past its end.
    if (k < content.descriptions.size()) e.description = Cp1251ToUtf8(content.descriptions[k]);
    episodes.push_back(std::move(e));
  }
  return episodes;
}
