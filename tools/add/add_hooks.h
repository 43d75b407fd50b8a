// What tests put into a tvshelf-add run to make its writing fail or to watch
// it, given to RunAdd and passed on to the staging and the catalogue's lock.
#pragma once

#include <functional>

// Ways to make the writing fail, for tests: every rename of a file into
// place goes through `rename_file` (same contract as rename(2)), and `step`
// is called after each step that changes a file (a still written, a piece
// put into place, a piece of a killed run put back), with what was done.
struct AddHooks {
  std::function<int(const char* from, const char* to)> rename_file;
  std::function<void(const char* done)> step;
  // The lock on film/ is taken through `lock` when set (same contract as
  // flock(2)), so that a file system without locks can be played.
  std::function<int(int fd, int operation)> lock;
};
