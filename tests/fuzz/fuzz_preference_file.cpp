// Random bytes as a settings file: open it, then select groups and read keys
// taken from the file's own names and from the input's tail.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "catalogue/preference_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "fuzz-preference-" + std::to_string(::getpid()) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  PreferenceFile reader;
  if (reader.Open(path)) {
    const std::string tail(reinterpret_cast<const char*>(data) + (size - size / 2), size / 2);
    // Names the file holds, in other case, and junk from the input.
    std::size_t reads = 0;
    for (const PreferenceEntry& e : reader.Entries()) {
      if (++reads > 64) break;
      std::string name(e.name);
      if (e.kind == PreferenceEntry::Kind::Group) {
        reader.SelectGroup(name);
      } else if (e.kind == PreferenceEntry::Kind::Key) {
        for (char& c : name)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        reader.ReadValue(name, "d");
        reader.Value(e);
      }
    }
    reader.SelectGroup(tail);
    reader.ReadValue(tail, "");
    reader.SelectGroup("");
    reader.ReadValue(tail.substr(0, 3), "x");
    reader.Close();
  }
  ::unlink(path.c_str());
  return 0;
}
