// A series as the viewer reads it: what its links, address slots and
// description field would show. One small function, so that the way it reads
// can change without its callers changing.
#pragma once

#include <map>
#include <string>
#include <vector>

struct SeriesReading {
  std::vector<std::string> titles;          // links 0, 1, ...: at most 20
  std::vector<std::string> addresses;       // slots 0, 1, ...: at most 31
  std::map<int, std::string> descriptions;  // episode K (from 1) of each title: its text, maybe empty
};

// Reads series `name` (Windows-1251) of the catalogue "film/" in the working
// directory with the viewer's own code. Everything is Windows-1251. A series
// whose file is missing reads as empty.
SeriesReading ReadSeries(const std::string& name);
