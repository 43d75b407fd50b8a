// Files named by Windows-1251 paths relative to the working directory. On
// Linux the path is converted to a UTF-8 file name; "/" is the separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The file-system name of a Windows-1251 path.
std::string NativeFileName(std::string_view cp1251_path);

// Opens an existing regular file for reading; never creates one and never
// blocks on a FIFO or device. An invalid UniqueFd when that is not possible.
UniqueFd OpenForReading(std::string_view cp1251_path);

// Reads the whole of a regular file (opened as OpenForReading does) of at most
// `max_bytes` into `*bytes`. False, with `*bytes` unchanged, when the file
// cannot be opened, is larger than that (also when it grows while read) or a
// read fails.
bool ReadWholeFile(std::string_view cp1251_path, std::size_t max_bytes, std::string* bytes);

// The same for a file already open: reads it from its start, whatever the
// descriptor's position.
bool ReadWholeFile(int fd, std::size_t max_bytes, std::string* bytes);

// Reads up to `length` bytes from the descriptor's position into `to`,
// continuing after short and interrupted reads until `length` or the end of
// the file. Returns the number of bytes read; a read error ends it early.
std::size_t ReadFully(int fd, char* to, std::size_t length);

// The size in bytes of the open file; false when it cannot be told.
bool FileSize(int fd, std::uint64_t* size);

// Memory for `bytes` bytes that a whole file is read into, released with
// std::free; null when there is none. Large sizes get memory the system may
// back with huge pages, which spares most of the page faults of reading a
// large file in.
char* AllocateReadBuffer(std::size_t bytes);

// Writes all of `bytes` to the descriptor, continuing after short and
// interrupted writes. False when a write fails.
bool WriteFully(int fd, std::string_view bytes);

// Creates or truncates the file and writes `bytes` to it in full. False when
// the file cannot be opened or not everything could be written.
bool WriteWholeFile(std::string_view cp1251_path, std::string_view bytes);

// A file written under a fresh name in the folder of `cp1251_path` and, once
// complete, renamed over that path. The new name is created exclusively, so
// nothing that stands there is opened: a link, a FIFO or a file someone else
// holds at the path is replaced, never written through or waited on, and a
// reader of the path sees the old file or the whole new one, never part of
// one. Destroying it before Commit deletes the new file and leaves the path
// as it was.
class ReplacementFile {
 public:
  explicit ReplacementFile(std::string_view cp1251_path);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The new file, open for writing; -1 when it could not be created.
  int fd() const { return fd_.get(); }
  // Closes the new file and renames it over the path. False, with the new
  // file deleted and the path untouched, when either fails (for instance, a
  // folder stands at the path) or there is no new file.
  bool Commit();

 private:
  std::string target_;     // the path's file-system name
  std::string temporary_;  // the new file's; empty once renamed or deleted
  UniqueFd fd_;
};

// Replaces the file at the path with one holding exactly `bytes`, through a
// ReplacementFile. False, with the path untouched, when that fails.
bool ReplaceFile(std::string_view cp1251_path, std::string_view bytes);

// Deletes the file; false when it could not (for instance, no such file).
bool DeleteFile(std::string_view cp1251_path);

// The working directory as the file system names it (UTF-8 on Linux), without
// a final "/" except for the root itself. Empty when it cannot be read.
std::string WorkingDirectory();
