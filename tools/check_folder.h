// What the checker asks of the file system beyond reading files: the names in
// a folder, and whether a tvshelf-add run is working in the catalogue now.
// One implementation per system (check_folder_posix.cpp,
// check_folder_windows.cpp).
#pragma once

#include <functional>
#include <string>

// Calls `visit` with the name of each entry of the folder (a Windows-1251
// path), "." and ".." left out, in no set order. Names are given in
// Windows-1251; characters it has not become '?'. Returns false, having
// called nothing, when the folder cannot be opened or read.
bool ForEachFolderEntry(const std::string& cp1251_folder, const std::function<void(const std::string&)>& visit);

// True when a tvshelf-add run holds its lock on the folder "film" under the
// working directory right now. False when none does, and also when the
// system cannot tell (no such folder, a file system without locks, or a
// system where tvshelf-add takes no lock).
bool AddRunInProgress();

// When the working folder takes no new files (a read-only mount or share, a
// folder without permission to write): a message, in Russian (UTF-8), that
// says so and names the folder where the viewer writes its pages instead.
// Empty when the folder takes new files. Creates nothing that stays: the
// test is a file made under a fresh name and deleted at once.
std::string ReadOnlyFolderMessage();

// Why the folder at `cp1251_path` (a link there is not followed) is not one
// that a tvshelf-add run of the user running this could have made for its
// staging: a real folder of the user's own that no one else may enter. In
// Russian (UTF-8); empty when it is one, and always on a system where
// tvshelf-add does not run.
std::string NotOwnPrivateFolder(const std::string& cp1251_path);
