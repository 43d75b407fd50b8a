#include "check.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

#include "catalogue/catalogue_names.h"
#include "catalogue/number_rule.h"
#include "catalogue/preference_file.h"
#include "catalogue/series.h"
#include "check_catalogue_folder.h"
#include "check_file_view.h"
#include "check_kinds.h"
#include "check_folder.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/picture.h"

using namespace check_detail;

namespace {

// How many problems of one kind are shown for one file; the rest are counted.
constexpr long kShownPerKind = 20;

// True when the address names a video of a kind the web view shows no page
// of its own for, by the ending of its path (any case, before "?" or "#"):
// an MPEG transport stream or ASF. Such an episode leaves the frame blank;
// in a player page, a page with a <video> element, it plays.
bool VideoWithoutPage(std::string_view address) {
  address = address.substr(0, std::min(address.find('?'), address.find('#')));
  for (const std::string_view ending : {".ts", ".m2ts", ".mts", ".m2t", ".wmv", ".asf"}) {
    if (address.size() <= ending.size()) continue;
    const std::string_view tail = address.substr(address.size() - ending.size());
    if (std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
        }))
      return true;
  }
  return false;
}

class Checker {
 public:
  explicit Checker(const std::function<void(const Problem&)>& report) : report_(report) {}

  // Problems reported so far, each counted line standing for `more`.
  long total = 0;

  void Add(const std::string& file, int line, std::string_view kind, const std::string& message) {
    if (++shown_[{file, std::string(kind)}] > kShownPerKind) {
      ++hidden_[{file, std::string(kind)}];
      return;
    }
    pending_.push_back({file, line, std::string(kind), message});
  }

