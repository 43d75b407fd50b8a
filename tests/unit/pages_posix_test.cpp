// The page file and its address where the file system is POSIX: links under
// the page file's name, and UTF-8 folder names in the address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "pages/page_composer.h"
#include "platform/files.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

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

// Moves into new folders below the working directory until the absolute
// path of `name` there is exactly `length` bytes long; returns the folders'
// names, outermost first. Each step is relative, as no single path may be
// that long.
std::vector<std::string> EnterDeepFolder(std::size_t length, const std::string& name) {
  std::vector<std::string> folders;
  std::size_t remaining = length - WorkingDirectory().size() - 1 - name.size();
  while (remaining > 0) {
    const std::size_t part = remaining > 255 ? 200 : remaining;
    folders.push_back(std::string(part - 1, static_cast<char>('a' + folders.size() % 26)));
    EXPECT_EQ(::mkdir(folders.back().c_str(), 0755), 0);
    EXPECT_EQ(::chdir(folders.back().c_str()), 0);
    remaining -= part;
  }
  return folders;
}

// Climbs back out of EnterDeepFolder's folders, deleting them and `name`.
void LeaveDeepFolder(const std::vector<std::string>& folders, const std::string& name) {
  ::unlink(name.c_str());
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
    ASSERT_EQ(::chdir(".."), 0);
    ASSERT_EQ(::rmdir(f->c_str()), 0);
  }
}

// The page's address names a file that can be opened, also in a working
// folder whose absolute path is too long to open (PATH_MAX bytes with the
// page's name): then it goes through the process's link to its working
// folder. Shorter paths keep the folder's own name.
TEST_F(PagesPosix, AddressOpensThePageInAFolderOfAnyDepth) {
  const std::string proc = "file://localhost/proc/" + std::to_string(::getpid()) + "/cwd/111.htm";
  struct Case {
    std::size_t length;  // of the page's absolute path
    bool through_proc;
  };
  const Case cases[] = {{PATH_MAX - 1, false}, {PATH_MAX, true}, {PATH_MAX + 3000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<std::string> folders = EnterDeepFolder(c.length, "111.htm");
    ShowPoster("s");
    const std::string address = PageAddress();
    if (c.through_proc) {
      EXPECT_EQ(address, proc);
    } else {
      EXPECT_EQ(address.size(), std::string("file://localhost").size() + c.length);
      EXPECT_EQ(address, "file://localhost" + WorkingDirectory() + "/111.htm");
    }
    // What the web view does with the address: open the path it names.
    const std::string path = address.substr(std::string("file://localhost").size());
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << "errno " << errno;
    char first = 0;
    if (fd >= 0) {
      EXPECT_EQ(::read(fd, &first, 1), 1);
      ::close(fd);
    }
    EXPECT_EQ(first, '<');
    LeaveDeepFolder(folders, "111.htm");
  }
}

}  // namespace
