// Windows-1251 <-> UTF-16 for the Windows-only code, always through code page
// 1251 named explicitly, never the thread's or the system's ANSI code page.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

inline constexpr UINT kCp1251 = 1251;

inline std::wstring WideFromCp1251(std::string_view cp1251) {
  if (cp1251.empty()) return {};
  const int n = MultiByteToWideChar(kCp1251, 0, cp1251.data(), static_cast<int>(cp1251.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(kCp1251, 0, cp1251.data(), static_cast<int>(cp1251.size()), out.data(), n);
  return out;
}

// A character without a Windows-1251 byte becomes the system's best-fit
// look-alike ("ü" -> "u") or, lacking one, '?': the result may name another
// file, so a caller that needs the same name converts it back and compares.
inline std::string Cp1251FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(kCp1251, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(kCp1251, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// The name as Windows' file functions take it whatever its length. They
// refuse a path of MAX_PATH (260) characters or more, counted in full from the
// drive, unless it is a full path after "\\?\", which they pass on to the
// file system as it is (a program's long-path awareness is not enough: the
// system must allow it too). So a name that is that long in full is made full
// by GetFullPathNameW, which also resolves the working folder, "." and ".."
// and turns "/" into "\" as the "\\?\" form itself would not, and is given
// that prefix: "\\?\C:\…", or "\\?\UNC\server\share\…" for a share. A
// shorter name, one already in the "\\?\" or device ("\\.\") form, and one
// GetFullPathNameW refuses come back as they are. The prefix is given from 12
// below MAX_PATH on, where CreateDirectoryW's own limit lies, so one rule
// serves every file function.
inline std::wstring SystemFileName(const std::wstring& name) {
  if (name.empty() || name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) return name;
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return name;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return name;
  full.resize(got);
  if (full.size() < MAX_PATH - 12) return name;
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
