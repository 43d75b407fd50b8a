#include "leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "catalogue/catalogue_names.h"
#include "catalogue/preference_file.h"
#include "catalogue/series.h"
#include "check_folder_posix.h"
#include "catalogue_files.h"
#include "platform/encoding.h"
#include "staging.h"

namespace add {

namespace fs = std::filesystem;

CatalogueGuard::CatalogueGuard(std::ostream& out, const AddHooks& hooks) : out_(out), hooks_(hooks) {}

// Takes the catalogue's lock for the rest of the run: film/ must exist.
// Another run holding it ends this one. A file system without locks
// leaves the run unlocked (`locked_` false).
void CatalogueGuard::Lock() {
  lock_ = FileHandle(::open(CatalogueFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock_) throw Failure{"не удаётся открыть папку «film»: " + Errno()};
  const int rc = hooks_.lock ? hooks_.lock(Fd(lock_), LOCK_EX | LOCK_NB) : ::flock(Fd(lock_), LOCK_EX | LOCK_NB);
  if (rc == 0) {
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
// of its own. Notes go to `out`; a staging folder of this user's that cannot
// be undone ends the run. Folders named like staging folders that are not
// this user's own, or that the list names as series, are left alone.
bool CatalogueGuard::CleanUp(const std::string& name) {
  const std::string name_cp = Utf8ToCp1251(name);
  bool half_added = false;
  std::vector<std::string> listed;
  if (std::string bytes; ReadWholeArgumentFile(kListFile, kMaxSettingsFileBytes, &bytes) == WholeRead::Read)
    listed = ListedSeries(bytes);
  auto Listed = [&](const std::string& name) {
    return std::find(listed.begin(), listed.end(), Utf8ToCp1251(name)) != listed.end();
  };
  std::vector<std::string> names = NamesIn(Fd(lock_)).value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  for (const std::string& entry : names) {
    const std::string path = CatalogueEntryPath(entry);
    struct stat st {};
    if (::fstatat(Fd(lock_), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (IsStagingName(entry) && S_ISDIR(st.st_mode) && !Listed(entry) && RunIsOver(entry)) {
      RecoverStaging(entry);
    } else if (locked_ && !OldTemporaryOf(entry).empty() && S_ISREG(st.st_mode)) {
      std::string bytes;
      if (entry.starts_with("." + std::string(fs::path(kListFile).filename()) + ".tmp-") &&
          ReadWholeArgumentFile(path, kMaxSettingsFileBytes, &bytes) == WholeRead::Read) {
        const auto old_list = ListedSeries(bytes);
        if (std::find(old_list.begin(), old_list.end(), name_cp) != old_list.end()) half_added = true;
      }
      if (::unlinkat(Fd(lock_), entry.c_str(), 0) == 0)
        out_ << "удалён " << Quoted(path) << ": остаток прерванного запуска\n";
    }
  }
  // An earlier version staged a replacement inside the series' folder, which
  // stands in film/ under the series' name.
  const std::string series_dir = SeriesFolderPath(name);
  const FileHandle inside(::openat(Fd(lock_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (locked_ && inside) {
    for (const std::string& entry : NamesIn(Fd(inside)).value_or(std::vector<std::string>{})) {
      if (!IsStagingName(entry)) continue;
      const std::string path = series_dir + "/" + entry;
      struct stat st {};
      if (::fstatat(Fd(inside), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (const std::string why = NotOwnPrivateFolder(st); !why.empty()) {
        LeftAlone(path, why);
        continue;
      }
      const FileHandle dir(::openat(Fd(inside), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat now {};
      if (!dir || ::fstat(Fd(dir), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) continue;
      if (EmptyFolder(Fd(dir)) && ::unlinkat(Fd(inside), entry.c_str(), AT_REMOVEDIR) == 0) {
        out_ << "удалена " << Quoted(path) << ": остаток прерванного запуска\n";
      }
    }
  }
  return half_added;
}

// A note that a folder named like a staging folder stays as it is.
void CatalogueGuard::LeftAlone(const std::string& path, const std::string& why) {
  out_ << "оставлена " << Quoted(path) << " (по имени — временная папка tvshelf-add): " << why
       << "; tvshelf-add её не трогает и ничего по ней не возвращает\n";
}

// Undoes a dead run's staging folder `name` in film/ by its plan and removes
// it: only a folder this user's run could have made, with a plan this user
// wrote; any other is left alone with a note.
void CatalogueGuard::RecoverStaging(const std::string& name) {
  const std::string path = CatalogueEntryPath(name);
  struct stat st {};
  if (::fstatat(Fd(lock_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone meanwhile
  if (const std::string why = NotOwnPrivateFolder(st); !why.empty()) return LeftAlone(path, why);
  // Opened, it must still be the folder looked at.
  const FileHandle dir(::openat(Fd(lock_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat now {};
  if (!dir || ::fstat(Fd(dir), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
      !NotOwnPrivateFolder(now).empty())
    return LeftAlone(path, "её подменили, пока tvshelf-add на неё смотрел");

  std::vector<PlanItem> items;
  const FileHandle plan(::openat(Fd(dir), "plan", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (plan || errno != ENOENT) {
    std::string text;
    struct stat pst {};
    const bool mine = plan && ::fstat(Fd(plan), &pst) == 0 && pst.st_uid == ::geteuid();
    const auto parsed =
        mine && ReadWholeOpenFile(plan, kMaxPlanBytes, &text) == WholeRead::Read ? ParsePlan(text) : std::nullopt;
    if (!parsed)
      return LeftAlone(path, "в ней план прерванного запуска, но прочесть его нельзя; посмотрите, что в этой папке, "
                             "и удалите её сами");
    items = *parsed;
  }
  const int restored = RollBack(Fd(lock_), Fd(dir), items, hooks_.step);
  if (restored < 0)
    throw Failure{"не удаётся вернуть на место то, что заменил прерванный запуск (" + Quoted(path) + "): " + Errno()};
  if (!EmptyFolder(Fd(dir)) || ::unlinkat(Fd(lock_), name.c_str(), AT_REMOVEDIR) != 0)
    throw Failure{"не удаётся удалить " + Quoted(path) + ": " + Errno()};
  out_ << "удалена " << Quoted(path) << ": остаток прерванного запуска"
       << (restored == 0 ? "" : ", каталог возвращён к прежнему виду") << "\n";
  if (hooks_.step) hooks_.step("staging folder recovered");
}

}  // namespace add
