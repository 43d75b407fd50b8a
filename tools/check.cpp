#include "check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>

#include "catalogue/series.h"
#include "catalogue/preference_file.h"
#include "objects.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "window/number_rule.h"

namespace {

using EntryKind = PreferenceEntry::Kind;

// ---- names compared as the settings-file reader compares them ----

// Also folds the Cyrillic capitals of Windows-1251 (and Ё), which the reader
// does not: used only to say "this group exists, in other letter case".
char LowerAny(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0xC0 && b <= 0xDF) return static_cast<char>(b + 0x20);
  if (b == 0xA8) return static_cast<char>(0xB8);
  return LowerAscii(c);
}

std::string Folded(std::string_view s, char (*lower)(char)) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool SameName(std::string_view a, std::string_view b) { return PreferenceNamesMatch(a, b); }

std::string Widen(std::string_view s) { return WidenPreferenceName(s); }

// "0", "1", ... "10": the keys the viewer asks for. -1 for anything else.
long CanonicalNumber(std::string_view s) {
  if (s.empty() || s.size() > 9 || (s.size() > 1 && s[0] == '0')) return -1;
  long n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Windows-1251 text of the catalogue as UTF-8, in «quotes».
std::string Q(std::string_view cp1251) { return "«" + Cp1251ToUtf8(cp1251) + "»"; }

std::string Num(long n) { return std::to_string(n); }

bool Exists(const std::string& cp1251_path) {
  struct stat st {};
  return ::stat(NativeFileName(cp1251_path).c_str(), &st) == 0;
}

// ---- the settings file open in the reader, looked at entry by entry ----

class FileView {
 public:
  explicit FileView(std::string file)
      : file_(std::move(file)),
        text_(PreferenceFileText()),
        entries_(PreferenceEntries()),
        utf8_(PreferenceFileIsUtf8()) {
    // Line breaks as a person counts them: CR LF, CR and LF are one each.
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      if (text_[i] == '\r' || text_[i] == '\n') line_starts_.push_back(i + 1);
    }
  }

  const std::string& file() const { return file_; }
  bool utf8() const { return utf8_; }
  std::string_view text() const { return text_; }
  const std::vector<PreferenceEntry>& entries() const { return entries_; }

  int LineAt(std::size_t offset) const {
    return 1 + static_cast<int>(std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) -
                                line_starts_.begin());
  }
  int Line(long entry) const { return entry < 0 ? 0 : LineAt(entries_[entry].offset); }

  // A name or key from the file, for a message: UTF-8 files show as they are.
  std::string Plain(std::string_view name) const { return utf8_ ? std::string(name) : Cp1251ToUtf8(name); }
  std::string Show(std::string_view name) const { return "«" + Plain(name) + "»"; }

  // The form in which the reader compares a name asked for.
  std::string Asked(const std::string& cp1251) const { return utf8_ ? Widen(cp1251) : cp1251; }

  // The header SelectGroup would choose, or -1.
  long FindGroup(const std::string& cp1251_name) const {
    const std::string wanted = Asked(cp1251_name);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].kind == EntryKind::Group && SameName(entries_[i].name, wanted)) return long(i);
    return -1;
  }

  // A header naming the group in any letter case, Cyrillic included, or -1.
  long FindGroupAnyCase(const std::string& cp1251_name) const {
    const std::string wanted = Folded(Asked(cp1251_name), LowerAny);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].kind == EntryKind::Group && entries_[i].name.size() == wanted.size() &&
          Folded(entries_[i].name, LowerAny) == wanted)
        return long(i);
    return -1;
  }

  // The entries under a header (or, for -1, above the first one): [begin, end).
  std::pair<std::size_t, std::size_t> Region(long group) const {
    std::size_t begin = static_cast<std::size_t>(group + 1), end = begin;
    while (end < entries_.size() && entries_[end].kind != EntryKind::Group) ++end;
    return {begin, end};
  }

  // The key line ReadValue would answer from, or -1.
  long FindKey(long group, const std::string& cp1251_key) const {
    const std::string wanted = Asked(cp1251_key);
    const auto [begin, end] = Region(group);
    for (std::size_t i = begin; i < end; ++i)
      if (entries_[i].kind == EntryKind::Key && SameName(entries_[i].name, wanted)) return long(i);
    return -1;
  }

 private:
  std::string file_;
  std::string_view text_;
  const std::vector<PreferenceEntry>& entries_;
  bool utf8_;
  std::vector<std::size_t> line_starts_;
};

