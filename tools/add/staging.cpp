#include "staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "catalogue/catalogue_names.h"
#include "catalogue/series.h"
#include "check_folder_posix.h"
#include "run_common.h"

namespace add {

namespace {

// "film/": how every place of a plan begins.
std::string InFilm() { return CatalogueEntryPath(""); }

}  // namespace

// A staging folder of a run that is not this one's: "<prefix><pid>-XXXXXX",
// or "<prefix>XXXXXX" from a version that named no process.
bool IsStagingName(const std::string& name) { return name.starts_with(StagingFolderPrefix) && name.size() > StagingFolderPrefix.size(); }

// The process a staging folder's name gives, 0 when it names none.
long StagingOwner(const std::string& name) {
  const std::string rest = name.substr(StagingFolderPrefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 9) return 0;
  for (std::size_t i = 0; i < dash; ++i)
    if (rest[i] < '0' || rest[i] > '9') return 0;
  return std::stol(rest.substr(0, dash));
}

// The plan as text: a first line naming the format, then a line per piece,
// its fields separated by tabs (names hold no control characters).
std::string PlanText(const std::vector<PlanItem>& items) {
  std::string text = "tvshelf-add plan 1\n";
  for (const PlanItem& i : items)
    text += std::string(i.folder ? "d" : "f") + "\t" + std::to_string(i.device) + "\t" + std::to_string(i.inode) + "\t" +
            i.name + "\t" + i.place + "\n";
  return text;
}

// A relative path without empty, "." or ".." parts.
bool IsPlainRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  for (std::size_t from = 0;;) {
    const std::size_t slash = path.find('/', from);
    const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    from = slash + 1;
  }
}

// The plan's pieces; empty when the text is not a whole plan.
std::optional<std::vector<PlanItem>> ParsePlan(const std::string& text) {
  std::vector<PlanItem> items;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;  // cut short
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != "tvshelf-add plan 1") return std::nullopt;
      first = false;
      continue;
    }
    std::vector<std::string> f;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      f.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (f.size() != 5 || (f[0] != "d" && f[0] != "f") || f[3].empty() || f[4].empty() ||
        f[1].find_first_not_of("0123456789") != std::string::npos || f[1].empty() ||
        f[2].find_first_not_of("0123456789") != std::string::npos || f[2].empty())
      return std::nullopt;
    // Only paths a run writes: pieces inside the staging folder, places
    // inside film/; a plan found on disk is not trusted further.
    if (!IsPlainRelativePath(f[3]) || !IsPlainRelativePath(f[4]) || !f[4].starts_with(InFilm())) return std::nullopt;
    items.push_back({f[0] == "d", std::stoull(f[1]), std::stoull(f[2]), f[3], f[4]});
  }
  if (first) return std::nullopt;
  return items;
}

// Where a file piece's old version waits in the staging folder while the new
// one is in its place.
std::string OldPieceName(std::size_t index) { return "old-" + std::to_string(index); }

// The folder part and the last name of a plain relative path.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

