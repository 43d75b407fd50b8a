/*
 * Wraps system calls to read a whole file under a size cap, create a file that reaches the disk,
 * and put back the working directory and signal mask. Reading runs from a path to a loop over the
 * open descriptor and reports through a status and errno, while writing throws a Failure with its
 * message ready. A stream buffer gathers output into lines and filters each before passing it on.
 */
#include "file_io.h"

#include "check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace add {

int Fd(const FileHandle& file) { return static_cast<int>(file.native()); }

std::string Quoted(const std::string& s) { return "«" + s + "»"; }

std::string Errno() { return std::strerror(errno); }

std::string Mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " МиБ"; }

ReadStatus ReadFile(const std::string& path, std::size_t cap, std::string& bytes) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; ReadOpenFile then refuses
  // it as not a regular file.
  const FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return ReadStatus::Failed;
  return ReadOpenFile(Fd(fd), cap, bytes);
}

ReadStatus ReadOpenFile(int fd, std::size_t cap, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ReadStatus::Failed;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return ReadStatus::Failed;
  }
  if (std::uint64_t(st.st_size) > cap) return ReadStatus::TooLarge;
  bytes.clear();
  bytes.reserve(std::size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadStatus::Failed;
    if (n == 0) return ReadStatus::Read;
    // The file may have grown since fstat, so each chunk is checked before it is appended. This
    // keeps bytes.size() within cap and the subtraction from wrapping: with cap 100 and 90 held,
    // 10 more pass and 11 give TooLarge.
    if (std::size_t(n) > cap - bytes.size()) return ReadStatus::TooLarge;
    bytes.append(buf, std::size_t(n));
  }
}

void WriteNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL fails on an existing name, even a link, so the unlinks below are reached only once this
  // call has created the file.
  FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) throw Failure{"не удаётся создать " + Quoted(path) + ": " + Errno()};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(Fd(fd), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before unlink, which may change errno.
      const std::string why = Errno();
      ::unlink(path.c_str());
      throw Failure{"не удаётся записать " + Quoted(path) + ": " + why};
    }
    done += std::size_t(n);
  }
  // release() gives up the descriptor so that the handle does not close it a second time. If fsync
  // fails, close is skipped and the handle still owns it.
  if (::fsync(Fd(fd)) != 0 || ::close(static_cast<int>(fd.release())) != 0) {
    const std::string why = Errno();
    ::unlink(path.c_str());
    throw Failure{"не удаётся записать " + Quoted(path) + ": " + why};
  }
}

void SyncDirectory(const std::string& dir) {
  const FileHandle fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(Fd(fd));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// No put area is ever set, so each character written arrives here and line_ is the only buffer.
VisibleLines::int_type VisibleLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  line_ += traits_type::to_char_type(c);
  if (line_.back() == '\n') Emit();
  return c;
}

int VisibleLines::sync() {
  Emit();
  to_.flush();
  return 0;
}

void VisibleLines::Emit() {
  static const std::string kProgress = "\r\033[K";
  const bool broken = !line_.empty() && line_.back() == '\n';
  if (broken) line_.pop_back();
  // Text between progress tokens is filtered and the tokens pass through raw: "ab\r\033[Kcd" goes
  // out as filtered "ab", the token, then filtered "cd".
  for (std::size_t at = 0;;) {
    const std::size_t token = line_.find(kProgress, at);
    to_ << VisibleText(std::string_view(line_).substr(at, token == std::string::npos ? std::string::npos : token - at));
    if (token == std::string::npos) break;
    to_ << kProgress;
    at = token + kProgress.size();
  }
  if (broken) to_ << '\n';
  line_.clear();
}

// An open descriptor, unlike a saved path, still leads back after the folder is renamed.
WorkingDirectoryGuard::WorkingDirectoryGuard() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

WorkingDirectoryGuard::~WorkingDirectoryGuard() {
  if (fd_ && ::fchdir(Fd(fd_)) != 0) {
    // Nothing more can be done; the process is about to report and end.
  }
}

// Signals arriving meanwhile stay pending until the destructor restores the saved mask, which
// leaves blocked whatever was blocked before.
SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace add