// A group whose keys are a prefix and 0, 1, 2, ..., read until the first
// empty or missing value, at most `limit` of them.
struct NumberedGroup {
  const char* kind;         // "list", "title", "address"
  std::string prefix;       // Windows-1251
  long limit;               // LONG_MAX: none
  long read;                // how many the viewer read
  std::string what;         // "сериалов", ... (for messages: "не будет показано сериалов: 3")
  std::string consequence;  // what the entries not read mean to the viewer
};

class Checker {
 public:
  std::vector<Problem> problems;

  void Add(const std::string& file, int line, const std::string& kind, const std::string& message) {
    problems.push_back({file, line, kind, message});
  }

  // Opens a settings file with the reader; reports it missing or unreadable.
  bool Open(const std::string& cp1251_path, const std::string& kind_prefix, const std::string& missing_text,
            bool report_missing = true) {
    if (OpenPreferenceFile(cp1251_path)) return true;
    const std::string file = Cp1251ToUtf8(cp1251_path);
    if (!Exists(cp1251_path)) {
      if (report_missing) Add(file, 0, kind_prefix + "-missing", "файла нет: " + missing_text);
    } else {
      Add(file, 0, kind_prefix + "-unreadable",
          "файл не открывается для чтения (нет прав или это не обычный файл): " + missing_text);
    }
    return false;
  }

