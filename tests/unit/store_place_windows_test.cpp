// Where the playback store lives on Windows: the local application data
// folder named in UTF-16 and handed on as UTF-8, which SQLite and the store's
// own file operations take, also for names Windows-1251 has no letters for.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "fixture.h"
#include "store/playback_store.h"
#include "store/store_place.h"

namespace {

namespace fs = std::filesystem;

// Sets LOCALAPPDATA for the test's life.
class LocalAppData {
 public:
  explicit LocalAppData(const wchar_t* value) {
    wchar_t old[32768];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(old, n);
    SetEnvironmentVariableW(L"LOCALAPPDATA", value);
  }
  ~LocalAppData() { SetEnvironmentVariableW(L"LOCALAPPDATA", old_ ? old_->c_str() : nullptr); }

 private:
  std::optional<std::wstring> old_;
};

TEST(StorePlaceWindows, TheStoreIsInLocalAppDataWhateverItsLetters) {
  {
    LocalAppData set(L"C:\\Users\\\x41f\x435\x442\x44f \x3b1\\AppData\\Local\\");
    std::string why;
    EXPECT_EQ(DefaultStoreFile(&why), "C:\\Users\\Петя α\\AppData\\Local\\tvshelf\\state.sqlite");
  }
  {
    LocalAppData unset(nullptr);
    std::string why;
    EXPECT_EQ(DefaultStoreFile(&why), "");
    EXPECT_NE(why.find("LOCALAPPDATA"), std::string::npos);
  }

  TempDir dir;
  const std::string path = dir.path() + "/Петя α/tvshelf/state.sqlite";
  std::ostringstream messages;
  {
    PlaybackStore store = PlaybackStore::Open(path, {.messages = &messages});
    EXPECT_TRUE(store.Record({"C:\\film", W("Маяк"), "media/1.mkv"}, 600, 2400)) << messages.str();
  }
  EXPECT_TRUE(fs::is_regular_file(Utf8Path(path)));
  EXPECT_EQ(PlaybackStore::Open(path, {.messages = &messages}).Position({"C:\\film", W("Маяк"), "media/1.mkv"}), 600);
  EXPECT_EQ(messages.str(), "");
}

TEST(StorePlaceWindows, TheCatalogueIsKeyedByItsFullPath) {
  TempDir dir;
  fs::create_directory("film");
  const std::string key = CatalogueFolderKey();
  EXPECT_TRUE(key.ends_with("\\film")) << key;
  EXPECT_TRUE(fs::equivalent(Utf8Path(key), "film")) << key;
  fs::remove("film");
  EXPECT_TRUE(CatalogueFolderKey().ends_with("\\film"));
}

}  // namespace
