/*
 * Asks the system in UTF-16 and converts to UTF-8 only on return, so names outside the ANSI code
 * page survive. Texts of unknown length take two calls, one for the size and one for the content.
 * A failed call yields an empty string, which the public functions turn into their fallback or
 * error.
 */
#include "store/store_place.h"

#include <windows.h>

#include <memory>
#include <string>

namespace {

// unique_ptr skips its deleter only for null, but CreateFileW reports failure as
// INVALID_HANDLE_VALUE.
struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A variable of the environment as the system keeps it (UTF-16), not as the
// C runtime narrows it.
std::wstring Env(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  // The first call counts the terminating null, the second does not: "C:\A" gives n 5 and got 4. A
  // got of n or more means the value grew in between.
  if (got == 0 || got >= n) return {};
  value.resize(got);
  return value;
}

// The final path of an open file as the system names it, without the "\\?\"
// prefix it carries (kept for a share as "\\server\…").
std::wstring FinalPath(HANDLE file) {
  const DWORD n = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(file, path.data(), n, FILE_NAME_NORMALIZED);
  if (got == 0 || got >= n) return {};
  path.resize(got);
  // Tested before the shorter prefix, which would match too: "\\?\UNC\server\film" becomes
  // "\\server\film".
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace

std::string DefaultStoreFile(std::string* why) {
  std::wstring local = Env(L"LOCALAPPDATA");
  if (local.empty()) {
    *why = "неизвестна папка LOCALAPPDATA";
    return "";
  }
  while (local.size() > 3 && (local.back() == L'\\' || local.back() == L'/')) local.pop_back();
  return Utf8(local) + "\\tvshelf\\state.sqlite";
}

std::string CatalogueFolderKey() {
  // Opening a folder requires FILE_FLAG_BACKUP_SEMANTICS; access 0 suffices for querying its path.
  // Links are followed, so the handle is the target's.
  const OwnedHandle folder(CreateFileW(L"film", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder.get() != INVALID_HANDLE_VALUE) {
    if (const std::wstring real = FinalPath(folder.get()); !real.empty()) return Utf8(real);
  }
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "";
  std::wstring here(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, here.data());
  if (got == 0 || got >= n) return "";
  here.resize(got);
  // A drive root such as "C:\" already ends in the separator.
  if (!here.ends_with(L"\\")) here += L"\\";
  return Utf8(here + L"film");
}
