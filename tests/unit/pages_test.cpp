#include "pages/page_composer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "fixture.h"
#include "objects.h"
#include "platform/files.h"
#include "recording_toolkit.h"

namespace {

const std::string kStyle = "<style>body{padding:0px;margin:0px;background:#0A0A0A;}</style>";

class PagesTest : public CatalogueTest {
 protected:
  std::string Address() const { return "file://localhost" + dir.path() + "/111.htm"; }
};

struct PageCase {
  const char* what;
  std::function<void()> show;
  std::string file;  // the whole page file
};

TEST_F(PagesTest, WritesEachPageByteForByteAndNavigatesToIt) {
  const PageCase cases[] = {
      {"poster of a Cyrillic name", [] { ShowPoster(W("Тест")); },
       kStyle + "<img src='film/\xD2\xE5\xF1\xF2.png' width='480' height='280'/>\r\n"},
      {"poster of an empty name", [] { ShowPoster(""); },
       kStyle + "<img src='film/.png' width='480' height='280'/>\r\n"},
      {"poster name with every escaped character", [] { ShowPoster("a&b<c>d\"e'f"); },
       kStyle + "<img src='film/a&amp;b&lt;c&gt;d&quot;e&#39;f.png' width='480' height='280'/>\r\n"},
      {"episode address", [] { ShowEpisodePage("http://v.example/e 1.mp4"); },
       kStyle + "<iframe src='http://v.example/e 1.mp4' width='480' frameborder='0' height='280'></iframe>\r\n"},
      {"empty episode address", [] { ShowEpisodePage(""); },
       kStyle + "<iframe src='' width='480' frameborder='0' height='280'></iframe>\r\n"},
      {"episode address with ampersand and apostrophe",
       [] { ShowEpisodePage("http://v.example/p?a=1&b='2'&c=<\">"); },
       kStyle +
           "<iframe src='http://v.example/p?a=1&amp;b=&#39;2&#39;&amp;c=&lt;&quot;&gt;' width='480' "
           "frameborder='0' height='280'></iframe>\r\n"},
      {"Windows-1251 bytes pass unchanged", [] { ShowEpisodePage("film/\xC0\xFF\x98/1.mp4"); },
       kStyle + "<iframe src='film/\xC0\xFF\x98/1.mp4' width='480' frameborder='0' height='280'></iframe>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rec::Reset();
    c.show();
    EXPECT_EQ(dir.Read("111.htm"), c.file);
    ASSERT_EQ(rec::R().navigations.size(), 1u);
    EXPECT_EQ(rec::R().navigations[0], std::make_pair(static_cast<int>(WebView), Address()));
  }
  ShowPoster(W("Тест"));
  EXPECT_EQ(dir.Read("111.htm").size(), 116u);
}

TEST_F(PagesTest, PagesWithoutSpecialCharactersGrowByFixedAmounts) {
  for (const std::string value : {"", "x", "Star Gate 1", "http://a.b/c.mp4"}) {
    ShowPoster(value);
    EXPECT_EQ(dir.Read("111.htm").size(), value.size() + 112) << value;
    ShowEpisodePage(value);
    EXPECT_EQ(dir.Read("111.htm").size(), value.size() + 130) << value;
  }
}

TEST_F(PagesTest, AShorterPageLeavesNothingOfALongerOne) {
  ShowEpisodePage(std::string(5000, 'a'));
  ShowPoster("b");
  EXPECT_EQ(dir.Read("111.htm"), kStyle + "<img src='film/b.png' width='480' height='280'/>\r\n");
}

TEST_F(PagesTest, ShowingTheSamePageTwiceNavigatesTwice) {
  ShowPoster("s");
  ShowPoster("s");
  const std::vector<std::pair<int, std::string>> expected = {{WebView, Address()}, {WebView, Address()}};
  EXPECT_EQ(rec::R().navigations, expected);
}

TEST_F(PagesTest, EpisodePageReplacesThePageFileInsteadOfWritingThroughIt) {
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

TEST_F(PagesTest, UnwritablePageFileStillNavigates) {
  ASSERT_EQ(::mkdir("111.htm", 0755), 0);
  ShowPoster("s");
  ShowEpisodePage("a");
  EXPECT_EQ(rec::R().navigations.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/111.htm"));
}

TEST_F(PagesTest, AddressIsTheFileSystemPathUnescaped) {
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
