// Monotonic timestamps on stderr at a few moments the benchmarks time
// (bench/run-gui.sh): built only with -DTVSHELF_TIMESTAMPS=ON; otherwise
// Timestamp does nothing and the program writes nothing. The clock is the
// standard library's steady clock, the system's monotonic clock (on Linux the
// one the benchmark's launcher reads too).
#pragma once

#ifdef TVSHELF_TIMESTAMPS
#include <chrono>
#include <cstdio>
#endif

inline void Timestamp([[maybe_unused]] const char* moment, [[maybe_unused]] int detail = 0) {
#ifdef TVSHELF_TIMESTAMPS
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  std::fprintf(stderr, "tvshelf-timestamp %lld.%06lld %s %d\n", micros / 1000000, micros % 1000000, moment, detail);
#endif
}
