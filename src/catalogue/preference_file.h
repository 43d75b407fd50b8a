// Reader of the catalogue's settings files: named groups of "key = value"
// lines. Names and keys are matched ignoring the case of ASCII letters only.
//
// PreferenceFile is the reader: one object holds one open file at most and
// releases it when closed, reopened or destroyed. Each caller owns its reader;
// a file that must stay open (the series file behind the shown description)
// stays open as long as the reader that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

struct PreferenceEntry {
  enum class Kind { Group, Key, Comment };
  Kind kind;
  std::string_view name;   // group name or key; empty for a comment
  std::string_view value;  // a key line's value with leading blanks dropped
  std::size_t offset;      // where the line's first non-blank byte stands in
                           // the text
};

// The largest settings file read: far above any real catalogue (a list of
// a million series is about 40 MB), so that a huge or sparse file cannot make
// a program read gigabytes before its window appears.
constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{64} << 20;

class PreferenceFile {
 public:
  PreferenceFile();
  ~PreferenceFile();
  PreferenceFile(PreferenceFile&&) noexcept;
  PreferenceFile& operator=(PreferenceFile&&) noexcept;
  PreferenceFile(const PreferenceFile&) = delete;
  PreferenceFile& operator=(const PreferenceFile&) = delete;

  // Loads the whole file into memory and indexes its group headers, closing
  // the file that was open first. True when the file was opened, false when it
  // could not be (missing, not a regular file, unreadable, or larger than
  // kMaxSettingsFileBytes, which is refused before anything is read). A file
  // is never created or written. With no memory for its text or index the
  // file opens with no entries. No more than the size the system gives for
  // the open file is ever read, so a file that grows meanwhile is read as
  // it was when opened (and then counts as not read in full: Failed()).
  bool Open(const std::string& path);

  // The same for a file opened already (OpenForReading's checks are the
  // caller's), which the reader then owns and closes.
  bool Open(FileHandle file);

  // True when the last Open refused the file for being larger than
  // kMaxSettingsFileBytes.
  bool TooLarge() const;

  // Closes the open file and forgets everything; writes nothing. Does nothing
  // when no file is open.
  void Close();

  // True while a file is open.
  bool IsOpen() const;

  // Makes a group current. True when it was found or the name is empty (the
  // nameless area above the first group); false when there is no such group
  // or no file is open. After a false, ReadValue returns its default until a
  // later SelectGroup succeeds.
  bool SelectGroup(const std::string& name);

  // The value of `key` in the current group, trimmed of blanks, or
  // `default_value` (unchanged) when the key is not there or no file is open.
  std::string ReadValue(const std::string& key, const std::string& default_value);

  // True when the open file could not be read in full, or memory ran out while
  // answering: its answers may then be missing. The viewer reads such a file
  // as far as it can; a tool must not draw conclusions from it.
  bool Failed() const;

  // ---- inspection of the open file, for the catalogue checker ----

  // The entry on the first line at or after `*position` (an offset in Text())
  // that holds one, moving `*position` past that line. False at the end of
  // the text. Start at 0 to walk every entry in file order.
  bool NextEntry(std::size_t* position, PreferenceEntry* entry) const;

  // True when the open file began with the UTF-8 byte-order mark.
  bool IsUtf8() const;

  // The open file's text after any byte-order mark, as read.
  std::string_view Text() const;

  // The entries of the open file, in file order. Costs a record per line; a
  // walk with NextEntry costs nothing.
  const std::vector<PreferenceEntry>& Entries();

  // A key line's value exactly as ReadValue returns it.
  std::string Value(const PreferenceEntry& entry) const;

 private:
  struct Model;
  std::unique_ptr<Model> m_;
};

// True when two names match as group names and keys are matched: byte for
// byte, ignoring the case of the ASCII letters A to Z only.
bool PreferenceNamesMatch(std::string_view a, std::string_view b);

// A hash of a name that is equal for names PreferenceNamesMatch calls equal.
// Keyed with a secret drawn from the system's random source once per process
// (never fails: without one, from the clock and the process's addresses), so
// that a file cannot be written to make many of its names hash alike; it
// differs from run to run and must not be stored.
std::size_t PreferenceNameHash(std::string_view name);

// A group name or key in the form it is compared in a file that began with the
// UTF-8 byte-order mark: each byte taken as a code point and written as UTF-8.
std::string WidenPreferenceName(std::string_view name);
