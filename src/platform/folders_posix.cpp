#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/files.h"

namespace {

std::string Reason(int error) {
  switch (error) {
    case ENOENT: return "нет такой папки";
    case ENOTDIR: return "это не папка";
    case EACCES:
    case EPERM: return "нет доступа";
    case ELOOP: return "слишком много символических ссылок";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EROFS: return "файловая система только для чтения";
    case ENOSPC: return "нет места на диске";
    default: return std::strerror(error);
  }
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The value of one user-dirs.dirs line `NAME="…"` with its shell escapes
// undone and a leading $HOME replaced; empty when the line is not of that form.
std::string UserDirValue(const std::string& line, const std::string& name, const std::string& home) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, name.size(), name) != 0) return "";
  at = line.find_first_not_of(" \t", at + name.size());
  if (at == std::string::npos || line[at] != '=') return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line[at] != '"') return "";
  std::string value;
  bool closed = false;
  for (++at; at < line.size(); ++at) {
    if (line[at] == '"') {
      closed = true;
      break;
    }
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    value += line[at];
  }
  if (!closed) return "";
  if (value == "$HOME" || value.starts_with("$HOME/")) return home + value.substr(5);
  if (value.starts_with("/")) return value;
  return "";
}

// Far above any real user-dirs file (a few hundred bytes).
constexpr std::size_t kUserDirsLimit = 64 * 1024;

// Reads the user-dirs file whole. Only a regular file of at most
// kUserDirsLimit bytes is read: the file lies in the user's own folder, but a
// FIFO, a device or a link to one standing there must neither stop the start
// nor fill the memory. The open never waits (non-blocking), and the kind of
// file is checked on the open descriptor. False when it is not such a file or
// cannot be read.
bool ReadUserDirs(const std::string& name, std::string* text) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const FileHandle file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ReadWholeFile(file, kUserDirsLimit, text);
}

}  // namespace

std::string EnterFolder(const std::string& dir) {
  if (::chdir(dir.c_str()) == 0) return "";
  return Reason(errno);
}

std::string MakeFolders(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return Reason(errno);
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return Reason(errno);
  if (!S_ISDIR(st.st_mode)) return Reason(ENOTDIR);
  return "";
}

std::string UserVideosFolder(const std::string& home, const std::string& config_home) {
  std::string found;
  std::string text;
  if (!ReadUserDirs(config_home + "/user-dirs.dirs", &text)) text.clear();
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::string value = UserDirValue(line, "XDG_VIDEOS_DIR", home);
    if (!value.empty()) found = value;
  }
  return found.empty() ? home + "/Videos" : found;
}

std::string DesktopCatalogueFolder(std::string* why) {
  std::string home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  if (home.empty()) {
    *why = "неизвестна домашняя папка (HOME не задана)";
    return "";
  }
  if (!home.starts_with("/")) {
    *why = "домашняя папка «" + home + "» задана не полным путём (HOME)";
    return "";
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home == "/") {
    *why = "домашняя папка — корень файловой системы «/», каталог там не создаётся; укажите папку каталога";
    return "";
  }
  std::string config = Env("XDG_CONFIG_HOME");
  if (!config.starts_with("/")) config = home + "/.config";
  return UserVideosFolder(home, config) + "/Сериалы";
}
