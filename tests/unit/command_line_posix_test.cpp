/*
 * Checks how command-line arguments and the environment become an action, a working directory, a
 * path or a message. Parsing is tested on its own through ParseCommandLine, while most other tests
 * go through Apply, which runs ApplyCommandLine inside the test process and captures its status
 * and both streams. Such a run can really change the working directory, and that state carries
 * over to the next call. Tests that touch files therefore begin with a TempDir, whose path is the
 * working directory at that point, and ScopedEnv sets variables for one scope.
 */
#include "window/command_line.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "store/playback_store.h"
#include "store/store_place.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;

// One row of the parsing table. For Usage rows just the action and the problem are compared;
// desktop and folder are not looked at.
struct ParseCase {
  std::vector<std::string> args;
  Action action;
  bool desktop;
  std::string folder;
  std::string problem;  // a part of the reason, for Usage
};

TEST(CommandLine, ParsesOptionsAndOneFolder) {
  // Where several options meet, Help beats Version and Version beats Forget, whatever their order.
  // With two folders the second is reported, so "a", "b" must name "b". An empty argument is
  // refused rather than taken as no folder.
  const ParseCase cases[] = {
      {{}, Action::Run, false, "", ""},
      {{"Сериалы"}, Action::Run, false, "Сериалы", ""},
      {{"/abs/dir"}, Action::Run, false, "/abs/dir", ""},
      {{"--desktop"}, Action::Run, true, "", ""},
      {{"--desktop", "/media/x"}, Action::Run, true, "/media/x", ""},
      {{"dir", "--desktop"}, Action::Run, true, "dir", ""},
      {{"--help"}, Action::Help, false, "", ""},
      {{"-h"}, Action::Help, false, "", ""},
      {{"--version"}, Action::Version, false, "", ""},
      {{"--version", "--help"}, Action::Help, false, "", ""},
      // "--" ends the options, so a folder may begin with "-"; a lone "-" is a name.
      {{"--", "-odd"}, Action::Run, false, "-odd", ""},
      {{"-"}, Action::Run, false, "-", ""},
      {{"--", "--help"}, Action::Run, false, "--help", ""},
      {{"--verbose"}, Action::Usage, false, "", "--verbose"},
      {{"-x", "dir"}, Action::Usage, false, "", "-x"},
      {{"--version=2"}, Action::Usage, false, "", "--version=2"},
      {{"a", "b"}, Action::Usage, false, "", "b"},
      {{""}, Action::Usage, false, "", "пустое"},
      {{"--forget"}, Action::Forget, false, "", ""},
      {{"--forget", "--version"}, Action::Version, false, "", ""},
      {{"--help", "--forget"}, Action::Help, false, "", ""},
      // The store is the user's, not a catalogue's: no folder goes with it.
      {{"--forget", "dir"}, Action::Usage, false, "", "--forget"},
      {{"--desktop", "--forget"}, Action::Usage, false, "", "--forget"},
  };
  for (const ParseCase& c : cases) {
    std::string shown;
    // Brackets keep an empty argument visible in the trace: {""} shows as "[]", while no arguments
    // at all show as nothing.
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Usage) {
      // Searching for an empty string succeeds in any text, so a Usage row needs a non-empty
      // problem to check something.
      EXPECT_NE(line.problem.find(c.problem), std::string::npos) << line.problem;
    } else {
      EXPECT_EQ(line.desktop, c.desktop);
      EXPECT_EQ(line.folder, c.folder);
    }
  }
}

// Status -1 means that the start goes on; 0 ends the program after a served request, and 2 ends it
// after wrong options or a folder that can't be used.
struct Outcome {
  int status;
  std::string out, err;
};

