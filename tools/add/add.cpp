#include "add.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "check.h"
#include "images.h"
#include "media.h"
#include "names.h"
#include "catalogue/catalogue_names.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "catalogue/preference_file.h"
#include "catalogue/series.h"

namespace fs = std::filesystem;

namespace {

int Fd(const FileHandle& file) { return static_cast<int>(file.native()); }

const std::string kListFile = "film/список_фильмов.txt";  // file-system name (UTF-8)

std::string Quoted(const std::string& s) { return "«" + s + "»"; }

std::string Errno() { return std::strerror(errno); }

// An error of the run: the message (Russian) that ends it with status 2.
struct Failure {
  std::string message;
};

// Caps on what is read whole. A sidecar holds one paragraph; a poster is
// refused by the picture decoder beyond its byte cap anyway; settings files
// have the cap the viewer and the checker read them with.
constexpr std::size_t kMaxSidecarBytes = std::size_t(1) << 20;
constexpr std::size_t kMaxPosterBytes = std::size_t(kMaxPictureBytes);
constexpr std::size_t kMaxPlanBytes = 64 * 1024;

std::string Mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " МиБ"; }

enum class ReadStatus { Read, Failed, TooLarge };

// Reads a whole regular file of at most `cap` bytes. Failed (errno set) when
// it cannot be opened or read, or is not a regular file; TooLarge when it is
// larger than the cap, found before reading or when it grows while read.
// `bytes` holds what was read only on Read.
ReadStatus ReadFile(const std::string& path, std::size_t cap, std::string& bytes) {
  const FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return ReadStatus::Failed;
  struct stat st {};
  if (::fstat(Fd(fd), &st) != 0) return ReadStatus::Failed;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return ReadStatus::Failed;
  }
  if (std::uint64_t(st.st_size) > cap) return ReadStatus::TooLarge;
  bytes.clear();
  bytes.reserve(std::size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(Fd(fd), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadStatus::Failed;
    if (n == 0) return ReadStatus::Read;
    if (std::size_t(n) > cap - bytes.size()) return ReadStatus::TooLarge;
    bytes.append(buf, std::size_t(n));
  }
}

// Writes a new file in full and flushes it to the disk; the file must not
// exist. Errors: the file is removed and a Failure thrown.
void WriteNewFile(const std::string& path, std::string_view bytes) {
  FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) throw Failure{"не удаётся создать " + Quoted(path) + ": " + Errno()};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(Fd(fd), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = Errno();
      ::unlink(path.c_str());
      throw Failure{"не удаётся записать " + Quoted(path) + ": " + why};
    }
    done += std::size_t(n);
  }
  if (::fsync(Fd(fd)) != 0 || ::close(static_cast<int>(fd.release())) != 0) {
    const std::string why = Errno();
    ::unlink(path.c_str());
    throw Failure{"не удаётся записать " + Quoted(path) + ": " + why};
  }
}

void SyncDirectory(const std::string& dir) {
  const FileHandle fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(Fd(fd));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Goes back to the working directory it found when it ends.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirectoryGuard() {
    if (fd_ && ::fchdir(Fd(fd_)) != 0) {
      // Nothing more can be done; the process is about to report and end.
    }
  }

 private:
  FileHandle fd_;
};

// The signals that would end the program, held back while files are renamed
// into place, so that the catalogue is never left half changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// ---- Staging and putting into place ----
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
// Runs in one catalogue take turns: each holds an exclusive lock on film/
// for as long as it may change anything, so two runs never write the list at
// once, and a staging folder found while holding the lock is a dead run's.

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

// One piece put into place from the staging folder.
struct PlanItem {
  bool folder = false;
  std::uint64_t device = 0, inode = 0;  // of the new piece
  std::string name;                     // in the staging folder
  std::string place;                    // relative to the catalogue
};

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

