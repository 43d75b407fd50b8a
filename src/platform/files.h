// Files named by Windows-1251 paths relative to the working directory, "/"
// the separator. On Linux the path is converted to a UTF-8 file name; on
// Windows to a UTF-16 one for the wide file functions, through code page 1251
// named explicitly.
//
// files_posix.cpp and files_windows.cpp hold the per-system parts; files.cpp
// what both share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Owns an open file of the system (a descriptor on Linux, a handle on
// Windows) and closes it. The value is the system's own and is used only by
// the functions below.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(std::intptr_t native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  std::intptr_t native() const { return native_; }
  explicit operator bool() const { return native_ != kInvalid; }
  std::intptr_t release() {
    const std::intptr_t n = native_;
    native_ = kInvalid;
    return n;
  }
  void reset(std::intptr_t native = kInvalid);

  static constexpr std::intptr_t kInvalid = -1;

 private:
  std::intptr_t native_ = kInvalid;
};

// The file-system name of a Windows-1251 path: UTF-8 on Linux, the bytes
// themselves on Windows.
std::string NativeFileName(std::string_view cp1251_path);

// Opens an existing regular file for reading; never creates one and never
// blocks on a FIFO or device. Others may go on reading the file meanwhile. An
// invalid handle when that is not possible.
FileHandle OpenForReading(std::string_view cp1251_path);

// The size of an open file; false when it cannot be told.
bool FileSize(const FileHandle& file, std::uint64_t* size);

// The size of the file an open stream reads; false when it cannot be told.
bool StreamFileSize(std::FILE* file, std::uint64_t* size);

// Reads up to `length` bytes at the file's position and advances it. The
// number of bytes read, 0 at the end, -1 on an error.
std::ptrdiff_t ReadSome(const FileHandle& file, char* to, std::size_t length);

// Reads up to `length` bytes from the file's position into `to`, continuing
// after short reads until `length` or the end of the file. Returns the number
// of bytes read; a read error ends it early.
std::size_t ReadFully(const FileHandle& file, char* to, std::size_t length);

// Reads exactly `length` bytes from `offset`; false when the file ends first
// or reading fails. The file's position afterwards is unspecified.
bool ReadAt(const FileHandle& file, std::uint64_t offset, char* to, std::size_t length);

// Moves the file's position back to its start.
bool Rewind(const FileHandle& file);

struct StreamCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A C stream of its own reading the same file from its start, for libraries
// that read through one. Empty when it cannot be made.
Stream OpenStream(const FileHandle& file);

// Reads the whole of a regular file (opened as OpenForReading does) of at most
// `max_bytes` into `*bytes`. False, with `*bytes` unchanged, when the file
// cannot be opened, is larger than that (also when it grows while read) or a
// read fails.
bool ReadWholeFile(std::string_view cp1251_path, std::size_t max_bytes, std::string* bytes);

// The same for a file already open: reads it from its start, whatever the
// file's position.
bool ReadWholeFile(const FileHandle& file, std::size_t max_bytes, std::string* bytes);

// How reading a whole file ended: read, too large for the cap, or failed.
enum class WholeRead { Read, TooLarge, Failed };

// ReadWholeFile for a file already open, telling a file larger than
// `max_bytes` (TooLarge: found before reading, or when it grows while read)
// from one that cannot be read (Failed, also for an invalid handle; on Linux
// errno says why). `*bytes` is changed only on Read.
WholeRead ReadWholeOpenFile(const FileHandle& file, std::size_t max_bytes, std::string* bytes);

// The same for a file named by a command-line argument or by the file system
// (OpenArgumentFile opens it: a regular file only, never blocking on a FIFO).
// Failed when it cannot be opened; on Linux errno then says why, EINVAL for
// one that is not a regular file.
WholeRead ReadWholeArgumentFile(const std::string& native_name, std::size_t max_bytes, std::string* bytes);

// Writes all of `bytes` to the file, continuing after short and interrupted
// writes. False when a write fails.
bool WriteFully(const FileHandle& file, std::string_view bytes);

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

  // The new file, open for writing; invalid when it could not be created.
  const FileHandle& file() const { return file_; }
  // Closes the new file and renames it over the path. False, with the new
  // file deleted and the path untouched, when either fails (for instance, a
  // folder stands at the path) or there is no new file.
  bool Commit();

 private:
  std::string target_;     // the path's file-system name
  std::string temporary_;  // the new file's; empty once renamed or deleted
  FileHandle file_;
};

// Replaces the file at the path with one holding exactly `bytes`, through a
// ReplacementFile. False, with the path untouched, when that fails.
bool ReplaceFileContents(std::string_view cp1251_path, std::string_view bytes);

// Deletes the file; false when it could not (for instance, no such file).
bool RemoveFile(std::string_view cp1251_path);

// The working directory as the file system names it (UTF-8 on Linux,
// Windows-1251 on Windows), without a final separator except for a root.
// Empty when it cannot be read.
std::string WorkingDirectory();

// The "file://localhost/..." address of a file in the working directory, in
// the file system's encoding, as the web view is given it. On Linux, when the
// working directory cannot be read, its name is not UTF-8, or the file's
// absolute path would be too long to open (PATH_MAX), the address goes
// through /proc/<pid>/cwd instead, a short name of the same file while this
// process lives.
std::string FileAddress(std::string_view cp1251_path);

// Memory for a large text that the program reads in one piece. Freed by the
// deleter; null when there is none.
struct TextBufferFree {
  void operator()(char* p) const;
};
using TextBuffer = std::unique_ptr<char, TextBufferFree>;
TextBuffer AllocateTextBuffer(std::size_t bytes);

// True when something (a file, a folder, anything) stands under the path.
bool PathExists(std::string_view cp1251_path);

// True only when nothing stands under the path (no such file, or a folder on
// the way is missing); false when something does or when that cannot be told.
bool PathIsMissing(std::string_view cp1251_path);

// The local path that the decoded path of a "file:" URL stands for: the path
// itself on Linux; on Windows "/C:/..." without the slash before the drive.
std::string LocalPathOfFileUrl(const std::string& url_path);

// True when the path names a regular file (through links), not a folder,
// FIFO or device.
bool IsRegularFile(std::string_view cp1251_path);

// True when the path names a folder.
bool IsFolder(std::string_view cp1251_path);

// The program's arguments as text the terminal shows: as given on Linux
// (UTF-8), converted from the system's own UTF-16 to UTF-8 on Windows. Names
// of files on the command line are taken in this form by the two functions
// below.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Makes the folder named by a command-line argument the working directory.
bool ChangeDirectory(const std::string& native_name);

// Opens a file named by a command-line argument for reading, as
// OpenForReading opens one (regular files only, never blocking on a FIFO):
// the name is taken as the system names files, whatever characters it holds,
// also those Windows-1251 has not. An invalid handle when that is not
// possible.
FileHandle OpenArgumentFile(const std::string& native_name);

// Lets the terminal show the UTF-8 text the checker prints.
void UseUtf8Console();
