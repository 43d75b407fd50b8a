// Reader of the catalogue's settings files: named groups of "key = value"
// lines. One file at most is open at a time; opening another replaces it.
// Names and keys are matched ignoring the case of ASCII letters only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Loads the whole file into memory and indexes its group headers, closing the file that
// was open first. Non-zero when the file was opened, 0 when it could not be.
// A file is never created or written.
int OpenPreferenceFile(const std::string& path);

// Makes a group current. 1 when it was found or the name is empty (the
// nameless area above the first group); 0 when there is no such group or no
// file is open. After a 0, ReadValue returns its default until a later
// SelectGroup succeeds.
int SelectGroup(const std::string& name);

// The value of `key` in the current group, trimmed of blanks, or
// `default_value` (unchanged) when the key is not there.
std::string ReadValue(const std::string& key, const std::string& default_value);

// Closes the open file and forgets everything; writes nothing. Does nothing
// when no file is open.
void ClosePreferenceFile();

// True when two names match as group names and keys are matched: byte for
// byte, ignoring the case of the ASCII letters A to Z only.
bool PreferenceNamesMatch(std::string_view a, std::string_view b);

// A group name or key in the form it is compared in a file that began with the
// UTF-8 byte-order mark: each byte taken as a code point and written as UTF-8.
std::string WidenPreferenceName(std::string_view name);

// ---- inspection of the open file, for the catalogue checker ----

struct PreferenceEntry {
  enum class Kind { Group, Key, Comment };
  Kind kind;
  std::string_view name;   // group name or key; empty for a comment
  std::string_view value;  // a key line's value with leading blanks dropped
  std::size_t offset;      // where the line's first non-blank byte stands in
                           // the text
};

// True while a file is open.
bool PreferenceFileIsOpen();

// True when the open file began with the UTF-8 byte-order mark.
bool PreferenceFileIsUtf8();

// The open file's text after any byte-order mark, as read.
std::string_view PreferenceFileText();

// The entries of the open file, in file order.
const std::vector<PreferenceEntry>& PreferenceEntries();

// A key line's value exactly as ReadValue returns it.
std::string PreferenceValue(const PreferenceEntry& entry);
