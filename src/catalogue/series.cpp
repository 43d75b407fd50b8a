/*
 * Reads the catalogue's settings files into plain strings and keeps the rules for the names and
 * paths of a series' files. A read checks the series name, builds the path, opens it in a
 * PreferenceFile, then selects a group and collects its values. The selected group is state of the
 * reader, so each selection must come before the lookups that depend on it. The name checks build
 * on one another: the basic safety test feeds the fault list, which feeds the refusal reasons for
 * new names.
 */
#include "catalogue/series.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>

#include "catalogue/catalogue_names.h"
#include "catalogue/preference_file.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace {

// The values of `prefix`0, `prefix`1, ... in the current group, up to the first
// missing or empty one, at most `limit` of them.
std::vector<std::string> ReadNumbered(PreferenceFile& reader, const std::string& prefix, long limit) {
  std::vector<std::string> values;
  for (long k = 0; k < limit; ++k) {
    std::string value = reader.ReadValue(prefix + std::to_string(k), "");
    // The default is "", so a missing key and an empty value end the run alike: keys 0, 1 and 3
    // give two values.
    if (value.empty()) break;
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace

bool IsSafeSeriesName(const std::string& series) {
  // Only a whole name of "." or ".." is refused, so "a..b" passes. An empty name passes too.
  if (series.size() > kLongestSeriesName || series == "." || series == "..") return false;
  return series.find('/') == std::string::npos && series.find('\\') == std::string::npos;
}

std::string WhyWindowsCannotHoldName(const std::string& series) {
  for (const char c : series) {
    // Without the cast, a signed char would make Windows-1251 letters from 0x80 up negative, and
    // they would count as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return "управляющий символ";
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return std::string("символ ") + c;
  }
  if (!series.empty() && (series.back() == '.' || series.back() == ' ')) return "точка или пробел в конце";
  // A device name stands for the device whatever follows its first dot
  // (so "CON.txt" too), and blanks before that dot are dropped.
  std::string stem = series.substr(0, series.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = LowerAscii(c);
  static constexpr const char* kDevices[] = {"con", "prn", "aux", "nul"};
  bool device = std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices);
  // Exactly four characters are needed: "COM1.txt" has the stem "com1" and matches, while "com10"
  // does not.
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' && stem[3] <= '9')
    device = true;
  // The stem was only shortened at its end and lowered byte for byte, so its length cuts the same
  // part from the name in its original case.
  if (device) return "имя устройства " + series.substr(0, stem.size());
  return {};
}

std::string WhySeriesNameClashes(const std::string& series) {
  // SelectGroup takes the first header that matches, so with such a name the titles and the other
  // group would be read from the same place.
  if (PreferenceNamesMatch(series, AddressGroup) || PreferenceNamesMatch(series, DescriptionGroup))
    return "так называется группа адресов или описаний в файле сериала, названия серий в нём не найдутся";
  if (series.starts_with('.'))
    return "название начинается с точки: папка сериала была бы скрытой, а такие имена у временных папок tvshelf-add";
  return {};
}

std::vector<SeriesNameFault> SeriesNameFaults(const std::string& series) {
  if (series.size() > kLongestSeriesName) return {SeriesNameFault::TooLong};
  // Length is ruled out above, so a refusal here means a slash, a backslash, "." or "..".
  if (!IsSafeSeriesName(series)) return {SeriesNameFault::Unsafe};
  std::vector<SeriesNameFault> faults;
  // The reader ends a header's name at the first "]", so a header written for "a]b" is read as "a"
  // and never matches.
  if (series.find(']') != std::string::npos) faults.push_back(SeriesNameFault::Bracket);
  if (!WhyWindowsCannotHoldName(series).empty()) faults.push_back(SeriesNameFault::Windows);
  return faults;
}

std::string WhyNewSeriesNameIsRefused(const std::string& series) {
  if (series.empty()) return "название сериала пустое";
  for (const SeriesNameFault fault : SeriesNameFaults(series)) switch (fault) {
      case SeriesNameFault::TooLong: return "название слишком длинное для имени файла";
      case SeriesNameFault::Unsafe:
        if (series == "." || series == "..") return "название «.» или «..» — это не папка сериала";
        return "в названии есть «/» или «\\»: программа не открывает файлы такого сериала";
      case SeriesNameFault::Bracket:
        return "в названии есть «]»: оно не может стоять в заголовке группы, названия серий не найдутся";
      // This break leaves the switch, not the loop, so a Windows fault alone lets the checks below
      // run.
      case SeriesNameFault::Windows: break;
    }
  // Control characters below 0x20 were found as a Windows fault and passed over above, so they are
  // refused here, together with 0x7F.
  if (std::any_of(series.begin(), series.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return "в названии есть управляющий символ";
  if (const std::string clash = WhySeriesNameClashes(series); !clash.empty()) return clash;
  if (series == OnlineSeriesName)
    return "так называется онлайн-сериал, его серии программа берёт с сайта, а не из каталога";
  // A name can grow when converted: 130 Cyrillic letters are 130 bytes in Windows-1251 but 260 in
  // UTF-8, and ".txt" makes 264.
  if (NativeFileName(SeriesFileName(series)).size() > 255) return "название слишком длинное для имени файла";
  return {};
}

std::string OldTemporaryOf(const std::string& name) {
  // The shortest match is a dot, one character of name, a five-character tag and six letters or
  // digits, 13 in all: ".a.tmp-Ab12Cd" gives "a".
  if (name.size() < 13 || name[0] != '.') return "";
  const std::string tail = name.substr(name.size() - 11, 5);
  if (tail != ".tmp-" && tail != ".old-") return "";
  if (!std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      }))
    return "";
  return name.substr(1, name.size() - 12);
}

std::string CatalogueEntryPath(const std::string& name) { return CatalogueFolder + "/" + name; }

std::string SeriesFolderPath(const std::string& series) { return CatalogueEntryPath(series); }

std::string SeriesFileName(const std::string& series) { return series + ".txt"; }

std::string StillsFolderName(const std::string& series) { return series; }

std::string StillName(int episode) { return std::to_string(episode) + ".jpg"; }

std::string StillsFolderPath(const std::string& series) {
  return SeriesFolderPath(series) + "/" + StillsFolderName(series);
}

std::string SeriesFilePath(const std::string& series) {
  return SeriesFolderPath(series) + "/" + SeriesFileName(series);
}

std::string StillPath(const std::string& series, int episode) {
  return StillsFolderPath(series) + "/" + StillName(episode);
}

std::string PosterFileName(const std::string& series) { return series + ".png"; }

std::string PosterPath(const std::string& series) { return CatalogueEntryPath(PosterFileName(series)); }

std::vector<std::string> ReadSeriesList(PreferenceFile& reader) {
  if (!reader.Open(SeriesListFile)) return {};
  return ReadOpenSeriesList(reader);
}

std::vector<std::string> ReadOpenSeriesList(PreferenceFile& reader) {
  if (!reader.SelectGroup(SeriesListGroup)) return {};
  // LONG_MAX sets no practical limit; the first missing or empty name ends the list.
  return ReadNumbered(reader, SeriesNameKey, LONG_MAX);
}

std::vector<std::string> ReadSeriesList() {
  PreferenceFile reader;
  return ReadSeriesList(reader);
}

std::optional<SeriesContent> ReadSeries(const std::string& series, PreferenceFile& reader) {
  // Checked before a path is built or the reader touched, so a refused name leaves the reader's
  // open file as it was.
  if (!IsSafeSeriesName(series)) return std::nullopt;
  if (!reader.Open(SeriesFilePath(series))) return std::nullopt;
  SeriesContent content;
  if (reader.SelectGroup(series)) content.titles = ReadNumbered(reader, "", MaxEpisodeTitles);
  if (reader.SelectGroup(AddressGroup)) content.addresses = ReadNumbered(reader, "", MaxEpisodeAddresses);
  if (!content.titles.empty()) {
    // The result can be ignored: after a failed selection ReadValue returns its default, so each
    // title still gets an empty description and the two lists stay equally long.
    reader.SelectGroup(DescriptionGroup);
    // Titles are keyed from 0 and descriptions from 1, so the title under "0" pairs with the
    // description under "1".
    for (std::size_t k = 0; k < content.titles.size(); ++k)
      content.descriptions.push_back(reader.ReadValue(std::to_string(k + 1), ""));
  }
  return content;
}

std::optional<SeriesContent> ReadSeries(const std::string& series) {
  PreferenceFile reader;
  return ReadSeries(series, reader);
}

std::optional<std::string> ReadEpisodeDescription(const std::string& series, int episode, PreferenceFile& reader) {
  if (!IsSafeSeriesName(series)) return std::nullopt;
  if (!reader.Open(SeriesFilePath(series))) return std::nullopt;
  reader.SelectGroup(DescriptionGroup);
  // The episode number is not range-checked; one without a key gives an empty string.
  return reader.ReadValue(std::to_string(episode), "");
}
