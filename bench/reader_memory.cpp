// Peak memory of the settings-file reader on a long list: opens FILE, selects
// GROUP and asks for KEY-PREFIX 0, 1, ... until the first missing key, as the
// viewer reads its series list. Prints the file's size, the keys read, the
// heap the reader holds at the end, the process's peak RSS and the time.
// Usage: reader_memory FILE GROUP KEY-PREFIX (Windows-1251 bytes as given)
// Uses only the named operations, so the same source builds against older
// versions of the reader for a before/after comparison.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "catalogue/preference_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: reader_memory FILE GROUP KEY-PREFIX\n");
    return 2;
  }
  struct stat st {};
  if (::stat(argv[1], &st) != 0) return 2;
  const auto start = std::chrono::steady_clock::now();
  const struct mallinfo2 before = mallinfo2();
  PreferenceFile reader;
  if (!reader.Open(argv[1])) return 2;
  reader.SelectGroup(argv[2]);
  long keys = 0;
  while (!reader.ReadValue(argv[3] + std::to_string(keys), "").empty()) ++keys;
  const struct mallinfo2 after = mallinfo2();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double file_mb = double(st.st_size) / 1e6;
  const double held_mb = double((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd)) / 1e6;
  const double peak_mb = double(usage.ru_maxrss) / 1e3;
  std::printf("file %.1f MB, %ld keys, held %.1f MB (%.2fx), peak RSS %.1f MB (%.2fx), %.2f s\n", file_mb, keys,
              held_mb, held_mb / file_mb, peak_mb, peak_mb / file_mb, seconds);
  reader.Close();
  return 0;
}
