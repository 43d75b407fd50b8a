// The checker where the system can limit a program's memory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
