/*
 * Fills the window from what the catalogue readers return, storing titles, addresses and names in
 * State as well, so that later steps read them from there. Loading a series ends by marking its
 * links, because the marks depend on the titles and addresses just stored. The marking can also
 * run alone, to refresh the links after playback is recorded.
 */
#include "window/catalogue.h"

#include <set>

#include "catalogue/number_rule.h"
#include "window/state.h"
#include "toolkit/toolkit.h"
#include "window/objects.h"

void LoadSeriesList() {
  for (const std::string& name : ReadSeriesList()) {
    tk::AppendListRow(SeriesList, name);
    State.SeriesNames.push_back(name);
  }
}

void ShowEpisodeTitle(int n, const std::string& title) {
  tk::SetControlText(EpisodeLink + n, title);
  State.EpisodeTitles[static_cast<std::size_t>(n)] = title;
}

void LoadSeries(const std::string& series) {
  const std::optional<SeriesContent> content = ReadSeries(series);
  if (!content) return;
  for (std::size_t k = 0; k < content->titles.size(); ++k)
    ShowEpisodeTitle(static_cast<int>(k), content->titles[k]);
  for (std::size_t k = 0; k < content->addresses.size(); ++k) State.EpisodeAddresses[k] = content->addresses[k];
  MarkWatchedEpisodes();
}

void MarkWatchedEpisodes() {
  const std::set<std::string> watched = State.Playback.WatchedAddresses(State.CatalogueKey, State.CurrentSeries);
  for (int n = 0; n < EpisodeLinkCount; ++n) {
    // A link plays the slot its title's number names.
    const std::int64_t number = TitleNumber(State.EpisodeTitles[static_cast<std::size_t>(n)]);
    // The range test comes before the lookup because the number becomes an index: a title numbered
    // 3 on link 0 reads slot 2, not slot 0.
    const bool seen = !watched.empty() && number >= 1 && number <= static_cast<std::int64_t>(EpisodeSlotCount) &&
                      watched.count(State.EpisodeAddresses[static_cast<std::size_t>(number - 1)]) > 0;
    // LinkWatched must match what the link shows, since an unchanged mark skips both toolkit
    // calls.
    if (seen == State.LinkWatched[static_cast<std::size_t>(n)]) continue;
    State.LinkWatched[static_cast<std::size_t>(n)] = seen;
    tk::SetControlColour(EpisodeLink + n, tk::ColourRole::Front, seen ? WatchedColour : TextColour);
    tk::SetLinkVisited(EpisodeLink + n, seen);
  }
}

void ReadDescription(int episode) {
  // The file stays open in the state until another series is chosen.
  if (const auto description = ReadEpisodeDescription(State.CurrentSeries, episode, State.DescriptionFile))
    tk::SetControlText(DescriptionText, *description);
}

void NameStill(bool shown, int n) {
  // The title is looked up only when `shown` is true.
  tk::SetControlName(StillView, shown ? State.EpisodeTitles[static_cast<std::size_t>(n)] : std::string());
}
