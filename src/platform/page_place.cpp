// What both systems share of the page place: the choice made at start-up and
// the files this viewer wrote.
#include "platform/page_place.h"

#include <memory>
#include <set>

#include "platform/files.h"

bool FolderTakesNewFiles(std::string_view cp1251_folder) {
  std::string probe(cp1251_folder);
  if (!probe.empty() && probe.back() != '/') probe += '/';
  // A fresh name, created exclusively and deleted when `file` goes: nothing
  // that stands in the folder is touched.
  const ReplacementFile file(probe + "probe");
  return static_cast<bool>(file.file());
}

namespace {

struct Place {
  std::unique_ptr<FolderClaim> claim;
  bool moved = false;
  std::string folder;              // the user folder, once moved
  std::set<std::string> written;  // paths this viewer wrote
};

Place& P() {
  static Place place;
  return place;
}

}  // namespace

void ChoosePagePlace() {
  Place& p = P();
  p = Place{};  // an earlier claim goes before the new one is tried
  p.claim = std::make_unique<FolderClaim>();
  if (p.claim->outcome() == FolderClaim::Outcome::Taken || !FolderTakesNewFiles(".")) MovePagesToUserFolder();
}

bool MovePagesToUserFolder() {
  Place& p = P();
  if (p.moved) return true;
  std::string folder = UserPageFolder(true);
  if (folder.empty()) return false;
  p.folder = std::move(folder);
  p.moved = true;
  return true;
}

bool PagesMoved() { return P().moved; }

std::string PagePath(std::string_view name) {
  const Place& p = P();
  if (!p.moved) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const std::string number = "-" + std::to_string(ProcessNumber());
  if (dot == std::string_view::npos) return p.folder + std::string(name) + number;
  return p.folder + std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

void NoteWrittenPage(const std::string& path) { P().written.insert(path); }

void DeleteOwnPageFiles() {
  for (const std::string& path : P().written) RemoveFile(path);
  P().written.clear();
}

void ResetPagePlace() { P() = Place{}; }