  // Problems any settings file can have. True when its encoding is wrong, so
  // that groups with Cyrillic names cannot be found in it.
  bool CheckStructure(const FileView& f) {
    bool encoding = false;
    if (f.utf8()) {
      encoding = true;
      Add(f.file(), 1, "utf8-bom",
          "файл начинается с метки UTF-8 (BOM): программа читает его в режиме UTF-8, русские буквы в "
          "значениях станут «?», группы и ключи с русскими буквами не найдутся; сохраните файл в "
          "кодировке Windows-1251 без метки");
    } else {
      const std::string_view text = f.text();
      const auto high = std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
      if (high != text.end() && IsValidUtf8(text)) {
        encoding = true;
        Add(f.file(), f.LineAt(static_cast<std::size_t>(high - text.begin())), "utf8-no-bom",
            "файл записан в UTF-8: программа читает его как Windows-1251, русские буквы будут выглядеть "
            "искажёнными, группы и ключи с русскими буквами не найдутся; сохраните файл в кодировке "
            "Windows-1251");
      }
    }

    const auto& entries = f.entries();
    // Key lines above the first group: no group is ever read from there.
    long before = -1, count_before = 0;
    for (std::size_t i = 0; i < entries.size() && entries[i].kind != EntryKind::Group; ++i)
      if (entries[i].kind == EntryKind::Key) {
        if (before < 0) before = long(i);
        ++count_before;
      }
    if (before >= 0)
      Add(f.file(), f.Line(before), "key-before-group",
          "строки «ключ=значение» до первой группы [...] программа не читает (таких строк: " +
              Num(count_before) + ")");

    // Groups named twice, and keys named twice within the group that is read.
    std::unordered_map<std::string, long> groups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].kind != EntryKind::Group) continue;
      const auto [it, first] = groups.emplace(Folded(entries[i].name, LowerAscii), long(i));
      if (!first) {
        Add(f.file(), f.Line(long(i)), "duplicate-group",
            "группа [" + f.Plain(entries[i].name) + "] уже была в строке " +
                Num(f.Line(it->second)) + ": строки этой, второй, группы программа не прочтёт");
        continue;
      }
      std::unordered_map<std::string, long> keys;
      const auto [begin, end] = f.Region(long(i));
      for (std::size_t k = begin; k < end; ++k) {
        if (entries[k].kind != EntryKind::Key) continue;
        const auto [kt, new_key] = keys.emplace(Folded(entries[k].name, LowerAscii), long(k));
        if (!new_key)
          Add(f.file(), f.Line(long(k)), "duplicate-key",
              "ключ " + f.Show(entries[k].name) + " уже был в строке " + Num(f.Line(kt->second)) +
                  ": это значение программа не прочтёт");
      }
    }
    return encoding;
  }

  // Gaps, empty values and entries over the limit in a numbered group.
  // Returns true when something was reported.
  bool CheckNumbered(const FileView& f, long group, const NumberedGroup& g) {
    const auto& entries = f.entries();
    const auto [begin, end] = f.Region(group);
    const std::string prefix = f.Asked(g.prefix);
    // First line of every numbered key with a value, by number.
    std::map<long, long> numbered;
    for (std::size_t i = begin; i < end; ++i) {
      const PreferenceEntry& e = entries[i];
      if (e.kind != EntryKind::Key || e.name.size() <= prefix.size() ||
          !SameName(e.name.substr(0, prefix.size()), prefix))
        continue;
      const long n = CanonicalNumber(e.name.substr(prefix.size()));
      if (n >= 0 && !PreferenceValue(e).empty()) numbered.emplace(n, long(i));
    }
    const std::string key_name = g.prefix.empty() ? "" : Cp1251ToUtf8(g.prefix);
    auto Key = [&](long n) { return "«" + key_name + Num(n) + "»"; };
    if (g.read >= g.limit) {
      const auto over = numbered.find(g.limit);
      if (over == numbered.end()) return false;
      const long extra = long(std::distance(over, numbered.end()));
      Add(f.file(), f.Line(over->second), std::string(g.kind) + "-too-many",
          "больше " + Num(g.limit) + " записей: с ключа " + Key(g.limit) + " программа их не читает, " +
              g.consequence + " (не прочтено: " + Num(extra) + ")");
      return true;
    }
    const auto later = numbered.upper_bound(g.read);
    if (later == numbered.end()) return false;
    const long lost = long(std::distance(later, numbered.end()));
    const long stop = f.FindKey(group, g.prefix + Num(g.read));
    if (stop >= 0) {
      Add(f.file(), f.Line(stop), std::string(g.kind) + "-empty-value",
          "пустое значение у ключа " + Key(g.read) + ": на нём чтение заканчивается, записи дальше " +
              g.consequence + " (не прочтено " + g.what + ": " + Num(lost) + ")");
    } else {
      Add(f.file(), f.Line(later->second), std::string(g.kind) + "-gap",
          "нет ключа " + Key(g.read) + ": на нём чтение заканчивается, ключ " + Key(later->first) +
              " и следующие " + g.consequence + " (не прочтено " + g.what + ": " + Num(lost) + ")");
    }
    return true;
  }

  // Key lines of a numbered group that the viewer never asks for.
  void CheckUnreadKeys(const FileView& f, long group, const std::string& cp1251_prefix, long first,
                       const std::string& expected) {
    const auto& entries = f.entries();
    const auto [begin, end] = f.Region(group);
    const std::string prefix = f.Asked(cp1251_prefix);
    for (std::size_t i = begin; i < end; ++i) {
      const PreferenceEntry& e = entries[i];
      if (e.kind != EntryKind::Key) continue;
      if (e.name.size() > prefix.size() && SameName(e.name.substr(0, prefix.size()), prefix) &&
          CanonicalNumber(e.name.substr(prefix.size())) >= first)
        continue;
      Add(f.file(), f.Line(long(i)), "key-unread",
          "ключ " + f.Show(e.name) + " программа не читает: ожидаются " + expected);
    }
  }

  // A group the viewer needs: reports it missing, or present only in other
  // letter case. Returns the header, or -1.
  long NeedGroup(const FileView& f, const std::string& cp1251_name, const std::string& kind, bool quiet,
                 const std::string& consequence) {
    const long group = f.FindGroup(cp1251_name);
    if (group >= 0 || quiet) return group;
    const long other = f.FindGroupAnyCase(cp1251_name);
    if (other >= 0) {
      Add(f.file(), f.Line(other), kind + "-group-case",
          "группа [" + Cp1251ToUtf8(cp1251_name) + "] записана как [" + f.Plain(f.entries()[other].name) +
              "] — русские буквы другого регистра, программа её не найдёт: " + consequence);
    } else {
      Add(f.file(), 0, kind + "-group-missing", "нет группы [" + Cp1251ToUtf8(cp1251_name) + "]: " + consequence);
    }
    return -1;
  }

  void CheckPicture(const std::string& cp1251_path, const std::string& kind, const std::string& what,
                    const std::string& consequence) {
    const PictureInfo info = ProbePicture(cp1251_path);
    if (info.decodable) return;
    const std::string file = Cp1251ToUtf8(cp1251_path);
    if (info.format == PictureFormat::Missing) {
      Add(file, 0, kind + "-missing", what + " нет: " + consequence);
      return;
    }
    std::string found;
    switch (info.format) {
      case PictureFormat::Bitmap: found = "картинка BMP"; break;
      case PictureFormat::Icon: found = "значок ICO"; break;
      case PictureFormat::Jpeg: found = "картинка JPEG"; break;
      case PictureFormat::Png: found = "картинка PNG"; break;
      default: break;
    }
    std::string why;
    if (found.empty()) {
      why = "это не картинка известного программе формата (JPEG, PNG, BMP, ICO)";
    } else if (info.width > kMaxPictureSide || info.height > kMaxPictureSide ||
               std::uint64_t(info.width) * std::uint64_t(info.height) * 4 > kMaxPictureBytes) {
      why = found + " размером " + Num(info.width) + "×" + Num(info.height) +
            ", больше, чем программа берётся открыть (" + Num(kMaxPictureSide) + " точек по стороне, " +
            Num(long(kMaxPictureBytes >> 20)) + " МиБ)";
    } else {
      why = found + ", но она повреждена или обрезана";
    }
    Add(file, 0, kind + "-undecodable", what + ": " + why + "; " + consequence);
  }

  // The list of series, read by the viewer's LoadSeriesList. Returns the
  // names in list order with the line each stands on.
  std::vector<std::pair<std::string, int>> CheckSeriesList() {
    std::vector<std::pair<std::string, int>> series;
    const std::vector<std::string> rows = ReadSeriesList();

    const std::string consequence = "список сериалов в окне будет пуст";
    if (!Open(SeriesListFile, "list", consequence)) return series;
    const FileView f(Cp1251ToUtf8(SeriesListFile));
    const bool encoding = CheckStructure(f);
    const long group = NeedGroup(f, SeriesListGroup, "list", encoding, consequence);
    if (group < 0) {
      ClosePreferenceFile();
      return series;
    }
    const NumberedGroup g{"list", SeriesNameKey, LONG_MAX, long(rows.size()), "сериалов",
                          "в список не попадут"};
    const bool cut = CheckNumbered(f, group, g);
    if (rows.empty() && !cut)
      Add(f.file(), f.Line(group), "list-no-series",
          "в группе нет ключа «" + Cp1251ToUtf8(SeriesNameKey) + "0» со значением: " + consequence);
    CheckUnreadKeys(f, group, SeriesNameKey, 0, "«" + Cp1251ToUtf8(SeriesNameKey) + "0», «" +
                                                    Cp1251ToUtf8(SeriesNameKey) + "1» и так далее");

    for (std::size_t i = 0; i < rows.size(); ++i) {
      const long entry = f.FindKey(group, SeriesNameKey + Num(long(i)));
      const int line = f.Line(entry);
      series.emplace_back(rows[i], line);
      if (entry < 0) continue;
      // Blanks around a name are dropped; say so when they look meant, not
      // when they only follow "=" as in "key = value".
      const std::string_view text = f.text();
      const std::string_view raw = f.entries()[entry].value;
      std::size_t lead = 0;
      for (std::size_t p = static_cast<std::size_t>(raw.data() - text.data()); p > 0 && IsBlank(text[p - 1]); --p)
        ++lead;
      const bool odd_lead = lead > 1 || (lead == 1 && text[raw.data() - text.data() - 1] == '\t');
      if (odd_lead || (!raw.empty() && IsBlank(raw.back())))
        Add(f.file(), line, "name-blanks",
            "у названия " + Q(rows[i]) + " пробелы по краям: программа их отбросит и будет искать файлы "
            "сериала под именем без них");
    }
    ClosePreferenceFile();
    return series;
  }

  void CheckSeries(const std::string& name, int list_line) {
    const std::string list_file = Cp1251ToUtf8(SeriesListFile);
    if (!IsSafeSeriesName(name)) {
      Add(list_file, list_line, "series-name-unsafe",
          "название " + Q(name) + " содержит «/» или «\\» (или это «.» или «..»): программа не открывает "
          "файлы такого сериала, при его выборе ничего не изменится");
      return;
    }
    const bool bracket = name.find(']') != std::string::npos;
    if (bracket)
      Add(list_file, list_line, "series-name-bracket",
          "название " + Q(name) + " содержит «]» и не может стоять в заголовке группы: названия серий "
          "этого сериала программа не найдёт");

    // What the viewer reads: titles, addresses and, for each title, the
    // description a click shows.
    const SeriesContent content = ReadSeries(name).value_or(SeriesContent{});
    const std::vector<std::string>& titles = content.titles;
    const std::vector<std::string>& descriptions = content.descriptions;
    const long addresses = long(content.addresses.size());

    CheckPicture(PosterPath(name), "poster", "постера",
                 "на странице сериала вместо него будет пустое место");

    const std::string path = SeriesFilePath(name);
    if (!Open(path, "series-file",
              "при выборе сериала " + Q(name) + " названия серий и адреса останутся от предыдущего"))
      return;
    const FileView f(Cp1251ToUtf8(path));
    const bool encoding = CheckStructure(f);

    const long title_group = NeedGroup(f, name, "title", encoding || bracket,
                                       "ссылки на серии покажут названия предыдущего сериала");
    std::vector<long> title_entries;
    if (title_group >= 0) {
      const NumberedGroup g{"title", "", EpisodeLinkCount, long(titles.size()), "названий",
                            "не будут показаны"};
      const bool cut = CheckNumbered(f, title_group, g);
      if (titles.empty() && !cut)
        Add(f.file(), f.Line(title_group), "title-none",
            "в группе нет названия с ключом «0»: ссылки на серии покажут названия предыдущего сериала");
      CheckUnreadKeys(f, title_group, "", 0, "номера 0, 1, 2… без нулей впереди");
      for (std::size_t k = 0; k < titles.size(); ++k) title_entries.push_back(f.FindKey(title_group, Num(long(k))));
    }

    const long address_group = NeedGroup(f, AddressGroup, "address", false,
                                         "серии будут проигрывать адреса предыдущего сериала");
    if (address_group >= 0) {
      const NumberedGroup g{"address", "", EpisodeSlotCount, addresses, "адресов",
                            "не будут прочитаны"};
      const bool cut = CheckNumbered(f, address_group, g);
      if (addresses == 0 && !cut)
        Add(f.file(), f.Line(address_group), "address-none",
            "в группе нет адреса с ключом «0»: серии будут проигрывать адреса предыдущего сериала");
      CheckUnreadKeys(f, address_group, "", 0, "номера 0, 1, 2… без нулей впереди");
      if (!cut && addresses > 0 && long(titles.size()) > addresses)
        Add(f.file(), f.Line(title_entries[addresses]), "address-fewer",
            "названий " + Num(long(titles.size())) + ", а адресов " + Num(addresses) + ": серии с " +
                Num(addresses + 1) + "-й будут проигрывать адрес, оставшийся от предыдущего сериала, или "
                "пустую страницу");
    }

    // Each title must begin with its episode's number: playing reads it.
    for (std::size_t k = 0; k < titles.size(); ++k) {
      const std::string& title = titles[k];
      const long episode = long(k) + 1;
      const std::int64_t number = TitleNumber(title);
      if (number == episode) continue;
      const std::string_view head = std::string_view(title).substr(0, 2);
      const bool digit = std::any_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; });
      const std::string plays = number >= 1 && number <= EpisodeSlotCount
                                    ? "при проигрывании откроется серия " + std::to_string(number) +
                                          " (адрес с ключом «" + std::to_string(number - 1) + "» группы [Series])"
                                    : "при проигрывании адреса не найдётся, страница будет пустой";
      const int line = f.Line(title_entries[k]);
      if (!digit) {
        Add(f.file(), line, "title-no-number",
            "название " + Q(title) + " серии " + Num(episode) + " не начинается с её номера: " + plays);
      } else if (number < 1 || number > EpisodeSlotCount) {
        Add(f.file(), line, "title-number-range",
            "название " + Q(title) + " начинается с номера " + std::to_string(number) + " вне 1–" + Num(EpisodeSlotCount) + ": " + plays);
      } else {
        Add(f.file(), line, "title-number-mismatch",
            "название " + Q(title) + " стоит на месте серии " + Num(episode) + ", а начинается с номера " +
                std::to_string(number) + ": " + plays);
      }
    }

    const long description_group =
        NeedGroup(f, DescriptionGroup, "description", encoding || titles.empty(),
                  "при выборе любой серии поле описания будет пустым");
    if (description_group >= 0) {
      CheckUnreadKeys(f, description_group, "", 1, "номера серий 1, 2, 3… без нулей впереди");
      for (std::size_t k = 0; k < titles.size(); ++k) {
        if (!descriptions[k].empty()) continue;
        const long episode = long(k) + 1;
        const long entry = f.FindKey(description_group, Num(episode));
        Add(f.file(), f.Line(entry >= 0 ? entry : title_entries[k]), "description-missing",
            std::string(entry >= 0 ? "пустое описание" : "нет описания") + " серии " + Num(episode) +
                " (ключ «" + Num(episode) + "» группы [" + Cp1251ToUtf8(DescriptionGroup) +
                "]): при выборе серии поле описания будет пустым");
      }
    }
    ClosePreferenceFile();

    for (std::size_t k = 0; k < titles.size(); ++k)
      CheckPicture(StillPath(name, int(k) + 1), "still", "кадра серии " + Num(long(k) + 1),
                   "при выборе серии кадр будет пустым");
  }

  void CheckOnline() {
    const std::string path = "film/online.txt";
    if (!Exists(path)) return;
    const std::string consequence = "для сериала " + Q(OnlineSeriesName) +
                                    " программа возьмёт встроенные адреса, которые никуда не ведут";
    if (!Open(path, "online", consequence)) return;
    const FileView f(path);
    CheckStructure(f);
    const long group = f.FindGroup("online");
    if (group < 0) {
      Add(f.file(), 0, "online-group-missing", "нет группы [online]: " + consequence);
    } else {
      for (const char* key : {"listing", "base"}) {
        if (!PreferenceValue_(f, group, key).empty()) continue;
        const long entry = f.FindKey(group, key);
        Add(f.file(), f.Line(entry >= 0 ? entry : group), "online-key-missing",
            std::string(entry >= 0 ? "пустой ключ «" : "нет ключа «") + key +
                "» в группе [online]: программа возьмёт встроенный адрес, который никуда не ведёт");
      }
    }
    ClosePreferenceFile();
  }

 private:
  static std::string PreferenceValue_(const FileView& f, long group, const std::string& key) {
    const long entry = f.FindKey(group, key);
    return entry >= 0 ? PreferenceValue(f.entries()[entry]) : std::string();
  }
};

}  // namespace

