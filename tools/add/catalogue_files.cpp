#include "catalogue_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/catalogue_names.h"
#include "catalogue/preference_file.h"
#include "catalogue/series.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "text_fit.h"

namespace {

// Opens settings-file bytes with the viewer's reader, through an anonymous
// in-memory file.
bool OpenBytes(const std::string& bytes, PreferenceFile& reader) {
  const FileHandle fd(::memfd_create("tvshelf-add-list", MFD_CLOEXEC));
  if (!fd || !WriteFully(fd, bytes)) return false;
  return reader.Open("/dev/fd/" + std::to_string(Fd(fd)));
}

// The line break a file uses: that of its first line; CR LF for a file
// without one.
std::string LineBreakOf(const std::string& old) {
  if (const std::size_t lf = old.find('\n'); lf != std::string::npos)
    return (lf > 0 && old[lf - 1] == '\r') ? "\r\n" : "\n";
  if (old.find('\r') != std::string::npos) return "\r";
  return "\r\n";
}

// Where a new series goes in an existing list.
struct ListPlace {
  long group = -1;               // the list group's index among the entries; -1 when there is none
  std::size_t insert_after = 0;  // offset of the line after which the new one goes
};

// Reads an existing list: where its group is, the group's last key line, and
// the index the new line takes (into result.index). False, with
// result.problem, when the list cannot take a new series: it does not read,
// it reads as UTF-8, or an empty line with the new key is there already.
bool FindPlaceInList(const std::string& old, ListPlace& place, ListInsertion& result) {
  PreferenceFile reader;
  if (!OpenBytes(old, reader)) {
    result.problem = "список сериалов не читается";
    return false;
  }
  if (reader.IsUtf8()) {
    result.problem =
        "список сериалов начинается с метки UTF-8: программа прочтёт его в режиме UTF-8 и не найдёт в нём "
        "русских названий; сохраните его в Windows-1251 без метки (tvshelf-check покажет подробности)";
    return false;
  }
  const auto& entries = reader.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == PreferenceEntry::Kind::Group && PreferenceNamesMatch(entries[i].name, SeriesListGroup)) {
      place.group = long(i);
      break;
    }
  if (place.group < 0) return true;

  // The group's entries run up to the next group line.
  const std::size_t first = std::size_t(place.group) + 1;
  std::size_t end = first;
  while (end < entries.size() && entries[end].kind != PreferenceEntry::Kind::Group) ++end;
  place.insert_after = entries[std::size_t(place.group)].offset;
  for (std::size_t i = first; i < end; ++i)
    if (entries[i].kind == PreferenceEntry::Kind::Key) place.insert_after = entries[i].offset;
  reader.SelectGroup(SeriesListGroup);
  while (!reader.ReadValue(SeriesNameKey + std::to_string(result.index), "").empty()) ++result.index;
  // An empty "Название N" already there would win over the new line.
  const std::string key = SeriesNameKey + std::to_string(result.index);
  for (std::size_t i = first; i < end; ++i)
    if (entries[i].kind == PreferenceEntry::Kind::Key && PreferenceNamesMatch(entries[i].name, key))
      result.problem = "в списке сериалов уже есть пустая запись «" + Cp1251ToUtf8(key) +
                       "»: заполните или удалите её, иначе новый сериал не будет виден";
  return result.problem.empty();
}

// `line` put into `old` after the line at `offset` and its one line break
// (`eol` added when the file ends without one): result.bytes, and result.at
// where `line` starts.
void InsertAfterLine(const std::string& old, std::size_t offset, const std::string& line, const std::string& eol,
                     ListInsertion& result) {
  // The end of the entry's line, past its one line break.
  std::size_t pos = offset;
  while (pos < old.size() && old[pos] != '\r' && old[pos] != '\n' && old[pos] != '\0') ++pos;
  std::string before = old.substr(0, pos);
  if (pos < old.size()) {
    if (old[pos] == '\r' && pos + 1 < old.size() && old[pos + 1] == '\n')
      pos += 2;
    else
      pos += 1;
    before = old.substr(0, pos);
  } else {
    before += eol;
  }
  result.bytes = before;
  result.at = before.size();
  result.bytes += line;
  result.bytes += old.substr(pos);
}

}  // namespace

std::string NumberedTitle(int episode, std::string_view title) {
  return std::to_string(episode) + ". " + std::string(title);
}

std::string SeriesFileBytes(const std::string& name, const std::vector<EpisodeText>& episodes) {
  const std::string eol = "\r\n";
  std::string out = "[" + Utf8ToCp1251(name) + "]" + eol;
  for (std::size_t k = 0; k < episodes.size(); ++k)
    out += std::to_string(k) + "=" + Utf8ToCp1251(NumberedTitle(int(k) + 1, episodes[k].title)) + eol;
  out += "[" + AddressGroup + "]" + eol;
  for (std::size_t k = 0; k < episodes.size(); ++k) out += std::to_string(k) + "=" + episodes[k].address + eol;
  out += "[" + DescriptionGroup + "]" + eol;
  for (std::size_t k = 0; k < episodes.size(); ++k)
    if (!episodes[k].description.empty())
      out += std::to_string(k + 1) + "=" + Utf8ToCp1251(episodes[k].description) + eol;
  return out;
}

ListInsertion InsertIntoList(const std::string& old, const std::string& name) {
  ListInsertion result;
  const std::string eol = LineBreakOf(old);
  ListPlace place;
  if (!old.empty() && !FindPlaceInList(old, place, result)) return result;

  const std::string line = SeriesNameKey + std::to_string(result.index) + "=" + name + eol;
  if (place.group < 0) {
    const bool ends_with_break = old.empty() || old.back() == '\n' || old.back() == '\r';
    result.bytes = old + (ends_with_break ? "" : eol) + "[" + SeriesListGroup + "]" + eol;
    result.at = result.bytes.size();
    result.bytes += line;
    return result;
  }
  InsertAfterLine(old, place.insert_after, line, eol, result);
  return result;
}

std::vector<std::string> ListedSeries(const std::string& list_bytes) {
  PreferenceFile reader;
  if (list_bytes.empty() || !OpenBytes(list_bytes, reader)) return {};
  return ReadOpenSeriesList(reader);
}

int ListLineNaming(const std::string& list_bytes, const std::string& name_cp1251) {
  const std::string& bytes = list_bytes;
  int line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\r') {
      const std::string text = CollapseBlanks(bytes.substr(start, i - start));
      const std::size_t eq = text.find('=');
      if (text.starts_with(SeriesNameKey) && eq != std::string::npos && CollapseBlanks(text.substr(eq + 1)) == name_cp1251)
        return line;
      if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      ++line;
      start = i + 1;
    }
  }
  return 0;
}
