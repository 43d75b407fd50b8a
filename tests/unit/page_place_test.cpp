// Where the viewer writes its pages: the claim on the working folder, the
// move to the user's folder when the working folder refuses a page or
// another viewer holds it, and what exit deletes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "pages/page_composer.h"
#include "platform/files.h"
#include "platform/page_place.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

// Points the user's page folder at `root`/tvshelf for the test's length:
// XDG_RUNTIME_DIR is where Linux looks, TMP where Windows does; each system
// ignores the other's.
class UserFolderRoot {
 public:
  explicit UserFolderRoot(const std::string& root) {
    Set("XDG_RUNTIME_DIR", root);
    Set("TMP", root);
  }
  ~UserFolderRoot() {
    for (auto& [name, old] : saved_) Set(name, old);
  }

 private:
  // Sets the variable, the first time keeping what it was: its value, or,
  // when it had none, an empty one, except that TMP then gets the temporary
  // folder the tests use anyway (an empty TMP names no folder at all).
  void Set(const std::string& name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old             ? std::string(old)
                     : name == "TMP" ? std::filesystem::temp_directory_path().string()
                                     : std::string();
    }
    // putenv keeps the string itself: each one lives as long as the process.
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(name + "=" + value));
    ::putenv(kept.back()->data());
  }
  std::map<std::string, std::string> saved_;
};

class PagePlaceTest : public CatalogueTest {
 protected:
  PagePlaceTest() : user_root(dir.path() + "/user"), place(user_root) {
    std::filesystem::create_directory(user_root);
  }
  // The user folder's page as the test reads it, relative to dir.
  std::string UserPage() const { return "user/tvshelf/111-" + std::to_string(ProcessNumber()) + ".htm"; }
  // A folder where the page file should be: the working folder refuses the
  // page, as a read-only or full one does (the tests may run as root, whom
  // permissions do not stop).
  void RefusePage() const { dir.WriteBytes("111.htm/keep", "x"); }
  // No folder of the user's own can be made: a file stands where the
  // folders would be.
  void NoUserFolder() const {
    std::filesystem::remove(Utf8Path(user_root));
    dir.WriteBytes("user", "not a folder");
  }

  std::string user_root;
  UserFolderRoot place;
};

const std::string kStyle(PageStyle);

// The bytes of a file named by a Windows-1251 path; empty when unreadable.
std::string ReadBack(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, 1 << 20, &bytes) ? bytes : std::string();
}

TEST_F(PagePlaceTest, AClaimIsHeldUntilItsHolderLetsGo) {
  std::optional<FolderClaim> first(std::in_place);
  EXPECT_EQ(first->outcome(), FolderClaim::Outcome::Held);
  EXPECT_EQ(FolderClaim().outcome(), FolderClaim::Outcome::Taken);
  first.reset();
  EXPECT_EQ(FolderClaim().outcome(), FolderClaim::Outcome::Held);
}

TEST_F(PagePlaceTest, WithTheFolderFreeAndWritablePagesStayAsTheyWere) {
  ChoosePagePlace();
  EXPECT_FALSE(PagesMoved());
  ShowPoster("s");
  EXPECT_EQ(dir.Read("111.htm"), kStyle + "<img src='film/s.png' width='480' height='280'/>\r\n");
  EXPECT_EQ(rec::R().navigations.back().second, FileAddressIn(dir.path(), "111.htm"));
  EXPECT_FALSE(dir.Exists("user/tvshelf"));
  DeleteOwnPageFiles();
  EXPECT_FALSE(dir.Exists("111.htm"));
}

TEST_F(PagePlaceTest, ASecondViewerWritesItsOwnPageAndLeavesTheFirstOnesAlone) {
  // Another viewer runs here and shows its page.
  FolderClaim other;
  ASSERT_EQ(other.outcome(), FolderClaim::Outcome::Held);
  dir.WriteBytes("111.htm", "the other viewer's page");
  ChoosePagePlace();
  EXPECT_TRUE(PagesMoved());
  ShowPoster("s");
  ShowEpisodePage("ep.html");
  EXPECT_EQ(dir.Read("111.htm"), "the other viewer's page");
  const std::string page = dir.Read(UserPage());
  EXPECT_EQ(page, "<base href='" + WorkingFolderAddressForPage() + "'>" + kStyle +
                      "<iframe src='ep.html' width='480' frameborder='0' height='280'></iframe>\r\n");
  EXPECT_EQ(rec::R().navigations.back().second, AbsoluteFileAddress(PagePath(PageFile)));
  DeleteOwnPageFiles();
  EXPECT_EQ(dir.Read("111.htm"), "the other viewer's page");
  EXPECT_FALSE(dir.Exists(UserPage()));
}

