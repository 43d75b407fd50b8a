// The file helpers on Windows: Windows-1251 names whatever the system's own
// code page, what counts as a plain file, replacing the page file while the
// web view may hold it open, and names too long for the plain form.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
#include "platform/wide_text_windows.h"
#include "platform/files.h"

namespace {

using FilesWindows = CatalogueTest;

TEST_F(FilesWindows, NamesAreWindows1251) {
  dir.WriteBytes("Сериалы/Серия.txt", "abc");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(W("Сериалы/Серия.txt"), 100, &bytes));
  EXPECT_EQ(bytes, "abc");
  ASSERT_TRUE(WriteWholeFile(W("Сериалы/Новый.txt"), "xyz"));
  EXPECT_EQ(dir.Read("Сериалы/Новый.txt"), "xyz");
  EXPECT_TRUE(RemoveFile(W("Сериалы/Новый.txt")));
  EXPECT_FALSE(dir.Exists("Сериалы/Новый.txt"));
}

TEST_F(FilesWindows, OnlyPlainFilesOpenForReading) {
  ASSERT_TRUE(std::filesystem::create_directory("folder"));
  dir.WriteBytes("plain.txt", "x");
  EXPECT_TRUE(OpenForReading("plain.txt"));
  for (const char* name : {"folder", "NUL", "CON", "COM1", "missing.txt", "folder/../missing.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(OpenForReading(name));
  }
}

TEST_F(FilesWindows, TheFileIsReplacedWhileAReaderHoldsItOpen) {
  dir.WriteBytes("111.htm", "old page, longer than the new one");
  // As a browser reads a page: sharing everything.
  HANDLE reader = CreateFileW(L"111.htm", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(ReplaceFileContents("111.htm", "new"));
  CloseHandle(reader);
  EXPECT_EQ(dir.Read("111.htm"), "new");
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(FilesWindows, AFolderUnderTheNameIsNotReplaced) {
  ASSERT_TRUE(std::filesystem::create_directory("111.htm"));
  EXPECT_FALSE(ReplaceFileContents("111.htm", "page"));
  EXPECT_TRUE(std::filesystem::is_directory("111.htm"));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesWindows, TheAddressIsTheFullPathWithForwardSlashes) {
  ASSERT_TRUE(std::filesystem::create_directory(Utf8Path("Сериалы & 50%")));
  std::filesystem::current_path(Utf8Path("Сериалы & 50%"));
  const std::string address = FileAddress("111.htm");
  std::filesystem::current_path(Utf8Path(dir.path()));
  EXPECT_EQ(address, W(FileAddressIn(dir.path(), "Сериалы & 50%/111.htm")));
}

// A name whose full path is too long for the plain form (MAX_PATH) goes to
// the file functions as "\\?\" and the full path, with "/" and ".." resolved
// (the prefixed form resolves neither); shorter names as they came.
TEST(SystemFileName, LongNamesTakeThePrefixedFullForm) {
  std::wstring here(32768, L'\0');
  here.resize(GetCurrentDirectoryW(static_cast<DWORD>(here.size()), here.data()));
  if (here.back() == L'\\') here.pop_back();
  const std::wstring deep(250, L'x');
  const struct {
    std::wstring name, want;
  } cases[] = {
      {L"film/a.txt", L"film/a.txt"},
      {L"film/" + deep + L"/1.jpg", L"\\\\?\\" + here + L"\\film\\" + deep + L"\\1.jpg"},
      {L"film/x/../" + deep + L"/./1.jpg", L"\\\\?\\" + here + L"\\film\\" + deep + L"\\1.jpg"},
      {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
      {L"\\\\?\\C:\\" + deep + L"/x", L"\\\\?\\C:\\" + deep + L"/x"},
      {L"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp1251FromWide(c.name));
    EXPECT_EQ(Cp1251FromWide(SystemFileName(c.name)), Cp1251FromWide(c.want));
  }
}

// Every helper on a file and in a folder deeper than MAX_PATH.
TEST_F(FilesWindows, FilesDeeperThanMaxPath) {
  const std::string deep(120, 'x');
  const std::string folder = "film/" + deep + "/" + deep;
  ASSERT_TRUE(std::filesystem::create_directories(Utf8Path(dir.path() + "/" + folder)));
  const std::string file = folder + "/1.jpg";
  ASSERT_GT(dir.path().size() + file.size(), std::size_t{MAX_PATH});
  ASSERT_TRUE(WriteWholeFile(file, "old"));
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(IsRegularFile(file));
  EXPECT_TRUE(IsFolder(folder));
  EXPECT_FALSE(PathIsMissing(file));
  EXPECT_TRUE(PathIsMissing(folder + "/2.jpg"));
  EXPECT_TRUE(ReplaceFileContents(file, "new"));
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(file, 100, &bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(PathExists(file));
}

}  // namespace
