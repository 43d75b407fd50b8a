#include "check_folder.h"
#include "check_folder_posix.h"

#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/page_place.h"

bool ForEachFolderEntry(const std::string& cp1251_folder, const std::function<void(const std::string&)>& visit) {
  DIR* dir = ::opendir(NativeFileName(cp1251_folder).c_str());
  if (dir == nullptr) return false;
  const std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, ::closedir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") visit(Utf8ToCp1251(name));
  }
  return true;
}

// tvshelf-add holds flock(LOCK_EX) on the folder for as long as it may change
// anything; a shared lock that cannot be had means it is there. The lock is
// let go at once, so the check never keeps a run from starting.
bool AddRunInProgress() {
  const int fd = ::open("film", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const FileHandle folder(fd);
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return false;  // closing the handle lets it go
  return errno == EWOULDBLOCK;
}

std::string ReadOnlyFolderMessage() {
  if (FolderTakesNewFiles(".")) return {};
  return "в папку каталога нельзя писать (только для чтения или нет прав): просмотрщик будет писать свои страницы "
         "(111.htm, Text.txt) в " + Cp1251ToUtf8(UserPageFolderName()) +
         " (папка $XDG_RUNTIME_DIR/tvshelf, без этой переменной — tvshelf-<uid> во временной папке)";
}

std::string NotOwnPrivateFolder(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return "это не папка";
  if (st.st_uid != ::geteuid())
    return "её создал другой пользователь (uid " + std::to_string(st.st_uid) + "), а не тот, кто запустил программу";
  if ((st.st_mode & 077) != 0) return "в неё могут заходить другие пользователи, а папка tvshelf-add закрыта для всех";
  return {};
}

std::string NotOwnPrivateFolder(const std::string& cp1251_path) {
  struct stat st {};
  if (::lstat(NativeFileName(cp1251_path).c_str(), &st) != 0) return {};
  return NotOwnPrivateFolder(st);
}
