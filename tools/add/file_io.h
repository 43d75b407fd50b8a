// File helpers of tvshelf-add: whole-file reads with a cap, new files
// written and flushed, and the run's error type.
#pragma once

#include <signal.h>

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "catalogue/catalogue_names.h"
#include "platform/files.h"
#include "platform/picture.h"

namespace add {

// The descriptor a handle owns.
int Fd(const FileHandle& file);

// The list of series, as the file system names it (UTF-8).
inline const std::string kListFile = NativeFileName(SeriesListFile);

// "«s»", the quotes every message puts around names.
std::string Quoted(const std::string& s);

// The text of the current errno.
std::string Errno();

// An error of the run: the message (Russian) that ends it with status 2.
struct Failure {
  std::string message;
};

// Caps on what is read whole. A sidecar holds one paragraph; a poster is
// refused by the picture decoder beyond its byte cap anyway; settings files
// have the cap the viewer and the checker read them with.
inline constexpr std::size_t kMaxSidecarBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxPosterBytes = std::size_t(kMaxPictureBytes);
inline constexpr std::size_t kMaxPlanBytes = 64 * 1024;

// "N МиБ" for a size in bytes (rounded down).
std::string Mebibytes(std::size_t bytes);

enum class ReadStatus { Read, Failed, TooLarge };

// Reads a whole regular file of at most `cap` bytes. Failed (errno set) when
// it cannot be opened or read, or is not a regular file; TooLarge when it is
// larger than the cap, found before reading or when it grows while read.
// `bytes` holds what was read only on Read.
ReadStatus ReadFile(const std::string& path, std::size_t cap, std::string& bytes);
// The same for a file already open, read from where it stands.
ReadStatus ReadOpenFile(int fd, std::size_t cap, std::string& bytes);

// Writes a new file in full and flushes it to the disk; the file must not
// exist. It gets the modes the umask leaves of 0666. Errors: the file is
// removed and a Failure thrown.
void WriteNewFile(const std::string& path, std::string_view bytes);

// Flushes a folder's entries to the disk; errors are ignored (the data
// written into it was flushed already).
void SyncDirectory(const std::string& dir);

// Whether something is at `path` (a link counts, even a broken one).
bool Exists(const std::string& path);
// Whether `path` is a symbolic link.
bool IsLink(const std::string& path);
// Whether `path` is, or leads to, a folder.
bool IsDirectory(const std::string& path);

// Shows what is written through it on `to` as VisibleText does, a line at a
// time (and what is flushed before a line ends), so that no name or text
// read from a file acts on the terminal; line breaks stay, and so does the
// progress line's own "\r\033[K". What is left is written when it ends.
class VisibleLines : public std::streambuf {
 public:
  explicit VisibleLines(std::ostream& to) : to_(to) {}
  ~VisibleLines() override { sync(); }
  VisibleLines(const VisibleLines&) = delete;
  VisibleLines& operator=(const VisibleLines&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void Emit();

  std::ostream& to_;
  std::string line_;
};

// Goes back to the working directory it found when it ends.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard();
  ~WorkingDirectoryGuard();
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  FileHandle fd_;
};

// The signals that would end the program, held back while files are renamed
// into place, so that the catalogue is never left half changed.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace add
