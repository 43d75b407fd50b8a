#include "leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "catalogue/preference_file.h"
#include "names.h"
#include "staging.h"

namespace add {

namespace fs = std::filesystem;

CatalogueGuard::CatalogueGuard(std::ostream& out, const AddHooks& hooks) : out_(out), hooks_(hooks) {}

// Takes the catalogue's lock for the rest of the run: film/ must exist.
// Another run holding it ends this one. A file system without locks
// leaves the run unlocked (`locked_` false).
void CatalogueGuard::Lock() {
  lock_ = FileHandle(::open("film", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock_) throw Failure{"не удаётся открыть папку «film»: " + Errno()};
  if (::flock(Fd(lock_), LOCK_EX | LOCK_NB) == 0) {
    locked_ = true;
  } else if (errno == EWOULDBLOCK) {
    throw Failure{"в этом каталоге уже работает другой tvshelf-add; дождитесь, пока он закончит"};
  }
}

// Whether a staging folder's run is over: certain under the lock; without
// one, when the process its name gives is gone.
bool CatalogueGuard::RunIsOver(const std::string& name) const {
  if (locked_) return true;
  const long pid = StagingOwner(name);
  return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes what killed runs left in film/: staging folders (after putting
// back what they had replaced) and the temporary files of earlier versions.
// A list left by such a version that names this series, while the list
// does not, shows its folder as half added: it is replaced like a series
// of its own. Notes go to `out`; a staging folder that cannot be undone
// ends the run.
bool CatalogueGuard::CleanUp(const std::string& name_cp, const std::string& series_dir) {
  bool half_added = false;
  std::vector<std::string> names;
  if (DIR* dir = ::opendir("film")) {
    const std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, ::closedir);
    while (const dirent* e = ::readdir(dir)) names.push_back(e->d_name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = "film/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (IsStagingName(name) && S_ISDIR(st.st_mode) && RunIsOver(name)) {
      RecoverStaging(path);
    } else if (locked_ && IsOldTemporaryName(name) && S_ISREG(st.st_mode)) {
      std::string bytes;
      if (name.starts_with("." + std::string(fs::path(kListFile).filename()) + ".tmp-") &&
          ReadFile(path, kMaxSettingsFileBytes, bytes) == ReadStatus::Read) {
        const auto listed = ListedSeries(bytes);
        if (std::find(listed.begin(), listed.end(), name_cp) != listed.end()) half_added = true;
      }
      if (::unlink(path.c_str()) == 0) out_ << "удалён " << Quoted(path) << ": остаток прерванного запуска\n";
    }
  }
  // An earlier version staged a replacement inside the series' folder.
  if (locked_ && IsDirectory(series_dir)) {
    names.clear();
    if (DIR* dir = ::opendir(series_dir.c_str())) {
      const std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, ::closedir);
      while (const dirent* e = ::readdir(dir)) names.push_back(e->d_name);
    }
    for (const std::string& name : names)
      if (IsStagingName(name)) {
        std::error_code ec;
        if (fs::remove_all(series_dir + "/" + name, ec) != static_cast<std::uintmax_t>(-1) && !ec)
          out_ << "удалена " << Quoted(series_dir + "/" + name) << ": остаток прерванного запуска\n";
      }
  }
  return half_added;
}

// Undoes a dead run's staging folder by its plan and removes it.
void CatalogueGuard::RecoverStaging(const std::string& path) {
  std::string text;
  const ReadStatus read = ReadFile(path + "/plan", kMaxPlanBytes, text);
  std::vector<PlanItem> items;
  if (read != ReadStatus::Failed || errno != ENOENT) {
    const auto plan = read == ReadStatus::Read ? ParsePlan(text) : std::nullopt;
    if (!plan)
      throw Failure{"в " + Quoted(path) + " остался план прерванного запуска, но прочесть его нельзя; "
                    "посмотрите, что в этой папке, и удалите её сами"};
    items = *plan;
  }
  if (!RollBack(path, items, hooks_.step))
    throw Failure{"не удаётся вернуть на место то, что заменил прерванный запуск (" + Quoted(path) + "): " + Errno()};
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) throw Failure{"не удаётся удалить " + Quoted(path) + ": " + ec.message()};
  out_ << "удалена " << Quoted(path) << ": остаток прерванного запуска"
       << (items.empty() ? "" : ", каталог возвращён к прежнему виду") << "\n";
  if (hooks_.step) hooks_.step("staging folder recovered");
}

}  // namespace add
