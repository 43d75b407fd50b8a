// The file helpers on Windows: Windows-1251 names whatever the system's own
// code page, what counts as a plain file, and replacing the page file while
// the web view may hold it open.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"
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

}  // namespace