// This run's staging folder: made in film/, removed when the run ends,
// after putting back what it replaced unless the run committed.
class Staging {
 public:
  Staging(const AddHooks& hooks) : hooks_(hooks) {
    dir_ = "film/" + kStagingPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(dir_.data())) throw Failure{"не удаётся создать временную папку в «film»: " + Errno()};
    Step("staging folder made");
  }
  ~Staging() {
    if (!committed_ && !RollBack(dir_, items_, hooks_.step)) return;  // kept for the next run
    std::error_code ec;
    fs::remove_all(dir_, ec);
    Step("staging folder removed");
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const std::string& dir() const { return dir_; }

  void Step(const char* what) const {
    if (hooks_.step) hooks_.step(what);
  }

  // Plans `name` (in the folder) to go to `place`.
  void Plan(const std::string& name, const std::string& place) {
    struct stat st {};
    const std::string here = dir_ + "/" + name;
    if (::lstat(here.c_str(), &st) != 0) throw Failure{"не удаётся прочесть " + Quoted(here) + ": " + Errno()};
    items_.push_back({S_ISDIR(st.st_mode), std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), name, place});
  }

  // Writes the plan, then puts every piece into place in order. On a failure
  // throws; the destructor puts the old pieces back.
  void PlaceAll() {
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

 private:
  int Rename(const std::string& from, const std::string& to) const {
    return hooks_.rename_file ? hooks_.rename_file(from.c_str(), to.c_str()) : ::rename(from.c_str(), to.c_str());
  }

  void Place(std::size_t k) {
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

  const AddHooks& hooks_;
  std::string dir_;
  std::vector<PlanItem> items_;
  bool committed_ = false;
};

struct SourceFile {
  std::string path;  // absolute, normalised
  std::string name;  // the file's own name
};

struct Episode {
  SourceFile file;
  VideoInfo info;
  EpisodeText text;
  std::string sidecar;  // path, when there is one
  bool still = false;
};

void SortEpisodes(std::vector<SourceFile>& files) {
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) {
    if (a.name != b.name) return EpisodeLess(a.name, b.name);
    return a.path < b.path;
  });
}

// The files named on the command line, folders opened (one level; dot files
// and sub-folders skipped, the latter with a note). Each folder's files are
// sorted into episode order, and so is each run of files named one by one;
// folders and runs keep the order they were given in (a season after
// another).
std::vector<SourceFile> CollectSources(const std::vector<std::string>& sources, std::ostream& out) {
  std::vector<SourceFile> files, loose;
  auto flush_loose = [&] {
    SortEpisodes(loose);
    files.insert(files.end(), loose.begin(), loose.end());
    loose.clear();
  };
  for (const std::string& source : sources) {
    const fs::path abs = fs::absolute(source).lexically_normal();
    struct stat st {};
    if (::stat(abs.c_str(), &st) != 0) throw Failure{"нет такого файла или папки: " + Quoted(source)};
    if (S_ISDIR(st.st_mode)) {
      flush_loose();
      DIR* dir = ::opendir(abs.c_str());
      if (!dir) throw Failure{"не удаётся открыть папку " + Quoted(source) + ": " + Errno()};
      const std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, ::closedir);
      std::vector<SourceFile> found;
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        const fs::path p = abs / name;
        struct stat est {};
        if (::stat(p.c_str(), &est) != 0) continue;
        if (S_ISDIR(est.st_mode)) {
          out << "пропущена папка " << Quoted(p.string()) << ": вложенные папки не просматриваются\n";
          continue;
        }
        if (S_ISREG(est.st_mode)) found.push_back({p.string(), name});
      }
      SortEpisodes(found);
      files.insert(files.end(), found.begin(), found.end());
    } else if (S_ISREG(st.st_mode)) {
      loose.push_back({abs.string(), abs.filename().string()});
    } else {
      throw Failure{"это не файл и не папка: " + Quoted(source)};
    }
  }
  flush_loose();
  // A file named twice counts once, where it first stands.
  std::vector<SourceFile> unique;
  for (const SourceFile& f : files)
    if (std::none_of(unique.begin(), unique.end(), [&](const SourceFile& u) { return u.path == f.path; }))
      unique.push_back(f);
  return unique;
}

std::string Stem(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsTextName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "txt";
}

std::string DefaultName(const std::vector<std::string>& sources) {
  for (const std::string& s : sources) {
    const fs::path abs = fs::absolute(s).lexically_normal();
    const fs::path folder = IsDirectory(abs.string()) ? abs : abs.parent_path();
    const fs::path clean = folder.filename().empty() ? folder.parent_path() : folder;
    if (!clean.filename().empty()) return clean.filename().string();
  }
  return {};
}

