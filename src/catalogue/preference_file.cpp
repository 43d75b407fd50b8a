#include "catalogue/preference_file.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/random.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Hashing names as SameName matches them: SipHash-1-3 of the names with the
// ASCII letters lowered, keyed with a secret drawn once per process. The key
// table below lays its slots out by this hash; with a fixed, public hash a
// file could hold many keys that all land in one run of slots and make
// reading it take time growing with the square of its length. With a secret
// key nobody outside the process can choose such names.
struct SipKey {
  std::uint64_t k0 = 0, k1 = 0;
};

const SipKey& HashKey() {
  static const SipKey key = [] {
    SipKey k;
    std::uint64_t words[2] = {};
    if (!SystemRandomBytes(words, sizeof words)) {
      // No random source: the clock and where this process's code and stack
      // were placed, which differ from run to run, are the best left.
      std::uint64_t local = 0;
      words[0] ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      words[1] ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local)) ^
                  (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&HashKey)) << 17);
    }
    k.k0 = words[0];
    k.k1 = words[1];
    return k;
  }();
  return key;
}

inline std::uint64_t Rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
    v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
  }
  void Absorb(std::uint64_t m) {
    v3 ^= m;
    Round();
    v0 ^= m;
  }
};

struct FoldedHash {
  std::size_t operator()(std::string_view s) const {
    const SipKey& key = HashKey();
    SipState st{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
                key.k1 ^ 0x7465646279746573ULL};
    const std::size_t n = s.size();
    std::uint64_t word = 0;
    std::size_t i = 0;
    for (; i < n; ++i) {
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(LowerAscii(s[i]))) << (8 * (i & 7));
      if ((i & 7) == 7) {
        st.Absorb(word);
        word = 0;
      }
    }
    st.Absorb(word | (static_cast<std::uint64_t>(n & 0xFF) << 56));
    st.v2 ^= 0xFF;
    st.Round();
    st.Round();
    st.Round();
    return static_cast<std::size_t>(st.v0 ^ st.v1 ^ st.v2 ^ st.v3);
  }
};

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// In UTF-8 mode names and keys are compared in their UTF-8 form, each byte
// taken as the code point of the same value.
std::string Widen(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (const char c : s) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

inline bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Values read in UTF-8 mode: code points up to U+00FF become one byte, others
// "?", stray bytes are dropped.
std::string Narrow(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  const std::size_t n = v.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(v[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (b >= 0xC0 && b <= 0xDF && i + 1 < n) {
      const auto s = static_cast<unsigned char>(v[i + 1]);
      if (IsContinuation(s)) {
        const unsigned cp = ((b & 0x1Fu) << 6) + (s & 0x3Fu);
        out += cp < 256 ? static_cast<char>(cp) : '?';
        i += 2;
      } else {
        out += '?';
        i += 1;
      }
    } else if ((b >= 0xE0 && b <= 0xEF && i + 2 < n) || (b >= 0xF0 && b <= 0xF7 && i + 3 < n)) {
      const int follow = b >= 0xF0 ? 3 : 2;
      out += '?';
      ++i;
      for (int k = 0; k < follow && i < n && IsContinuation(static_cast<unsigned char>(v[i])); ++k) ++i;
    } else {
      ++i;  // dropped
    }
  }
  return out;
}

std::string_view TrimTrailing(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeading(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Reads the line that starts at or after `p` (blanks first) into `entry`
// and moves `p` past the line's end. False when no entry was read: the line
// was empty or the text ended. `b` holds `n` bytes followed by two zero bytes.
bool ReadLine(const char* b, std::size_t n, std::size_t& p, PreferenceEntry& entry) {
  using Kind = PreferenceEntry::Kind;
  while (p < n && IsBlank(b[p])) ++p;
  if (p >= n) return false;
  const std::size_t start = p;
  const char c = b[p];
  bool found = true;
  if (c == ';') {
    while (!IsLineEnd(b[p])) ++p;
    entry = {Kind::Comment, {}, {}, start};
  } else if (c == '[') {
    std::size_t q = p + 1;
    while (b[q] != ']' && !IsLineEnd(b[q])) ++q;
    entry = {Kind::Group, std::string_view(b + p + 1, q - p - 1), {}, start};
    p = q;
    while (!IsLineEnd(b[p])) ++p;
  } else if (!IsLineEnd(c)) {
    std::size_t q = p;
    while (b[q] != '=' && !IsLineEnd(b[q])) ++q;
    const std::string_view key = TrimTrailing(std::string_view(b + p, q - p));
    std::string_view value;
    if (b[q] == '=') {
      std::size_t v = q + 1;
      while (IsBlank(b[v])) ++v;
      std::size_t e = v;
      while (!IsLineEnd(b[e])) ++e;
      value = std::string_view(b + v, e - v);
      q = e;
    }
    entry = {Kind::Key, key, value, start};
    p = q;
  } else {
    found = false;
  }
  // p stands on the line's end: a NUL ends the line and is consumed; then
  // any run of CR and LF is one line break.
  if (p < n && b[p] == '\0') ++p;
  while (p < n && (b[p] == '\r' || b[p] == '\n')) ++p;
  return found;
}

// Every entry of the buffer, in file order.
void Parse(const char* b, std::size_t n, std::vector<PreferenceEntry>& entries) {
  PreferenceEntry entry{};
  for (std::size_t p = 0; p < n;)
    if (ReadLine(b, n, p, entry)) entries.push_back(entry);
}

// The group headers of the buffer, in file order. A line is a header when its
// first non-blank byte is '[', and lines end at CR, LF and NUL alike (empty
// lines hold no entry), so a '[' opens a header exactly when only blanks
// stand between it and the text's start or a line end. Searching for '['
// alone skips the key lines, which are read when a lookup reaches them.
void IndexGroups(const char* b, std::size_t n, std::vector<std::uint64_t>& headers) {
  std::size_t p = 0;
  while (p < n) {
    const void* hit = std::memchr(b + p, '[', n - p);
    if (hit == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
    std::size_t before = at;
    while (before > 0 && IsBlank(b[before - 1])) --before;
    p = at + 1;
    if (before == 0 || IsLineEnd(b[before - 1])) headers.push_back(at);
  }
}

// The name of the group header whose '[' stands at `at`, as ReadLine reads it.
std::string_view HeaderNameAt(const char* b, std::size_t at) {
  std::size_t q = at + 1;
  while (b[q] != ']' && !IsLineEnd(b[q])) ++q;
  return std::string_view(b + at + 1, q - at - 1);
}

// The key of the key line starting at `at` (its first non-blank byte), as
// ReadLine reads it, without reading on to the end of a long value.
std::string_view KeyNameAt(const char* b, std::size_t at) {
  std::size_t q = at;
  while (b[q] != '=' && !IsLineEnd(b[q])) ++q;
  return TrimTrailing(std::string_view(b + at, q - at));
}

// The first key line of each name in a long group, by where it starts: an
// open-addressed table of offsets into the text, so that a key costs a few
// bytes, not a record. Names are read back from the text to compare them.
class KeyTable {
 public:
  bool empty() const { return used_ == 0; }

  void Clear() {
    std::vector<std::uint64_t>().swap(slots_);
    used_ = 0;
  }

  // Adds the key line starting at `at` unless a line of the same key is
  // there already. May throw std::bad_alloc.
  void Insert(const char* b, std::uint64_t at) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow(b);
    const std::string_view name = KeyNameAt(b, at);
    std::size_t i = FoldedHash{}(name) & (slots_.size() - 1);
    for (; slots_[i] != kEmpty; i = (i + 1) & (slots_.size() - 1))
      if (SameName(KeyNameAt(b, slots_[i]), name)) return;
    slots_[i] = at;
    ++used_;
  }

  // Where the first line of the key `name` starts, or kEmpty.
  std::uint64_t Find(const char* b, std::string_view name) const {
    if (slots_.empty()) return kEmpty;
    for (std::size_t i = FoldedHash{}(name) & (slots_.size() - 1); slots_[i] != kEmpty;
         i = (i + 1) & (slots_.size() - 1))
      if (SameName(KeyNameAt(b, slots_[i]), name)) return slots_[i];
    return kEmpty;
  }

  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

 private:
  void Grow(const char* b) {
    std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2), kEmpty);
    old.swap(slots_);
    for (const std::uint64_t at : old) {
      if (at == kEmpty) continue;
      std::size_t i = FoldedHash{}(KeyNameAt(b, at)) & (slots_.size() - 1);
      while (slots_[i] != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = at;
    }
  }

  std::vector<std::uint64_t> slots_;  // offsets, or kEmpty; a power of two long
  std::size_t used_ = 0;
};

}  // namespace

// The open file: its bytes, where its group headers stand, and the current
// group's key lines. Apart from the text itself it holds a few bytes per
// header and per key of the current group, never a record per line.
struct PreferenceFile::Model {
  FileHandle file;
  TextBuffer buffer;
  std::size_t size = 0;                 // bytes read into the buffer
  std::vector<std::uint64_t> headers;   // where each group header's '[' stands
  std::vector<PreferenceEntry> entries;  // every line, made when first asked for
  bool entries_made = false;
  long current_group = -1;  // index in `headers` of the current group; -1: none
  bool group_missing = false;
  bool keys_read = false;            // true once the current group's keys are
  std::vector<std::uint64_t> keys;   // a short group's key lines, where each starts
  KeyTable key_table;                // a long group's first line of each key
  bool utf8 = false;
  bool open = false;
  bool failed = false;
  bool too_large = false;  // the last Open refused the file for its size

  // Reads the key lines of the current group: the lines from its header (or
  // the text's start) to the next header. A group is read once per
  // selection, so a run of lookups in a long group costs one reading of it.
  void ReadCurrentGroup();

  // Where the key line ReadValue answers from starts, or KeyTable::kEmpty.
  std::uint64_t FindKey(std::string_view wanted) const;
};

void PreferenceFile::Model::ReadCurrentGroup() {
  const char* b = buffer.get();
  const std::size_t n = size;
  std::size_t p = 0;
  PreferenceEntry e{};
  if (current_group >= 0) {
    p = headers[static_cast<std::size_t>(current_group)];
    ReadLine(b, n, p, e);  // the header itself
  }
  keys.clear();
  key_table.Clear();
  // A long group (a series list, say) is looked up once per line: a table
  // keeps that from growing with the square of its length.
  constexpr std::size_t kIndexedGroup = 64;
  while (p < n) {
    if (!ReadLine(b, n, p, e)) continue;
    if (e.kind == PreferenceEntry::Kind::Group) break;
    if (e.kind != PreferenceEntry::Kind::Key) continue;
    if (!key_table.empty()) {
      key_table.Insert(b, e.offset);
    } else if (keys.size() + 1 < kIndexedGroup) {
      keys.push_back(e.offset);
    } else {
      for (const std::uint64_t at : keys) key_table.Insert(b, at);
      key_table.Insert(b, e.offset);
      std::vector<std::uint64_t>().swap(keys);
    }
  }
  keys_read = true;
}

std::uint64_t PreferenceFile::Model::FindKey(std::string_view wanted) const {
  const char* b = buffer.get();
  if (!key_table.empty()) return key_table.Find(b, wanted);
  for (const std::uint64_t at : keys)
    if (SameName(KeyNameAt(b, at), wanted)) return at;
  return KeyTable::kEmpty;
}

PreferenceFile::PreferenceFile() : m_(std::make_unique<Model>()) {}
PreferenceFile::~PreferenceFile() = default;
PreferenceFile::PreferenceFile(PreferenceFile&&) noexcept = default;
PreferenceFile& PreferenceFile::operator=(PreferenceFile&&) noexcept = default;

void PreferenceFile::Close() {
  if (m_ && m_->open) m_ = std::make_unique<Model>();
}

bool PreferenceFile::Open(const std::string& path) {
  Close();
  FileHandle fd = OpenForReading(path);
  if (!fd) {
    if (m_) m_->too_large = false;
    return false;
  }
  return Open(std::move(fd));
}

bool PreferenceFile::Open(FileHandle fd) {
  Close();
  if (!m_) m_ = std::make_unique<Model>();
  Model& model = *m_;
  model.too_large = false;
  if (!fd) return false;
  std::uint64_t file_size = 0;
  if (!FileSize(fd, &file_size)) return false;
  if (file_size > kMaxSettingsFileBytes) {
    model.too_large = true;
    return false;
  }
  // The UTF-8 mark is read apart; any other first bytes are the text's.
  char mark[3] = {};
  const std::size_t marked = file_size >= 3 ? ReadFully(fd, mark, 3) : 0;
  model.utf8 = marked == 3 && mark[0] == '\xEF' && mark[1] == '\xBB' && mark[2] == '\xBF';
  const std::uint64_t size = file_size - (model.utf8 ? 3 : 0);
  const std::size_t kept = model.utf8 ? 0 : marked;
  model.file = std::move(fd);
  model.open = true;
  if (size == 0 || size > static_cast<std::size_t>(-1) - 2) return true;
  model.buffer = AllocateTextBuffer(static_cast<std::size_t>(size) + 2);
  if (!model.buffer) {
    model.failed = true;  // no memory: the file opens with no entries
    return true;
  }
  char* b = model.buffer.get();
  std::memcpy(b, mark, kept);
  model.size = kept + ReadFully(model.file, b + kept, static_cast<std::size_t>(size) - kept);
  if (model.size != size) model.failed = true;
  b[model.size] = '\0';
  b[model.size + 1] = '\0';
  try {
    IndexGroups(b, model.size, model.headers);
  } catch (const std::bad_alloc&) {
    // No memory for the index: the file opens with no entries.
    std::vector<std::uint64_t>().swap(model.headers);
    model.buffer.reset();
    model.size = 0;
    model.failed = true;
  }
  return true;
}

bool PreferenceFile::IsOpen() const { return m_ && m_->open; }

bool PreferenceFile::TooLarge() const { return m_ && m_->too_large; }

bool PreferenceFile::SelectGroup(const std::string& name) {
  if (!IsOpen()) return false;
  Model& model = *m_;
  model.keys_read = false;
  if (name.empty()) {
    model.current_group = -1;
    model.group_missing = false;
    return true;
  }
  const std::string wide = model.utf8 ? Widen(name) : std::string();
  const std::string_view wanted = model.utf8 ? std::string_view(wide) : std::string_view(name);
  const char* b = model.buffer.get();
  for (std::size_t i = 0; i < model.headers.size(); ++i) {
    if (SameName(HeaderNameAt(b, model.headers[i]), wanted)) {
      model.current_group = static_cast<long>(i);
      model.group_missing = false;
      return true;
    }
  }
  model.group_missing = true;
  return false;
}

std::string PreferenceFile::Value(const PreferenceEntry& entry) const {
  std::string_view v = TrimLeading(entry.value);
  if (m_ && m_->utf8) {
    const std::string narrowed = Narrow(v);
    return std::string(TrimTrailing(narrowed));
  }
  return std::string(TrimTrailing(v));
}

std::string PreferenceFile::ReadValue(const std::string& key, const std::string& default_value) {
  if (!IsOpen() || m_->group_missing) return default_value;
  Model& model = *m_;
  const std::string wide = model.utf8 ? Widen(key) : std::string();
  const std::string_view wanted = model.utf8 ? std::string_view(wide) : std::string_view(key);
  if (!model.keys_read) {
    try {
      model.ReadCurrentGroup();
    } catch (const std::bad_alloc&) {
      model.failed = true;
      return default_value;  // no memory for the group's keys
    }
  }
  const std::uint64_t at = model.FindKey(wanted);
  if (at == KeyTable::kEmpty) return default_value;
  std::size_t p = at;
  PreferenceEntry e{};
  ReadLine(model.buffer.get(), model.size, p, e);
  return Value(e);
}

bool PreferenceFile::IsUtf8() const { return m_ && m_->utf8; }

bool PreferenceFile::Failed() const { return m_ && m_->failed; }

bool PreferenceFile::NextEntry(std::size_t* position, PreferenceEntry* entry) const {
  if (!m_ || !m_->buffer) return false;
  while (*position < m_->size)
    if (ReadLine(m_->buffer.get(), m_->size, *position, *entry)) return true;
  return false;
}

std::string_view PreferenceFile::Text() const {
  return m_ && m_->buffer ? std::string_view(m_->buffer.get(), m_->size) : std::string_view();
}

const std::vector<PreferenceEntry>& PreferenceFile::Entries() {
  if (!m_) m_ = std::make_unique<Model>();
  Model& model = *m_;
  if (!model.entries_made && model.buffer) {
    try {
      Parse(model.buffer.get(), model.size, model.entries);
    } catch (const std::bad_alloc&) {
      std::vector<PreferenceEntry>().swap(model.entries);
      model.failed = true;
    }
    model.entries_made = true;
  }
  return model.entries;
}

bool PreferenceNamesMatch(std::string_view a, std::string_view b) { return SameName(a, b); }

std::size_t PreferenceNameHash(std::string_view name) { return FoldedHash{}(name); }

std::string WidenPreferenceName(std::string_view name) { return Widen(name); }
