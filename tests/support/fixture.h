// A fresh temporary working directory for one test, with helpers to write a
// small catalogue into it. The process's working directory is moved there for
// the fixture's life, since the viewer resolves every path against it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/encoding.h"

// UTF-8 source text as the Windows-1251 bytes the viewer works with.
inline std::string W(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// A path named by UTF-8 text, on every system.
std::filesystem::path Utf8Path(std::string_view utf8);

// The address the viewer gives the web view for a file in folder `dir` (as
// TempDir::path() names it): a folder from a drive (C:/...) gets its own "/"
// after the host.
inline std::string FileAddressIn(const std::string& dir, const std::string& name) {
  return "file://localhost" + std::string(dir.starts_with("/") ? "" : "/") + dir + "/" + name;
}

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes bytes to a file (path relative to the directory, UTF-8 file name),
  // creating the folders on the way.
  void WriteBytes(const std::string& relative, std::string_view bytes) const;
  // Writes UTF-8 source text as Windows-1251 bytes.
  void WriteText(const std::string& relative, std::string_view utf8) const { WriteBytes(relative, W(utf8)); }
  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string path_;  // UTF-8, "/" the separator
  std::filesystem::path previous_;
};

// Base for tests that run the viewer's code in a temporary working directory
// with a fresh recording toolkit and fresh program state.
class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest();
  ~CatalogueTest() override;
  TempDir dir;
};
