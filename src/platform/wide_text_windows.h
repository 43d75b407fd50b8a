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

// Characters without a Windows-1251 byte become '?'.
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
