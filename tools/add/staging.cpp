#include "staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "file_io.h"

namespace add {

namespace fs = std::filesystem;

const std::string kStagingPrefix = ".tvshelf-add-";

// A staging folder of a run that is not this one's: "<prefix><pid>-XXXXXX",
// or "<prefix>XXXXXX" from a version that named no process.
bool IsStagingName(const std::string& name) { return name.starts_with(kStagingPrefix) && name.size() > kStagingPrefix.size(); }

// The process a staging folder's name gives, 0 when it names none.
long StagingOwner(const std::string& name) {
  const std::string rest = name.substr(kStagingPrefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 9) return 0;
  for (std::size_t i = 0; i < dash; ++i)
    if (rest[i] < '0' || rest[i] > '9') return 0;
  return std::stol(rest.substr(0, dash));
}

// A temporary file of a version that wrote its pieces beside their places:
// ".<name>.tmp-XXXXXX" (a new piece) or ".<name>.old-XXXXXX" (a piece kept
// until its run ended).
bool IsOldTemporaryName(const std::string& name) {
  if (name.size() < 13 || name[0] != '.') return false;
  const std::string tail = name.substr(name.size() - 11, 5);
  return (tail == ".tmp-" || tail == ".old-") &&
         std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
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
    if (!IsPlainRelativePath(f[3]) || !IsPlainRelativePath(f[4]) || !f[4].starts_with("film/")) return std::nullopt;
    items.push_back({f[0] == "d", std::stoull(f[1]), std::stoull(f[2]), f[3], f[4]});
  }
  if (first) return std::nullopt;
  return items;
}

// Where a file piece's old version waits in the staging folder while the new
// one is in its place.
std::string OldPieceName(std::size_t index) { return "old-" + std::to_string(index); }

// Puts back whatever the plan's pieces replaced: each place that holds a
// planned inode gets its old piece back from the staging folder, or, when it
// had none, is moved into the folder. Safe to repeat after an interruption.
// False, with errno, when a rename fails; the folder must then be kept.
bool RollBack(const std::string& staging, const std::vector<PlanItem>& items,
              const std::function<void(const char*)>& step) {
  bool ok = true;
  for (std::size_t k = items.size(); k-- > 0;) {
    const PlanItem& item = items[k];
    struct stat st {};
    if (::lstat(item.place.c_str(), &st) != 0 || std::uint64_t(st.st_dev) != item.device ||
        std::uint64_t(st.st_ino) != item.inode)
      continue;
    const std::string here = staging + "/" + item.name, old = staging + "/" + OldPieceName(k);
    int rc;
    if (item.folder && Exists(here))  // swapped with the old folder, which is here
      rc = ::renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, item.place.c_str(), RENAME_EXCHANGE);
    else if (!item.folder && Exists(old))
      rc = ::rename(old.c_str(), item.place.c_str());
    else
      rc = ::rename(item.place.c_str(), here.c_str());
    if (rc != 0) ok = false;
    if (step) step("rolled back");
  }
  return ok;
}

Staging::Staging(const AddHooks& hooks) : hooks_(hooks) {
  dir_ = "film/" + kStagingPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(dir_.data())) throw Failure{"не удаётся создать временную папку в «film»: " + Errno()};
  Step("staging folder made");
}

Staging::~Staging() {
  if (!committed_ && !RollBack(dir_, items_, hooks_.step)) return;  // kept for the next run
  std::error_code ec;
  fs::remove_all(dir_, ec);
  Step("staging folder removed");
}

void Staging::Step(const char* what) const {
  if (hooks_.step) hooks_.step(what);
}

void Staging::Plan(const std::string& name, const std::string& place) {
  struct stat st {};
  const std::string here = dir_ + "/" + name;
  if (::lstat(here.c_str(), &st) != 0) throw Failure{"не удаётся прочесть " + Quoted(here) + ": " + Errno()};
  items_.push_back({S_ISDIR(st.st_mode), std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), name, place});
}

void Staging::PlaceAll() {
  const std::string plan = dir_ + "/plan";
  WriteNewFile(plan + ".new", PlanText(items_));
  if (::rename((plan + ".new").c_str(), plan.c_str()) != 0)
    throw Failure{"не удаётся записать " + Quoted(plan) + ": " + Errno()};
  SyncDirectory(dir_);
  Step("plan written");
  for (std::size_t k = 0; k < items_.size(); ++k) Place(k);
  // The commit: from here on the new pieces stay.
  if (::unlink(plan.c_str()) != 0) throw Failure{"не удаётся удалить " + Quoted(plan) + ": " + Errno()};
  committed_ = true;
  Step("committed");
}

int Staging::Rename(const std::string& from, const std::string& to) const {
  return hooks_.rename_file ? hooks_.rename_file(from.c_str(), to.c_str()) : ::rename(from.c_str(), to.c_str());
}

void Staging::Place(std::size_t k) {
  const PlanItem& item = items_[k];
  const std::string here = dir_ + "/" + item.name;
  const bool replacing = Exists(item.place);
  if (item.folder) {
    // A folder cannot be renamed over a full one: the two are swapped, and
    // the old one waits here.
    const int rc = replacing
                       ? ::renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, item.place.c_str(), RENAME_EXCHANGE)
                       : ::renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, item.place.c_str(), RENAME_NOREPLACE);
    if (rc != 0) throw Failure{"не удаётся поставить на место папку " + Quoted(item.place) + ": " + Errno()};
  } else {
    if (replacing) {
      const std::string old = dir_ + "/" + OldPieceName(k);
      if (::link(item.place.c_str(), old.c_str()) != 0)
        throw Failure{"не удаётся сохранить прежний " + Quoted(item.place) + ": " + Errno()};
      Step("old piece kept");
    }
    if (Rename(here, item.place) != 0)
      throw Failure{"не удаётся переименовать " + Quoted(here) + " в " + Quoted(item.place) + ": " + Errno()};
  }
  Step("piece placed");
}

}  // namespace add
