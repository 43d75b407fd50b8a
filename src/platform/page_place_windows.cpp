// The page place on Windows: an exclusively opened lock file in the working
// folder, the user's folder under the temporary folder, file:// addresses of
// Windows-1251 paths.
#include <string>

#include "platform/wide_text_windows.h"

#include "platform/files.h"
#include "platform/page_place.h"
#include "platform/random.h"

namespace {

// True when the file call that failed last failed because its file is being
// deleted: a lock another viewer holds is, from the moment it is taken.
// Windows tells it only by the status under the error (STATUS_DELETE_PENDING).
bool LastFailureWasDeletePending() {
  using StatusFn = LONG(WINAPI*)();
  static const auto status = reinterpret_cast<StatusFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
  return status != nullptr && static_cast<unsigned long>(status()) == 0xC0000056UL;
}

}  // namespace

FolderClaim::FolderClaim() {
  // Opened with no sharing: a second viewer's open fails with a sharing
  // violation for as long as this handle lives. A link or junction at the
  // name is opened as itself, never followed, so what it points to is
  // neither written nor deleted; a folder does not open as a file at all.
  const HANDLE h = CreateFileW(L"111.htm.lock", GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Another viewer holds it, or something stands there that does not open
    // for writing (a read-only file, a folder) or the folder takes no file:
    // either way there is no lock, and the folder's page names are left
    // alone rather than written unlocked.
    const bool taken = GetLastError() == ERROR_SHARING_VIOLATION || LastFailureWasDeletePending();
    outcome_ = taken ? Outcome::Taken : Outcome::Refused;
    return;
  }
  // Only a plain file of one name is the lock: a link (now open as itself)
  // or a second name of another file is closed untouched. The lock is then
  // marked for deletion, so that the system deletes it when the handle
  // closes, however the process ends.
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_DISPOSITION_INFO dispose{TRUE};  // its one member, DeleteFile, is a macro's name too
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      info.nNumberOfLinks != 1 || !SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose)) {
    CloseHandle(h);
    outcome_ = Outcome::Refused;
    return;
  }
  native_ = reinterpret_cast<std::intptr_t>(h);
  outcome_ = Outcome::Held;
}

FolderClaim::~FolderClaim() {
  if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
}

namespace {

// The Windows-1251 form of a wide path, or, when it has characters
// Windows-1251 lacks, of its short form; empty when neither names it.
std::string Cp1251Path(const std::wstring& wide) {
  std::string out = Cp1251FromWide(wide);
  if (WideFromCp1251(out) == wide) return out;
  const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring shorter(n, L'\0');
  const DWORD got = GetShortPathNameW(wide.c_str(), shorter.data(), n);
  if (got == 0 || got >= n) return {};
  shorter.resize(got);
  out = Cp1251FromWide(shorter);
  return WideFromCp1251(out) == shorter ? out : std::string();
}

}  // namespace

namespace {

// The user folder's name: "tvshelf" in the temporary folder; empty when the
// system names no temporary folder.
std::wstring WideUserFolder() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return {};
  std::wstring path(buf, n);
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + L"tvshelf";
}

}  // namespace

std::string UserPageFolderName() {
  const std::wstring path = WideUserFolder();
  return path.empty() ? std::string() : Cp1251FromWide(path) + "\\";
}

std::string UserPageFolder(bool create) {
  const std::wstring path = WideUserFolder();
  if (path.empty()) return {};
  if (create && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A link or junction planted at the name is no folder of ours.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return {};
  std::string cp1251 = Cp1251Path(path);
  if (cp1251.empty()) return {};
  for (char& c : cp1251)
    if (c == '\\') c = '/';
  return cp1251 + "/";
}

std::string FreshPageFolder() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return {};
  std::wstring parent(buf, n);
  if (parent.back() != L'\\' && parent.back() != L'/') parent += L'\\';
  // CreateDirectoryW fails on any name that exists: the folder made is new,
  // and takes the temporary folder's access, this user's own.
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[8] = {};
    if (!SystemRandomBytes(random, sizeof random)) return {};
    std::wstring path = parent + L"tvshelf-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (const unsigned char b : random) path += L"0123456789abcdef"[b >> 4], path += L"0123456789abcdef"[b & 15];
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return {};
    }
    std::string cp1251 = Cp1251Path(path);
    if (cp1251.empty()) {
      RemoveDirectoryW(path.c_str());
      return {};
    }
    for (char& c : cp1251)
      if (c == '\\') c = '/';
    return cp1251 + "/";
  }
  return {};
}

void RemovePageFolder(std::string_view cp1251_folder) {
  std::wstring name = WideFromCp1251(std::string(cp1251_folder));
  while (!name.empty() && (name.back() == L'/' || name.back() == L'\\')) name.pop_back();
  if (!name.empty()) RemoveDirectoryW(name.c_str());
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(GetCurrentProcessId()); }

std::string AbsoluteFileAddress(std::string_view cp1251_absolute_path) {
  std::string path(cp1251_absolute_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.starts_with("//")) return "file:" + path;
  return "file://localhost/" + path;
}

std::string WorkingFolderAddressForPage() {
  const std::string dir = WorkingDirectory();
  if (dir.empty()) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string path;
  for (const char c : dir) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') {
      path += '/';
    } else if (c == '%' || c == '#' || c == '?' || u < 0x20 || u == 0x7F) {
      path += '%';
      path += kHex[u >> 4];
      path += kHex[u & 15];
    } else {
      path += c;
    }
  }
  if (path.back() != '/') path += '/';
  if (path.starts_with("//")) return "file:" + path;
  return "file://localhost/" + path;
}
