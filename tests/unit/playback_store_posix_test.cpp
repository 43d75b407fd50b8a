// The playback store against other processes and the file system: two
// viewers writing at once, a read-only folder or file, a full disk. Each runs
// in a child process, so that a file-size limit, dropped privileges or a
// second writer never reach the test program itself.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "fixture.h"
#include "platform/files.h"
#include "store/playback_store.h"
#include "store/store_place.h"

namespace {

namespace fs = std::filesystem;

// A child process running `work`; what the work returns reaches the parent
// through a pipe when it ends.
class Child {
 public:
  explicit Child(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string said = work();
      for (std::size_t at = 0; at < said.size();) {
        const ssize_t n = ::write(fds[1], said.data() + at, said.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    from_ = pid_ > 0 ? fds[0] : -1;
    if (pid_ < 0) ::close(fds[0]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the child; what its work returned, or why there is nothing.
  std::string Result() {
    if (pid_ <= 0) return "no child";
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(from_, buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status)) return "child died: " + said;
    return said;
  }
  ~Child() {
    if (pid_ > 0) Result();
  }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
};

// Drops the powers that let root write anywhere, for the rest of the
// (child) process, so that file modes stop it as they stop a user.
void ActAsUser() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2]{};
  if (::syscall(SYS_capget, &header, caps) != 0) return;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) caps[0].effective &= ~(1u << cap);
  ::syscall(SYS_capset, &header, caps);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class PlaybackStorePosixTest : public ::testing::Test {
 protected:
  PlaybackStore Open(std::ostream* messages = nullptr) {
    return PlaybackStore::Open(path, {.messages = messages ? messages : &quiet});
  }
  EpisodeKey Key(const std::string& series, int n) const { return {catalogue, series, "media/" + std::to_string(n)}; }

  TempDir dir;
  const std::string folder = dir.path() + "/tvshelf";
  const std::string path = folder + "/state.sqlite";
  const std::string catalogue = dir.path() + "/film";
  std::ostringstream quiet;
};

// Two processes record at once, each its own series. Both get their writes
// in, and exactly what each was told was written is there afterwards.
TEST_F(PlaybackStorePosixTest, TwoProcessesWriteAtOnce) {
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const auto writer = [&](const std::string& series) {
    return [&, series] {
      ::close(gate[1]);
      char go;
      if (::read(gate[0], &go, 1) != 0) return std::string("gate");
      PlaybackStore store = Open();
      int written = 0;
      for (int i = 0; i < 200; ++i) written += store.Record(Key(series, i), 100 + i, 2400) ? 1 : 0;
      return std::to_string(written);
    };
  };
  ASSERT_TRUE(Open().Remembers());
  Child a(writer("a"));
  Child b(writer("b"));
  ::close(gate[0]);
  ::close(gate[1]);  // both start now
  const std::string written[] = {a.Result(), b.Result()};
  const PlaybackStore store = Open();
  for (int n = 0; n < 2; ++n) {
    const std::string series = n == 0 ? "a" : "b";
    SCOPED_TRACE(series);
    const auto marks = store.SeriesMarks(catalogue, series);
    ASSERT_EQ(std::to_string(marks.size()), written[n]);
    EXPECT_GT(marks.size(), 0u);
    for (const auto& [address, mark] : marks) EXPECT_EQ(mark.position, 100 + std::stoi(address.substr(6)));
  }
}

// A folder or file this user may not write: the store file is not written nor
// created, writes are dropped and said once; a read-only store file still
// answers.
TEST_F(PlaybackStorePosixTest, AReadOnlyFolderOrFileIsLeftAsItIs) {
  struct Case {
    const char* what;
    bool make_store;
    mode_t folder_mode, file_mode;
    bool answers;
    const char* said;
  };
  const Case cases[] = {
      {"read-only folder, no store yet", false, 0555, 0, false, "недоступен"},
      {"read-only folder with a store", true, 0555, 0644, false, "недоступен"},
      {"read-only store file", true, 0755, 0444, true, "только для чтения"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.make_store) {
      ASSERT_TRUE(Open().Record(Key("s", 1), 600, 2400));
      ASSERT_EQ(::chmod(path.c_str(), c.file_mode), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string before = ReadFile(path);
    Child child([&] {
      ActAsUser();
      std::ostringstream messages;
      std::ostringstream result;
      {
        PlaybackStore store = Open(&messages);
        result << store.Record(Key("s", 1), 900, 2400) << store.Record(Key("s", 2), 900, 2400) << store.Forget()
               << " " << store.Position(Key("s", 1)) << " " << Lines(messages.str()) << " ";
      }
      return result.str() + messages.str();
    });
    const std::string result = child.Result();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(result.starts_with(std::string("000 ") + (c.answers ? "600" : "0") + " 1 ")) << result;
    EXPECT_NE(result.find(c.said), std::string::npos) << result;
    EXPECT_EQ(ReadFile(path), before);
    // Reading a read-only file may leave SQLite's empty index files beside it.
    EXPECT_EQ(fs::exists(path), c.make_store);
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename();
      EXPECT_TRUE(name == "state.sqlite" || name == "state.sqlite-wal" || name == "state.sqlite-shm") << name;
    }
  }
}

// A full disk (a file-size limit the store's files reach): a write that does
// not fit is dropped, said once for all of them; what was written before
// stays readable, and the file is whole afterwards with exactly the writes
// that were reported.
TEST_F(PlaybackStorePosixTest, AFullDiskDropsWritesAndKeepsTheFileWhole) {
  {
    PlaybackStore store = Open();
    ASSERT_TRUE(store.Record(Key("before", 1), 600, 2400));
  }
  const std::string padding(1000, 'p');
  Child child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit");
    std::ostringstream messages;
    PlaybackStore store = Open(&messages);
    int written = 0, dropped = 0;
    for (int i = 0; i < 2000 && dropped < 20; ++i) {
      if (store.Record({catalogue, "full", padding + std::to_string(i)}, 100 + i, 2400))
        ++written;
      else
        ++dropped;
    }
    std::ostringstream result;
    result << written << " " << dropped << " " << store.Position(Key("before", 1)) << " " << Lines(messages.str())
           << " " << messages.str();
    return result.str();
  });
  std::istringstream result(child.Result());
  int written = -1, dropped = -1, lines = -1;
  double before = -1;
  result >> written >> dropped >> before >> lines;
  SCOPED_TRACE(result.str());
  EXPECT_GT(written, 0);
  EXPECT_EQ(dropped, 20);
  EXPECT_EQ(before, 600);
  EXPECT_EQ(lines, 1);
  EXPECT_NE(result.str().find("не записана"), std::string::npos);

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  std::string check;
  sqlite3_exec(
      raw, "PRAGMA integrity_check",
      [](void* to, int, char** values, char**) {
        *static_cast<std::string*>(to) += values[0] ? values[0] : "";
        return 0;
      },
      &check, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(check, "ok");
  const PlaybackStore store = Open();
  const auto marks = store.SeriesMarks(catalogue, "full");
  EXPECT_EQ(static_cast<int>(marks.size()), written);
  for (const auto& [address, mark] : marks) EXPECT_EQ(mark.position, 100 + std::stoi(address.substr(padding.size())));
  EXPECT_EQ(store.Position(Key("before", 1)), 600);
}

// One catalogue reached through a link is one catalogue: the key is the
// real path; without a film folder it is the working directory's film.
TEST_F(PlaybackStorePosixTest, TheCatalogueIsKeyedByItsRealPath) {
  fs::create_directories(dir.path() + "/real/film");
  fs::create_directory_symlink(dir.path() + "/real", dir.path() + "/link");
  ASSERT_TRUE(ChangeDirectory(dir.path() + "/link"));
  EXPECT_EQ(CatalogueFolderKey(), dir.path() + "/real/film");
  ASSERT_TRUE(ChangeDirectory(dir.path()));
  EXPECT_EQ(CatalogueFolderKey(), dir.path() + "/film");
}

}  // namespace
