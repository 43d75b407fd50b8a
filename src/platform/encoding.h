// Windows-1251 <-> UTF-8 conversion. Every string of the viewer is
// Windows-1251; conversion happens only at the edges: drawing text, naming
// files and talking to the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace encoding_detail {

// Unicode code points of the bytes 0x80..0xFF of Windows-1251. 0x98 has no
// character; it is shown as U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::array<char32_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

}  // namespace encoding_detail

// The byte Windows-1251 uses for a code point, or '?' when it has none.
// U+FFFD maps back to 0x98.
constexpr char Cp1251ByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  for (std::size_t i = 0; i < encoding_detail::kHigh.size(); ++i)
    if (encoding_detail::kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// Appends the UTF-8 form of a code point (up to U+FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// The ASCII letters A to Z as a to z; every other byte unchanged.
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The capitals of Windows-1251 made small: A to Z, А to Я and Ё; every other
// byte unchanged. For telling texts apart as a person reads them; the
// settings-file reader itself ignores the case of A to Z only.
constexpr char LowerCp1251(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0xC0 && b <= 0xDF) return static_cast<char>(b + 0x20);
  if (b == 0xA8) return static_cast<char>(0xB8);
  return LowerAscii(c);
}

// Windows-1251 text with every byte through LowerCp1251.
std::string LowerCp1251(std::string_view cp1251);

// A blank of the catalogue's files: space or tab.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Converts UTF-8 text to Windows-1251. Characters without a Windows-1251 byte
// and malformed sequences become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// Converts Windows-1251 text to UTF-8.
std::string Cp1251ToUtf8(std::string_view cp1251);

// True when the bytes are valid UTF-8 (overlong forms and surrogates refused).
bool IsValidUtf8(std::string_view bytes);

// A Windows-1251 string from a UTF-8 literal in the source, for built-in texts.
inline std::string Cp1251(std::string_view utf8) { return Utf8ToCp1251(utf8); }
