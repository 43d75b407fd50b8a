// The file helpers on Linux: POSIX calls on UTF-8 file names.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/files_posix.h"

void FileHandle::reset(std::intptr_t native) {
  if (native_ != kInvalid) ::close(static_cast<int>(native_));
  native_ = native;
}

std::string NativeFileName(std::string_view cp1251_path) { return Cp1251ToUtf8(cp1251_path); }

FileHandle OpenForReading(std::string_view cp1251_path) {
  const std::string name = NativeFileName(cp1251_path);
  if (name.empty()) return {};
  return OpenArgumentFile(name);
}

FileHandle OpenArgumentFile(const std::string& native_name) {
  const int fd = ::open(native_name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  FileHandle file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    file.reset();
    errno = EINVAL;
    return {};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

bool FileSize(const FileHandle& file, std::uint64_t* size) {
  struct stat st {};
  if (!file || ::fstat(Fd(file), &st) != 0 || st.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool StreamFileSize(std::FILE* file, std::uint64_t* size) {
  struct stat st {};
  if (file == nullptr || ::fstat(::fileno(file), &st) != 0 || st.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::ptrdiff_t ReadSome(const FileHandle& file, char* to, std::size_t length) {
  for (;;) {
    const ssize_t n = ::read(Fd(file), to, length);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool ReadAt(const FileHandle& file, std::uint64_t offset, char* to, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(Fd(file), to + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool Rewind(const FileHandle& file) { return ::lseek(Fd(file), 0, SEEK_SET) == 0; }

Stream OpenStream(const FileHandle& file) {
  const int copy = ::dup(Fd(file));
  if (copy < 0) return {};
  Stream stream(::fdopen(copy, "rb"));
  if (!stream) {
    ::close(copy);
    return {};
  }
  if (std::fseek(stream.get(), 0, SEEK_SET) != 0) return {};
  return stream;
}

bool WriteFully(const FileHandle& file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(Fd(file), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteWholeFile(std::string_view cp1251_path, std::string_view bytes) {
  const std::string name = NativeFileName(cp1251_path);
  if (name.empty()) return false;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return false;
  FileHandle file(fd);
  if (!WriteFully(file, bytes)) return false;
  return ::close(static_cast<int>(file.release())) == 0;
}

ReplacementFile::ReplacementFile(std::string_view cp1251_path) : target_(NativeFileName(cp1251_path)) {
  if (target_.empty() || target_.back() == '/') return;
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  // A name no one else picks: the process, a counter and the clock. A name
  // that exists already (left by a crash, or planted) is never opened;
  // another one is tried.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = folder + ".tvshelf-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::to_string(now) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      temporary_ = std::move(name);
      file_ = FileHandle(fd);
      return;
    }
    if (errno != EEXIST) return;
  }
}

ReplacementFile::~ReplacementFile() {
  file_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::Commit() {
  if (!file_) return false;
  const bool closed = ::close(static_cast<int>(file_.release())) == 0;
  if (!closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

bool RemoveFile(std::string_view cp1251_path) {
  const std::string name = NativeFileName(cp1251_path);
  return !name.empty() && ::unlink(name.c_str()) == 0;
}

std::string WorkingDirectory() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

std::string FileAddress(std::string_view cp1251_path) {
  const std::string name = NativeFileName(cp1251_path);
  std::string dir = WorkingDirectory();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // A path of PATH_MAX bytes or more (a deep working folder) names no file to
  // open(), so the web view could not load the page by it ("File name too
  // long"). A folder whose name is not UTF-8 (a byte of another encoding)
  // has no address the web view can take: it reads addresses as UTF-8 text.
  // Then, as when the working directory cannot be read at all, the page is
  // named through the kernel's link to this process's working directory,
  // which the web view's own processes may follow too.
  if (dir.empty() || dir.size() + name.size() >= PATH_MAX || !IsValidUtf8(dir))
    dir = "/proc/" + std::to_string(::getpid()) + "/cwd/";
  return "file://localhost" + dir + name;
}

void TextBufferFree::operator()(char* p) const { std::free(p); }

// A large text gets memory the kernel may back with huge pages, which spares
// most of the page faults of reading it in.
TextBuffer AllocateTextBuffer(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes < 4 * kHugePage || bytes > static_cast<std::size_t>(-1) - kHugePage)
    return TextBuffer(static_cast<char*>(std::malloc(bytes)));
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p != nullptr) ::madvise(p, rounded, MADV_HUGEPAGE);
  return TextBuffer(static_cast<char*>(p));
}

bool PathExists(std::string_view cp1251_path) {
  struct stat st {};
  return ::stat(NativeFileName(cp1251_path).c_str(), &st) == 0;
}

std::string LocalPathOfFileUrl(const std::string& url_path) { return url_path; }

bool PathIsMissing(std::string_view cp1251_path) {
  const std::string name = NativeFileName(cp1251_path);
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) != 0 && errno == ENOENT;
}

bool IsRegularFile(std::string_view cp1251_path) {
  struct stat st {};
  return ::stat(NativeFileName(cp1251_path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(std::string_view cp1251_path) { return IsFolderNamed(NativeFileName(cp1251_path)); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool ChangeDirectory(const std::string& native_name) { return ::chdir(native_name.c_str()) == 0; }

void UseUtf8Console() {}

FileHandle CreateNewFile(const std::string& name) {
  return FileHandle(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
}

bool SyncAndClose(FileHandle file) {
  if (!file) {
    errno = EBADF;
    return false;
  }
  const bool synced = ::fsync(Fd(file)) == 0;
  const int saved = errno;
  const bool closed = ::close(static_cast<int>(file.release())) == 0;
  if (!synced) errno = saved;
  return synced && closed;
}

void SyncFolder(const std::string& name) {
  const FileHandle fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(Fd(fd));
}

bool EntryExists(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

bool IsLink(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsFolderNamed(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

WorkingDirectoryGuard::WorkingDirectoryGuard() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

WorkingDirectoryGuard::~WorkingDirectoryGuard() {
  if (fd_ && ::fchdir(Fd(fd_)) != 0) {
    // Nothing more can be done; the process is about to report and end.
  }
}
