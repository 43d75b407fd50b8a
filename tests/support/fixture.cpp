#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/files.h"
#include "platform/page_place.h"
#include "recording_toolkit.h"
#include "window/state.h"

namespace fs = std::filesystem;

fs::path Utf8Path(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

TempDir::TempDir() {
  std::random_device random;
  std::error_code ec;
  previous_ = fs::current_path(ec);
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) std::abort();
    const fs::path p = fs::temp_directory_path() / ("tvshelf-test-" + std::to_string(random()));
    if (fs::create_directory(p, ec)) {
      path_ = p.generic_string();
      break;
    }
  }
  fs::current_path(Utf8Path(path_), ec);
  if (ec) std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!previous_.empty()) {
    fs::current_path(previous_, ec);
    if (ec) std::abort();
  }
  fs::remove_all(Utf8Path(path_), ec);
}

void TempDir::WriteBytes(const std::string& relative, std::string_view bytes) const {
  const fs::path p = Utf8Path(path_) / Utf8Path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool TempDir::Exists(const std::string& relative) const {
  return fs::exists(Utf8Path(path_) / Utf8Path(relative));
}

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(Utf8Path(path_) / Utf8Path(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CatalogueTest::CatalogueTest() {
  rec::Reset();
  ResetState();
}

// Pages a test sent to the user's folder go; then the state lets go of its
// open description file and the claim on the folder (ResetState) before the
// folder is removed (on Windows an open file would keep it).
CatalogueTest::~CatalogueTest() {
  DeleteOwnPageFiles();
  ResetState();
}
