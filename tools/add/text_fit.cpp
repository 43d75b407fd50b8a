#include "text_fit.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/encoding.h"

namespace {

// The code point at `i` in UTF-8 text (advancing `i`), -1 for a byte that
// starts no valid sequence (then `i` moves one byte).
long Next(std::string_view s, std::size_t& i) {
  const gunichar c = g_utf8_get_char_validated(s.data() + i, gssize(s.size() - i));
  if (c == gunichar(-1) || c == gunichar(-2)) {
    ++i;
    return -1;
  }
  i = std::size_t(g_utf8_next_char(s.data() + i) - s.data());
  return long(c);
}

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
  if (const char* to = LookAlikeOf(c)) return to;
  const std::string one = Utf8Of(c);
  const std::unique_ptr<char, decltype(&g_free)> decomposed(
      g_utf8_normalize(one.c_str(), gssize(one.size()), G_NORMALIZE_ALL), g_free);
  if (!decomposed) return "?";
  std::string kept;
  const std::string_view d(decomposed.get());
  for (std::size_t i = 0; i < d.size();) {
    const std::size_t at = i;
    const long cp = Next(d, i);
    if (cp >= 0 && g_unichar_ismark(gunichar(cp))) continue;  // accents and other marks
    if (cp >= 0 && !Fits(cp) && LookAlikeOf(gunichar(cp))) {
      kept += LookAlikeOf(gunichar(cp));
      continue;
    }
    if (!Fits(cp) || cp < 0x20) return "?";
    kept += std::string(d.substr(at, i - at));
  }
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
    const long cp = Next(utf8, i);
    if (Fits(cp)) {
      result.text += std::string(utf8.substr(at, i - at));
      continue;
    }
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
    const long cp = Next(from, i);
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
  for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
    unsigned cp = unit(k);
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

std::string DecodedText(std::string_view raw) {
  std::string text = Utf16ToUtf8(raw);  // the bytes as they are without a UTF-16 mark
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  if (IsValidUtf8(text)) return text;
  return Cp1251ToUtf8(text);
}