TEST_F(PagePlaceTest, APageTheFolderRefusesGoesToTheUserFolderForTheRestOfTheRun) {
  ChoosePagePlace();
  RefusePage();
  ShowPoster("s");
  EXPECT_TRUE(PagesMoved());
  EXPECT_EQ(dir.Read(UserPage()), "<base href='" + WorkingFolderAddressForPage() + "'>" + kStyle +
                                      "<img src='film/s.png' width='480' height='280'/>\r\n");
  ASSERT_EQ(rec::R().navigations.size(), 1u);
  EXPECT_EQ(rec::R().navigations[0].second, AbsoluteFileAddress(PagePath(PageFile)));
  EXPECT_TRUE(dir.Exists("111.htm/keep"));
}

TEST_F(PagePlaceTest, WithNowhereToWriteTheViewIsEmptiedNotSentToAPageOfAnotherRun) {
  ChoosePagePlace();
  RefusePage();
  NoUserFolder();
  ShowEpisodePage("ep.html");
  ShowPoster("s");
  const std::vector<std::pair<int, std::string>> blank = {{WebView, "about:blank"}, {WebView, "about:blank"}};
  EXPECT_EQ(rec::R().navigations, blank);
  EXPECT_FALSE(PagesMoved());
}

TEST_F(PagePlaceTest, ASecondViewerWithNowhereToGoLeavesTheFirstOnesPageAlone) {
  FolderClaim other;
  ASSERT_EQ(other.outcome(), FolderClaim::Outcome::Held);
  dir.WriteBytes("111.htm", "the other viewer's page");
  NoUserFolder();
  ChoosePagePlace();
  EXPECT_FALSE(PagesMoved());
  EXPECT_EQ(PagePath(PageFile), "");
  ShowPoster("s");
  ShowEpisodePage("ep.html");
  const std::vector<std::pair<int, std::string>> blank = {{WebView, "about:blank"}, {WebView, "about:blank"}};
  EXPECT_EQ(rec::R().navigations, blank);
  DeleteOwnPageFiles();
  EXPECT_EQ(dir.Read("111.htm"), "the other viewer's page");
}

TEST_F(PagePlaceTest, AUserFolderThatCannotBeUsedGivesWayToAFreshOneRemovedAtExit) {
  // Something not a folder stands at the user folder's name.
  dir.WriteBytes("user/tvshelf", "not a folder");
  ChoosePagePlace();
  RefusePage();
  ShowPoster("s");
  ASSERT_TRUE(PagesMoved());
  const std::string page = PagePath(PageFile);
  const std::string folder = page.substr(0, page.rfind('/') + 1);
  EXPECT_NE(folder.find("/tvshelf-"), std::string::npos) << folder;
  EXPECT_EQ(ReadBack(page), "<base href='" + WorkingFolderAddressForPage() + "'>" + kStyle +
                                "<img src='film/s.png' width='480' height='280'/>\r\n");
  EXPECT_EQ(rec::R().navigations.back().second, AbsoluteFileAddress(page));
  DeleteOwnPageFiles();
  EXPECT_FALSE(IsFolder(folder));
  EXPECT_EQ(dir.Read("user/tvshelf"), "not a folder");
}

TEST_F(PagePlaceTest, PageNamesInTheUserFolderCarryTheProcessNumber) {
  EXPECT_EQ(PagePath("111.htm"), "111.htm");
  ASSERT_TRUE(MovePagesToUserFolder());
  const std::string folder = UserPageFolder(false);
  ASSERT_FALSE(folder.empty());
  const std::string n = std::to_string(ProcessNumber());
  EXPECT_EQ(PagePath("111.htm"), folder + "111-" + n + ".htm");
  EXPECT_EQ(PagePath("Text.txt"), folder + "Text-" + n + ".txt");
  EXPECT_TRUE(IsFolder(folder));
}

}  // namespace