std::vector<Problem> CheckCatalogue() {
  Checker checker;
  const auto series = checker.CheckSeriesList();
  bool has_default = false;
  std::unordered_map<std::string, int> checked;
  for (const auto& [name, line] : series) {
    if (name == DefaultSeries) has_default = true;
    // The online series is looked up on the web; it needs no files. A name
    // listed twice reads the same files twice: they are checked once.
    if (name == OnlineSeriesName || !checked.emplace(name, line).second) continue;
    checker.CheckSeries(name, line);
  }
  // Start-up shows the default series whether or not the list names it.
  if (!has_default) {
    if (Exists(SeriesFilePath(DefaultSeries)))
      checker.CheckSeries(DefaultSeries, 0);
    else
      checker.Add(Cp1251ToUtf8(SeriesFilePath(DefaultSeries)), 0, "default-series-missing",
                  "сериала по умолчанию " + Q(DefaultSeries) +
                      " нет: при запуске окно откроется без названий серий, кадра и постера");
  }
  checker.CheckOnline();
  ClosePreferenceFile();
  // Each file's problems together, in line order; files in the order they
  // were first reported.
  std::vector<Problem> problems = std::move(checker.problems);
  std::unordered_map<std::string, std::size_t> first;
  for (const Problem& p : problems) first.emplace(p.file, first.size());
  std::stable_sort(problems.begin(), problems.end(), [&](const Problem& a, const Problem& b) {
    const std::size_t fa = first.at(a.file), fb = first.at(b.file);
    return fa != fb ? fa < fb : a.line < b.line;
  });
  return problems;
}

