// The page file and its address where the file system is POSIX: links under
// the page file's name, and UTF-8 folder names in the address.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "objects.h"
#include "pages/page_composer.h"
#include "recording_toolkit.h"

namespace {

using PagesPosix = CatalogueTest;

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

}  // namespace
