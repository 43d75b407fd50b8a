// The checker's step over the folder film/ itself: what it holds that no
// line of the series list leads to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct FolderFinding {
  std::string cp1251_path;  // relative to the catalogue's folder
  std::string_view kind;    // as in Problem: one of check_kinds.h
  std::string message;      // in Russian (UTF-8)
};

// What an interrupted tvshelf-add run left in film/ (unless a run is working
// there now), and, when `list_read` (the list opened and has its group), the
// series whose files stand in film/ but whose name is not in `named`. The
// default series and the online series count as named. Sorted by path;
// empty when film/ cannot be read.
std::vector<FolderFinding> FindInCatalogueFolder(std::vector<std::string> named, bool list_read);