// "K из N  название  [#####.....]" on one line, redrawn in place.
void Progress(std::ostream& err, int k, int n, const std::string& name) {
  constexpr int kBar = 20;
  const int filled = n ? k * kBar / n : kBar;
  std::string shown = name;
  if (shown.size() > 40) {
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "…";
  }
  err << "\r\033[K" << "кадры: " << k << " из " << n << "  [" << std::string(std::size_t(filled), '#')
      << std::string(std::size_t(kBar - filled), '.') << "]  " << shown << std::flush;
}

class Run {
 public:
  Run(const AddOptions& o, std::ostream& out, std::ostream& err, const AddHooks& hooks)
      : o_(o), out_(out), err_(err), hooks_(hooks) {}

  int Go() {
    Prepare();
    if (o_.dry_run) {
      PrintPlan();
      return kAddClean;
    }
    Write();
    return Check();
  }

 private:
  bool Stopped() const { return o_.stop && *o_.stop; }
  void StopIfAsked() const {
    if (Stopped()) throw Failure{"прервано: каталог не изменён"};
  }

  void Prepare() {
    // Sources are resolved against the directory the command was given in.
    std::vector<SourceFile> files = CollectSources(o_.sources, out_);

    name_ = CollapseBlanks(o_.name.empty() ? DefaultName(o_.sources) : o_.name);
    const std::string outside = FirstCharacterOutsideCp1251(name_);
    if (!outside.empty())
      throw Failure{"в названии сериала " + Quoted(name_) + " есть символ " + outside +
                    ", которого нет в кодировке Windows-1251, а программа читает каталог только в ней; "
                    "задайте название сами: --name НАЗВАНИЕ"};
    if (const std::string problem = SeriesNameProblem(name_); !problem.empty())
      throw Failure{"название " + Quoted(name_) + " не годится: " + problem + "; задайте другое: --name НАЗВАНИЕ"};
    name_cp_ = Utf8ToCp1251(name_);

    if (!o_.poster.empty()) {
      std::string bytes;
      const ReadStatus read = ReadFile(fs::absolute(o_.poster).string(), kMaxPosterBytes, bytes);
      if (read == ReadStatus::TooLarge)
        throw Failure{"постер " + Quoted(o_.poster) + " больше " + Mebibytes(kMaxPosterBytes) +
                      ": таких картинок программа не читает"};
      if (read == ReadStatus::Failed)
        throw Failure{"не удаётся прочесть постер " + Quoted(o_.poster) + ": " + Errno()};
      const auto picture = DecodePictureBytes(bytes);
      if (!picture)
        throw Failure{"постер " + Quoted(o_.poster) + " — не картинка, которую читает программа (JPEG, PNG, BMP, ICO)"};
      poster_bytes_ = PosterFromPicture(*picture);
    }

    // The catalogue: from here on every path is relative to it.
    catalogue_ = fs::absolute(o_.catalogue).lexically_normal().string();
    while (catalogue_.size() > 1 && catalogue_.back() == '/') catalogue_.pop_back();
    if (!IsDirectory(catalogue_)) throw Failure{"нет папки каталога " + Quoted(o_.catalogue)};
    char* real = ::realpath(catalogue_.c_str(), nullptr);
    real_catalogue_ = real ? real : catalogue_;
    std::free(real);
    if (::chdir(catalogue_.c_str()) != 0) throw Failure{"не удаётся войти в папку " + Quoted(o_.catalogue) + ": " + Errno()};
    if (Exists("film") && !IsDirectory("film")) throw Failure{"в каталоге «film» — не папка"};

    FindEpisodes(files);
    CheckExisting();
  }

