#include "catalogue/series.h"

#include <climits>

#include "catalogue/preference_file.h"
#include "objects.h"

namespace {

// The values of `prefix`0, `prefix`1, ... in the current group, up to the first
// missing or empty one, at most `limit` of them.
std::vector<std::string> ReadNumbered(const std::string& prefix, long limit) {
  std::vector<std::string> values;
  for (long k = 0; k < limit; ++k) {
    std::string value = ReadValue(prefix + std::to_string(k), "");
    if (value.empty()) break;
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace

bool IsSafeSeriesName(const std::string& series) {
  if (series == "." || series == "..") return false;
  return series.find('/') == std::string::npos && series.find('\\') == std::string::npos;
}

std::string SeriesFilePath(const std::string& series) { return "film/" + series + "/" + series + ".txt"; }

std::string StillPath(const std::string& series, int episode) {
  return "film/" + series + "/" + series + "/" + std::to_string(episode) + ".jpg";
}

std::string PosterPath(const std::string& series) { return "film/" + series + ".png"; }

std::vector<std::string> ReadSeriesList() {
  std::vector<std::string> names;
  if (!OpenPreferenceFile(SeriesListFile)) return names;
  if (SelectGroup(SeriesListGroup)) names = ReadNumbered(SeriesNameKey, LONG_MAX);
  ClosePreferenceFile();
  return names;
}

std::optional<SeriesContent> ReadSeries(const std::string& series) {
  if (!IsSafeSeriesName(series)) return std::nullopt;
  if (!OpenPreferenceFile(SeriesFilePath(series))) return std::nullopt;
  SeriesContent content;
  if (SelectGroup(series)) content.titles = ReadNumbered("", EpisodeLinkCount);
  if (SelectGroup(AddressGroup)) content.addresses = ReadNumbered("", EpisodeSlotCount);
  if (!content.titles.empty()) {
    SelectGroup(DescriptionGroup);
    for (std::size_t k = 0; k < content.titles.size(); ++k)
      content.descriptions.push_back(ReadValue(std::to_string(k + 1), ""));
  }
  ClosePreferenceFile();
  return content;
}

std::optional<std::string> ReadEpisodeDescription(const std::string& series, int episode) {
  if (!IsSafeSeriesName(series)) return std::nullopt;
  if (!OpenPreferenceFile(SeriesFilePath(series))) return std::nullopt;
  SelectGroup(DescriptionGroup);
  return ReadValue(std::to_string(episode), "");
}