std::string FormatProblem(const Problem& p) {
  std::string out = p.file + ":";
  if (p.line > 0) out += std::to_string(p.line) + ":";
  return out + " " + p.message + " [" + p.kind + "]";
}

namespace {

// Opens the file named on the command line with the reader. The name is the
// file system's own, so it is opened here and handed to the reader through
// its descriptor: any name works, whatever its encoding.
bool OpenNamedFile(const std::string& file) {
  ClosePreferenceFile();
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return false;
  return OpenPreferenceFile("/dev/fd/" + std::to_string(fd.get())) != 0;
}

}  // namespace

int DumpCommand(const std::string& file, bool raw, std::ostream& out) {
  if (!OpenNamedFile(file)) return 2;
  const bool utf8 = PreferenceFileIsUtf8();
  // Names and keys: Windows-1251 shown as UTF-8, except in a file that began
  // with the UTF-8 mark, where they are UTF-8 already. Values are what the
  // viewer reads: Windows-1251 in either case.
  auto Name = [&](std::string_view s) { return raw || utf8 ? std::string(s) : Cp1251ToUtf8(s); };
  auto Value = [&](const std::string& s) { return raw ? s : Cp1251ToUtf8(s); };
  std::string text;
  for (const PreferenceEntry& e : PreferenceEntries()) {
    switch (e.kind) {
      case EntryKind::Group:
        text += "[" + Name(e.name) + "]\n";
        break;
      case EntryKind::Key:
        text += Name(e.name) + "=" + Value(PreferenceValue(e)) + "\n";
        break;
      case EntryKind::Comment:
        text += ";\n";
        break;
    }
  }
  ClosePreferenceFile();
  out << text;
  return 0;
}

int GetCommand(const std::string& file, const std::string& group, const std::string& key, bool raw,
               std::ostream& out) {
  if (!OpenNamedFile(file)) return 2;
  const int found = SelectGroup(raw ? group : Utf8ToCp1251(group));
  const std::string value = ReadValue(raw ? key : Utf8ToCp1251(key), "");
  ClosePreferenceFile();
  out << (raw ? value : Cp1251ToUtf8(value)) << '\n';
  return found ? 0 : 1;
}
