// The playback store: the resume and watched rules, what is kept across
// openings and between two stores on one file, the bound, and every kind of
// file it cannot use (it then remembers nothing, says so once and keeps the
// file). The cases that need a second process, file modes or a size limit are
// in playback_store_posix_test.cpp.
#include "store/playback_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using RawDatabase = std::unique_ptr<sqlite3, DatabaseCloser>;

// A connection of its own to the file, as another program would hold one.
RawDatabase Connect(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  return RawDatabase(db);
}

void Exec(const RawDatabase& db, const char* sql) {
  ASSERT_EQ(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": "
                                                                                << sqlite3_errmsg(db.get());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(Utf8Path(path), std::ios::binary | std::ios::trunc) << bytes;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class PlaybackStoreTest : public ::testing::Test {
 protected:
  // The store in a folder that does not exist yet.
  PlaybackStore Open(std::int64_t limit = PlaybackStore::kDefaultLimit) {
    return PlaybackStore::Open(path, {.limit = limit, .messages = &messages});
  }
  EpisodeKey Key(const std::string& address, const std::string& series = W("Маяк на краю света")) const {
    return {catalogue, series, address};
  }
  // The names of the files beside the store whose name begins with its own.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Utf8Path(dir.path() + "/state/tvshelf"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  const std::string path = dir.path() + "/state/tvshelf/state.sqlite";
  const std::string catalogue = dir.path() + "/film";
  std::ostringstream messages;
};

TEST(MarkOfPlay, ResumesFromThePositionUnlessShortOrToTheEnd) {
  struct Case {
    const char* what;
    double position, duration;
    bool ended, earlier_watched;
    double resume;
    bool watched;
  };
  const Case cases[] = {
      {"a short play starts over", 29.9, 3000, false, false, 0, false},
      {"30 s resumes", 30, 3000, false, false, 30, false},
      {"just before the last 5 %", 2849, 3000, false, false, 2849, false},
      {"the last 5 % is watched", 2850, 3000, false, false, 0, true},
      {"past the end", 3100, 3000, false, false, 0, true},
      {"ended without a duration", 40, 0, true, false, 0, true},
      {"an unknown duration never watches", 5000, std::numeric_limits<double>::infinity(), false, false, 5000,
       false},
      {"a NaN duration is unknown", 40, std::numeric_limits<double>::quiet_NaN(), false, false, 40, false},
      {"a 15 s clip near its end", 14.3, 15, false, false, 0, true},
      {"a 15 s clip half way starts over", 7, 15, false, false, 0, false},
      {"a negative position is 0", -5, 3000, false, false, 0, false},
      {"watched stays watched, resuming where it stopped", 600, 3000, false, true, 600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<EpisodeMark> mark = MarkOfPlay(c.position, c.duration, c.ended, c.earlier_watched);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->position, c.resume);
    EXPECT_EQ(mark->watched, c.watched);
  }
  EXPECT_EQ(MarkOfPlay(std::numeric_limits<double>::quiet_NaN(), 3000, false, false), std::nullopt);
  EXPECT_EQ(MarkOfPlay(std::numeric_limits<double>::infinity(), 3000, true, false), std::nullopt);
}

// Keys are bytes: the Windows-1251 series name, the catalogue and the address
// each tell episodes apart, and what was recorded is there after reopening.
TEST_F(PlaybackStoreTest, KeepsEachEpisodeByCatalogueSeriesAndAddressAcrossOpenings) {
  {
    PlaybackStore store = Open();
    ASSERT_TRUE(store.Remembers()) << messages.str();
    EXPECT_TRUE(store.Record(Key("media/1.mkv"), 1200, 2400));
    EXPECT_TRUE(store.Record(Key("media/2.mkv"), 2390, 2400));
    EXPECT_TRUE(store.Record(Key("media/1.mkv", W("Шторм")), 100, 2400));
    EXPECT_TRUE(store.Record({dir.path() + "/other/film", W("Маяк на краю света"), "media/1.mkv"}, 300, 2400));
    // Watched once, played again from the start and left at 10 minutes.
    EXPECT_TRUE(store.Record(Key("media/3.mkv"), 2400, 2400, true));
    EXPECT_TRUE(store.Record(Key("media/3.mkv"), 600, 2400));
  }
  EXPECT_TRUE(fs::exists(Utf8Path(path)));
  const PlaybackStore store = Open();
  EXPECT_EQ(store.Position(Key("media/1.mkv")), 1200);
  EXPECT_FALSE(store.Watched(Key("media/1.mkv")));
  EXPECT_EQ(store.Position(Key("media/2.mkv")), 0);
  EXPECT_TRUE(store.Watched(Key("media/2.mkv")));
  EXPECT_EQ(store.Position(Key("media/1.mkv", W("Шторм"))), 100);
  EXPECT_EQ(store.Position({dir.path() + "/other/film", W("Маяк на краю света"), "media/1.mkv"}), 300);
  EXPECT_EQ(store.Position(Key("media/3.mkv")), 600);
  EXPECT_TRUE(store.Watched(Key("media/3.mkv")));
  EXPECT_EQ(store.Position(Key("media/4.mkv")), 0);
  EXPECT_EQ(store.Mark(Key("media/4.mkv")), std::nullopt);

  const auto marks = store.SeriesMarks(catalogue, W("Маяк на краю света"));
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks.at("media/1.mkv").duration, 2400);
  EXPECT_GT(marks.at("media/1.mkv").last_played, 0);
  EXPECT_EQ(store.WatchedAddresses(catalogue, W("Маяк на краю света")),
            (std::set<std::string>{"media/2.mkv", "media/3.mkv"}));
  EXPECT_EQ(messages.str(), "");
}

// Two viewers on one file: each sees what the other wrote. While a third
// program holds the write lock, reads still answer, writes are dropped and
// said once, and the store goes on writing once the lock is gone.
TEST_F(PlaybackStoreTest, TwoStoresShareTheFileAndALockDropsOnlyWrites) {
  PlaybackStore first = Open();
  PlaybackStore second = Open();
  ASSERT_TRUE(first.Remembers() && second.Remembers()) << messages.str();
  for (int i = 0; i < 20; ++i) {
    PlaybackStore& writer = i % 2 ? first : second;
    const PlaybackStore& reader = i % 2 ? second : first;
    ASSERT_TRUE(writer.Record(Key(std::to_string(i)), 100 + i, 2400));
    EXPECT_EQ(reader.Position(Key(std::to_string(i))), 100 + i);
  }
  EXPECT_EQ(first.SeriesMarks(catalogue, W("Маяк на краю света")).size(), 20u);

  {
    const RawDatabase other = Connect(path);
    Exec(other, "BEGIN IMMEDIATE");
    EXPECT_FALSE(first.Record(Key("0"), 500, 2400));
    EXPECT_FALSE(first.Record(Key("1"), 500, 2400));
    EXPECT_EQ(first.Position(Key("0")), 100);
    EXPECT_TRUE(first.Remembers());
    Exec(other, "COMMIT");
  }
  EXPECT_EQ(Lines(messages.str()), 1) << messages.str();
  EXPECT_NE(messages.str().find("занят"), std::string::npos) << messages.str();
  EXPECT_TRUE(first.Record(Key("0"), 500, 2400));
  EXPECT_EQ(second.Position(Key("0")), 500);
}

// Past the limit the episodes recorded longest ago go, whoever recorded
// them; recording an episode again makes it the latest.
TEST_F(PlaybackStoreTest, PastTheLimitTheEpisodesPlayedLongestAgoAreDropped) {
  PlaybackStore store = Open(3);
  PlaybackStore other = Open(3);
  for (const char* address : {"a", "b", "c"}) ASSERT_TRUE(store.Record(Key(address), 100, 2400));
  ASSERT_TRUE(other.Record(Key("a"), 200, 2400));
  ASSERT_TRUE(store.Record(Key("d"), 100, 2400));
  auto kept = [&] {
    std::string names;
    for (const auto& [address, mark] : store.SeriesMarks(catalogue, W("Маяк на краю света"))) names += address;
    return names;
  };
  EXPECT_EQ(kept(), "acd");
  ASSERT_TRUE(other.Record(Key("e", W("Шторм")), 100, 2400));
  EXPECT_EQ(kept(), "ad");
  EXPECT_EQ(store.Position(Key("e", W("Шторм"))), 100);
}

// A file of the first layout (version 1, no count of episodes) is brought
// up to date with its episodes kept and counted, so the bound holds for it.
TEST_F(PlaybackStoreTest, AFileOfTheFirstLayoutKeepsItsEpisodes) {
  fs::create_directories(Utf8Path(dir.path() + "/state/tvshelf"));
  {
    const RawDatabase old = Connect(path);
    Exec(old,
         "PRAGMA journal_mode = WAL;"
         "CREATE TABLE episodes(catalogue BLOB NOT NULL, series BLOB NOT NULL, address BLOB NOT NULL,"
         " position REAL NOT NULL, duration REAL NOT NULL, watched INTEGER NOT NULL,"
         " last_played INTEGER NOT NULL, turn INTEGER NOT NULL,"
         " PRIMARY KEY (catalogue, series, address)) WITHOUT ROWID;"
         "CREATE INDEX episodes_by_turn ON episodes(turn);"
         "PRAGMA user_version = 1;");
    for (int turn = 1; turn <= 3; ++turn) {
      const std::string insert = "INSERT INTO episodes VALUES (CAST('" + catalogue + "' AS BLOB), CAST('" +
                                 W("Маяк на краю света") + "' AS BLOB), CAST('" + std::to_string(turn) +
                                 "' AS BLOB), 600, 2400, 0, 1, " + std::to_string(turn) + ")";
      Exec(old, insert.c_str());
    }
  }
  PlaybackStore store = Open(3);
  EXPECT_TRUE(store.Remembers()) << messages.str();
  EXPECT_EQ(store.Position(Key("2")), 600);
  ASSERT_TRUE(store.Record(Key("4"), 100, 2400));
  EXPECT_EQ(store.Mark(Key("1")), std::nullopt);
  EXPECT_EQ(store.SeriesMarks(catalogue, W("Маяк на краю света")).size(), 3u);
  EXPECT_EQ(messages.str(), "");
}

// Forgetting clears what every viewer of the file sees, and the episodes'
// bytes are gone from the files, not only unlinked from the table.
TEST_F(PlaybackStoreTest, ForgetClearsEveryEpisodeAndItsBytes) {
  const std::string marker = "media/forget-me-0123456789.mkv";
  {
    PlaybackStore store = Open();
    const PlaybackStore other = Open();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(store.Record(Key(marker + std::to_string(i)), 100, 2400));
    EXPECT_EQ(other.SeriesMarks(catalogue, W("Маяк на краю света")).size(), 50u);
    EXPECT_TRUE(store.Forget());
    EXPECT_TRUE(other.SeriesMarks(catalogue, W("Маяк на краю света")).empty());
    EXPECT_EQ(other.Position(Key(marker + "0")), 0);
  }
  for (const std::string& name : Files()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(dir.path() + "/state/tvshelf/" + name).find(marker), std::string::npos);
  }
  EXPECT_TRUE(Open().Record(Key("again"), 100, 2400));
  EXPECT_FALSE(PlaybackStore().Forget());
}

