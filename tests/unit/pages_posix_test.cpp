// The page file and its address where the file system is POSIX: links under
// the page file's name, and UTF-8 folder names in the address.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixture.h"
#include "objects.h"
#include "pages/page_composer.h"
#include "recording_toolkit.h"

namespace {

using PagesPosix = CatalogueTest;

const std::string kStyle = "<style>body{padding:0px;margin:0px;background:#0A0A0A;}</style>";

TEST_F(PagesPosix, EpisodePageReplacesThePageFileInsteadOfWritingThroughIt) {
  // The page file is a link to another file: deleting it first leaves that
  // file alone.
  dir.WriteBytes("other.txt", "keep");
  ASSERT_EQ(::symlink("other.txt", "111.htm"), 0);
  ShowEpisodePage("a");
  EXPECT_EQ(dir.Read("other.txt"), "keep");
  struct stat st {};
  ASSERT_EQ(::lstat("111.htm", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(PagesPosix, AddressIsTheFileSystemPathUnescaped) {
  const std::string sub = "Сериалы & 50% #1";  // UTF-8 on disk
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(sub.c_str()), 0);
  ShowPoster("s");
  ASSERT_EQ(rec::R().navigations.size(), 1u);
  EXPECT_EQ(rec::R().navigations[0].second, "file://localhost" + dir.path() + "/" + sub + "/111.htm");
  EXPECT_TRUE(dir.Exists(sub + "/111.htm"));

  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(PageAddress(), "file://localhost/111.htm");
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

TEST_F(PagesPosix, APosterThatIsNoPlainFileIsNotNamed) {
  const std::string poster = kStyle + "<img src='film/p.png' width='480' height='280'/>\r\n";
  const std::string none = kStyle + "\r\n";
  ASSERT_EQ(::mkdir("film", 0755), 0);
  struct Case {
    const char* what;
    std::function<void()> make;  // makes film/p.png
    std::string page;
  };
  const Case cases[] = {
      {"a dangling link is missing too", [] { ::symlink("nowhere.png", "film/p.png"); }, poster},
      {"a link to /dev/zero", [] { ::symlink("/dev/zero", "film/p.png"); }, none},
      {"a FIFO", [] { ::mkfifo("film/p.png", 0644); }, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("film/p.png");
    c.make();
    ShowPoster("p");
    EXPECT_EQ(dir.Read("111.htm"), c.page);
  }
}

}  // namespace
