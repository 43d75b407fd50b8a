/*
 * Copies catalogue settings into the window's controls and State through the reader's one current
 * file: open it, select a group, then read keys. Numbered entries are read from 0 up to the first
 * empty value, so a gap hides everything after it. Series names become paths, so LoadSeries and
 * ReadDescription check them before opening anything.
 */
#include "catalogue/catalogue.h"

#include "catalogue/preference_file.h"
#include "objects.h"
#include "state.h"
#include "toolkit/toolkit.h"

namespace {
constexpr int kMaxTitles = EpisodeLinkCount;
// Taken from the array's own size, so the loop in LoadSeries cannot write past the last slot.
constexpr int kMaxAddresses = static_cast<int>(std::tuple_size_v<decltype(State.EpisodeAddresses)>);
}  // namespace

bool IsSafeSeriesName(const std::string& series) {
  if (series == "." || series == "..") return false;
  return series.find('/') == std::string::npos && series.find('\\') == std::string::npos;
}

std::string SeriesFilePath(const std::string& series) {
  return "film/" + series + "/" + series + ".txt";
}

std::string StillPath(const std::string& series, int episode) {
  return "film/" + series + "/" + series + "/" + std::to_string(episode) + ".jpg";
}

void LoadSeriesList() {
  if (!OpenPreferenceFile(SeriesListFile)) return;
  if (!SelectGroup(SeriesListGroup)) {
    ClosePreferenceFile();
    return;
  }
  for (long i = 0;; ++i) {
    const std::string name = ReadValue(SeriesNameKey + std::to_string(i), "");
    if (name.empty()) break;
    tk::AppendListRow(SeriesList, name);
  }
  ClosePreferenceFile();
}

void LoadSeries(const std::string& series) {
  if (!IsSafeSeriesName(series)) return;
  if (!OpenPreferenceFile(SeriesFilePath(series))) return;
  // Titles sit in a group named after the series itself; without it the addresses below are still
  // read.
  if (SelectGroup(series)) {
    for (int k = 0; k < kMaxTitles; ++k) {
      const std::string title = ReadValue(std::to_string(k), "");
      if (title.empty()) break;
      // Link k is the control EpisodeLink + k, so these identifiers must stay consecutive.
      tk::SetControlText(EpisodeLink + k, title);
    }
  }
  if (SelectGroup(AddressGroup)) {
    for (int k = 0; k < kMaxAddresses; ++k) {
      std::string address = ReadValue(std::to_string(k), "");
      if (address.empty()) break;
      State.EpisodeAddresses[k] = std::move(address);
    }
  }
  ClosePreferenceFile();
}

void ReadDescription(int episode) {
  if (!IsSafeSeriesName(State.CurrentSeries)) return;
  if (!OpenPreferenceFile(SeriesFilePath(State.CurrentSeries))) return;
  SelectGroup(DescriptionGroup);
  tk::SetControlText(DescriptionText, ReadValue(std::to_string(episode), ""));
  // The file stays open until the next catalogue operation opens another.
}