// A file the store cannot use: whatever is asked, it remembers nothing, says
// so in one line, and the user keeps the file: a corrupt one under a new name
// beside it, any other where it was, byte for byte.
TEST_F(PlaybackStoreTest, AFileItCannotUseIsKeptAndSaidOnce) {
  enum class Kept { Aside, InPlace, Nothing };
  struct Case {
    const char* what;
    std::function<void()> make;
    Kept kept;
    const char* said;
  };
  const std::string folder = dir.path() + "/state/tvshelf";
  const auto real_store = [&] {
    PlaybackStore store = Open();
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(store.Record(Key("media/episode-" + std::to_string(i)), 100, 2400));
  };
  RawDatabase holder;
  const Case cases[] = {
      {"not a database", [&] { WriteFile(path, std::string(5000, 'x')); }, Kept::Aside, "повреждён"},
      {"its pages overwritten after the first",
       [&] {
         real_store();
         std::string bytes = ReadFile(path);
         ASSERT_GT(bytes.size(), 3 * 4096u);
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
         WriteFile(path, bytes);
       },
       Kept::Aside, "повреждён"},
      {"from a newer version",
       [&] {
         const RawDatabase db = Connect(path);
         Exec(db, "CREATE TABLE episodes(x); PRAGMA user_version = 3");
       },
       Kept::InPlace, "более новой версией"},
      {"locked by another program",
       [&] {
         real_store();
         holder = Connect(path);
         Exec(holder, "PRAGMA journal_mode = DELETE; PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE");
       },
       Kept::InPlace, "занят"},
      {"a file where its folder should be",
       [&] {
         fs::remove_all(Utf8Path(dir.path() + "/state"));
         WriteFile(dir.path() + "/state", "x");
       },
       Kept::Nothing, "папка не создаётся"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Utf8Path(dir.path() + "/state"));
    fs::create_directories(Utf8Path(folder));
    c.make();
    if (testing::Test::HasFatalFailure()) return;
    messages.str("");
    const std::string before = c.kept == Kept::Nothing ? "" : ReadFile(path);
    {
      PlaybackStore store = Open();
      for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(store.Record(Key("media/episode-1"), 500, 2400));
        EXPECT_EQ(store.Position(Key("media/episode-1")), 0);
        EXPECT_TRUE(store.SeriesMarks(catalogue, W("Маяк на краю света")).empty());
        EXPECT_FALSE(store.Forget());
        EXPECT_FALSE(store.Remembers());
      }
    }
    holder.reset();
    EXPECT_EQ(Lines(messages.str()), 1) << messages.str();
    EXPECT_NE(messages.str().find(c.said), std::string::npos) << messages.str();
    EXPECT_NE(messages.str().find(path), std::string::npos) << messages.str();
    if (c.kept == Kept::Nothing) continue;
    const std::vector<std::string> files = Files();
    if (c.kept == Kept::InPlace) {
      EXPECT_EQ(ReadFile(path), before);
      EXPECT_EQ(files, std::vector<std::string>{"state.sqlite"});
    } else {
      ASSERT_FALSE(files.empty());
      EXPECT_TRUE(files[0].starts_with("state.sqlite.corrupt-")) << files[0];
      EXPECT_FALSE(fs::exists(Utf8Path(path)));
      EXPECT_EQ(ReadFile(folder + "/" + files[0]), before);
      EXPECT_NE(messages.str().find(files[0]), std::string::npos) << messages.str();
      // The next start begins a fresh file and remembers again.
      PlaybackStore fresh = Open();
      EXPECT_TRUE(fresh.Record(Key("media/episode-1"), 500, 2400));
      EXPECT_EQ(ReadFile(folder + "/" + files[0]), before);
    }
  }
}

}  // namespace