Outcome Apply(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = ApplyCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

// Requested text goes to out with status 0, a complaint goes to err with status 2, and the other
// stream stays empty, so that output can be piped without errors mixed in.
TEST(CommandLine, HelpVersionAndWrongOptionsEndTheProgram) {
  const Outcome version = Apply({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("tvshelf ") + TVSHELF_VERSION + "\n");
  EXPECT_EQ(version.err, "");

  const Outcome help = Apply({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--desktop"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const Outcome wrong = Apply({"--verbose"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("--verbose"), std::string::npos);
  EXPECT_NE(wrong.err.find("Использование: tvshelf"), std::string::npos);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  // An empty optional unsets the variable, while an empty string sets it to nothing; the tests
  // need both states.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because the pointer from getenv may not survive a
    // later setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // A variable that did not exist before is removed again rather than left empty. Two guards on
  // one name unwind in reverse order of declaration, so the outer one restores the first value.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Just the pointer is kept, so the name must outlive the guard; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CommandLine, EntersTheFolderOrNamesWhyNot) {
  TempDir dir;
  dir.WriteText("Каталог/film/список_фильмов.txt", "[список фильмов]\n");
  dir.WriteText("file", "x");
  ::mkdir((dir.path() + "/closed").c_str(), 0);

  // Relative to the working directory, like a folder typed in a terminal.
  EXPECT_EQ(Apply({"Каталог"}).status, -1);
  EXPECT_EQ(WorkingDirectory(), dir.path() + "/Каталог");
  // The working directory is now the catalogue, so an absolute path is needed to get back. The
  // failing cases below expect to start from this folder.
  EXPECT_EQ(Apply({"--desktop", dir.path()}).status, -1);
  EXPECT_EQ(WorkingDirectory(), dir.path());

  struct Case {
    std::string folder, reason;
  };
  std::vector<Case> cases = {
      {dir.path() + "/nonexistent", "нет такой папки"},
      {dir.path() + "/file", "это не папка"},
  };
  // Root passes permission checks even on a folder with mode 0, so this case would not fail as
  // expected under root.
  if (::geteuid() != 0) cases.push_back({dir.path() + "/closed", "нет доступа"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const Outcome o = Apply({c.folder});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "tvshelf: не удаётся открыть папку " + c.folder + ": " + c.reason + "\n");
    EXPECT_EQ(o.out, "");
    // A refused folder must leave the working directory unchanged.
    EXPECT_EQ(WorkingDirectory(), dir.path());
  }
  ::chmod((dir.path() + "/closed").c_str(), 0700);
}

TEST(CommandLine, WithoutFolderStaysWhereItIs) {
  TempDir dir;
  EXPECT_EQ(Apply({}).status, -1);
  EXPECT_EQ(WorkingDirectory(), dir.path());
  EXPECT_FALSE(dir.Exists("Videos"));
}

// HOME points into the temporary folder, so the catalogue is made there and not in the real home.
// With XDG_CONFIG_HOME unset, the settings are looked up in .config under that HOME.
TEST(CommandLine, DesktopStartOpensTheUserCatalogueFolderAndCreatesIt) {
  TempDir dir;
  const std::string home = dir.path() + "/home";
  fs::create_directories(home);
  ScopedEnv h("HOME", home);
  ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);

  // No user-dirs.dirs: ~/Videos/Сериалы, made with its parents.
  EXPECT_EQ(Apply({"--desktop"}).status, -1);
  EXPECT_EQ(WorkingDirectory(), home + "/Videos/Сериалы");
  EXPECT_TRUE(fs::is_empty(home + "/Videos/Сериалы"));
  // Nothing else appears in the home folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);

  // An existing folder is used as it is.
  dir.WriteText("home/Videos/Сериалы/film/x", "x");
  EXPECT_EQ(Apply({"--desktop"}).status, -1);
  EXPECT_TRUE(fs::exists(home + "/Videos/Сериалы/film/x"));

  // A file standing where the folder should be.
  dir.WriteBytes("home/Видео", "");
  // The videos folder now resolves to the plain file made above, so Сериалы can't be created under
  // it. The message names the full path that was wanted.
  dir.WriteBytes("home/.config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Видео\"\n");
  const Outcome o = Apply({"--desktop"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "tvshelf: не удаётся создать папку " + home + "/Видео/Сериалы: это не папка\n");

  // An empty HOME counts as missing, and the home folder then comes from the password database.
  // XDG_CONFIG_HOME points to a folder that does not exist, which keeps the real user's settings
  // out. The path is asked for directly, since Apply would create and enter a folder in the real
  // home.
  ScopedEnv no_home("HOME", "");
  ScopedEnv c2("XDG_CONFIG_HOME", dir.path() + "/nowhere");
  std::string why;
  EXPECT_FALSE(DesktopCatalogueFolder(&why).empty()) << "the password database names a home folder";
}

// A home folder that is no place for a catalogue: refused with a message that
// names what is wrong with it, and nothing is made.
TEST(CommandLine, DesktopStartRefusesARootOrRelativeHome) {
  TempDir dir;
  ScopedEnv c("XDG_CONFIG_HOME", std::nullopt);
  struct Case {
    std::string home;
    std::string message;
  };
  const std::string root = "tvshelf: домашняя папка — корень файловой системы «/», каталог там не создаётся; "
                           "укажите папку каталога\n";
  // "//" is also the root, so both spellings must give the same message, with the root shown as
  // "/".
  const Case cases[] = {
      {"/", root},
      {"//", root},
      {"relative/home", "tvshelf: домашняя папка «relative/home» задана не полным путём (HOME)\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.home);
    ScopedEnv h("HOME", k.home);
    const Outcome o = Apply({"--desktop"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, k.message);
    EXPECT_EQ(WorkingDirectory(), dir.path());
    // The working directory is this folder, so a relative home wrongly accepted would show up here
    // as "relative".
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CommandLine, StoreFileFollowsXdgStateHome) {
  struct Case {
    std::optional<std::string> state, home;
    std::string file;
  };
  // A trailing slash must not be doubled: "/st/" gives the same file as "/st", and a HOME of "/"
  // gives "/.local/state/...". When XDG_STATE_HOME is of no use and HOME is relative, there is no
  // path at all.
  const Case cases[] = {
      {"/st", "/home/u", "/st/tvshelf/state.sqlite"},
      {"/st/", "/home/u", "/st/tvshelf/state.sqlite"},
      {std::nullopt, "/home/u", "/home/u/.local/state/tvshelf/state.sqlite"},
      // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
      {"st", "/home/u/", "/home/u/.local/state/tvshelf/state.sqlite"},
      {"", "/", "/.local/state/tvshelf/state.sqlite"},
      {std::nullopt, "relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state.value_or("(none)") + " " + c.home.value_or("(none)"));
    ScopedEnv s("XDG_STATE_HOME", c.state);
    ScopedEnv h("HOME", c.home);
    std::string why;
    EXPECT_EQ(DefaultStoreFile(&why), c.file);
    // Exactly one of the two is filled: a path without a reason, or a reason without a path.
    EXPECT_EQ(why.empty(), !c.file.empty()) << why;
  }
}

// --forget clears the user's store and ends before any window; a missing
// store is not created, and one it cannot clear (here: written by a newer
// version) is left as it is, with status 1.
TEST(CommandLine, ForgetClearsTheUserStore) {
  TempDir dir;
  ScopedEnv s("XDG_STATE_HOME", dir.path() + "/state");
  const std::string file = dir.path() + "/state/tvshelf/state.sqlite";
  const EpisodeKey key{dir.path() + "/film", W("Маяк"), "media/1.mkv"};

  const Outcome nothing = Apply({"--forget"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.err, "");
  EXPECT_FALSE(fs::exists(dir.path() + "/state"));

  // The temporary store creates the file and its folders, so from here on there is something to
  // clear.
  ASSERT_TRUE(PlaybackStore::Open(file).Record(key, 600, 2400));
  // Opened before the clearing and kept open, to show that a store already in use also sees the
  // position drop to 0.
  const PlaybackStore viewer = PlaybackStore::Open(file);
  const Outcome cleared = Apply({"--forget"});
  EXPECT_EQ(cleared.status, 0);
  EXPECT_EQ(cleared.out, "tvshelf: история просмотра очищена (" + file + ")\n");
  EXPECT_EQ(cleared.err, "");
  EXPECT_EQ(viewer.Position(key), 0);
  EXPECT_EQ(WorkingDirectory(), dir.path());

  fs::create_directories(dir.path() + "/newer");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() + "/newer/state.sqlite").c_str(), &db), SQLITE_OK);
  // user_version is a number SQLite keeps in the database header for the application's own use; 7
  // stands here for a schema newer than the program knows.
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE episodes(x); PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Read after sqlite3_close, when the file is complete. The whole file is compared later, so even
  // a changed header would be noticed.
  const std::string before = dir.Read("newer/state.sqlite");
  std::ostringstream out, err;
  EXPECT_EQ(ForgetPlayback(dir.path() + "/newer/state.sqlite", out, err), 1);
  EXPECT_NE(err.str().find("более новой версией"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("не очищена"), std::string::npos) << err.str();
  EXPECT_EQ(dir.Read("newer/state.sqlite"), before);
}

TEST(CommandLine, VideosFolderFromUserDirs) {
  TempDir dir;
  const std::string home = "/home/u";
  struct Case {
    std::string file;  // user-dirs.dirs; "-" for no file
    std::string videos;
  };
  // "/home/u/Videos" is the fallback when no valid line is found. In the row with quotes the file
  // itself holds \"Films\", and the backslashes are dropped from the result. The folders need not
  // exist, as the result is just a path.
  const Case cases[] = {
      {"-", "/home/u/Videos"},
      {"XDG_VIDEOS_DIR=\"$HOME/Видео\"\n", "/home/u/Видео"},
      {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_VIDEOS_DIR = \"/srv/video\"\n", "/srv/video"},
      {"XDG_VIDEOS_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n", "/home/u/My \"Films\""},
      // The last valid line wins; relative paths, other variables and
      // unclosed quotes are not valid.
      {"XDG_VIDEOS_DIR=\"$HOME/a\"\nXDG_VIDEOS_DIR=\"$HOME/b\"\n", "/home/u/b"},
      {"XDG_VIDEOS_DIR=\"Videos\"\n", "/home/u/Videos"},
      {"XDG_VIDEOS_DIR=\"$XDG/Videos\"\n", "/home/u/Videos"},
      {"XDG_VIDEOS_DIR=\"$HOME/x\n", "/home/u/Videos"},
      {"XDG_VIDEOS_DIRS=\"/x\"\n#XDG_VIDEOS_DIR=\"/y\"\n", "/home/u/Videos"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh folder for each case, c0, c1 and so on, so that a file from an earlier row can't
    // answer for a later one.
    const std::string config = dir.path() + "/c" + std::to_string(n++);
    fs::create_directories(config);
    // WriteBytes takes a path relative to the temporary folder, so just the last part of config,
    // such as "c3", is passed.
    if (c.file != "-") dir.WriteBytes(fs::path(config).filename().string() + "/user-dirs.dirs", c.file);
    EXPECT_EQ(UserVideosFolder(home, config), c.videos);
  }
}

// A user-dirs file that is not a small regular file is not read: a FIFO
// would stop the start for good, a device such as /dev/zero would fill the
// memory. A link to a regular file is followed.
TEST(CommandLine, UserDirsOtherThanASmallRegularFileIsNotRead) {
  TempDir dir;
  const std::string home = "/home/u";
  const std::string line = "XDG_VIDEOS_DIR=\"/srv/video\"\n";
  struct Case {
    std::string name;
    // A plain function pointer is enough because the lambdas capture nothing. They return void, as
    // ASSERT_EQ requires; a failed one leaves just the lambda, and the loop goes on.
    void (*make)(const std::string& file, const std::string& line);
    std::string videos;
  };
  const Case cases[] = {
      {"fifo", [](const std::string& f, const std::string&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "/home/u/Videos"},
      {"link to /dev/zero", [](const std::string& f, const std::string&) { fs::create_symlink("/dev/zero", f); },
       "/home/u/Videos"},
      {"folder", [](const std::string& f, const std::string&) { fs::create_directory(f); }, "/home/u/Videos"},
      {"over 64 KiB",
       [](const std::string& f, const std::string& l) {
         // 65536 signs, a line break and the 28 bytes of the setting make 65565 bytes. The setting
         // is valid, so the fallback shows that the size ruled the file out.
         std::ofstream(f) << std::string(64 * 1024, '#') << "\n" << l;
       },
       "/home/u/Videos"},
      {"64 KiB in all",
       [](const std::string& f, const std::string& l) {
         // 65536 - 28 - 1 = 65507 signs, then a line break and the 28-byte setting: exactly 65536
         // bytes, so the limit itself is still accepted.
         std::ofstream(f) << std::string(64 * 1024 - l.size() - 1, '#') << "\n" << l;
       },
       "/srv/video"},
      {"link to a file",
       [](const std::string& f, const std::string& l) {
         // The temporary stream is closed at the end of the statement, so the text is on file
         // before the link is made and read.
         std::ofstream(f + ".real") << l;
         fs::create_symlink(f + ".real", f);
       },
       "/srv/video"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config = dir.path() + "/c" + std::to_string(n++);
    fs::create_directories(config);
    c.make(config + "/user-dirs.dirs", line);
    EXPECT_EQ(UserVideosFolder(home, config), c.videos);
  }
}

}  // namespace
