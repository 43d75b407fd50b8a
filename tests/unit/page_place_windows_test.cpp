// The claim on the working folder on Windows: whatever stands at the lock
// file's name is never followed, written or deleted, and a lock that cannot
// be taken sends the pages to the user's folder rather than writing the
// folder's page unlocked.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "pages/page_composer.h"
#include "platform/page_place.h"
#include "recording_toolkit.h"
#include "window/objects.h"
#include "window/page_view.h"

namespace {

using PagePlaceWindows = CatalogueTest;

// Sets TMP, where the user's page folder lies, for the test's length.
class TempFolder {
 public:
  explicit TempFolder(const std::string& path) {
    const char* old = std::getenv("TMP");
    old_ = old ? old : std::filesystem::temp_directory_path().string();
    SetEnvironmentVariableA("TMP", path.c_str());
  }
  ~TempFolder() { SetEnvironmentVariableA("TMP", old_.c_str()); }

 private:
  std::string old_;
};

// Makes "111.htm.lock" a link to `target`; false when the system made none
// (Wine 8 answers success and makes nothing).
bool PlantLink(const wchar_t* target) {
  if (!CreateSymbolicLinkW(L"111.htm.lock", target, 0)) return false;
  const DWORD attributes = GetFileAttributesW(L"111.htm.lock");
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST_F(PagePlaceWindows, WhatStandsAtTheLockNameIsLeftAloneAndThePagesGoElsewhere) {
  std::filesystem::create_directory("user");
  const TempFolder tmp(dir.path() + "/user");
  struct Case {
    const char* what;
    // Makes the thing at "111.htm.lock"; false when the system cannot.
    bool (*plant)();
    // Links need a privilege (or developer mode) on Windows, and Wine makes
    // none: then the case is passed over.
    bool may_be_impossible = false;
  } cases[] = {
      {"a read-only file",
       [] {
         std::FILE* f = std::fopen("111.htm.lock", "wb");
         if (!f) return false;
         std::fputs("someone's", f);
         std::fclose(f);
         return SetFileAttributesW(L"111.htm.lock", FILE_ATTRIBUTE_READONLY) != 0;
       }},
      {"a folder", [] { return CreateDirectoryW(L"111.htm.lock", nullptr) != 0; }},
      {"a link to someone's file", [] { return PlantLink(L"target.txt"); }, true},
      {"a link to a missing file", [] { return PlantLink(L"missing.txt"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteBytes("target.txt", "someone's file");
    if (!c.plant()) {
      if (c.may_be_impossible)
        std::printf("passed over: %s cannot be made here (error %lu)\n", c.what, GetLastError());
      else
        ADD_FAILURE() << "could not plant it: error " << GetLastError();
      continue;
    }
    const DWORD attributes = GetFileAttributesW(L"111.htm.lock");
    {
      const FolderClaim claim;
      EXPECT_EQ(claim.outcome(), FolderClaim::Outcome::Refused);
      ResetPagePlace();
      rec::Reset();
      ChoosePagePlace();
      EXPECT_TRUE(PagesMoved());
      ShowPoster("s");
      ASSERT_FALSE(rec::R().navigations.empty());
      EXPECT_EQ(rec::R().navigations.back().second, AbsoluteFileAddress(PagePath(PageFile)));
      EXPECT_FALSE(dir.Exists("111.htm"));
      DeleteOwnPageFiles();
      ResetPagePlace();
    }
    EXPECT_EQ(GetFileAttributesW(L"111.htm.lock"), attributes);
    EXPECT_EQ(dir.Read("target.txt"), "someone's file");
    EXPECT_FALSE(dir.Exists("missing.txt"));
    SetFileAttributesW(L"111.htm.lock", FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(L"111.htm.lock")) RemoveDirectoryW(L"111.htm.lock");
    ASSERT_EQ(GetFileAttributesW(L"111.htm.lock"), INVALID_FILE_ATTRIBUTES);
  }
}

TEST_F(PagePlaceWindows, TheLockFileGoesWithItsClaim) {
  {
    const FolderClaim claim;
    ASSERT_EQ(claim.outcome(), FolderClaim::Outcome::Held);
    EXPECT_EQ(FolderClaim().outcome(), FolderClaim::Outcome::Taken);
  }
  EXPECT_FALSE(dir.Exists("111.htm.lock"));
}

}  // namespace
