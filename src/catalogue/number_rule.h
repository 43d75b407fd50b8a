// Reading an episode number from the start of a title.
#pragma once

#include <cstdint>
#include <string_view>

// The value of `text` read as a number: leading spaces and tabs skipped, one
// optional sign, then "$" for hexadecimal digits, "%" for binary digits, or
// decimal digits, up to the first character that is not a digit of that base.
// No digits give 0. Overflow wraps as 64-bit arithmetic does.
std::int64_t ReadNumber(std::string_view text);

// The episode number a title plays: ReadNumber over its first two characters
// (all of it when shorter).
std::int64_t TitleNumber(std::string_view title);
