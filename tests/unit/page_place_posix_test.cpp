// The page place where the file system is POSIX: a claim dies with its
// process, the user folder must be this user's alone, and the base address
// of a page names folders with any bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "platform/files.h"
#include "platform/page_place.h"

namespace {

using PagePlacePosix = CatalogueTest;

TEST_F(PagePlacePosix, AClaimEndsWithAKilledHolder) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // This object's scope never ends, so its destructor does not run and the claim can end only
    // with the process.
    const FolderClaim claim;
    const char held = claim.outcome() == FolderClaim::Outcome::Held ? 'y' : 'n';
    (void)!::write(ready[1], &held, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  // Blocks until the child has written, so its claim is settled before the parent tries its own.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(held, 'y');
  EXPECT_EQ(FolderClaim().outcome(), FolderClaim::Outcome::Taken);
  ::kill(child, SIGKILL);
  // kill only sends the signal; waitpid returns once the child has ended. Without the wait the
  // next claim could still find the old one in place.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(FolderClaim().outcome(), FolderClaim::Outcome::Held);
}

// Sets an environment variable for the test's length.
class ScopedEnv {
 public:
  // A null `value` removes the variable. The old text is copied, because the pointer from getenv
  // may no longer be valid after setenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // had_ tells an empty variable from a missing one: the first comes back as "", the second is
  // removed again.
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST_F(PagePlacePosix, TheUserFolderIsThisUsersAlone) {
  const std::string root = dir.path() + "/run";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  const ScopedEnv runtime("XDG_RUNTIME_DIR", root.c_str());
  EXPECT_EQ(UserPageFolder(false), "");  // not made without `create`
  EXPECT_EQ(UserPageFolder(true), root + "/tvshelf/");
  struct stat st {};
  ASSERT_EQ(::stat((root + "/tvshelf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // One that others may enter, or a link to a folder, is no place for pages.
  ASSERT_EQ(::chmod((root + "/tvshelf").c_str(), 0755), 0);
  EXPECT_EQ(UserPageFolder(true), "");
  ASSERT_EQ(::rmdir((root + "/tvshelf").c_str()), 0);
  // The target belongs to this user with mode 0700, so being a link is the only reason left to
  // refuse it.
  ASSERT_EQ(::mkdir((root + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("elsewhere", (root + "/tvshelf").c_str()), 0);
  EXPECT_EQ(UserPageFolder(true), "");
}

TEST_F(PagePlacePosix, WithoutARuntimeFolderTheTemporaryFolderHoldsAFolderPerUser) {
  const ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedEnv tmp("TMPDIR", dir.path().c_str());
  EXPECT_EQ(UserPageFolder(true), dir.path() + "/tvshelf-" + std::to_string(::geteuid()) + "/");
  // A relative path counts as no runtime folder. Destructors run in reverse order, so the variable
  // is first unset again and then gets back its state from before the test.
  const ScopedEnv relative("XDG_RUNTIME_DIR", "relative/run");
  EXPECT_EQ(UserPageFolder(true), dir.path() + "/tvshelf-" + std::to_string(::geteuid()) + "/");
}

// What another user may have made at /tmp/tvshelf-<uid> before this user's
// first viewer: none of it is used, nothing in it is touched, and the pages
// go to a folder made afresh, which exit removes.
TEST_F(PagePlacePosix, AUserFolderNotThisUsersOwnPrivateAndRealGivesWayToAFreshOne) {
  const std::string tmp = dir.path() + "/tmp";
  ASSERT_EQ(::mkdir(tmp.c_str(), 01777), 0);
  // mkdir's mode is reduced by the umask and chmod's is not; the result is a folder like /tmp,
  // open to all but with the sticky bit.
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  const ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedEnv tmpdir("TMPDIR", tmp.c_str());
  const std::string uid = std::to_string(::geteuid());
  const std::string planted = tmp + "/tvshelf-" + uid;
  const std::string page_name = "111-" + std::to_string(ProcessNumber()) + ".htm";
  ASSERT_EQ(::mkdir((dir.path() + "/his").c_str(), 0777), 0);
  struct Case {
    const char* what;
    bool needs_root;
    // ASSERT_ macros need a void function and leave only that one, so after a failed plant the
    // loop body still goes on.
    void (*plant)(const std::string& at, const std::string& his, const std::string& page_name);
  } cases[] = {
      {"a link to a folder of his", false,
       [](const std::string& at, const std::string& his, const std::string&) {
         ASSERT_EQ(::symlink(his.c_str(), at.c_str()), 0);
       }},
      {"a folder open to all, with a link at this viewer's page name", false,
       [](const std::string& at, const std::string& his, const std::string& page_name) {
         ASSERT_EQ(::mkdir(at.c_str(), 0777), 0);
         ASSERT_EQ(::chmod(at.c_str(), 0777), 0);
         ASSERT_EQ(::symlink((his + "/victim").c_str(), (at + "/" + page_name).c_str()), 0);
       }},
      {"a private folder of another user", true,
       [](const std::string& at, const std::string&, const std::string&) {
         // The mode is right here, so only the owner is a reason to refuse the folder.
         ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
         ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
       }},
      {"a folder of this user's own that others may enter", false,
       [](const std::string& at, const std::string&, const std::string&) {
         ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) continue;  // only root makes a folder another user's
    c.plant(planted, dir.path() + "/his", page_name);
    ResetPagePlace();
    ASSERT_TRUE(MovePagesToUserFolder());
    const std::string page = PagePath("111.htm");
    const std::string folder = page.substr(0, page.rfind('/'));
    ASSERT_EQ(folder.rfind(planted + "-", 0), 0u) << folder;
    struct stat st {};
    // lstat does not follow links, so a link at this name would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_TRUE(ReplaceFileContents(page, "page"));
    NoteWrittenPage(page);
    DeleteOwnPageFiles();
    EXPECT_NE(::lstat(folder.c_str(), &st), 0) << "the fresh folder stayed";
    // The planted page link points at a file that does not exist; writing through it would create
    // that file.
    EXPECT_EQ(::access((dir.path() + "/his/victim").c_str(), F_OK), -1) << "written through";
    // Removes a planted link without following it, so the folder "his" stays for the next case.
    std::filesystem::remove_all(planted);
  }
  ResetPagePlace();
}

TEST_F(PagePlacePosix, AFolderNamedByBytesNotUtf8IsAddressedThroughTheProcess) {
  const std::string sub = "\xC1\xE0\xE9\xEA\xE0\xEB";  // Windows-1251 bytes, not UTF-8
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(sub.c_str()), 0);
  // On Linux the cwd entry under /proc is a link to the process's working folder, so the address
  // needs none of the folder's own bytes.
  const std::string cwd = "file://localhost/proc/" + std::to_string(::getpid()) + "/cwd/";
  EXPECT_EQ(WorkingFolderAddressForPage(), cwd);
  EXPECT_EQ(FileAddress("111.htm"), cwd + "111.htm");
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

TEST_F(PagePlacePosix, TheBaseAddressEscapesEveryByteAnAddressOrThePageWouldReadOtherwise) {
  const std::string sub = "Сериалы & 50% #1'";
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(::chdir(sub.c_str()), 0);
  // "%" itself is escaped, or the one in "50%" would be read as the start of an escape; the two
  // UTF-8 bytes of the first letter become %D0%A1.
  EXPECT_EQ(WorkingFolderAddressForPage(),
            "file://localhost" + dir.path() +
                "/%D0%A1%D0%B5%D1%80%D0%B8%D0%B0%D0%BB%D1%8B%20%26%2050%25%20%231%27/");
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

}  // namespace