  void FindEpisodes(const std::vector<SourceFile>& files) {
    // A text file named like another file's stem is that file's sidecar.
    std::map<std::string, std::string> stems;  // folder/stem of non-text files
    for (const SourceFile& f : files)
      if (!IsTextName(f.name)) stems[(fs::path(f.path).parent_path() / Stem(f.name)).string()] = f.path;
    std::map<std::string, std::string> sidecar_of;  // video path -> sidecar path
    std::vector<SourceFile> candidates;
    for (const SourceFile& f : files) {
      if (IsTextName(f.name)) {
        const auto it = stems.find((fs::path(f.path).parent_path() / Stem(f.name)).string());
        if (it != stems.end()) {
          sidecar_of[it->second] = f.path;
          continue;
        }
      }
      candidates.push_back(f);
    }

    for (const SourceFile& f : candidates) {
      StopIfAsked();
      VideoInfo info = media_.Discover(f.path);
      if (!info.is_video) {
        out_ << "пропущен " << Quoted(f.name) << ": " << info.why_not << "\n";
        continue;
      }
      Episode e;
      e.file = f;
      e.info = info;
      if (const auto it = sidecar_of.find(f.path); it != sidecar_of.end()) {
        e.sidecar = it->second;
      } else {
        // A file named on its own still has its text beside it.
        const std::string beside = (fs::path(f.path).parent_path() / (Stem(f.name) + ".txt")).string();
        struct stat st {};
        if (!IsTextName(f.name) && ::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) e.sidecar = beside;
      }
      episodes_.push_back(std::move(e));
    }
    if (episodes_.empty()) throw Failure{"среди указанных файлов нет ни одного видео"};

    const int total = int(episodes_.size());
    if (o_.first > 0 || o_.last > 0) {
      const int first = std::max(o_.first, 1), last = o_.last > 0 ? std::min(o_.last, total) : total;
      if (first > last)
        throw Failure{"серий " + std::to_string(total) + ", в них нет номеров " + std::to_string(o_.first) + "–" +
                      std::to_string(o_.last)};
      episodes_ = std::vector<Episode>(episodes_.begin() + (first - 1), episodes_.begin() + last);
    }
    if (episodes_.size() > 20) {
      std::string advice;
      for (int from = 1, part = 1; from <= int(episodes_.size()); from += 20, ++part) {
        const int to = std::min(from + 19, int(episodes_.size()));
        const int shift = o_.first > 0 ? o_.first - 1 : 0;
        advice += "  tvshelf-add --name \"" + name_ + " " + std::to_string(part) + "\" --episodes " +
                  std::to_string(from + shift) + "-" + std::to_string(to + shift) + " ...\n";
      }
      throw Failure{"видео " + std::to_string(episodes_.size()) +
                    ", а программа показывает у сериала не больше 20 серий. Разделите его на части, "
                    "например так (каждая часть — отдельный сериал, серии в ней нумеруются с 1):\n" +
                    advice};
    }

    for (std::size_t k = 0; k < episodes_.size(); ++k) {
      Episode& e = episodes_[k];
      Sidecar side;
      if (!e.sidecar.empty()) {
        std::string bytes;
        const ReadStatus read = ReadFile(e.sidecar, kMaxSidecarBytes, bytes);
        if (read == ReadStatus::Failed)
          throw Failure{"не удаётся прочесть " + Quoted(e.sidecar) + ": " + Errno()};
        if (read == ReadStatus::TooLarge) {
          // A description is one paragraph: a file this large is something else.
          out_ << "пропущен " << Quoted(e.sidecar) << ": больше " << Mebibytes(kMaxSidecarBytes)
               << ", это не описание серии\n";
          e.sidecar.clear();
        } else {
          side = ParseSidecar(bytes);
        }
      }
      std::string title = side.title.empty() ? TitleFromFileName(e.file.name) : side.title;
      if (title.empty() || Folded(title) == Folded(name_)) {
        const int number = EpisodeNumberInName(e.file.name);
        title = "Серия " + std::to_string(number > 0 ? number : int(k) + 1);
      }
      const std::string from_title = side.title.empty() ? e.file.path : e.sidecar;
      if (const std::string bad = FirstCharacterOutsideCp1251(title); !bad.empty())
        throw Failure{"в названии серии " + Quoted(title) + " (из " + Quoted(from_title) + ") есть символ " + bad +
                      ", которого нет в кодировке Windows-1251; переименуйте файл или задайте название в файле " +
                      Quoted(Stem(e.file.name) + ".txt") + " строкой «Название: ...»"};
      if (const std::string bad = FirstCharacterOutsideCp1251(side.description); !bad.empty())
        throw Failure{"в описании из " + Quoted(e.sidecar) + " есть символ " + bad +
                      ", которого нет в кодировке Windows-1251"};
      e.text.title = title;
      e.text.description = side.description;
      e.text.address = Address(e.file.path);
    }
  }

  // Relative to the catalogue when the file lies under it (as named, or
  // once links are resolved), else an absolute file address.
  std::string Address(const std::string& path) const {
    const std::string dir = catalogue_ == "/" ? "/" : catalogue_ + "/";
    if (path.starts_with(dir)) return EpisodeAddress(path, catalogue_);
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string resolved = real ? real : path;
    std::free(real);
    if (resolved.starts_with(real_catalogue_ == "/" ? "/" : real_catalogue_ + "/"))
      return EpisodeAddress(resolved, real_catalogue_);
    return EpisodeAddress(path, "");
  }