  // Passes on the problems found since the last call: each file's problems
  // together, in line order, files in the order they were first found, and
  // after a file's problems a line counting those of each kind not listed.
  // Called after each file or series, once no more problems can come for its
  // files, so that what is held at a time is one series' problems (at most
  // kShownPerKind of a kind per file) and never the whole report.
  void Flush() {
    std::unordered_map<std::string, std::size_t> first;
    for (const Problem& p : pending_) first.emplace(p.file, first.size());
    std::stable_sort(pending_.begin(), pending_.end(), [&](const Problem& a, const Problem& b) {
      const std::size_t fa = first.at(a.file), fb = first.at(b.file);
      return fa != fb ? fa < fb : a.line < b.line;
    });
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      Report(pending_[i]);
      const std::string& file = pending_[i].file;
      if (i + 1 < pending_.size() && pending_[i + 1].file == file) continue;
      for (auto it = hidden_.lower_bound({file, ""}); it != hidden_.end() && it->first.first == file;
           it = hidden_.erase(it))
        Report({file, 0, it->first.second,
                "и ещё " + Num(it->second) + " таких же проблем в этом файле (не показаны)", it->second});
    }
    pending_.clear();
    shown_.clear();
  }

  // The series list, read as the viewer reads it, with the names it holds.
  // Returns the series to check in list order, each once (the online
  // series, looked up on the web, needs no files and is left out);
  // `*has_default` tells whether the list names the default series. The
  // names are the list's own, moved: nothing per name is held twice.
  std::vector<std::string> CheckSeriesList(bool* has_default) {
    *has_default = false;
    std::vector<std::string> series;
    std::vector<std::string> rows = ReadSeriesList(reader_);
    const std::string consequence = "список сериалов в окне будет пуст";
    if (!Opened(SeriesListFile, check_kind::List, consequence)) return series;
    const FileView f(Cp1251ToUtf8(SeriesListFile), reader_);
    const bool encoding = CheckStructure(f);
    const FileView::Group* group = NeedGroup(f, SeriesListGroup, check_kind::List, encoding, consequence);
    if (group == nullptr) return series;
    list_read_ = true;
    const NumberedGroup g{check_kind::List, SeriesNameKey, LONG_MAX, long(rows.size()), "сериалов",
                          "в список не попадут"};
    const bool cut = CheckNumbered(f, group, g);
    if (rows.empty() && !cut)
      Add(f.file(), group->number, check_kind::ListNoSeries,
          "в группе нет ключа «" + Cp1251ToUtf8(SeriesNameKey) + "0» со значением: " + consequence);
    CheckUnreadKeys(f, group, SeriesNameKey, 0, "«" + Cp1251ToUtf8(SeriesNameKey) + "0», «" +
                                                    Cp1251ToUtf8(SeriesNameKey) + "1» и так далее");
    // Names on lines past where reading stops: the list names them, and the
    // cut is reported already, so their folders are not reported as unlisted.
    const std::string prefix = f.Asked(SeriesNameKey);
    f.ForEachKey(group, [&](const Line& l) {
      const PreferenceEntry& e = l.entry;
      if (e.name.size() > prefix.size() && SameName(e.name.substr(0, prefix.size()), prefix) &&
          CanonicalNumber(e.name.substr(prefix.size())) >= long(rows.size()))
        named_unread_.push_back(f.Value(l));
    });

    // A name listed twice reads the same files twice: they are checked once.
    // Found by sorting the names' indices, which costs 4 bytes a name.
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return rows[a] < rows[b]; });
    std::vector<bool> repeated(rows.size(), false);
    for (std::size_t k = 1; k < order.size(); ++k)
      if (rows[order[k]] == rows[order[k - 1]]) repeated[order[k]] = true;
    std::vector<std::uint32_t>().swap(order);

    // The names to check are moved to the front of the list's own names.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Line* entry = f.FindKey(group, SeriesNameKey + Num(long(i)));
      const int line = entry != nullptr ? entry->number : 0;
      if (entry != nullptr) CheckNameBlanks(f, *entry, rows[i]);
      if (rows[i] == DefaultSeries) *has_default = true;
      if (rows[i] == OnlineSeriesName || repeated[i]) continue;
      CheckSeriesName(rows[i], line);
      if (kept != i) rows[kept] = std::move(rows[i]);
      ++kept;
    }
    rows.resize(kept);
    series = std::move(rows);
    reader_.Close();
    return series;
  }

  // One series: its name, its settings file, its poster and stills.
  void CheckSeries(const std::string& name) {
    if (!IsSafeSeriesName(name)) return;  // reported with the list
    const std::vector<SeriesNameFault> faults = SeriesNameFaults(name);
    const bool bracket = std::find(faults.begin(), faults.end(), SeriesNameFault::Bracket) != faults.end();
    // What the viewer reads: titles, addresses and, for each title, the
    // description a click shows.
    const std::optional<SeriesContent> content = ReadSeries(name, reader_);
    CheckPicture(PosterPath(name), check_kind::Poster, "постера", "на странице сериала вместо него будет пустое место");
    if (!Opened(SeriesFilePath(name), check_kind::SeriesFile,
                "при выборе сериала " + Q(name) + " названия серий и адреса останутся от предыдущего"))
      return;
    const FileView f(Cp1251ToUtf8(SeriesFilePath(name)), reader_);
    const bool encoding = CheckStructure(f);
    const std::vector<int> title_lines = CheckTitles(f, name, content->titles, encoding || bracket);
    CheckAddresses(f, content->titles, content->addresses, title_lines);
    CheckTitleNumbers(f, content->titles, title_lines);
    CheckDescriptions(f, content->titles, content->descriptions, title_lines, encoding);
    reader_.Close();
    CheckStills(name, content->titles.size());
  }

  // What is in film/ that no list line leads to: what an interrupted
  // tvshelf-add run left, and series the list does not name. `named` are the
  // list's names (taken). Reported in name order.
  void CheckCatalogueFolder(std::vector<std::string> named) {
    named.insert(named.end(), named_unread_.begin(), named_unread_.end());
    for (const FolderFinding& f : FindInCatalogueFolder(std::move(named), list_read_))
      Add(Cp1251ToUtf8(f.cp1251_path), 0, f.kind, f.message);
  }

  void CheckOnline() {
    const std::string path(OnlineSettingsFile);
    if (!Exists(path)) return;
    const std::string consequence = "для сериала " + Q(OnlineSeriesName) +
                                    " программа возьмёт встроенные адреса, которые никуда не ведут";
    reader_.Open(path);
    if (!Opened(path, check_kind::Online, consequence)) return;
    const FileView f(path, reader_);
    CheckStructure(f);
    const FileView::Group* group = f.FindGroup(std::string(OnlineGroup));
    if (group == nullptr) {
      Add(f.file(), 0, check_kind::GroupMissing(check_kind::Online), "нет группы [online]: " + consequence);
    } else {
      for (const char* key : {"listing", "base"}) {
        const Line* entry = f.FindKey(group, key);
        if (entry != nullptr && !f.Value(*entry).empty()) continue;
        Add(f.file(), entry != nullptr ? entry->number : group->number, check_kind::OnlineKeyMissing,
            std::string(entry != nullptr ? "пустой ключ «" : "нет ключа «") + key +
                "» в группе [online]: программа возьмёт встроенный адрес, который никуда не ведёт");
      }
    }
    reader_.Close();
  }

 private:
  // After the reader was asked to open a settings file: reports it missing or
  // unreadable, and stops the check when the file opened but could not be
  // read in full, since every finding about it would be made up.
  bool Opened(const std::string& cp1251_path, std::string_view subject, const std::string& missing_text) {
    const std::string file = Cp1251ToUtf8(cp1251_path);
    if (reader_.IsOpen()) {
      if (reader_.Failed()) throw CheckFailed("файл " + file + " не удалось прочитать целиком (не хватило памяти?)");
      return true;
    }
    if (reader_.TooLarge()) {
      Add(file, 0, check_kind::TooLarge(subject),
          "файл больше " + Num(long(kMaxSettingsFileBytes >> 20)) +
              " МиБ: программа его не читает, как если бы его не было: " + missing_text);
    } else if (!Exists(cp1251_path)) {
      Add(file, 0, check_kind::Missing(subject), "файла нет: " + missing_text);
    } else {
      Add(file, 0, check_kind::Unreadable(subject),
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
      Add(f.file(), 1, check_kind::Utf8Bom,
          "файл начинается с метки UTF-8 (BOM): программа читает его в режиме UTF-8, русские буквы в "
          "значениях станут «?», группы и ключи с русскими буквами не найдутся; сохраните файл в "
          "кодировке Windows-1251 без метки");
    } else {
      const std::string_view text = f.text();
      const auto high = std::find_if(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
      if (high != text.end() && IsValidUtf8(text)) {
        encoding = true;
        Add(f.file(), f.LineAt(static_cast<std::size_t>(high - text.begin())), check_kind::Utf8NoBom,
            "файл записан в UTF-8: программа читает его как Windows-1251, русские буквы будут выглядеть "
            "искажёнными, группы и ключи с русскими буквами не найдутся; сохраните файл в кодировке "
            "Windows-1251");
      }
    }

    // Key lines above the first group: no group is ever read from there.
    int before = 0;
    long count_before = 0;
    f.ForEachKey(nullptr, [&](const Line& l) {
      if (count_before++ == 0) before = l.number;
    });
    if (count_before > 0)
      Add(f.file(), before, check_kind::KeyBeforeGroup,
          "строки «ключ=значение» до первой группы [...] программа не читает (таких строк: " +
              Num(count_before) + ")");

    // Groups named twice, and keys named twice within the group that is read.
    // One group's keys are held at a time.
    FoldedMap<int> keys;
    bool in_first = false;
    f.Walk(nullptr, [&](const Line& l) {
      if (l.entry.kind == EntryKind::Group) {
        keys.clear();
        // Every header's name is indexed, with its first header.
        const FileView::Group* first = f.FindGroupRaw(l.entry.name);
        in_first = first->entry.offset == l.entry.offset;
        if (!in_first)
          Add(f.file(), l.number, check_kind::DuplicateGroup,
              "группа [" + f.Plain(l.entry.name) + "] уже была в строке " + Num(first->number) +
                  ": строки этой, второй, группы программа не прочтёт");
      } else if (l.entry.kind == EntryKind::Key && in_first) {
        const auto [kt, new_key] = keys.emplace(l.entry.name, l.number);
        if (!new_key)
          Add(f.file(), l.number, check_kind::DuplicateKey,
              "ключ " + f.Show(l.entry.name) + " уже был в строке " + Num(kt->second) +
                  ": это значение программа не прочтёт");
      }
      return true;
    });
    return encoding;
  }

  // Gaps, empty values and entries over the limit in a numbered group.
  // Returns true when something was reported.
  bool CheckNumbered(const FileView& f, const FileView::Group* group, const NumberedGroup& g) {
    const std::string prefix = f.Asked(g.prefix);
    // First line of every numbered key with a value, by number.
    std::vector<std::pair<long, int>> numbered;
    f.ForEachKey(group, [&](const Line& l) {
      const PreferenceEntry& e = l.entry;
      if (e.name.size() <= prefix.size() || !SameName(e.name.substr(0, prefix.size()), prefix)) return;
      const long n = CanonicalNumber(e.name.substr(prefix.size()));
      if (n >= 0 && !f.Value(l).empty()) numbered.emplace_back(n, l.number);
    });
    // By number, the first line of each.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    numbered.erase(std::unique(numbered.begin(), numbered.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   numbered.end());
    auto From = [&](long n) {
      return std::lower_bound(numbered.begin(), numbered.end(), n,
                              [](const auto& a, long v) { return a.first < v; });
    };
    const std::string key_name = g.prefix.empty() ? "" : Cp1251ToUtf8(g.prefix);
    auto Key = [&](long n) { return "«" + key_name + Num(n) + "»"; };
    if (g.read >= g.limit) {
      const auto over = From(g.limit);
      if (over == numbered.end() || over->first != g.limit) return false;
      const long extra = long(numbered.end() - over);
      Add(f.file(), over->second, check_kind::TooMany(g.kind),
          "больше " + Num(g.limit) + " записей: с ключа " + Key(g.limit) + " программа их не читает, " +
              g.consequence + " (не прочтено: " + Num(extra) + ")");
      return true;
    }
    const auto later = From(g.read + 1);
    if (later == numbered.end()) return false;
    const long lost = long(numbered.end() - later);
    const Line* stop = f.FindKey(group, g.prefix + Num(g.read));
    if (stop != nullptr) {
      Add(f.file(), stop->number, check_kind::EmptyValue(g.kind),
          "пустое значение у ключа " + Key(g.read) + ": на нём чтение заканчивается, записи дальше " +
              g.consequence + " (не прочтено " + g.what + ": " + Num(lost) + ")");
    } else {
      Add(f.file(), later->second, check_kind::Gap(g.kind),
          "нет ключа " + Key(g.read) + ": на нём чтение заканчивается, ключ " + Key(later->first) +
              " и следующие " + g.consequence + " (не прочтено " + g.what + ": " + Num(lost) + ")");
    }
    return true;
  }

  // Key lines of a numbered group that the viewer never asks for.
  void CheckUnreadKeys(const FileView& f, const FileView::Group* group, const std::string& cp1251_prefix,
                       long first, const std::string& expected) {
    const std::string prefix = f.Asked(cp1251_prefix);
    f.ForEachKey(group, [&](const Line& l) {
      const PreferenceEntry& e = l.entry;
      if (e.name.size() > prefix.size() && SameName(e.name.substr(0, prefix.size()), prefix) &&
          CanonicalNumber(e.name.substr(prefix.size())) >= first)
        return;
      Add(f.file(), l.number, check_kind::KeyUnread, "ключ " + f.Show(e.name) + " программа не читает: ожидаются " + expected);
    });
  }

  // A group the viewer needs: reports it missing, or present only in other
  // letter case. Returns the header, or null.
  const FileView::Group* NeedGroup(const FileView& f, const std::string& cp1251_name, std::string_view subject,
                                   bool quiet, const std::string& consequence) {
    const FileView::Group* group = f.FindGroup(cp1251_name);
    if (group != nullptr || quiet) return group;
    if (const FileView::Group* other = f.FindGroupAnyCase(cp1251_name)) {
      Add(f.file(), other->number, check_kind::GroupCase(subject),
          "группа [" + Cp1251ToUtf8(cp1251_name) + "] записана как [" + f.Plain(other->entry.name) +
              "] — русские буквы другого регистра, программа её не найдёт: " + consequence);
    } else {
      Add(f.file(), 0, check_kind::GroupMissing(subject), "нет группы [" + Cp1251ToUtf8(cp1251_name) + "]: " + consequence);
    }
    return nullptr;
  }

  // Blanks around a name are dropped; says so when they look meant, not when
  // they only follow "=" as in "key = value".
  void CheckNameBlanks(const FileView& f, const Line& entry, const std::string& name) {
    const std::string_view text = f.text();
    const std::string_view raw = entry.entry.value;
    const std::size_t at = static_cast<std::size_t>(raw.data() - text.data());
    std::size_t lead = 0;
    for (std::size_t p = at; p > 0 && IsBlank(text[p - 1]); --p) ++lead;
    const bool odd_lead = lead > 1 || (lead == 1 && text[at - 1] == '\t');
    if (odd_lead || (!raw.empty() && IsBlank(raw.back())))
      Add(f.file(), entry.number, check_kind::NameBlanks,
          "у названия " + Q(name) + " пробелы по краям: программа их отбросит и будет искать файлы "
          "сериала под именем без них");
  }

  // A name from the list that cannot be used as it stands: the viewer opens
  // no file of the series at all, cannot find its titles, or (on Windows)
  // no file of that name can exist.
  void CheckSeriesName(const std::string& name, int list_line) {
    const std::string list_file = Cp1251ToUtf8(SeriesListFile);
    for (const SeriesNameFault fault : SeriesNameFaults(name)) switch (fault) {
        case SeriesNameFault::TooLong:
          Add(list_file, list_line, check_kind::SeriesNameTooLong,
              "название " + Q(name.substr(0, 40) + "\x85") + " длиннее " + std::to_string(kLongestSeriesName) +
                  " байт (в нём " + std::to_string(name.size()) + "): файлов сериала с таким именем быть не может, программа их "
                  "не открывает, при его выборе ничего не изменится");
          break;
        case SeriesNameFault::Unsafe:
          Add(list_file, list_line, check_kind::SeriesNameUnsafe,
              "название " + Q(name) + " содержит «/» или «\\» (или это «.» или «..»): программа не открывает "
              "файлы такого сериала, при его выборе ничего не изменится");
          break;
        case SeriesNameFault::Bracket:
          Add(list_file, list_line, check_kind::SeriesNameBracket,
              "название " + Q(name) + " содержит «]» и не может стоять в заголовке группы: названия серий "
              "этого сериала программа не найдёт");
          break;
        case SeriesNameFault::Windows:
          Add(list_file, list_line, check_kind::SeriesNameWindows,
              "название " + Q(name) + " не может быть именем файла в Windows (" + WhyWindowsCannotHoldName(name) +
                  "): в Windows у такого сериала не будет ни файла серий, ни постера, ни кадров, при его "
                  "выборе ничего не изменится");
          break;
      }
  }

  // The title group. Returns the line of each title read (0 when unknown).
  std::vector<int> CheckTitles(const FileView& f, const std::string& name, const std::vector<std::string>& titles,
                               bool quiet) {
    std::vector<int> lines(titles.size(), 0);
    const FileView::Group* group =
        NeedGroup(f, name, check_kind::Title, quiet, "ссылки на серии покажут названия предыдущего сериала");
    if (group == nullptr) return lines;
    const NumberedGroup g{check_kind::Title, "", MaxEpisodeTitles, long(titles.size()), "названий", "не будут показаны"};
    const bool cut = CheckNumbered(f, group, g);
    if (titles.empty() && !cut)
      Add(f.file(), group->number, check_kind::TitleNone,
          "в группе нет названия с ключом «0»: ссылки на серии покажут названия предыдущего сериала");
    CheckUnreadKeys(f, group, "", 0, "номера 0, 1, 2… без нулей впереди");
    for (std::size_t k = 0; k < titles.size(); ++k)
      if (const Line* l = f.FindKey(group, Num(long(k)))) lines[k] = l->number;
    return lines;
  }

  // The address group, against the titles read.
  void CheckAddresses(const FileView& f, const std::vector<std::string>& titles,
                      const std::vector<std::string>& read, const std::vector<int>& title_lines) {
    const long addresses = long(read.size());
    const FileView::Group* group =
        NeedGroup(f, AddressGroup, check_kind::Address, false, "серии будут проигрывать адреса предыдущего сериала");
    if (group == nullptr) return;
    const NumberedGroup g{check_kind::Address, "", MaxEpisodeAddresses, addresses, "адресов", "не будут прочитаны"};
    const bool cut = CheckNumbered(f, group, g);
    if (addresses == 0 && !cut)
      Add(f.file(), group->number, check_kind::AddressNone,
          "в группе нет адреса с ключом «0»: серии будут проигрывать адреса предыдущего сериала");
    CheckUnreadKeys(f, group, "", 0, "номера 0, 1, 2… без нулей впереди");
    if (!cut && addresses > 0 && long(titles.size()) > addresses)
      Add(f.file(), title_lines[std::size_t(addresses)], check_kind::AddressFewer,
          "названий " + Num(long(titles.size())) + ", а адресов " + Num(addresses) + ": серии с " +
              Num(addresses + 1) + "-й будут проигрывать адрес, оставшийся от предыдущего сериала, или "
              "пустую страницу");
    for (long k = 0; k < addresses; ++k) {
      if (!VideoWithoutPage(read[std::size_t(k)])) continue;
      const Line* entry = f.FindKey(group, Num(k));
      Add(f.file(), entry != nullptr ? entry->number : group->number, check_kind::AddressNoPage,
          "адрес " + Q(read[std::size_t(k)]) + " ведёт к видео, которое веб-вид не показывает отдельной "
          "страницей: при проигрывании кадр будет пустым; добавьте серию через tvshelf-add, он напишет для неё "
          "страницу проигрывателя");
    }
  }

  // Each title must begin with its episode's number: playing reads it.
  void CheckTitleNumbers(const FileView& f, const std::vector<std::string>& titles,
                         const std::vector<int>& title_lines) {
    for (std::size_t k = 0; k < titles.size(); ++k) {
      const std::string& title = titles[k];
      const long episode = long(k) + 1;
      const std::int64_t number = TitleNumber(title);
      if (number == episode) continue;
      const std::string_view head = std::string_view(title).substr(0, 2);
      const bool digit = std::any_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; });
      const bool slot = number >= 1 && number <= MaxEpisodeAddresses;
      const std::string plays = slot ? "при проигрывании откроется серия " + std::to_string(number) +
                                           " (адрес с ключом «" + std::to_string(number - 1) + "» группы [Series])"
                                     : "при проигрывании адреса не найдётся, страница будет пустой";
      const int line = title_lines[k];
      if (!digit) {
        Add(f.file(), line, check_kind::TitleNoNumber,
            "название " + Q(title) + " серии " + Num(episode) + " не начинается с её номера: " + plays);
      } else if (!slot) {
        Add(f.file(), line, check_kind::TitleNumberRange,
            "название " + Q(title) + " начинается с номера " + std::to_string(number) + " вне 1–" +
                Num(MaxEpisodeAddresses) + ": " + plays);
      } else {
        Add(f.file(), line, check_kind::TitleNumberMismatch,
            "название " + Q(title) + " стоит на месте серии " + Num(episode) + ", а начинается с номера " +
                std::to_string(number) + ": " + plays);
      }
    }
  }

  // The description group and a description for each title.
  void CheckDescriptions(const FileView& f, const std::vector<std::string>& titles,
                         const std::vector<std::string>& descriptions, const std::vector<int>& title_lines,
                         bool encoding) {
    const FileView::Group* group = NeedGroup(f, DescriptionGroup, check_kind::Description, encoding || titles.empty(),
                                             "при выборе любой серии поле описания будет пустым");
    if (group == nullptr) return;
    CheckUnreadKeys(f, group, "", 1, "номера серий 1, 2, 3… без нулей впереди");
    for (std::size_t k = 0; k < titles.size(); ++k) {
      if (!descriptions[k].empty()) continue;
      const long episode = long(k) + 1;
      const Line* entry = f.FindKey(group, Num(episode));
      Add(f.file(), entry != nullptr ? entry->number : title_lines[k], check_kind::DescriptionMissing,
          std::string(entry != nullptr ? "пустое описание" : "нет описания") + " серии " + Num(episode) +
              " (ключ «" + Num(episode) + "» группы [" + Cp1251ToUtf8(DescriptionGroup) +
              "]): при выборе серии поле описания будет пустым");
    }
  }

  void CheckStills(const std::string& name, std::size_t titles) {
    for (std::size_t k = 0; k < titles; ++k)
      CheckPicture(StillPath(name, int(k) + 1), check_kind::Still, "кадра серии " + Num(long(k) + 1),
                   "при выборе серии кадр будет пустым");
  }

  void CheckPicture(const std::string& cp1251_path, std::string_view subject, const std::string& what,
                    const std::string& consequence) {
    const PictureInfo info = ProbePicture(cp1251_path);
    if (info.decodable) return;
    const std::string file = Cp1251ToUtf8(cp1251_path);
    if (info.format == PictureFormat::Missing) {
      if (!PathExists(cp1251_path))
        Add(file, 0, check_kind::Missing(subject), what + " нет: " + consequence);
      else if (!IsRegularFile(cp1251_path))
        Add(file, 0, check_kind::NotRegular(subject),
            "это не обычный файл (папка, канал или устройство), программа его не откроет: " + consequence);
      else
        Add(file, 0, check_kind::Unreadable(subject), "файл не открывается для чтения (нет прав): " + consequence);
      return;
    }
    // What the file is, as the report names it: "картинка PNG", "значок ICO".
    const std::string format = PictureFormatName(info.format);
    const std::string found =
        format.empty() ? "" : (info.format == PictureFormat::Icon ? "значок " : "картинка ") + format;
    std::string why;
    if (found.empty()) {
      why = "это не картинка известного программе формата (" + PictureFormatNames() + ")";
    } else if (info.width > kMaxPictureSide || info.height > kMaxPictureSide ||
               std::uint64_t(info.width) * std::uint64_t(info.height) * 4 > kMaxPictureBytes) {
      why = found + " размером " + Num(info.width) + "×" + Num(info.height) +
            ", больше, чем программа берётся открыть (" + Num(kMaxPictureSide) + " точек по стороне, " +
            Num(long(kMaxPictureBytes >> 20)) + " МиБ)";
    } else {
      why = found + ", но она повреждена или обрезана";
    }
    Add(file, 0, check_kind::Undecodable(subject), what + ": " + why + "; " + consequence);
  }

  void Report(const Problem& p) {
    total += p.more > 0 ? p.more : 1;
    report_(p);
  }

  const std::function<void(const Problem&)>& report_;
  bool list_read_ = false;                  // the list opened and has its group
  std::vector<std::string> named_unread_;  // names on list lines the viewer does not reach
  PreferenceFile reader_;
  std::vector<Problem> pending_;  // found since the last Flush
  // Problems of a kind in a file since the last Flush: (file, kind) -> count,
  // and of those beyond the ones listed.
  std::map<std::pair<std::string, std::string>, long> shown_;
  std::map<std::pair<std::string, std::string>, long> hidden_;
};

}  // namespace

