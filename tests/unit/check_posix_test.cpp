// The checker where the system can limit a program's memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

class CheckPosix : public CatalogueTest {};

// A file the checker cannot read in full (here: too little memory for it)
// stops the check with status 2 instead of a made-up problem.
TEST_F(CheckPosix, AFileThatCannotBeReadStopsTheCheck) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and the address sanitizer do not mix";
#endif
  fs::create_directories(fs::path("cat") / "film");
  {
    std::ofstream list(fs::path("cat") / "film" / "список_фильмов.txt", std::ios::binary);
    list << W("[список фильмов]\nНазвание 0=") << std::string(std::size_t{48} << 20, 'x') << "\n";
  }
  // 40 MB of address space: enough for the program, not for the file.
  const std::string command =
      std::string("ulimit -v 40000; ") + TVSHELF_CHECK_BINARY + " cat >check-output.txt 2>/dev/null";
  const int raw = std::system(command.c_str());
  std::ifstream in("check-output.txt", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << out.str();
  EXPECT_EQ(out.str(), "");
}

// The report is passed on as it is found, not held: a list of 100,000 names
// with no series files gives 200,000 problems, which the checker must not
// keep. Its peak memory is measured by the system for the child alone.
TEST_F(CheckPosix, TheReportIsNotHeldWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps its own heap";
#endif
  constexpr int kNames = 100000;
  fs::create_directories(fs::path("cat") / "film");
  std::string list = W("[список фильмов]\r\n");
  for (int i = 0; i < kNames; ++i) list += W("Название ") + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  {
    std::ofstream out(fs::path("cat") / "film" / "список_фильмов.txt", std::ios::binary);
    out << list;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(TVSHELF_CHECK_BINARY, TVSHELF_CHECK_BINARY, "cat", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  // Holding the report took 102 MiB here (some 450 bytes a problem);
  // passing it on takes 20 MiB: the program (6 MiB), the list's text and its
  // index, a few bytes a name. The bound leaves the latter 2.5 times that and
  // still fails the former by twice.
  const long peak_mib = usage.ru_maxrss / 1024;
  EXPECT_LE(peak_mib, 50) << "list of " << list.size() << " bytes";
}

// While a tvshelf-add run holds its lock on film/, its staging folder and the
// series folder it may have put in place before the list are its work in
// progress, not leftovers; an earlier version's files are leftovers either
// way. Once the lock is gone, both are reported.
TEST_F(CheckPosix, ARunInProgressIsNotReportedAsLeftovers) {
  dir.WriteText("film/список_фильмов.txt", "[список фильмов]\nНазвание 0=Тест\n");
  dir.WriteText("film/.tvshelf-add-4242-AbCdEf/plan", "tvshelf-add plan 1\n");
  ::chmod("film/.tvshelf-add-4242-AbCdEf", 0700);
  dir.WriteText("film/Новый/Новый.txt", "[Новый]\n");
  dir.WriteText("film/.список_фильмов.txt.tmp-Ab12Cd", "");
  auto Kinds = [] {
    std::vector<std::string> kinds;
    for (const Problem& p : CheckCatalogue())
      if (p.kind.starts_with("add-") || p.kind == "series-unlisted") kinds.push_back(p.file + " " + p.kind);
    return kinds;
  };
  const std::vector<std::string> all = {"film/.tvshelf-add-4242-AbCdEf add-leftover",
                                        "film/.список_фильмов.txt.tmp-Ab12Cd add-leftover-old",
                                        "film/Новый/Новый.txt series-unlisted"};
  {
    // The lock tvshelf-add takes: exclusive, on the folder itself.
    const int film = ::open("film", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(film, 0);
    ASSERT_EQ(::flock(film, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Kinds(), std::vector<std::string>{"film/.список_фильмов.txt.tmp-Ab12Cd add-leftover-old"});
    ::close(film);
  }
  EXPECT_EQ(Kinds(), all);
}

// A folder named like tvshelf-add's staging folder that another user could
// have made or can enter is no run's leftover: tvshelf-add leaves it alone,
// and the report says so rather than telling the user to run it again. One
// the list names is a series.
TEST_F(CheckPosix, AStagingFolderOthersCanEnterIsReportedAsForeign) {
  dir.WriteText("film/список_фильмов.txt", "[список фильмов]\nНазвание 0=.tvshelf-add-1-Series\n");
  dir.WriteText("film/.tvshelf-add-4242-AbCdEf/plan", "tvshelf-add plan 1\n");
  dir.WriteText("film/.tvshelf-add-1-Series/.tvshelf-add-1-Series.txt", "[.tvshelf-add-1-Series]\n");
  ::chmod("film/.tvshelf-add-4242-AbCdEf", 0755);
  ::chmod("film/.tvshelf-add-1-Series", 0700);
  std::vector<std::string> kinds;
  for (const Problem& p : CheckCatalogue())
    if (p.kind.starts_with("add-")) kinds.push_back(p.file + " " + p.kind);
  EXPECT_EQ(kinds, std::vector<std::string>{"film/.tvshelf-add-4242-AbCdEf add-leftover-foreign"});
}

}  // namespace