  // Text compared ignoring blanks and letter case (Latin and Cyrillic).
  static std::string Folded(const std::string& s) {
    std::string c = Utf8ToCp1251(CollapseBlanks(s));
    for (char& ch : c) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 'A' && b <= 'Z') ch = char(b + 32);
      if (b >= 0xC0 && b <= 0xDF) ch = char(b + 32);
    }
    return c;
  }

  // Takes the catalogue's lock for the rest of the run: film/ must exist.
  // Another run holding it ends this one. A file system without locks
  // leaves the run unlocked (`locked_` false).
  void LockCatalogue() {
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
  bool RunIsOver(const std::string& name) const {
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
  void CleanUpLeftovers() {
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
          if (std::find(listed.begin(), listed.end(), name_cp_) != listed.end()) half_added_ = true;
        }
        if (::unlink(path.c_str()) == 0) out_ << "удалён " << Quoted(path) << ": остаток прерванного запуска\n";
      }
    }
    // An earlier version staged a replacement inside the series' folder.
    if (locked_ && IsDirectory(series_dir_)) {
      names.clear();
      if (DIR* dir = ::opendir(series_dir_.c_str())) {
        const std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, ::closedir);
        while (const dirent* e = ::readdir(dir)) names.push_back(e->d_name);
      }
      for (const std::string& name : names)
        if (IsStagingName(name)) {
          std::error_code ec;
          if (fs::remove_all(series_dir_ + "/" + name, ec) != static_cast<std::uintmax_t>(-1) && !ec)
            out_ << "удалена " << Quoted(series_dir_ + "/" + name) << ": остаток прерванного запуска\n";
        }
    }
  }

  // Undoes a dead run's staging folder by its plan and removes it.
  void RecoverStaging(const std::string& path) {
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

  void CheckExisting() {
    series_dir_ = "film/" + name_;
    poster_path_ = "film/" + name_ + ".png";
    if (!o_.dry_run && IsDirectory("film")) {
      LockCatalogue();
      CleanUpLeftovers();
    } else if (o_.dry_run && IsDirectory("film")) {
      for (const auto& e : fs::directory_iterator("film", fs::directory_options::skip_permission_denied))
        if (IsStagingName(e.path().filename().string()))
          out_ << "в «film» остался след прерванного запуска " << Quoted(e.path().string())
               << ": его уберёт следующий запуск без --dry-run\n";
    }
    if (Exists(kListFile)) {
      const ReadStatus read = ReadFile(kListFile, kMaxSettingsFileBytes, list_bytes_);
      if (read == ReadStatus::TooLarge)
        throw Failure{Quoted(kListFile) + " больше " + Mebibytes(kMaxSettingsFileBytes) +
                      ": это не список сериалов, программа такой файл не читает"};
      if (read == ReadStatus::Failed) throw Failure{"не удаётся прочесть " + Quoted(kListFile) + ": " + Errno()};
    }
    const std::vector<std::string> listed = ListedSeries(list_bytes_);
    listed_ = std::find(listed.begin(), listed.end(), name_cp_) != listed.end();
    const bool present = listed_ || Exists(series_dir_) || Exists(poster_path_);
    if (present && !o_.replace && !(half_added_ && !listed_))
      throw Failure{"сериал " + Quoted(name_) + " уже есть в каталоге; чтобы заменить его, добавьте --replace, "
                    "или задайте другое название: --name НАЗВАНИЕ"};
    if (Exists(series_dir_) && !IsDirectory(series_dir_))
      throw Failure{Quoted(series_dir_) + " — не папка, заменить её нельзя"};
    // Every path through a link leads into the folder it names: replacing
    // would write the new file and stills there and delete the old stills
    // there, outside the catalogue.
    if (IsLink(series_dir_))
      throw Failure{Quoted(series_dir_) + " — ссылка на папку в другом месте; tvshelf-add не пишет через ссылки, "
                    "заменить такой сериал нельзя: поставьте на место ссылки саму папку или уберите ссылку"};
    if (present) {
      // Episodes kept in the series' own folder must survive the replacement.
      char* real = ::realpath(series_dir_.c_str(), nullptr);
      const std::string stills = real ? std::string(real) + "/" + name_ + "/" : std::string();
      std::free(real);
      for (const Episode& e : episodes_)
        if (!stills.empty() && e.file.path.starts_with(stills))
          throw Failure{"видео " + Quoted(e.file.path) + " лежит в папке кадров сериала, которую замена сотрёт; "
                        "перенесите его"};
    }
    if (!listed_) {
      insertion_ = InsertIntoList(list_bytes_, name_cp_);
      if (!insertion_.problem.empty()) throw Failure{insertion_.problem};
      if (insertion_.bytes.size() > kMaxSettingsFileBytes)
        throw Failure{"с новой строкой " + Quoted(kListFile) + " стал бы больше " + Mebibytes(kMaxSettingsFileBytes) +
                      ", и программа перестала бы его читать"};
    }
  }

  void PrintPlan() {
    out_ << "Сериал " << Quoted(name_) << ", серий: " << episodes_.size() << " (ничего не записано: --dry-run)\n";
    for (std::size_t k = 0; k < episodes_.size(); ++k) {
      const Episode& e = episodes_[k];
      out_ << "  " << NumberedTitle(int(k) + 1, e.text.title) << "  ←  " << e.file.name << "\n"
           << "      адрес: " << Cp1251ToUtf8(e.text.address) << "\n";
      if (!e.text.description.empty()) out_ << "      описание: " << e.text.description << "\n";
    }
    out_ << "Будут записаны:\n"
         << "  " << series_dir_ << "/" << name_ << ".txt\n"
         << "  " << series_dir_ << "/" << name_ << "/1.jpg … " << episodes_.size() << ".jpg (кадры "
         << kStillBox.width << "×" << kStillBox.height << " или меньше)\n"
         << "  " << poster_path_ << (o_.poster.empty() ? " (кадр первой серии с названием)" : " (из " + o_.poster + ")")
         << "\n";
    if (!listed_)
      out_ << "  " << kListFile << ": строка «" << Cp1251ToUtf8(SeriesNameKey) << insertion_.index << "=" << name_ << "»\n";
  }

  void Write() {
    if (!Exists("film") && ::mkdir("film", 0755) != 0)
      throw Failure{"не удаётся создать папку «film»: " + Errno()};
    if (!lock_) LockCatalogue();
    Staging staging(hooks_);
    // The series' folder as it will stand: its file and its stills.
    const std::string series = staging.dir() + "/series";
    const std::string stills = series + "/" + name_;
    if (::mkdir(series.c_str(), 0755) != 0 || ::mkdir(stills.c_str(), 0755) != 0)
      throw Failure{"не удаётся создать папку " + Quoted(stills) + ": " + Errno()};

    ReadFrames(stills, staging);
    WriteNewFile(series + "/" + name_ + ".txt", SeriesFileBytes(name_, Texts()));
    staging.Step("series file written");
    if (!poster_bytes_.empty()) {
      WriteNewFile(staging.dir() + "/poster.png", poster_bytes_);
      staging.Step("poster written");
    }
    if (!listed_) {
      WriteNewFile(staging.dir() + "/list.txt", insertion_.bytes);
      staging.Step("list written");
    }
    StopIfAsked();

    // A new series' folder goes into place whole; a replaced one keeps any
    // other files it holds and gets a new file and new stills.
    if (!Exists(series_dir_)) {
      staging.Plan("series", series_dir_);
    } else {
      staging.Plan("series/" + name_, series_dir_ + "/" + name_);
      staging.Plan("series/" + name_ + ".txt", series_dir_ + "/" + name_ + ".txt");
    }
    if (!poster_bytes_.empty()) staging.Plan("poster.png", poster_path_);
    // The list last: until it names the series, the viewer does not see it.
    if (!listed_) staging.Plan("list.txt", kListFile);
    {
      const SignalsHeld held;
      staging.PlaceAll();
    }
    SyncDirectory("film");
    SyncDirectory(series_dir_);
  }

  std::vector<EpisodeText> Texts() const {
    std::vector<EpisodeText> texts;
    for (const Episode& e : episodes_) texts.push_back(e.text);
    return texts;
  }

  void ReadFrames(const std::string& stills, const Staging& staging) {
    const int n = int(episodes_.size());
    std::optional<Frame> poster_frame;
    const bool want_poster = poster_bytes_.empty();
    for (int k = 0; k < n; ++k) {
      StopIfAsked();
      Episode& e = episodes_[std::size_t(k)];
      if (o_.progress) Progress(err_, k, n, e.file.name);
      const Size still = FitInside(e.info.aspect, kStillBox);
      // The first episode is read large enough for the poster too.
      const bool for_poster = want_poster && !poster_frame;
      const Size size = for_poster ? Cover(e.info.aspect, kPosterSize) : still;
      std::string why;
      auto frame = media_.Grab(e.file.path, e.info, size.width, size.height, why, o_.stop);
      StopIfAsked();
      if (!frame) {
        if (o_.progress) err_ << "\r\033[K" << std::flush;
        out_ << "серия " << k + 1 << " " << Quoted(e.file.name) << ": кадра нет (" << why << ")\n";
        continue;
      }
      if (for_poster) {
        poster_frame = frame;
        frame = Scaled(*frame, still);
      }
      WriteNewFile(stills + "/" + std::to_string(k + 1) + ".jpg", JpegBytes(*frame));
      e.still = true;
      staging.Step("still written");
    }
    if (o_.progress) {
      Progress(err_, n, n, "");
      err_ << "\r\033[K" << std::flush;
    }
    if (want_poster) {
      if (poster_frame)
        poster_bytes_ = PosterFromFrame(*poster_frame, name_);
      else
        out_ << "постера нет: ни одна серия не дала кадра\n";
    }
  }

  // The checker's findings about the new series: its files, and the list's
  // findings about its line or the list as a whole.
  int Check() {
    const std::string list = Cp1251ToUtf8(SeriesListFile);
    const int line = ListLine();
    std::vector<Problem> mine;
    for (const Problem& p : CheckCatalogue()) {
      const bool own = p.file == poster_path_ || p.file.starts_with(series_dir_ + "/");
      const bool list_line = p.file == list && (p.line == 0 || (line > 0 && p.line == line));
      if (own || list_line) mine.push_back(p);
    }
    const SeriesContent reading = ReadSeries(name_cp_).value_or(SeriesContent{});
    int stills = 0;
    for (const Episode& e : episodes_) stills += e.still ? 1 : 0;
    out_ << "Добавлен сериал " << Quoted(name_) << ": серий " << reading.titles.size() << ", кадров " << stills
         << (Exists(poster_path_) ? ", постер " + poster_path_ : ", без постера") << "\n";
    for (const Problem& p : mine) out_ << FormatProblem(p) << "\n";
    if (mine.empty()) {
      out_ << "Проверка: проблем не найдено.\n";
      return kAddClean;
    }
    out_ << "Проверка: найдено проблем: " << mine.size() << ".\n";
    return kAddFindings;
  }

  // The line of the list that names the series (from 1), 0 when unknown.
  int ListLine() const {
    std::string bytes;
    if (ReadFile(kListFile, kMaxSettingsFileBytes, bytes) != ReadStatus::Read) return 0;
    int line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\r') {
        const std::string text = CollapseBlanks(bytes.substr(start, i - start));
        const std::size_t eq = text.find('=');
        if (text.starts_with(SeriesNameKey) && eq != std::string::npos && CollapseBlanks(text.substr(eq + 1)) == name_cp_)
          return line;
        if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        ++line;
        start = i + 1;
      }
    }
    return 0;
  }

  const AddOptions& o_;
  std::ostream& out_;
  std::ostream& err_;
  const AddHooks& hooks_;
  MediaReader media_;
  std::string name_, name_cp_;
  std::string catalogue_, real_catalogue_;
  std::string series_dir_, poster_path_;
  std::string list_bytes_;
  bool listed_ = false;
  bool half_added_ = false;  // an earlier version's killed run left this series' folder
  FileHandle lock_;          // film/, locked while this run may change it
  bool locked_ = false;
  ListInsertion insertion_;
  std::string poster_bytes_;
  std::vector<Episode> episodes_;
};

}  // namespace

int RunAdd(const AddOptions& options, std::ostream& out, std::ostream& err, const AddHooks& hooks) {
  const WorkingDirectoryGuard back;
  try {
    Run run(options, out, err, hooks);
    return run.Go();
  } catch (const Failure& f) {
    if (options.progress) err << "\r\033[K";
    err << "tvshelf-add: " << f.message << "\n";
    return kAddError;
  }
}
