/*
 * Makes outside text usable by a Windows-1251 catalogue, working on UTF-8 strings in between.
 * NextCodePoint is the strict decoder under the fitting, the notes and the search for a misfit; it
 * steps over one bad byte at a time, so their loops carry on through damaged text. FitToCp1251
 * copies what fits and sends the rest to Substitute, recording pairs that ReplacementNotes later
 * words for a person. Raw file bytes enter through DecodedText instead. The functions share no
 * mutable state.
 */
#include "text_fit.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/encoding.h"

namespace {

// Cp1251ByteOf answering '?' is read as "no such character", so a real question mark has to be let
// through by name.
bool Fits(long cp) { return cp >= 0 && (cp == '?' || Cp1251ByteOf(char32_t(cp)) != '?'); }

std::string Utf8Of(gunichar c) {
  char buf[6];
  return std::string(buf, std::size_t(g_unichar_to_utf8(c, buf)));
}

// Signs with no decomposition that have a plain look-alike.
struct LookAlike {
  gunichar from;
  const char* to;
};
// The right-hand texts are copied out without another check, so each must itself fit Windows-1251.
constexpr LookAlike kLookAlikes[] = {
    {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2015, "—"}, {0x2212, "-"}, {0x00D7, "x"},
    {0x00F7, ":"}, {0x2248, "~"}, {0x2032, "'"}, {0x2033, "\""}, {0x00B4, "'"}, {0x02BC, "'"},
    {0x201B, "'"}, {0x201F, "\""}, {0x2027, "·"}, {0x00BF, "?"}, {0x00A1, "!"}, {0x00DF, "ss"},
    {0x00C6, "AE"}, {0x00E6, "ae"}, {0x0152, "OE"}, {0x0153, "oe"}, {0x00D8, "O"}, {0x00F8, "o"},
    {0x0141, "L"}, {0x0142, "l"}, {0x0110, "D"}, {0x0111, "d"}, {0x2190, "<-"}, {0x2192, "->"}, {0x2044, "/"},
};

const char* LookAlikeOf(gunichar c) {
  for (const LookAlike& l : kLookAlikes)
    if (l.from == c) return l.to;
  return nullptr;
}

// The closest Windows-1251 text for a character it lacks.
std::string Substitute(gunichar c) {
  // Looked up before decomposing, which would give worse text: U+00B4 decomposes to a blank and a
  // combining accent, leaving only the blank.
  if (const char* to = LookAlikeOf(c)) return to;
  const std::string one = Utf8Of(c);
  const std::unique_ptr<char, decltype(&g_free)> decomposed(
      g_utf8_normalize(one.c_str(), gssize(one.size()), G_NORMALIZE_ALL), g_free);
  if (!decomposed) return "?";
  std::string kept;
  const std::string_view d(decomposed.get());
  for (std::size_t i = 0; i < d.size();) {
    const std::size_t at = i;
    const long cp = NextCodePoint(d, i);
    if (cp >= 0 && g_unichar_ismark(gunichar(cp))) continue;  // accents and other marks
    // Decomposition can itself yield a sign from the table: "½" becomes 1, U+2044, 2 and so comes
    // out as "1/2".
    if (cp >= 0 && !Fits(cp) && LookAlikeOf(gunichar(cp))) {
      kept += LookAlikeOf(gunichar(cp));
      continue;
    }
    // One part that cannot be kept turns the whole character into "?", never into half of it.
    if (!Fits(cp) || cp < 0x20) return "?";
    kept += std::string(d.substr(at, i - at));
  }
  // Empty when the character was nothing but a mark, such as a lone combining accent.
  return kept.empty() ? "?" : kept;
}

void AppendUtf8(std::string& out, unsigned cp) {
  char buf[6];
  out.append(buf, std::size_t(g_unichar_to_utf8(gunichar(cp), buf)));
}

}  // namespace

