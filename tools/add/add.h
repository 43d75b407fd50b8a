// tvshelf-add: turns a folder of episode files into a series of the
// catalogue: its settings file, a still per episode, a poster and a line in
// the series list.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "add_hooks.h"

struct AddOptions {
  std::string catalogue = ".";       // the folder that holds film/
  std::vector<std::string> sources;  // folders of episodes, or the files
  std::string name;                  // UTF-8; empty: the first folder's name
  std::string poster;                // a picture file; empty: made from a frame
  bool replace = false;              // replace a series of that name
  bool update = false;               // add new episodes to a series of that name, keep the rest
  bool dry_run = false;              // print the plan, write nothing
  int first = 0, last = 0;           // episodes first..last (from 1) only; 0: all
  bool progress = false;             // a progress line on `err` while frames are read
  int jobs = 0;                      // episodes read at once; 0: one per core (at most 8)
  const volatile bool* stop = nullptr;  // turns true on an interruption
};

// Exit statuses.
// Written: the checker found nothing that keeps the viewer from showing
// the series (episodes without a description or a still are counted only).
inline constexpr int kAddClean = 0;
// Written, but the checker found what the viewer will show wrongly or not
// at all (each finding is on `out`).
inline constexpr int kAddFindings = 1;
inline constexpr int kAddError = 2;     // usage or I/O error: nothing written

// Does the whole job and returns the exit status. Notes, the plan and the
// checker's findings go to `out`, errors to `err` (Russian, UTF-8). On any
// error or interruption before the list is written the catalogue is left
// exactly as it was, temporary files included. A run that is killed leaves
// at most a hidden staging folder in film/, which the next run (but for a dry
// run) uses to put the catalogue back as it was and then removes, with a note
// on `out`. One run at a time changes a catalogue: a second one ends with
// status 2. The working directory is the same on return.
int RunAdd(const AddOptions& options, std::ostream& out, std::ostream& err, const AddHooks& hooks = {});
