// The checker's view of a settings file: names compared as the reader
// compares them, and the file a reader holds open walked entry by entry with
// line numbers. Used by the checker's steps in check.cpp only.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "catalogue/preference_file.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace check_detail {

using EntryKind = PreferenceEntry::Kind;

// ---- names compared as the settings-file reader compares them ----

inline bool SameName(std::string_view a, std::string_view b) { return PreferenceNamesMatch(a, b); }

inline std::string Widen(std::string_view s) { return WidenPreferenceName(s); }

// "0", "1", ... "10": the keys the viewer asks for. -1 for anything else.
inline long CanonicalNumber(std::string_view s) {
  if (s.empty() || s.size() > 9 || (s.size() > 1 && s[0] == '0')) return -1;
  long n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Windows-1251 text of the catalogue as UTF-8, in «quotes».
inline std::string Q(std::string_view cp1251) { return "«" + Cp1251ToUtf8(cp1251) + "»"; }

inline std::string Num(long n) { return std::to_string(n); }

inline bool Exists(const std::string& cp1251_path) { return PathExists(cp1251_path); }

// ---- the settings file open in a reader, looked at entry by entry ----

// Hashing and comparing names as the reader matches them (ASCII case only).
struct FoldedHash {
  std::size_t operator()(std::string_view s) const { return PreferenceNameHash(s); }
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
};
template <class T>
using FoldedMap = std::unordered_map<std::string_view, T, FoldedHash, FoldedEqual>;

// Line breaks as a person counts them in text[from, to): CR LF, CR and LF are
// one each. `from` must not split a CR LF pair.
inline int CountBreaks(std::string_view text, std::size_t from, std::size_t to) {
  int breaks = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] == '\r' && i + 1 < to && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') ++breaks;
  }
  return breaks;
}

// An entry with the number of the line it stands on (from 1).
struct Line {
  PreferenceEntry entry{};
  int number = 0;
};

// The file a reader holds open, walked entry by entry; the walk counts lines
// as it goes, so every check is one pass over the lines it looks at.
class FileView {
 public:
  // A group header: the first one of its name, which SelectGroup chooses.
  using Group = Line;

  FileView(std::string file, const PreferenceFile& reader)
      : file_(std::move(file)), reader_(reader), text_(reader.Text()), utf8_(reader.IsUtf8()) {
    Walk(nullptr, [&](const Line& l) {
      if (l.entry.kind == EntryKind::Group) groups_.emplace(l.entry.name, l);
      return true;
    });
  }

  const std::string& file() const { return file_; }
  bool utf8() const { return utf8_; }
  std::string_view text() const { return text_; }

  int LineAt(std::size_t offset) const { return 1 + CountBreaks(text_, 0, offset); }

  // Calls `visit` with each entry from the one after `group` (from the text's
  // start for null) in file order, until it returns false.
  template <class Visit>
  void Walk(const Group* group, Visit visit) const {
    std::size_t position = 0, counted = 0;
    int number = 1;
    Line l;
    if (group != nullptr) {
      position = counted = group->entry.offset;
      number = group->number;
      reader_.NextEntry(&position, &l.entry);  // the header itself
    }
    while (reader_.NextEntry(&position, &l.entry)) {
      number += CountBreaks(text_, counted, l.entry.offset);
      counted = l.entry.offset;
      l.number = number;
      if (!visit(l)) return;
    }
  }

  // Calls `visit` with each key line of the group (or, for null, of the
  // nameless area above the first header), in file order.
  template <class Visit>
  void ForEachKey(const Group* group, Visit visit) const {
    Walk(group, [&](const Line& l) {
      if (l.entry.kind == EntryKind::Group) return false;
      if (l.entry.kind == EntryKind::Key) visit(l);
      return true;
    });
  }

  // A name or key from the file, for a message: UTF-8 files show as they are.
  std::string Plain(std::string_view name) const { return utf8_ ? std::string(name) : Cp1251ToUtf8(name); }
  std::string Show(std::string_view name) const { return "«" + Plain(name) + "»"; }

  // The form in which the reader compares a name asked for.
  std::string Asked(const std::string& cp1251) const { return utf8_ ? Widen(cp1251) : cp1251; }

  // The header SelectGroup would choose, or null.
  const Group* FindGroup(const std::string& cp1251_name) const {
    const auto it = groups_.find(Asked(cp1251_name));
    return it == groups_.end() ? nullptr : &it->second;
  }

  // The first header of a name as it stands in the file, or null.
  const Group* FindGroupRaw(std::string_view name) const {
    const auto it = groups_.find(name);
    return it == groups_.end() ? nullptr : &it->second;
  }

  // A header naming the group in any letter case, Cyrillic included, or null.
  const Group* FindGroupAnyCase(const std::string& cp1251_name) const {
    // Cyrillic capitals (and Ё) folded too, which the reader does not: only
    // to say "this group exists, in other letter case".
    const std::string wanted = LowerCp1251(Asked(cp1251_name));
    const Group* found = nullptr;
    for (const auto& [name, group] : groups_)
      if (name.size() == wanted.size() && LowerCp1251(name) == wanted)
        if (found == nullptr || group.entry.offset < found->entry.offset) found = &group;
    return found;
  }

  // The key line ReadValue would answer from in the group, or null; the
  // line stays valid until the next call. The keys of one group are indexed
  // at a time, on first demand, by where each line stands (a long list's
  // index is a few bytes a key, not a record).
  const Line* FindKey(const Group* group, const std::string& cp1251_key) const {
    if (!keys_ready_ || keys_group_ != group) {
      keys_.clear();
      ForEachKey(group, [&](const Line& l) { keys_.emplace(l.entry.name, KeyAt{l.entry.offset, l.number}); });
      keys_group_ = group;
      keys_ready_ = true;
    }
    const auto it = keys_.find(Asked(cp1251_key));
    if (it == keys_.end()) return nullptr;
    std::size_t position = it->second.offset;
    reader_.NextEntry(&position, &found_.entry);
    found_.number = it->second.number;
    return &found_;
  }

  // A key line's value exactly as ReadValue returns it.
  std::string Value(const Line& l) const { return reader_.Value(l.entry); }

 private:
  std::string file_;
  const PreferenceFile& reader_;
  std::string_view text_;
  bool utf8_;
  FoldedMap<Group> groups_;  // the first header of each name
  struct KeyAt {
    std::size_t offset;  // where the line starts in the text
    int number;          // its line number
  };
  mutable FoldedMap<KeyAt> keys_;  // the first line of each key of keys_group_
  mutable Line found_;             // what FindKey answered last
  mutable const Group* keys_group_ = nullptr;
  mutable bool keys_ready_ = false;
};

// A group whose keys are a prefix and 0, 1, 2, ..., read until the first
// empty or missing value, at most `limit` of them.
struct NumberedGroup {
  std::string_view kind;    // the subject of its findings: check_kind::List, Title or Address
  std::string prefix;       // Windows-1251
  long limit;               // LONG_MAX: none
  long read;                // how many the viewer read
  std::string what;         // "сериалов", ... (for messages: "не будет показано сериалов: 3")
  std::string consequence;  // what the entries not read mean to the viewer
};

}  // namespace check_detail