FileHandle OpenFolderBeneath(int base, const std::string& path) {
  FileHandle at(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  for (std::size_t from = 0; at && from < path.size();) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    const std::string part = path.substr(from, slash - from);
    if (part.empty() || part == "." || part == "..") {
      errno = EINVAL;
      return {};
    }
    at = FileHandle(::openat(Fd(at), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    from = slash + 1;
  }
  return at;
}

namespace {

// A place or a piece reached from its folder: the folder open, the last name.
struct Spot {
  FileHandle dir;
  std::string name;
  explicit operator bool() const { return bool(dir); }
  int fd() const { return Fd(dir); }
};

// `path` (plain, relative to `base`) as its open folder and last name.
Spot SpotBeneath(int base, const std::string& path) {
  auto [folder, name] = SplitLast(path);
  return {OpenFolderBeneath(base, folder), std::move(name)};
}

// What is at `name` in the open folder `dir`, links not followed.
bool StatAt(int dir, const std::string& name, struct stat& st) {
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ExistsAt(int dir, const std::string& name) {
  struct stat st {};
  return StatAt(dir, name, st);
}

}  // namespace

// Puts back whatever the plan's pieces replaced: each place that holds a
// planned inode gets its old piece back from the staging folder, or, when it
// had none, is moved into the folder. Safe to repeat after an interruption.
// The number of places put back; -1, with errno, when a rename fails: the
// folder must then be kept.
int RollBack(int film, int staging, const std::vector<PlanItem>& items,
             const std::function<void(const char*)>& step) {
  bool ok = true;
  int done = 0;
  for (std::size_t k = items.size(); k-- > 0;) {
    const PlanItem& item = items[k];
    // Places are "film/...": beneath the open film/.
    const Spot place = SpotBeneath(film, item.place.substr(InFilm().size()));
    struct stat st {};
    if (!place || !StatAt(place.fd(), place.name, st) || std::uint64_t(st.st_dev) != item.device ||
        std::uint64_t(st.st_ino) != item.inode)
      continue;
    const Spot here = SpotBeneath(staging, item.name);
    const std::string old = OldPieceName(k);
    int rc;
    if (!here) {
      rc = -1;
    } else if (item.folder && ExistsAt(here.fd(), here.name)) {  // swapped with the old folder, which is here
      rc = ::renameat2(here.fd(), here.name.c_str(), place.fd(), place.name.c_str(), RENAME_EXCHANGE);
    } else if (!item.folder && ExistsAt(staging, old)) {
      rc = ::renameat(staging, old.c_str(), place.fd(), place.name.c_str());
    } else {
      rc = ::renameat(place.fd(), place.name.c_str(), here.fd(), here.name.c_str());
    }
    if (rc != 0) ok = false;
    else ++done;
    if (step) step("rolled back");
  }
  return ok ? done : -1;
}

std::optional<std::vector<std::string>> NamesIn(int folder) {
  FileHandle copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  DIR* d = copy ? ::fdopendir(Fd(copy)) : nullptr;
  if (!d) return std::nullopt;
  copy.release();  // the listing closes it
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(d, ::closedir);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  return names;
}

bool EmptyFolder(int dir) {
  const auto names = NamesIn(dir);
  if (!names) return false;
  bool ok = true;
  for (const std::string& name : *names) {
    struct stat st {};
    if (!StatAt(dir, name, st)) continue;
    if (S_ISDIR(st.st_mode)) {
      const FileHandle inner(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      ok = inner && EmptyFolder(Fd(inner)) && ok;
      ok = ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = ::unlinkat(dir, name.c_str(), 0) == 0 && ok;
    }
  }
  return ok;
}

Staging::Staging(const AddHooks& hooks) : hooks_(hooks) {
  film_ = FileHandle(::open(CatalogueFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!film_) throw Failure{"не удаётся открыть папку «film»: " + Errno()};
  dir_ = CatalogueEntryPath(StagingFolderPrefix + std::to_string(::getpid()) + "-XXXXXX");
  if (!::mkdtemp(dir_.data())) throw Failure{"не удаётся создать временную папку в «film»: " + Errno()};
  own_ = FileHandle(
      ::openat(Fd(film_), dir_.c_str() + InFilm().size(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!own_ || ::fstat(Fd(own_), &st) != 0 || !NotOwnPrivateFolder(st).empty()) {
    // Changed under the run's hands by someone else: not used, not removed.
    throw Failure{"временную папку " + Quoted(dir_) + " подменили сразу после создания; в «film» пишет кто-то ещё"};
  }
  Step("staging folder made");
}

Staging::~Staging() {
  if (!own_) return;
  if (!committed_ && RollBack(Fd(film_), Fd(own_), items_, hooks_.step) < 0) return;  // kept for the next run
  if (EmptyFolder(Fd(own_))) ::unlinkat(Fd(film_), dir_.c_str() + 5, AT_REMOVEDIR);
  Step("staging folder removed");
}

void Staging::Step(const char* what) const {
  if (hooks_.step) hooks_.step(what);
}

void Staging::Plan(const std::string& name, const std::string& place) {
  struct stat st {};
  const Spot here = SpotBeneath(Fd(own_), name);
  if (!here || !StatAt(here.fd(), here.name, st))
    throw Failure{"не удаётся прочесть " + Quoted(dir_ + "/" + name) + ": " + Errno()};
  items_.push_back({S_ISDIR(st.st_mode), std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), name, place});
}

void Staging::PlaceAll() {
  const std::string plan = dir_ + "/plan";
  WriteNewFile(plan + ".new", PlanText(items_));
  if (::renameat(Fd(own_), "plan.new", Fd(own_), "plan") != 0)
    throw Failure{"не удаётся записать " + Quoted(plan) + ": " + Errno()};
  ::fsync(Fd(own_));
  Step("plan written");
  for (std::size_t k = 0; k < items_.size(); ++k) Place(k);
  // The commit: from here on the new pieces stay.
  if (::unlinkat(Fd(own_), "plan", 0) != 0) throw Failure{"не удаётся удалить " + Quoted(plan) + ": " + Errno()};
  committed_ = true;
  Step("committed");
}

void Staging::Place(std::size_t k) {
  const PlanItem& item = items_[k];
  const std::string from = dir_ + "/" + item.name;
  const Spot here = SpotBeneath(Fd(own_), item.name);
  const Spot place = SpotBeneath(Fd(film_), item.place.substr(InFilm().size()));
  if (!here || !place)
    throw Failure{"не удаётся поставить на место " + Quoted(item.place) + ": на пути к нему ссылка или не папка (" +
                  Errno() + ")"};
  const bool replacing = ExistsAt(place.fd(), place.name);
  if (item.folder) {
    // A folder cannot be renamed over a full one: the two are swapped, and
    // the old one waits here.
    const int rc = ::renameat2(here.fd(), here.name.c_str(), place.fd(), place.name.c_str(),
                               replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE);
    if (rc != 0) throw Failure{"не удаётся поставить на место папку " + Quoted(item.place) + ": " + Errno()};
  } else {
    if (replacing) {
      const std::string old = OldPieceName(k);
      if (::linkat(place.fd(), place.name.c_str(), Fd(own_), old.c_str(), 0) != 0)
        throw Failure{"не удаётся сохранить прежний " + Quoted(item.place) + ": " + Errno()};
      Step("old piece kept");
    }
    const int rc = hooks_.rename_file
                       ? hooks_.rename_file(from.c_str(), item.place.c_str())
                       : ::renameat(here.fd(), here.name.c_str(), place.fd(), place.name.c_str());
    if (rc != 0)
      throw Failure{"не удаётся переименовать " + Quoted(from) + " в " + Quoted(item.place) + ": " + Errno()};
  }
  Step("piece placed");
}

}  // namespace add
