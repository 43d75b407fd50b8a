// tvshelf-add: makes a catalogue series from a folder of episode files.
#include "version.h"
#include <algorithm>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "add.h"
#include "frame_pool.h"
#include "platform/picture.h"

namespace {

constexpr const char* kVersion = "tvshelf-add " TVSHELF_VERSION "\n";

constexpr const char* kHelp =
    "Использование: tvshelf-add [ПАРАМЕТРЫ] ИСТОЧНИК...\n"
    "Делает из папки с сериями (или из файлов серий) сериал каталога tvshelf: файл\n"
    "с названиями, адресами и описаниями, кадр из каждой серии, постер и строку в\n"
    "списке сериалов. Видео узнаются по содержимому; серии идут в естественном\n"
    "порядке (2 раньше 10, S01E02, 1x02, «серия 3», «ep 3»).\n"
    "\n"
    "  --catalogue ПАПКА  папка, в которой лежит film/ (по умолчанию текущая)\n"
    "  --name НАЗВАНИЕ    название сериала (по умолчанию имя папки)\n"
    "  --poster КАРТИНКА  постер (";
// The help goes on after the picture formats' names.
constexpr const char* kHelpAfterFormats =
    "); без него — кадр первой серии\n"
    "                     с названием сериала\n"
    "  --episodes A-B     взять только серии с A-й по B-ю (для сериалов больше 20 серий)\n"
    "  --update           добавить в сериал новые серии (файлы, которых в нём ещё\n"
    "                     нет); названия, описания и кадры прежних остаются как есть\n"
    "  --replace          заменить сериал с таким названием, если он уже есть\n"
    "  --dry-run          показать, что будет записано, и ничего не записывать\n"
    "  --jobs N           читать кадры N серий сразу (по умолчанию по одной на ядро,\n"
    "                     не больше 8); кадры те же при любом N\n"
    "  --help             эта справка\n"
    "  --version          версия\n"
    "\n"
    "Название и описание серии берутся из ИМЯ_СЕРИИ.nfo (<title>, <plot>), иначе из\n"
    "ИМЯ_СЕРИИ.txt рядом с ней (UTF-8, UTF-16 или Windows-1251): первый абзац;\n"
    "строка «Название: ...» в начале задаёт название. ИМЯ_СЕРИИ-thumb.jpg — кадр\n"
    "серии, poster.*, folder.* или cover.* — постер, tvshow.nfo — название сериала.\n"
    "Папка сезона («Season 1», «Сезон 1») даёт сериал «<папка выше> сезон 1».\n"
    "Код выхода: 0 — сериал записан (серии без описаний только посчитаны);\n"
    "1 — записан, но проверка нашла то, что программа покажет неверно или не\n"
    "покажет; 2 — ошибка, каталог не изменён.\n";

volatile bool g_stop = false;

void OnSignal(int) { g_stop = true; }

int Usage(const std::string& why) {
  std::cerr << "tvshelf-add: " << why << "\n" << "Справка: tvshelf-add --help\n";
  return kAddError;
}

bool ParseRange(const std::string& text, int& first, int& last) {
  const std::size_t dash = text.find('-');
  char* end = nullptr;
  const long a = std::strtol(text.c_str(), &end, 10);
  if (dash == std::string::npos) {
    if (*end || a < 1) return false;
    first = last = int(a);
    return true;
  }
  if (end != text.c_str() + dash || a < 1) return false;
  const std::string rest = text.substr(dash + 1);
  const long b = rest.empty() ? 0 : std::strtol(rest.c_str(), &end, 10);
  if (!rest.empty() && (*end || b < a)) return false;
  first = int(a), last = int(b);
  return a < 100000 && b < 100000;
}

// Reads the command line into `options`. An exit status when the run ends
// here: 0 after --help or --version, Usage's after a mistake.
// "N", 1 to 64.
bool ParseJobs(const std::string& text, int& jobs) {
  if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int n = std::stoi(text);
  if (n < 1 || n > 64) return false;
  jobs = n;
  return true;
}

std::optional<int> ParseArguments(const std::vector<std::string>& args, AddOptions& options) {
  bool only_sources = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // "--name=X" is "--name X".
    std::string inline_value;
    bool has_inline = false;
    if (!only_sources && a.starts_with("--") && a.find('=') != std::string::npos) {
      inline_value = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
      has_inline = true;
    }
    auto value = [&]() -> const std::string* {
      if (has_inline) return &inline_value;
      return i + 1 < args.size() ? &args[++i] : nullptr;
    };
    if (only_sources || a.empty() || a[0] != '-' || a == "-") {
      options.sources.push_back(a);
    } else if (a == "--") {
      only_sources = true;
    } else if (has_inline && a != "--catalogue" && a != "--name" && a != "--poster" && a != "--episodes" &&
               a != "--jobs") {
      return Usage("у " + a + " не бывает значения");
    } else if (a == "--help" || a == "-h") {
      std::cout << kHelp << PictureFormatNames() << kHelpAfterFormats;
      return 0;
    } else if (a == "--version") {
      std::cout << kVersion;
      return 0;
    } else if (a == "--replace") {
      options.replace = true;
    } else if (a == "--update") {
      options.update = true;
    } else if (a == "--dry-run") {
      options.dry_run = true;
    } else if (a == "--catalogue" || a == "--name" || a == "--poster" || a == "--episodes" || a == "--jobs") {
      const std::string* v = value();
      if (!v) return Usage("после " + a + " нужно значение");
      if (a == "--catalogue") options.catalogue = *v;
      if (a == "--name") options.name = *v;
      if (a == "--poster") options.poster = *v;
      if (a == "--episodes" && !ParseRange(*v, options.first, options.last))
        return Usage("--episodes ждёт номера серий вида 1-20, 21- или 5");
      if (a == "--jobs" && !ParseJobs(*v, options.jobs)) return Usage("--jobs ждёт число от 1 до 64");
    } else {
      return Usage("неизвестный параметр " + a);
    }
  }
  if (options.sources.empty()) return Usage("не указана папка с сериями");
  if (options.replace && options.update) return Usage("--replace и --update вместе не бывают: выберите одно");

  return std::nullopt;
}

// Ctrl+C, a closed terminal and a polite kill set the flag the run stops at.
void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

// The run's hooks: none, except in a test copy of the program.
AddHooks Hooks() {
  AddHooks hooks;
#ifdef TVSHELF_ADD_KILL_HOOK
  // Built into a test copy of the program only: TVSHELF_ADD_KILL_AT=N kills
  // the process at its N-th step, as a power cut or `kill -9` would.
  if (const char* at = std::getenv("TVSHELF_ADD_KILL_AT")) {
    const long n = std::strtol(at, nullptr, 10);
    hooks.step = [n, count = 0L](const char*) mutable {
      if (++count == n) ::raise(SIGKILL);
    };
  }
#endif
  return hooks;
}

}  // namespace

int main(int argc, char** argv) {
  // System errors in the user's language, as the program's own messages
  // are: the messages' category and the character set they are written in.
  // Numbers and letter classes keep the C rules the file formats need.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  AddOptions options;
  if (const auto status = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options)) return *status;

  CatchStopSignals();
  KeepFreedFrameMemory();
  options.stop = &g_stop;
  options.progress = ::isatty(STDERR_FILENO) != 0 && !options.dry_run;
  const int status = RunAdd(options, std::cout, std::cerr, Hooks());
  std::cout.flush();
  return status;
}
