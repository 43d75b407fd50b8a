// The viewer's command line:
//   tvshelf [--desktop] [--] [DIR]
//   tvshelf --forget
//   tvshelf --help | --version
// With DIR the viewer works in DIR (its film/, its page and listing files) as
// if started there; without one, in the working directory. --desktop is what
// the desktop entry passes: without DIR it opens the user's catalogue folder
// (see DesktopCatalogueFolder) instead of the working directory, which for a
// menu start is the home folder. --forget clears the user's playback store
// (the positions and watched marks of every catalogue) and ends.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct CommandLine {
  enum class Action { Run, Help, Version, Forget, Usage };
  Action action = Action::Run;
  bool desktop = false;
  std::string folder;   // DIR; empty when none was given
  std::string problem;  // for Usage: what was wrong, one line
};

// Reads the arguments that follow the program name. A wrong command line
// (an unknown option, a second folder, a folder or --desktop with --forget)
// gives Action::Usage with the reason. --help outranks --version, which
// outranks --forget.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Acts on the command line before any window exists: prints the help or the
// version to `out` (status 0), the reason and the usage to `err` (status 2),
// clears the playback store (see ForgetPlayback),
// or moves into the catalogue folder, creating the desktop catalogue folder
// when it is missing. A folder that cannot be entered or created: one line on
// `err` naming it and the reason, status 2. Returns the status the program
// ends with, or -1 when it goes on in the chosen folder.
int ApplyCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Clears the playback store in `store_file` (UTF-8; the user's, from
// DefaultStoreFile, when empty), saying so on `out`: status 0. A missing file
// is left missing (nothing to forget). Status 1, with the reason on `err`,
// when it could not be cleared: no store file is known, or it is corrupt
// (then moved aside by the opening), from a newer version (left as it is),
// read-only or locked.
int ForgetPlayback(const std::string& store_file, std::ostream& out, std::ostream& err);
