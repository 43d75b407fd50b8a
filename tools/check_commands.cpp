// The report's lines and the commands that show a settings file as the viewer
// reads it (dump, get).
#include <string_view>

#include "catalogue/preference_file.h"
#include "check.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace {

using EntryKind = PreferenceEntry::Kind;

// UTF-8 text with its control characters shown as \xNN and its C1 controls
// as \u00NN.
std::string Visible(std::string_view utf8) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      const auto c = static_cast<unsigned char>(utf8[++i]);
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace

std::string FormatProblem(const Problem& p) {
  std::string out = Visible(p.file) + ":";
  if (p.line > 0) out += std::to_string(p.line) + ":";
  return out + " " + Visible(p.message) + " [" + p.kind + "]";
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
  auto Name = [&](std::string_view s) { return raw ? std::string(s) : Visible(utf8 ? s : Cp1251ToUtf8(s)); };
  auto Value = [&](const std::string& s) { return raw ? s : Visible(Cp1251ToUtf8(s)); };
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
  out << (raw ? value : Visible(Cp1251ToUtf8(value))) << '\n';
  return found ? 0 : 1;
}
