// The page place on Linux: an flock on the working folder, the user's folder
// under $XDG_RUNTIME_DIR (or the temporary folder), file:// addresses of
// UTF-8 names.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/page_place.h"

FolderClaim::FolderClaim() {
  // The folder itself is locked, so nothing is created in it: a read-only
  // folder can be claimed too. The descriptor is not inherited by the web
  // view's processes, so the lock ends with this process.
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    native_ = fd;
    outcome_ = Outcome::Held;
    return;
  }
  // EWOULDBLOCK: another viewer has it. Any other error (a network file
  // system that locks only files open for writing): no lock to be had.
  outcome_ = errno == EWOULDBLOCK ? Outcome::Taken : Outcome::Unknown;
  ::close(fd);
}

FolderClaim::~FolderClaim() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
}

namespace {

// True when `path` is a folder (not a link to one) of this user, with mode
// 0700: this user may write it and no one else may enter it.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 07777) == 0700;
}

// The folder that holds the user folder, UTF-8: $XDG_RUNTIME_DIR, else the
// temporary folder.
std::string NativePageFolderParent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

// The user folder's name, UTF-8.
std::string NativeUserFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tvshelf";
  // Without a runtime folder: the temporary folder, under a name of this
  // user's own; a folder someone else made at that name is refused.
  return NativePageFolderParent() + "/tvshelf-" + std::to_string(::geteuid());
}

// The Windows-1251 name of a UTF-8 folder path, ending in "/"; empty when
// the program, which names files in Windows-1251, could not name it.
std::string Cp1251Folder(const std::string& path) {
  const std::string cp1251 = Utf8ToCp1251(path);
  if (Cp1251ToUtf8(cp1251) != path) return {};
  return cp1251 + "/";
}

}  // namespace

std::string UserPageFolderName() { return Utf8ToCp1251(NativeUserFolder()) + "/"; }

std::string UserPageFolder(bool create) {
  const std::string path = NativeUserFolder();
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(path)) return {};
  return Cp1251Folder(path);
}

std::string FreshPageFolder() {
  // mkdtemp makes the folder, mode 0700, under a name that did not exist: no
  // one can have planted anything there beforehand.
  std::string path = NativePageFolderParent() + "/tvshelf-" + std::to_string(::geteuid()) + "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return {};
  std::string cp1251 = Cp1251Folder(path);
  if (cp1251.empty()) ::rmdir(path.c_str());
  return cp1251;
}

void RemovePageFolder(std::string_view cp1251_folder) {
  const std::string name = NativeFileName(cp1251_folder);
  if (!name.empty()) ::rmdir(name.c_str());
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(::getpid()); }

std::string AbsoluteFileAddress(std::string_view cp1251_absolute_path) {
  return "file://localhost" + NativeFileName(cp1251_absolute_path);
}

std::string WorkingFolderAddressForPage() {
  std::string dir = WorkingDirectory();
  if (dir.empty()) return {};
  // A folder named by bytes that are not UTF-8 is reached through the
  // kernel's link to this process's working directory, as the page address
  // is: the web view makes file names of decoded addresses as UTF-8 text,
  // and would look for another folder.
  if (!IsValidUtf8(dir)) dir = "/proc/" + std::to_string(::getpid()) + "/cwd";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://localhost";
  for (const char c : dir) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 15];
    }
  }
  if (out.back() != '/') out += '/';
  return out;
}
