// Generated catalogue-like settings files for the benchmarks: Windows-1251
// text with CR LF line ends, readable alike by our reader, inih and GKeyFile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace benchdata {

// One series of a generated file: its name and its three groups.
struct SeriesGroups {
  std::string name;         // also the group of its 20 episode titles
  std::string addresses;    // group of its 20 video addresses
  std::string descriptions; // group of its 20 one-line descriptions
};

// A file of stacked series blocks, at least `target_bytes` long (it ends at
// the first block boundary past the target). Every group name is unique.
struct CatalogueText {
  std::string bytes;
  std::vector<SeriesGroups> series;
};
CatalogueText MakeCatalogueText(std::size_t target_bytes);

// The settings file of one series as the viewer reads it: groups named after
// the series, "Series" and "описание", 20 keys each.
std::string MakeSeriesFile(const std::string& series, unsigned seed);

// A series name (Windows-1251), distinct for each `index`.
std::string SeriesName(std::size_t index);

// Writes `bytes` to `path` unless a file of that size is already there.
void WriteIfMissing(const std::string& path, const std::string& bytes);

// One group and the keys read from it.
struct GroupQuery {
  std::string group;
  std::vector<std::string> keys;
};

// What a viewer-like session reads from a stacked file: `picks` series spread
// over the file (the first and the last among them), each one's titles 0..20,
// addresses 0..20 and two descriptions, and one group that is not there.
std::vector<GroupQuery> LookupPlan(const CatalogueText& text, int picks);

}  // namespace benchdata
