#include "series_reading.h"

#include "catalogue/catalogue.h"
#include "catalogue/preference_file.h"
#include "objects.h"
#include "recording_toolkit.h"
#include "state.h"

// For now through the viewer's catalogue operations and the recording
// toolkit, as the checker reads: LoadSeries fills the links and slots,
// ReadDescription the description field.
SeriesReading ReadSeries(const std::string& name) {
  SeriesReading reading;
  rec::Reset();
  ResetState();
  LoadSeries(name);
  for (int k = 0; k < EpisodeLinkCount; ++k) {
    const auto it = rec::R().controls.find(EpisodeLink + k);
    if (it == rec::R().controls.end() || it->second.text.empty()) break;
    reading.titles.push_back(it->second.text);
  }
  for (const std::string& address : State.EpisodeAddresses) {
    if (address.empty()) break;
    reading.addresses.push_back(address);
  }
  State.CurrentSeries = name;
  for (std::size_t k = 0; k < reading.titles.size(); ++k) {
    ReadDescription(int(k) + 1);
    reading.descriptions[int(k) + 1] = rec::R().controls[DescriptionText].text;
  }
  ClosePreferenceFile();
  rec::Reset();
  ResetState();
  return reading;
}
