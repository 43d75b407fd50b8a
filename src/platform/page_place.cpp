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
  bool barred = false;            // the working folder is not this viewer's to write
  bool moved = false;
  std::string folder;              // the user folder, once moved
  std::string fresh;               // the folder, when this viewer made it for itself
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
  // Another viewer's page, or a lock this one could not take, is no reason
  // to write the folder's page names unlocked: they stay barred even when
  // no folder of the user's own can be had.
  const FolderClaim::Outcome outcome = p.claim->outcome();
  p.barred = outcome == FolderClaim::Outcome::Taken || outcome == FolderClaim::Outcome::Refused;
  if (p.barred || !FolderTakesNewFiles(".")) MovePagesToUserFolder();
}

bool MovePagesToUserFolder() {
  Place& p = P();
  if (p.moved) return true;
  std::string folder = UserPageFolder(true);
  if (folder.empty()) {
    // Someone else made something at the user folder's name: a folder no one
    // else can have made takes its place for this run.
    folder = FreshPageFolder();
    if (folder.empty()) return false;
    p.fresh = folder;
  }
  p.folder = std::move(folder);
  p.moved = true;
  return true;
}

bool WorkingFolderTakesPages() {
  const Place& p = P();
  return !p.moved && !p.barred;
}

bool PagesMoved() { return P().moved; }

std::string PagePath(std::string_view name) {
  const Place& p = P();
  if (!p.moved) return p.barred ? std::string() : std::string(name);
  const std::size_t dot = name.rfind('.');
  const std::string number = "-" + std::to_string(ProcessNumber());
  if (dot == std::string_view::npos) return p.folder + std::string(name) + number;
  return p.folder + std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

void NoteWrittenPage(const std::string& path) { P().written.insert(path); }

void DeleteOwnPageFiles() {
  Place& p = P();
  for (const std::string& path : p.written) RemoveFile(path);
  p.written.clear();
  if (!p.fresh.empty()) RemovePageFolder(p.fresh);
}

void ResetPagePlace() {
  Place& p = P();
  if (!p.fresh.empty()) RemovePageFolder(p.fresh);
  p = Place{};
}
