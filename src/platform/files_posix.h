// The file helpers of Linux alone, for the program that runs only there
// (tvshelf-add) and for files_posix.cpp: names as the file system gives
// them (UTF-8 bytes, whatever characters they hold), descriptors, files
// created anew and flushed to the disk.
#pragma once

#include <string>

#include "platform/files.h"

// The descriptor a handle owns.
inline int Fd(const FileHandle& file) { return static_cast<int>(file.native()); }

// Creates a file under `name`, which must not exist yet, open for writing,
// with the modes the umask leaves of 0666; whatever stands there (a link
// too) is never opened. An invalid handle, errno set, when it cannot be made.
FileHandle CreateNewFile(const std::string& name);

// Flushes what was written to the file to the disk, then closes it. False,
// errno set, when either fails (or the handle is invalid); the file is
// closed all the same.
bool SyncAndClose(FileHandle file);

// Flushes a folder's entries to the disk; failures are ignored, as the data
// written into it was flushed already.
void SyncFolder(const std::string& name);

// Whether anything stands under `name`, a link counting as itself (a broken
// one too).
bool EntryExists(const std::string& name);

// Whether `name` is a symbolic link.
bool IsLink(const std::string& name);

// Whether `name` is, or leads to, a folder.
bool IsFolderNamed(const std::string& name);

// Goes back, when it ends, to the working directory it found when made
// (through an open handle, so a folder renamed meanwhile is found); does
// nothing when that could not be opened.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard();
  ~WorkingDirectoryGuard();
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  FileHandle fd_;
};