FittedText FitToCp1251(std::string_view utf8) {
  FittedText result;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    const long cp = NextCodePoint(utf8, i);
    if (Fits(cp)) {
      result.text += std::string(utf8.substr(at, i - at));
      continue;
    }
    // A malformed sequence is taken byte by byte, so each bad byte gives its own "?".
    const std::string from = cp < 0 ? std::string(utf8.substr(at, 1)) : Utf8Of(gunichar(cp));
    const std::string to = cp < 0 ? "?" : Substitute(gunichar(cp));
    result.text += to;
    const bool seen = std::any_of(result.replaced.begin(), result.replaced.end(),
                                  [&](const auto& r) { return r.first == from; });
    if (!seen) result.replaced.push_back({from, to});
  }
  return result;
}

std::vector<std::string> ReplacementNotes(const FittedText& fitted) {
  std::vector<std::string> notes;
  for (const auto& [from, to] : fitted.replaced) {
    std::size_t i = 0;
    const long cp = NextCodePoint(from, i);
    char code[32];
    if (cp < 0)
      std::snprintf(code, sizeof code, "байт 0x%02X", unsigned(static_cast<unsigned char>(from[0])));
    else
      std::snprintf(code, sizeof code, "U+%04lX", cp);
    notes.push_back((cp < 0 ? std::string(code) : "«" + from + "» (" + code + ")") + " заменён на «" + to + "»");
  }
  return notes;
}

std::string Utf16ToUtf8(std::string_view bytes) {
  const bool little = bytes.starts_with("\xFF\xFE"), big = bytes.starts_with("\xFE\xFF");
  if (!little && !big) return std::string(bytes);
  auto unit = [&](std::size_t k) {
    const auto a = static_cast<unsigned char>(bytes[k]), b = static_cast<unsigned char>(bytes[k + 1]);
    return little ? unsigned(a | b << 8) : unsigned(a << 8 | b);
  };
  std::string out;
  // Starts past the mark; an odd last byte is dropped.
  for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
    unsigned cp = unit(k);
    // A high and a low surrogate make one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // U+1F600. The length test must precede unit(k + 2), which reads two bytes.
    if (cp >= 0xD800 && cp < 0xDC00 && k + 3 < bytes.size() && unit(k + 2) >= 0xDC00 && unit(k + 2) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 2) - 0xDC00);
      k += 2;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// The caller must ensure i < s.size().
long NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return s[i++];
  int len;
  long cp, min;
  if (b0 >= 0xC2 && b0 <= 0xDF)
    len = 2, cp = b0 & 0x1F, min = 0x80;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    len = 3, cp = b0 & 0x0F, min = 0x800;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    len = 4, cp = b0 & 0x07, min = 0x10000;
  else
    return ++i, -1;
  if (i + len > s.size()) return ++i, -1;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return ++i, -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return ++i, -1;
  i += len;
  return cp;
}

std::string DecodedText(std::string_view raw) {
  std::string text = Utf16ToUtf8(raw);  // the bytes as they are without a UTF-16 mark
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // Validity is tested first because Windows-1251 is the fallback for whatever fails it.
  if (IsValidUtf8(text)) return text;
  return Cp1251ToUtf8(text);
}

namespace {

std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

}  // namespace

std::string FirstCharacterOutsideCp1251(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t at = i;
    const long cp = NextCodePoint(utf8, i);
    if (cp < 0) return "байт 0x" + Hex(static_cast<unsigned char>(utf8[at]), 2) + " (не UTF-8)";
    if (cp == '?' || Cp1251ByteOf(static_cast<char32_t>(cp)) != '?') continue;
    return "«" + std::string(utf8.substr(at, i - at)) + "» (U+" + Hex(static_cast<unsigned>(cp), 4) + ")";
  }
  return {};
}

// Going byte by byte is sound in UTF-8, since bytes of multi-byte characters are 0x80 or more.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    const bool space = static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    if (space) {
      // The blank is only noted here and written before the next visible byte, so leading and
      // trailing ones vanish: " a \t b " gives "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Lowering works on Windows-1251 bytes, so it comes after the conversion. "a b" and "ab" stay
// different.
std::string Folded(const std::string& utf8) { return LowerCp1251(Utf8ToCp1251(CollapseBlanks(utf8))); }
