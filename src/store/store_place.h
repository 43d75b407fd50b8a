// Where the playback store lives, and the catalogue's name in it.
// store_place_posix.cpp and store_place_windows.cpp hold the two systems'
// answers. Paths here are UTF-8 on both systems, as SQLite takes them.
#pragma once

#include <string>

// The user's store file: "$XDG_STATE_HOME/tvshelf/state.sqlite" on Linux
// ("~/.local/state/tvshelf/state.sqlite" when XDG_STATE_HOME is not an
// absolute path), "%LOCALAPPDATA%\tvshelf\state.sqlite" on Windows. Nothing is
// created. Empty, with the reason in `*why`, when the system names no such
// folder (no home folder, no local application data folder).
std::string DefaultStoreFile(std::string* why);

// The real path of the catalogue folder "film" in the working directory
// (links resolved), as the store keys episodes by it, so that one catalogue
// reached by two names is one. When it cannot be resolved (no such folder),
// the working directory's path followed by the separator and "film"; empty
// when not even the working directory can be read.
std::string CatalogueFolderKey();
