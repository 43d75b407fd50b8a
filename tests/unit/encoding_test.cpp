/*
 * Checks conversion between Windows-1251 and UTF-8 in both directions, and lowercasing done
 * directly on Windows-1251 bytes. Inputs are given either as raw bytes or as UTF-8 literals that
 * are converted first.
 */
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// The loop includes 0x98: it becomes U+FFFD, which must turn back into 0x98.
TEST(Encoding, EveryByteRoundTripsExcept0x98) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(one);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << b;
  }
}

TEST(Encoding, KnownLettersAndTheUnassignedByte) {
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF\xA8\xB8\xB9"), "АяЁё№");
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD") << "0x98 shows as U+FFFD";
  EXPECT_EQ(Utf8ToCp1251("Первобытное"), "\xCF\xE5\xF0\xE2\xEE\xE1\xFB\xF2\xED\xEE\xE5");
}

TEST(Encoding, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  // A valid character gives one question mark, malformed input one for each byte. The literal is
  // split because "b" would otherwise be read as another hex digit.
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD" "b"), "a?b") << "a CJK letter";
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??") << "overlong form";
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "???") << "surrogate";
  EXPECT_EQ(Utf8ToCp1251("\xD0"), "?") << "cut short";
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
  EXPECT_TRUE(IsValidUtf8("ascii only"));
}

// Capitals of Windows-1251, Ё among them, made small, and nothing else.
TEST(Encoding, CapitalsOfWindows1251AreMadeSmall) {
  const std::pair<std::string, std::string> cases[] = {
      {"ЁЛКА Ёж", "ёлка ёж"},
      {"АБВ ЭЮЯ", "абв эюя"},
      {"Mixed ABC xyz", "mixed abc xyz"},
      {"ёлка 1-2 «№»", "ёлка 1-2 «№»"},
  };
  for (const auto& [capitals, small] : cases) EXPECT_EQ(LowerCp1251(Utf8ToCp1251(capitals)), Utf8ToCp1251(small)) << small;
  // The bytes of the high half that are no capital А to Я or Ё stay.
  for (int b = 0x80; b < 0xC0; ++b) {
    // Ё is the one exception in this range; Ђ at 0x80 stays, although it has a small form.
    const char c = static_cast<char>(b);
    EXPECT_EQ(LowerCp1251(c), b == 0xA8 ? '\xB8' : c) << b;
  }
}
