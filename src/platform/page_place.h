// Where the viewer writes the files it shows (the page and the listing): in
// the working folder, as always, while the folder takes them and no other
// viewer is using it; otherwise in a folder of the user's own, under names
// that carry the process number, so that viewers never share a page file.
//
// page_place.cpp holds what both systems share; page_place_posix.cpp and
// page_place_windows.cpp the lock, the user's folder and addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A viewer's hold on the page names of the working folder, kept for as long
// as the object lives; the system lets it go when the process ends in any
// way. On Linux an flock on the folder itself (nothing is created there); on
// Windows the file "111.htm.lock" in the folder, opened exclusively and
// deleted when closed; a link, a folder or a file that will not open for
// writing at that name is never followed, written or deleted.
class FolderClaim {
 public:
  enum class Outcome {
    Held,      // this process holds the folder's page names now
    Taken,     // another running viewer holds them
    Refused,   // something stands where the lock would be (Windows): nothing
               // held, and the folder's page names are not to be used
    Unknown,   // the folder or its file system allows no lock: nothing held
  };
  // Tries to take the claim on the working folder, without waiting.
  FolderClaim();
  ~FolderClaim();
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;
  Outcome outcome() const { return outcome_; }

 private:
  Outcome outcome_ = Outcome::Unknown;
  std::intptr_t native_ = -1;  // the descriptor or handle that holds it
};

// True when a new file can be created in the folder (a Windows-1251 path,
// "." for the working folder): one is created under a fresh name and
// deleted at once. False for a read-only folder or file system, a folder
// without permission to write, or a missing one.
bool FolderTakesNewFiles(std::string_view cp1251_folder);

// The user's own folder for page files as a Windows-1251 absolute path ending
// in "/": "$XDG_RUNTIME_DIR/tvshelf/" on Linux (without that variable,
// "$TMPDIR/tvshelf-<uid>/" or "/tmp/tvshelf-<uid>/"), "<temporary
// folder>\tvshelf\" on Windows. With `create`, a missing folder is made,
// open to this user only. Empty when there is none: it cannot be made, is
// not a folder (a link is refused), on Linux is not this user's own with
// mode 0700 (made by someone else at that name, or open to others), or its
// name has characters Windows-1251 lacks.
std::string UserPageFolder(bool create);

// A new folder for page files under a name no one had before, open to this
// user only, beside where UserPageFolder would be: on Linux made by mkdtemp
// as "tvshelf-<uid>-XXXXXX" in $XDG_RUNTIME_DIR or the temporary folder, on
// Windows "tvshelf-<process>-<random>" in the temporary folder. Used when
// the user's folder is refused (another user made something at its name);
// its maker removes it with RemovePageFolder. A Windows-1251 absolute path
// ending in "/", or empty when none could be made (nothing is left then).
std::string FreshPageFolder();

// Removes a folder FreshPageFolder made, once it is empty; a folder that
// still holds anything stays.
void RemovePageFolder(std::string_view cp1251_folder);

// Where UserPageFolder is, whether or not it exists, as a Windows-1251 path
// ending in the system's separator, for telling the user; characters
// Windows-1251 lacks become '?'. Empty when the system names no temporary
// folder (Windows).
std::string UserPageFolderName();

// The number of this process, as page names carry it.
unsigned long ProcessNumber();

// The "file://localhost/..." address of a file named by an absolute
// Windows-1251 path, as the web view is given it (UTF-8 on Linux).
std::string AbsoluteFileAddress(std::string_view cp1251_absolute_path);

// The address of the working folder, ending in "/", as a page's
// <base href> can hold it whatever the page's encoding: on Linux every byte
// but letters, digits, "/", "-", ".", "_" and "~" as %XX of the folder's
// UTF-8 name (a name that is not UTF-8 through /proc/<pid>/cwd, which
// names the same folder while this process lives); on Windows the
// Windows-1251 path with "%", "#", "?" and control bytes as %XX. Empty when
// the working folder cannot be read.
std::string WorkingFolderAddressForPage();

// ---- the viewer's choice of place, for the life of the process ----

// Chooses where the pages go, once at start-up: the working folder when the
// claim on it is held (or the file system allows no lock there) and it takes
// new files; the user's folder otherwise. A folder another viewer holds, or
// whose lock is refused, is never written for the rest of the run, even when
// no user folder can be had. Keeps the claim until the process ends.
void ChoosePagePlace();

// Gives up the working folder for the rest of the run, after a page could
// not be written there (a full disk, a folder made read-only meanwhile):
// pages go to the user's folder, or, when that is refused, to a
// FreshPageFolder removed by DeleteOwnPageFiles. False, with nothing
// changed, when neither can be had.
bool MovePagesToUserFolder();

// True once pages go to the user's folder.
bool PagesMoved();

// True while pages go to the working folder: not moved, and the folder not
// held by another viewer nor its lock refused.
bool WorkingFolderTakesPages();

// The path under which the file `name` ("111.htm", "Text.txt") is written
// now: `name` itself in the working folder, or the user folder with the
// process number before the extension ("111-4242.htm"). Empty when pages
// have no place: the working folder is another viewer's and no folder of
// the user's own could be had (the file functions refuse an empty path).
std::string PagePath(std::string_view name);

// Remembers that this viewer wrote the file at `path` (as PagePath gives
// it), so that DeleteOwnPageFiles removes it.
void NoteWrittenPage(const std::string& path);

// Deletes every file this viewer noted as written, and no other: another
// viewer's page in the same folder stays. Files already gone are skipped.
// A fresh folder this viewer made goes too.
void DeleteOwnPageFiles();

// Forgets the choice and the files noted, and lets the claim go (for tests).
void ResetPagePlace();
