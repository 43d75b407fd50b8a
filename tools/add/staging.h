// Staging and putting into place.
//
// A run writes everything into one staging folder in film/, named
// ".tvshelf-add-<pid>-XXXXXX", and only then puts the pieces into place by
// renames, the list last. Before the first rename it writes a plan into the
// folder: each piece's name there, the path it goes to and the inode it has
// (a rename keeps it). Removing the plan is the commit. So a run killed at
// any moment leaves at most a staging folder: without a plan, nothing outside
// it was touched; with one, every path that holds one of the planned inodes
// was put there by the run and is moved back, the old piece (kept in the
// folder) returning to its place. The next run does that for every staging
// folder whose run is gone, before it looks at the catalogue.
//
// film/ may be shared: a group-writable folder where other users make
// entries too. So a staging folder found there is replayed only when it is
// this user's own private folder, as mkdtemp made it, holding a plan of this
// user's; any other is left alone and reported. Every place and piece is
// reached from an open folder one name at a time, never through a link, so
// that nothing outside film/ and the staging folder is ever moved.
//
// Runs in one catalogue take turns: each holds an exclusive lock on film/
// for as long as it may change anything, so two runs never write the list at
// once, and a staging folder found while holding the lock is a dead run's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "add_hooks.h"
#include "run_common.h"

namespace add {

// A staging folder of a run that is not this one's: "<prefix><pid>-XXXXXX",
// or "<prefix>XXXXXX" from a version that named no process.
bool IsStagingName(const std::string& name);

// The process a staging folder's name gives, 0 when it names none.
long StagingOwner(const std::string& name);

// One piece put into place from the staging folder.
struct PlanItem {
  bool folder = false;
  std::uint64_t device = 0, inode = 0;  // of the new piece
  std::string name;                     // in the staging folder
  std::string place;                    // relative to the catalogue
};

// The plan's pieces; empty when the text is not a whole plan or names a path
// outside film/ or outside the staging folder.
std::optional<std::vector<PlanItem>> ParsePlan(const std::string& text);

// Opens the folder `path` (a plain relative path; empty: `base` itself)
// beneath the open folder `base`, one name at a time, following no link.
// An invalid handle, with errno, when a part is missing, a link or not a
// folder.
FileHandle OpenFolderBeneath(int base, const std::string& path);

// Puts back whatever the plan's pieces replaced: each place (beneath `film`,
// the open folder film/) that holds a planned inode gets its old piece back
// from the staging folder `staging`, or, when it had none, is moved into the
// folder. Safe to repeat after an interruption. Returns the number of places
// put back; -1, with errno, when a rename fails: the folder must then be kept.
int RollBack(int film, int staging, const std::vector<PlanItem>& items,
             const std::function<void(const char*)>& step);

// The names in an open folder, "." and ".." left out; nothing when it cannot
// be read.
std::optional<std::vector<std::string>> NamesIn(int folder);

// Removes everything inside the open folder `dir`, never through a link;
// false when something stays.
bool EmptyFolder(int dir);

// This run's staging folder: made in film/ (the working directory is the
// catalogue), removed when the run ends, after putting back what it replaced
// unless the run committed. Making it throws a Failure.
class Staging {
 public:
  explicit Staging(const AddHooks& hooks);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const std::string& dir() const { return dir_; }

  // Tells the hooks a step was done.
  void Step(const char* what) const;

  // Plans `name` (in the folder) to go to `place`; throws a Failure when
  // `name` is not there.
  void Plan(const std::string& name, const std::string& place);

  // Writes the plan, then puts every piece into place in order. On a failure
  // throws; the destructor puts the old pieces back.
  void PlaceAll();

 private:
  void Place(std::size_t k);

  const AddHooks& hooks_;
  std::string dir_;
  FileHandle film_, own_;  // film/ and the staging folder, open
  std::vector<PlanItem> items_;
  bool committed_ = false;
};

}  // namespace add
