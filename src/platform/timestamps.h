// Monotonic timestamps on stderr at a few moments the benchmarks time
// (bench/run-gui.sh): built only with -DTVSHELF_TIMESTAMPS=ON; otherwise
// Timestamp does nothing and the program writes nothing.
#pragma once

#ifdef TVSHELF_TIMESTAMPS
#include <time.h>

#include <cstdio>
#endif

inline void Timestamp([[maybe_unused]] const char* moment, [[maybe_unused]] int detail = 0) {
#ifdef TVSHELF_TIMESTAMPS
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "tvshelf-timestamp %lld.%06ld %s %d\n", static_cast<long long>(now.tv_sec),
               now.tv_nsec / 1000, moment, detail);
#endif
}
