// Folders named on the command line and the user's own catalogue folder.
// Paths here are file-system names (UTF-8 on Linux), not Windows-1251 text.
// Messages are Russian, for the terminal.
#pragma once

#include <string>

// Makes `dir` the working directory. Empty on success, otherwise why it could
// not be entered ("нет такой папки", "это не папка", "нет доступа", …).
std::string EnterFolder(const std::string& dir);

// Creates `dir` and any missing parents with the default permissions; an
// existing folder is left as it is. Empty on success, otherwise the reason.
std::string MakeFolders(const std::string& dir);

// The user's videos folder: XDG_VIDEOS_DIR from `config_home`/user-dirs.dirs
// ("$HOME/…" or an absolute path; the last such line wins), or `home`/Videos
// when the file or the line is missing or unreadable, or the file is not a
// regular file (a FIFO or a device is never waited on nor read) or larger than
// 64 KiB.
std::string UserVideosFolder(const std::string& home, const std::string& config_home);

// The catalogue folder of a start from the desktop menu: "Сериалы" in the
// user's videos folder, with HOME (or the password database) as the home
// folder and XDG_CONFIG_HOME (or ~/.config) for user-dirs.dirs. Empty, with
// the reason in `*why`, when no home folder is known or it is no place for a
// catalogue: a relative path, or the root "/" (the home of system accounts,
// where the folders would be made at the top of the file system).
std::string DesktopCatalogueFolder(std::string* why);
