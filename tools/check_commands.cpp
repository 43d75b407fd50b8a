// The report's lines and the commands that show a settings file as the viewer
// reads it (dump, get).
#include <string_view>

#include "catalogue/preference_file.h"
#include "check.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace {

using EntryKind = PreferenceEntry::Kind;

}  // namespace

std::string VisibleText(std::string_view utf8) {
  static const char kHex[] = "0123456789abcdef";
  auto Escaped = [](char32_t c) {
    std::string e = c < 0x80 ? "\\x" : "\\u";
    for (int shift = c < 0x80 ? 4 : 12; shift >= 0; shift -= 4) e += kHex[(c >> shift) & 15];
    return e;
  };
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const auto next = [&](std::size_t k) { return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0; };
    if (b < 0x20 || b == 0x7F) {
      out += Escaped(b);
    } else if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {  // C1 controls
      out += Escaped(next(1));
      i += 1;
    } else if (b == 0xD8 && next(1) == 0x9C) {  // U+061C, the Arabic letter mark
      out += Escaped(0x061C);
      i += 1;
    } else if (b == 0xE2 && next(1) == 0x80 &&
               (next(2) == 0x8E || next(2) == 0x8F || (next(2) >= 0xA8 && next(2) <= 0xAE))) {
      // U+200E, U+200F marks, U+2028, U+2029 breaks, U+202A..U+202E embeddings
      out += Escaped(0x2000 + (next(2) - 0x80));
      i += 2;
    } else if (b == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9) {  // U+2066..U+2069 isolates
      out += Escaped(0x2040 + (next(2) - 0x80));
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string FormatProblem(const Problem& p) {
  std::string out = VisibleText(p.file) + ":";
  if (p.line > 0) out += std::to_string(p.line) + ":";
  return out + " " + VisibleText(p.message) + " [" + p.kind + "]";
}

namespace {

// Opens the file named on the command line with `reader`. The name is the
// file system's own, whatever its encoding.
bool OpenNamedFile(const std::string& file, PreferenceFile& reader) {
  FileHandle handle = OpenArgumentFile(file);
  return handle && reader.Open(std::move(handle));
}

}  // namespace

int DumpCommand(const std::string& file, bool raw, std::ostream& out) {
  PreferenceFile reader;
  if (!OpenNamedFile(file, reader)) return 2;
  const bool utf8 = reader.IsUtf8();
  // Names and keys: Windows-1251 shown as UTF-8, except in a file that began
  // with the UTF-8 mark, where they are UTF-8 already. Values are what the
  // viewer reads: Windows-1251 in either case.
  auto Name = [&](std::string_view s) { return raw ? std::string(s) : VisibleText(utf8 ? s : Cp1251ToUtf8(s)); };
  auto Value = [&](const std::string& s) { return raw ? s : VisibleText(Cp1251ToUtf8(s)); };
  std::string text;
  for (const PreferenceEntry& e : reader.Entries()) {
    switch (e.kind) {
      case EntryKind::Group:
        text += "[" + Name(e.name) + "]\n";
        break;
      case EntryKind::Key:
        text += Name(e.name) + "=" + Value(reader.Value(e)) + "\n";
        break;
      case EntryKind::Comment:
        text += ";\n";
        break;
    }
  }
  reader.Close();
  out << text;
  return 0;
}

int GetCommand(const std::string& file, const std::string& group, const std::string& key, bool raw,
               std::ostream& out) {
  PreferenceFile reader;
  if (!OpenNamedFile(file, reader)) return 2;
  const bool found = reader.SelectGroup(raw ? group : Utf8ToCp1251(group));
  const std::string value = reader.ReadValue(raw ? key : Utf8ToCp1251(key), "");
  reader.Close();
  out << (raw ? value : VisibleText(Cp1251ToUtf8(value))) << '\n';
  return found ? 0 : 1;
}
