// The catalogue's lock, and what killed runs left in film/.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "add_hooks.h"
#include "run_common.h"

namespace add {

// Holds film/'s lock for the run and cleans up after killed runs. The
// working directory is the catalogue.
class CatalogueGuard {
 public:
  CatalogueGuard(std::ostream& out, const AddHooks& hooks);

  // Takes the catalogue's lock for the rest of the run: film/ must exist.
  // Another run holding it ends this one (a Failure). A file system without
  // locks leaves the run unlocked: it then checks, just before it puts its
  // pieces into place, that the list is still as it read it.
  void Lock();
  // Whether Lock() was called and film/ opened.
  bool held() const { return bool(lock_); }
  // Whether the lock was taken: false on a file system without locks.
  bool locked() const { return locked_; }

  // Removes what killed runs left in film/: staging folders (after putting
  // back what they had replaced) and the temporary files of earlier versions,
  // with a note on `out` for each. True when a list left by such a version
  // names the series `name` (UTF-8): its folder is then half added. A
  // staging folder that cannot be undone throws a Failure.
  bool CleanUp(const std::string& name);

 private:
  bool RunIsOver(const std::string& name) const;
  void RecoverStaging(const std::string& name);
  void LeftAlone(const std::string& path, const std::string& why);

  std::ostream& out_;
  const AddHooks& hooks_;
  FileHandle lock_;      // film/, locked while this run may change it
  bool locked_ = false;
};

}  // namespace add
