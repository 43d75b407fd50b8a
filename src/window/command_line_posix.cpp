/*
 * Turns the arguments into one decision and carries it out before any window exists. Parsing
 * touches neither files nor streams; it only fills a CommandLine, which ApplyCommandLine then acts
 * on. Help, version, usage errors and forgetting end the program with a status, while a normal run
 * settles the working directory and returns -1 to go on. Functions that can fail hand back their
 * reason as text, which is printed to `err` after the program's name.
 */
#include "window/command_line.h"

#include <filesystem>
#include <ostream>

#include "platform/folders.h"
#include "store/playback_store.h"
#include "store/store_place.h"
#include "version.h"

namespace {

constexpr const char* kUsage = "Использование: tvshelf [--desktop] [ПАПКА] | --forget | --help | --version\n";

constexpr const char* kHelp =
    "Использование: tvshelf [--desktop] [ПАПКА]\n"
    "Показывает каталог сериалов ПАПКА/film (без ПАПКИ — film/ в текущей папке) и\n"
    "пишет в ПАПКУ страницу 111.htm и, для онлайн-сериала, Text.txt (если в ПАПКУ\n"
    "писать нельзя или в ней уже работает другой tvshelf — в $XDG_RUNTIME_DIR/tvshelf).\n"
    "  --desktop   запуск из меню: без ПАПКИ открыть каталог «Сериалы» в папке\n"
    "              видео пользователя (XDG_VIDEOS_DIR, иначе ~/Videos), создав его,\n"
    "              если его нет\n"
    "  --forget    забыть, где остановлен и что просмотрено в каждом сериале\n"
    "              (файл $XDG_STATE_HOME/tvshelf/state.sqlite, по умолчанию\n"
    "              ~/.local/state/tvshelf/state.sqlite), и выйти\n"
    "  --help      показать эту справку и выйти\n"
    "  --version   показать версию и выйти\n"
    "Код выхода: 0 — выход через меню значка, 1 — нет дисплея,\n"
    "2 — неверная командная строка или папка не открывается;\n"
    "с --forget: 0 — забыто, 1 — не удалось.\n";

// Starts from a fresh CommandLine, so a folder or --desktop read before the mistake is not carried
// along.
CommandLine Wrong(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::Usage;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool have_folder = false;
  // Kept apart from `action` until all arguments are read, so that the order of --forget, --help
  // and --version does not matter.
  bool forget = false;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      // What follows is taken as a folder even with a leading dash: `-- -old` gives the folder
      // `-old`.
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      line.action = CommandLine::Action::Help;
    } else if (options && arg == "--version") {
      if (line.action != CommandLine::Action::Help) line.action = CommandLine::Action::Version;
    } else if (options && arg == "--desktop") {
      line.desktop = true;
    } else if (options && arg == "--forget") {
      forget = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // Returns at once, so an unknown option wins even over an earlier --help. A lone `-` is too
      // short to count as an option and is taken as a folder.
      return Wrong("неизвестный параметр " + arg);
    } else if (have_folder) {
      return Wrong("лишний аргумент " + arg + " (папка уже указана: " + line.folder + ")");
    } else {
      line.folder = arg;
      have_folder = true;
    }
  }
  // An argument given as "" is refused; otherwise it would pass for no folder at all and mean the
  // working directory.
  if (have_folder && line.folder.empty()) return Wrong("пустое имя папки");
  if (forget && line.action == CommandLine::Action::Run) {
    // The store is the user's, for every catalogue: a folder would suggest
    // that only its marks are forgotten.
    if (have_folder || line.desktop) return Wrong("--forget забывает всё и не принимает папку или --desktop");
    line.action = CommandLine::Action::Forget;
  }
  return line;
}

int ApplyCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandLine line = ParseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::Help:
      out << kHelp;
      return 0;
    case CommandLine::Action::Version:
      out << "tvshelf " TVSHELF_VERSION "\n";
      return 0;
    case CommandLine::Action::Usage:
      err << "tvshelf: " << line.problem << "\n" << kUsage;
      return 2;
    case CommandLine::Action::Forget:
      return ForgetPlayback("", out, err);
    case CommandLine::Action::Run:
      break;
  }

  std::string folder = line.folder;
  // A named folder takes precedence over --desktop. Only the desktop folder is created when
  // missing; a mistyped DIR fails in EnterFolder below.
  if (folder.empty() && line.desktop) {
    std::string why;
    folder = DesktopCatalogueFolder(&why);
    if (folder.empty()) {
      err << "tvshelf: " << why << "\n";
      return 2;
    }
    if (const std::string why = MakeFolders(folder); !why.empty()) {
      err << "tvshelf: не удаётся создать папку " << folder << ": " << why << "\n";
      return 2;
    }
  }
  if (folder.empty()) return -1;
  if (const std::string why = EnterFolder(folder); !why.empty()) {
    err << "tvshelf: не удаётся открыть папку " << folder << ": " << why << "\n";
    return 2;
  }
  return -1;
}

int ForgetPlayback(const std::string& store_file, std::ostream& out, std::ostream& err) {
  std::string file = store_file;
  if (file.empty()) {
    std::string why;
    file = DefaultStoreFile(&why);
    if (file.empty()) {
      err << "tvshelf: история просмотра не очищена: " << why << "\n";
      return 1;
    }
  }
  std::error_code error;
  // Only a definite absence ends here. If the check itself fails, `error` is set and the code goes
  // on to open the store.
  if (!std::filesystem::exists(file, error) && !error) {
    out << "tvshelf: история просмотра пуста, файла " << file << " нет\n";
    return 0;
  }
  // The store gets `err` for its own messages, so the line printed after a failed Forget states
  // just the outcome.
  PlaybackStore store = PlaybackStore::Open(file, {.messages = &err});
  if (!store.Forget()) {
    err << "tvshelf: история просмотра не очищена\n";
    return 1;
  }
  out << "tvshelf: история просмотра очищена (" << file << ")\n";
  return 0;
}
