// The two files the viewer writes, the page file and the listing file, are
// replaced by a new file and never written through whatever stands at their
// name: a link to another file, a link to a name not yet there, a FIFO.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "fixture.h"
#include "http_server.h"
#include "pages/online_lookup.h"
#include "pages/page_composer.h"
#include "platform/download.h"
#include "platform/files.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

using testhttp::Route;

// Ends the test program when a step blocks: the old behaviour with a FIFO was
// an open that never returned.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
  ~Watchdog() { ::alarm(0); }
};

// The entries of the working directory.
std::set<std::string> Entries() {
  std::set<std::string> names;
  DIR* d = ::opendir(".");
  while (const dirent* e = d ? ::readdir(d) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  if (d) ::closedir(d);
  return names;
}

class FileReplacementTest : public CatalogueTest {
 protected:
  void SetUp() override {
    saved_ = CurrentDownloadLimits();
    CurrentDownloadLimits().connect_ms = 3000;
  }
  void TearDown() override { CurrentDownloadLimits() = saved_; }

  testhttp::HttpServer server;
  DownloadLimits saved_;
};

TEST_F(FileReplacementTest, PageAndListingFilesReplaceWhatStandsAtTheirName) {
  const std::string poster = std::string(PageStyle) + "<img src='film/s.png' width='480' height='280'/>\r\n";
  const std::string listing = "file=http://v.test/abc/play/pervobitnoe.xml\r\n";
  server.Set("/listing", Route::Page(listing));
  struct Writer {
    const char* what;
    std::string name;
    std::function<void()> write;
    bool written;  // false: the write fails and leaves no file at the name
    std::string content;
  };
  const Writer writers[] = {
      {"poster page", "111.htm", [] { ShowPoster("s"); }, true, poster},
      {"episode page (deletes first)", "111.htm", [] { ShowEpisodePage("e"); }, true,
       std::string(PageStyle) + "<iframe src='e' width='480' frameborder='0' height='280'></iframe>\r\n"},
      {"listing copied from a file", "Text.txt", [] { EXPECT_TRUE(FetchListing("l.html")); }, true, listing},
      {"listing downloaded", "Text.txt", [&] { EXPECT_TRUE(FetchListing(server.Url("/listing"))); }, true, listing},
      {"listing download that fails", "Text.txt", [&] { EXPECT_FALSE(FetchListing(server.Url("/none"))); }, false,
       ""},
      {"listing copy that fails", "Text.txt", [] { EXPECT_FALSE(FetchListing("none.html")); }, false, ""},
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } standing[] = {
      {"link to a file", [](const std::string& name) { ASSERT_EQ(::symlink("other.txt", name.c_str()), 0); }},
      {"link to a name not there", [](const std::string& name) { ASSERT_EQ(::symlink("new.txt", name.c_str()), 0); }},
      {"FIFO without a reader", [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }},
  };
  for (const auto& w : writers) {
    for (const auto& s : standing) {
      SCOPED_TRACE(std::string(w.what) + ", " + s.what);
      TempDir fresh;
      fresh.WriteBytes("other.txt", "keep");
      fresh.WriteBytes("l.html", listing);
      s.plant(w.name);
      {
        Watchdog watchdog(30);
        w.write();
      }
      EXPECT_EQ(fresh.Read("other.txt"), "keep");
      std::set<std::string> expected = {"other.txt", "l.html"};
      struct stat st {};
      if (w.written) {
        expected.insert(w.name);
        ASSERT_EQ(::lstat(w.name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(fresh.Read(w.name), w.content);
      } else {
        EXPECT_NE(::lstat(w.name.c_str(), &st), 0);
      }
      // Nothing else: no file made through the link, no new file left over.
      EXPECT_EQ(Entries(), expected);
    }
  }
}

TEST_F(FileReplacementTest, AFolderAtTheNameIsLeftAloneAndNothingIsLeftBehind) {
  ASSERT_EQ(::mkdir("111.htm", 0755), 0);
  EXPECT_FALSE(ReplaceFileContents("111.htm", "page"));
  ReplacementFile file("111.htm");
  ASSERT_TRUE(file.file());
  EXPECT_FALSE(file.Commit());
  {
    ReplacementFile abandoned("Text.txt");
    ASSERT_TRUE(abandoned.file());
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"111.htm"});
  struct stat st {};
  ASSERT_EQ(::lstat("111.htm", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
