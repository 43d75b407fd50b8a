#include "window/catalogue.h"

#include "state.h"
#include "toolkit/toolkit.h"
#include "window/objects.h"

void LoadSeriesList() {
  for (const std::string& name : ReadSeriesList()) tk::AppendListRow(SeriesList, name);
}

void LoadSeries(const std::string& series) {
  const std::optional<SeriesContent> content = ReadSeries(series);
  if (!content) return;
  for (std::size_t k = 0; k < content->titles.size(); ++k)
    tk::SetControlText(EpisodeLink + static_cast<int>(k), content->titles[k]);
  for (std::size_t k = 0; k < content->addresses.size(); ++k) State.EpisodeAddresses[k] = content->addresses[k];
}

void ReadDescription(int episode) {
  // The file stays open in the state until another series is chosen.
  if (const auto description = ReadEpisodeDescription(State.CurrentSeries, episode, State.DescriptionFile))
    tk::SetControlText(DescriptionText, *description);
}

void NameStill(bool shown, int n) {
  tk::SetControlName(StillView, shown ? tk::ControlText(EpisodeLink + n) : std::string());
}
