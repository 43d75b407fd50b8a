// The online lookup where the file system is POSIX: a FIFO given as the
// listing, a link standing under the page file's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "pages/online_lookup.h"
#include "window/page_view.h"

namespace {

class OnlineLookupPosix : public CatalogueTest {
 protected:
  void Settings(const std::string& listing) {
    dir.WriteBytes("film/online.txt", "[online]\nlisting = " + listing + "\nbase = http://site.test/\n");
  }
};

TEST_F(OnlineLookupPosix, AFifoIsNoListing) {
  dir.WriteBytes("good.html", "file=http://site.test/x/play/pervobitnoe.xml\r\n");
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  Settings("fifo");
  ShowOnlinePlayer();  // returns: the FIFO is never waited on
  EXPECT_EQ(dir.Read("111.htm").find("file=http://site.test/x/"), std::string::npos);
  EXPECT_FALSE(dir.Exists("Text.txt"));
}

TEST_F(OnlineLookupPosix, ThePageFileIsReplacedNotWrittenThrough) {
  dir.WriteBytes("other.txt", "keep");
  ASSERT_EQ(::symlink("other.txt", "111.htm"), 0);
  Settings("missing.html");
  ShowOnlinePlayer();
  EXPECT_EQ(dir.Read("other.txt"), "keep");
}

TEST_F(OnlineLookupPosix, NoFifoOrDeviceIsReadByFileUrl) {
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  for (const std::string& listing : {"file://" + dir.path() + "/fifo", std::string("file:///dev/zero")}) {
    SCOPED_TRACE(listing);
    // Ends the program if the lookup blocks (opening a FIFO did).
    ::alarm(30);
    Settings(listing);
    ShowOnlinePlayer();
    ::alarm(0);
    EXPECT_EQ(dir.Read("111.htm").find("file=http://site.test/x/"), std::string::npos);
  }
}

}  // namespace
