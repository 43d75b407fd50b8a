// The Linux file helpers tvshelf-add writes and reads through: whole-file
// reads that tell a file too large from one that cannot be read, new files
// that never open what stands under their name, and names looked at
// without following a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "fixture.h"
#include "platform/files.h"
#include "platform/files_posix.h"

namespace {

namespace fs = std::filesystem;

// Ends the test program when a step blocks (an open of a FIFO would).
class Watchdog {
 public:
  // SIGALRM ends the process by default. A process has a single alarm, so a second Watchdog alive
  // at the same time would replace the first one's deadline.
  explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
  ~Watchdog() { ::alarm(0); }
};

TEST(FilesPosix, WholeReadsTellTooLargeFromFailed) {
  // Comes first because the plain names below are relative to the working directory, which TempDir
  // provides.
  const TempDir dir;
  const Watchdog watchdog(20);
  dir.WriteBytes("ten", "0123456789");
  dir.WriteBytes("empty", "");
  fs::create_directory("folder");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  ASSERT_EQ(::symlink("ten", "link"), 0);
  // The cap is inclusive: ten bytes fit a cap of 10 and are too large for 9. A link to a plain
  // file is followed, while a folder and a FIFO both fail with EINVAL.
  const struct {
    const char* name;
    std::size_t cap;
    WholeRead result;
    int error;  // errno after Failed
  } cases[] = {
      {"ten", 10, WholeRead::Read, 0},
      {"link", 10, WholeRead::Read, 0},
      {"empty", 0, WholeRead::Read, 0},
      {"ten", 9, WholeRead::TooLarge, 0},
      {"missing", 10, WholeRead::Failed, ENOENT},
      {"folder", 10, WholeRead::Failed, EINVAL},
      {"fifo", 10, WholeRead::Failed, EINVAL},
  };
  for (const auto& c : cases) {
    // A marker to show that the output string is left untouched unless the whole read succeeds.
    std::string bytes = "kept";
    errno = 0;
    EXPECT_EQ(ReadWholeArgumentFile(c.name, c.cap, &bytes), c.result) << c.name;
    if (c.result == WholeRead::Read) {
      // Only the empty file has a cap of 0, so the cap tells which content to expect.
      EXPECT_EQ(bytes, c.cap == 0 ? "" : "0123456789") << c.name;
    } else {
      EXPECT_EQ(bytes, "kept") << c.name;
    }
    if (c.result == WholeRead::Failed) {
      EXPECT_EQ(errno, c.error) << c.name;
    }
  }
  // An open file is read from its start, wherever it stands.
  const FileHandle open = OpenArgumentFile("ten");
  char skipped[4];
  // Moves the file position to 4; the next read must still return all ten bytes, not the last six.
  ASSERT_EQ(ReadSome(open, skipped, sizeof skipped), 4);
  std::string bytes;
  EXPECT_EQ(ReadWholeOpenFile(open, 10, &bytes), WholeRead::Read);
  EXPECT_EQ(bytes, "0123456789");
  EXPECT_EQ(ReadWholeOpenFile(FileHandle(), 10, &bytes), WholeRead::Failed);
}

TEST(FilesPosix, ANewFileNeverOpensWhatStandsUnderItsName) {
  const TempDir dir;
  dir.WriteBytes("old", "old");
  ASSERT_EQ(::symlink("old", "to-old"), 0);
  ASSERT_EQ(::symlink("nowhere", "to-nowhere"), 0);
  // The broken link matters most: an open that followed it would create "nowhere" instead of
  // failing with EEXIST.
  for (const char* taken : {"old", "to-old", "to-nowhere"}) {
    errno = 0;
    EXPECT_FALSE(CreateNewFile(taken)) << taken;
    EXPECT_EQ(errno, EEXIST) << taken;
  }
  EXPECT_EQ(dir.Read("old"), "old");
  EXPECT_FALSE(fs::exists("nowhere"));

  FileHandle made = CreateNewFile("new");
  ASSERT_TRUE(made);
  ASSERT_TRUE(WriteFully(made, "new bytes"));
  // The handle is moved in, so closing belongs to SyncAndClose and made must not be used
  // afterwards.
  EXPECT_TRUE(SyncAndClose(std::move(made)));
  EXPECT_EQ(dir.Read("new"), "new bytes");
  errno = 0;
  EXPECT_FALSE(SyncAndClose(FileHandle()));
  EXPECT_EQ(errno, EBADF);
}

TEST(FilesPosix, NamesAreLookedAtAsTheyStand) {
  const TempDir dir;
  dir.WriteBytes("file", "x");
  fs::create_directory("folder");
  ASSERT_EQ(::symlink("folder", "to-folder"), 0);
  ASSERT_EQ(::symlink("nowhere", "broken"), 0);
  // Existence and being a link are judged on the entry itself, so "broken" exists although its
  // target does not. The folder check looks through the link, which is why "to-folder" is both a
  // link and a folder.
  const struct {
    const char* name;
    bool exists, link, folder;
  } cases[] = {
      {"file", true, false, false},
      {"folder", true, false, true},
      {"to-folder", true, true, true},
      {"broken", true, true, false},
      {"missing", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryExists(c.name), c.exists) << c.name;
    EXPECT_EQ(IsLink(c.name), c.link) << c.name;
    EXPECT_EQ(IsFolderNamed(c.name), c.folder) << c.name;
  }
}

TEST(FilesPosix, TheWorkingDirectoryComesBack) {
  const TempDir dir;
  fs::create_directory("inner");
  const fs::path here = fs::current_path();
  {
    // Must be constructed before the chdir, since it has to know the directory to return to; the
    // inner block ends its life before the check.
    const WorkingDirectoryGuard back;
    ASSERT_EQ(::chdir("inner"), 0);
  }
  EXPECT_EQ(fs::current_path(), here);
}

}  // namespace
