/*
 * Reads an integer from the start of a text and ignores whatever follows it, giving 0 when no
 * digits are found.
 */
#include "catalogue/number_rule.h"

std::int64_t ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    // Stops at 2 to 9 after '%': "%102" reads 1 and 0, then ends with 2.
    if (digit >= base) break;
    value = value * base + digit;
  }
  // Subtracting while still unsigned avoids signed overflow.
  return static_cast<std::int64_t>(negative ? (0 - value) : value);
}

// Looks at two characters at most, so "125" gives 12 and an empty title 0.
std::int64_t TitleNumber(std::string_view title) { return ReadNumber(title.substr(0, 2)); }
