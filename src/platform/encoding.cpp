/*
 * Converts text between UTF-8 and Windows-1251 and checks UTF-8. Both readers of UTF-8 step
 * through their input with DecodeOne, which moves the index on by at least one byte per call, so
 * their loops end on malformed input too. The way back looks bytes from 0x80 up in kHigh and
 * encodes them with AppendUtf8.
 */
#include "platform/encoding.h"

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i,
// or returns -1 (advancing by one byte) for a malformed sequence.
long DecodeOne(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  long cp;
  long min;
  // C0 and C1 could begin only overlong forms, so they are refused here with the stray
  // continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  if (i + len > s.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    // For D0 90 this gives 0x10 << 6 | 0x10 = 0x410, byte 0xC0 in Windows-1251.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches what the lead byte lets through: E0 80 80 decodes to 0, below the 0x800 that needs
  // three bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += len;
  return cp;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes are enough here, since no entry of kHigh is above U+FFFD.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const long cp = DecodeOne(utf8, i);
    out += cp < 0 ? '?' : Cp1251ByteOf(static_cast<char32_t>(cp));
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (const char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      AppendUtf8(out, encoding_detail::kHigh[b - 0x80]);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size())
    if (DecodeOne(bytes, i) < 0) return false;
  return true;
}

std::string LowerCp1251(std::string_view cp1251) {
  std::string out(cp1251);
  for (char& c : out) c = LowerCp1251(c);
  return out;
}
