#include "sources.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>

#include "episode_names.h"
#include "run_common.h"

namespace add {

namespace fs = std::filesystem;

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
      loose.push_back({abs.string(), abs.filename().string(), true});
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

namespace {

// " сезон N" when a release folder's name gives season N ("Show.S02.720p"),
// else empty.
std::string SeasonSuffix(const std::string& raw) {
  std::string name = raw;
  for (char& c : name)
    if (c == '.' || c == '_') c = ' ';
  std::size_t at = 0;
  while ((at = name.find_first_of("sS", at)) != std::string::npos) {
    const bool word_start = at == 0 || name[at - 1] == ' ';
    std::size_t end = at + 1;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    if (word_start && end > at + 1 && end - at <= 3 && (end == name.size() || name[end] == ' '))
      return " сезон " + std::to_string(std::stoi(name.substr(at + 1, end - at - 1)));
    at = end;
  }
  return {};
}

}  // namespace

std::string DefaultName(const std::vector<std::string>& sources) {
  for (const std::string& s : sources) {
    const fs::path abs = fs::absolute(s).lexically_normal();
    fs::path folder = IsFolderNamed(abs.string()) ? abs : abs.parent_path();
    if (folder.filename().empty()) folder = folder.parent_path();
    if (folder.filename().empty()) continue;
    const std::string raw = folder.filename().string();
    // A season's folder: the show's folder above it names the series, one
    // series a season.
    if (const int season = SeasonOfFolder(raw); season > 0 && !folder.parent_path().filename().empty()) {
      const std::string show = folder.parent_path().filename().string();
      const std::string clean = SeriesNameFromFolder(show);
      return (clean.empty() ? show : clean) + " сезон " + std::to_string(season);
    }
    const std::string clean = SeriesNameFromFolder(raw);
    // The season a release folder names ("Show.S02.720p") stays in the name.
    return clean.empty() ? raw : clean + SeasonSuffix(raw);
  }
  return {};
}

// "K из N  название  [#####.....]" on one line, redrawn in place.
namespace {

// The first `columns` characters of UTF-8 text.
std::string FirstColumns(const std::string& text, int columns) {
  std::size_t at = 0;
  for (int c = 0; at < text.size(); ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && c++ == columns) break;
  return text.substr(0, at);
}

int Columns(const std::string& text) {
  return int(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void Progress(std::ostream& err, int k, int n, const std::string& name, int columns) {
  // One column is kept free: a line as wide as the terminal wraps on some.
  const int room = std::max(columns - 1, 1);
  std::string line = "кадры: " + std::to_string(k) + " из " + std::to_string(n);
  const int bar = std::min(20, room - Columns(line) - 4);
  if (bar >= 5) {
    const int filled = n ? k * bar / n : bar;
    line += "  [" + std::string(std::size_t(filled), '#') + std::string(std::size_t(bar - filled), '.') + "]";
  }
  if (!name.empty() && room - Columns(line) >= 6) {
    const int left = room - Columns(line) - 2;
    line += "  " + (Columns(name) <= left ? name : FirstColumns(name, left - 1) + "…");
  }
  err << "\r\033[K" << FirstColumns(line, room) << std::flush;
}

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// For a show's folder that holds season folders: the commands that add
// each season as a series of its own (the viewer numbers a series' episodes
// from 1 and shows at most 20), or empty.
std::string SeasonAdvice(const std::vector<std::string>& sources) {
  std::vector<fs::path> seasons;
  for (const std::string& source : sources) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::absolute(source).lexically_normal(), ec))
      if (e.is_directory(ec) && SeasonOfFolder(e.path().filename().string()) > 0) seasons.push_back(e.path());
  }
  if (seasons.empty()) return {};
  std::sort(seasons.begin(), seasons.end(), [](const fs::path& a, const fs::path& b) {
    return SeasonOfFolder(a.filename().string()) < SeasonOfFolder(b.filename().string());
  });
  std::string advice = ", но есть папки сезонов. Каждый сезон — отдельный сериал «… сезон N»: у сериала "
                       "не больше 20 серий, и номера идут с 1. Добавьте их так:\n";
  for (const fs::path& p : seasons) advice += "  tvshelf-add " + ShellQuoted(p.string()) + "\n";
  return advice;
}

// Season folders of more than one season make one series a season: the
// viewer numbers a series' episodes from 1 and shows at most 20. Joined
// into one only when asked for by a name.
std::string SeveralSeasons(const std::vector<std::string>& sources) {
  std::map<int, std::string> seasons;
  for (const std::string& source : sources) {
    const fs::path abs = fs::absolute(source).lexically_normal();
    const fs::path folder = IsFolderNamed(abs.string()) ? abs : abs.parent_path();
    if (const int season = SeasonOfFolder(folder.filename().string()); season > 0) seasons.emplace(season, folder);
  }
  if (seasons.size() < 2) return {};
  std::string advice;
  for (const auto& [season, folder] : seasons) advice += "  tvshelf-add " + ShellQuoted(folder) + "\n";
  return "здесь сезонов: " + std::to_string(seasons.size()) + "; каждый сезон — отдельный сериал «… сезон N» "
                "(у сериала не больше 20 серий, и номера идут с 1). Добавьте их так:\n" + advice +
                "или соберите их в один сериал, задав его название: --name НАЗВАНИЕ";
}

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace add
