// tvshelf-check: checks a catalogue the way the viewer reads it, and shows a
// settings file entry by entry or one value of it.
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "platform/files.h"
#include "version.h"

namespace {

// Goes to stdout for --help and to stderr from Usage(). The exit codes it lists are the ones main
// returns, so the two must change together.
constexpr const char* kHelp =
    "Использование:\n"
    "  tvshelf-check [ПАПКА]\n"
    "      Проверяет каталог ПАПКА/film (по умолчанию в текущей папке) так, как его читает\n"
    "      tvshelf, и выводит по строке на каждую проблему: файл, номер строки, где он есть,\n"
    "      и что из-за этого сделает программа. Ничего не записывает.\n"
    "      Код выхода: 0 — проблем нет, 1 — проблемы найдены, 2 — нет папки film или\n"
    "      файл каталога не удалось прочитать (проверка прервана).\n"
    "  tvshelf-check dump [--raw] ФАЙЛ\n"
    "      Выводит записи файла настроек так, как их читает программа: [группа],\n"
    "      ключ=значение, ; для комментария.\n"
    "  tvshelf-check get [--raw] ФАЙЛ ГРУППА КЛЮЧ\n"
    "      Выводит значение ключа в группе. Код выхода: 0 — группа найдена (или ГРУППА\n"
    "      пуста), 1 — группы нет, 2 — файл не открывается.\n"
    "  tvshelf-check --help | --version\n"
    "      Выводит эту справку или версию.\n"
    "  Без --raw текст файла (Windows-1251) выводится в UTF-8, а ГРУППА и КЛЮЧ\n"
    "  переводятся из UTF-8 в Windows-1251; с --raw байты идут без изменений.\n";

// Shares code 2 with an unopened file and an interrupted check, so a script can tell them apart
// only by the text on stderr.
int Usage() {
  std::cerr << kHelp;
  return 2;
}

int CannotOpen(const std::string& file) {
  std::cerr << "tvshelf-check: не удаётся открыть файл " << file << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Console();
  std::vector<std::string> args = CommandLineArguments(argc, argv);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kHelp;
    return 0;
  }
  // Counts only when alone: with a second argument it falls through to Usage(), while --help wins
  // whatever follows it.
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "tvshelf-check " TVSHELF_VERSION "\n";
    return 0;
  }

  // These words are taken as commands first, so a folder called dump has to be given as ./dump to
  // be checked.
  if (!args.empty() && (args[0] == "dump" || args[0] == "get")) {
    const bool dump = args[0] == "dump";
    args.erase(args.begin());
    // Seen only right after the command: "dump FILE --raw" leaves two arguments and ends in
    // Usage().
    const bool raw = !args.empty() && args[0] == "--raw";
    if (raw) args.erase(args.begin());
    // Guards the indexing below, where get reads args[0] to args[2].
    if (args.size() != (dump ? 1u : 3u)) return Usage();
    const int status = dump ? DumpCommand(args[0], raw, std::cout)
                            : GetCommand(args[0], args[1], args[2], raw, std::cout);
    std::cout.flush();
    // With the command and --raw erased, args[0] is the file. Codes 0 and 1 pass through
    // unchanged.
    return status == 2 ? CannotOpen(args[0]) : status;
  }

  if (args.size() > 1 || (!args.empty() && args[0].starts_with("-"))) return Usage();
  const std::string dir = args.empty() ? "." : args[0];
  // The folder is entered first because "film" is looked up relative to it.
  if (!ChangeDirectory(dir) || !IsFolder("film")) {
    std::cerr << "tvshelf-check: в папке " << dir << " нет каталога film/\n";
    return 2;
  }
  // Each problem is printed as soon as it is found; a check that stops
  // leaves what was printed and ends with the reason.
  long total = 0;
  try {
    total = CheckCatalogue([](const Problem& p) { std::cout << FormatProblem(p) << '\n'; });
  } catch (const CheckFailed& e) {
    // Pushes out the problems already found before the reason appears on stderr.
    std::cout.flush();
    std::cerr << "tvshelf-check: " << e.what() << "; проверка прервана\n";
    return 2;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "tvshelf-check: не хватило памяти; проверка прервана\n";
    return 2;
  }
  if (total == 0)
    std::cout << "Проблем не найдено.\n";
  else
    std::cout << "Найдено проблем: " << total << ".\n";
  // The count itself is not returned: POSIX keeps only the low 8 bits of an exit status, so 256
  // problems would read as 0.
  return total == 0 ? 0 : 1;
}
