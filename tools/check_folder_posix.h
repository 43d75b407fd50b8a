// The part of the checker's file-system rules that tvshelf-add shares on
// systems where it runs.
#pragma once

#include <string>

struct stat;

// Why a folder, as fstat gives it, is not one that a tvshelf-add run of the
// user running this could have made for its staging (a real folder of the
// user's own that no one else may enter); in Russian (UTF-8), empty when it
// is one.
std::string NotOwnPrivateFolder(const struct stat& st);
