/*
 * Turns a video's path into the address a page uses. The catalogue prefix decides between a
 * relative and an absolute form. The path is then walked one code point at a time, and each is
 * copied, recoded to one byte or escaped.
 */
#include "addresses.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "platform/encoding.h"
#include "text_fit.h"

namespace {

// "%XX" for a byte.
std::string Escaped(unsigned char byte) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%%%02X", unsigned(byte));
  return buf;
}

}  // namespace

std::string EpisodeAddress(const std::string& file, const std::string& catalogue) {
  std::string path;
  std::string address;
  std::string dir = catalogue;
  // The closing slash keeps a catalogue /film from claiming /films/a.mp4.
  if (dir.empty() || dir.back() != '/') dir += '/';
  if (!catalogue.empty() && file.size() > dir.size() && file.compare(0, dir.size(), dir) == 0) {
    path = file.substr(dir.size());
  } else {
    path = file;
    address = "file://";
  }
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t at = i;
    // NextCodePoint moves i past the sequence, so at..i spans the bytes to escape: é, bytes C3 A9,
    // becomes %C3%A9.
    const long cp = NextCodePoint(path, i);
    const char c = path[at];
    const bool plain_ascii = cp >= 0 && cp < 0x80 &&
                             (std::isalnum(static_cast<unsigned char>(c)) ||
                              std::string_view("-._~/()+,=:@!$*").find(c) != std::string_view::npos);
    // Cyrillic letters stay letters: the page is decoded as Windows-1251 and
    // the web view turns them into the UTF-8 file name.
    const bool cyrillic = cp >= 0x0401 && cp <= 0x045F && Cp1251ByteOf(static_cast<char32_t>(cp)) != '?';
    if (plain_ascii) {
      address += c;
    } else if (cyrillic) {
      address += Cp1251ByteOf(static_cast<char32_t>(cp));
    } else {
      for (std::size_t k = at; k < i; ++k) address += Escaped(static_cast<unsigned char>(path[k]));
    }
  }
  return address;
}