long CheckCatalogue(const std::function<void(const Problem&)>& report) {
  Checker checker(report);
  bool has_default = false;
  auto series = checker.CheckSeriesList(&has_default);
  checker.Flush();
  for (const std::string& name : series) {
    checker.CheckSeries(name);
    checker.Flush();
  }
  // Start-up shows the default series whether or not the list names it.
  if (!has_default) {
    if (Exists(SeriesFilePath(DefaultSeries)))
      checker.CheckSeries(DefaultSeries);
    else
      checker.Add(Cp1251ToUtf8(SeriesFilePath(DefaultSeries)), 0, check_kind::DefaultSeriesMissing,
                  "сериала по умолчанию " + Q(DefaultSeries) +
                      " нет: при запуске окно откроется без названий серий, кадра и постера");
    checker.Flush();
  }
  checker.CheckOnline();
  checker.Flush();
  checker.CheckCatalogueFolder(std::move(series));
  if (const std::string m = ReadOnlyFolderMessage(); !m.empty()) checker.Add(".", 0, check_kind::FolderReadOnly, m);
  checker.Flush();
  return checker.total;
}

std::vector<Problem> CheckCatalogue() {
  std::vector<Problem> problems;
  CheckCatalogue([&](const Problem& p) { problems.push_back(p); });
  return problems;
}
