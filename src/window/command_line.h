// The viewer's command line:
//   tvshelf [--desktop] [--] [DIR]
//   tvshelf --help | --version
// With DIR the viewer works in DIR (its film/, its page and listing files) as
// if started there; without one, in the working directory. --desktop is what
// the desktop entry passes: without DIR it opens the user's catalogue folder
// (see DesktopCatalogueFolder) instead of the working directory, which for a
// menu start is the home folder.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  bool desktop = false;
  std::string folder;   // DIR; empty when none was given
  std::string problem;  // for Usage: what was wrong, one line
};

// Reads the arguments that follow the program name. A wrong command line
// (an unknown option, a second folder) gives Action::Usage with the reason.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Acts on the command line before any window exists: prints the help or the
// version to `out` (status 0), the reason and the usage to `err` (status 2),
// or moves into the catalogue folder, creating the desktop catalogue folder
// when it is missing. A folder that cannot be entered or created: one line on
// `err` naming it and the reason, status 2. Returns the status the program
// ends with, or -1 when it goes on in the chosen folder.
int ApplyCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
