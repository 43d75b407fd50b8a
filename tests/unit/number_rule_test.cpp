/*
 * Checks, with tables of literal inputs, how leading text becomes a 64-bit number: first from a
 * title's opening characters, then from whole texts.
 */
#include "catalogue/number_rule.h"

#include <gtest/gtest.h>

TEST(NumberRule, TitlesReadOverTheirFirstTwoCharacters) {
  const struct {
    const char* title;
    std::int64_t number;
  } cases[] = {
      {"07 Seria", 7}, {" 5. Seria", 5}, {"5. Seria", 5}, {"12 Seria", 12}, {"$A Seria", 10},
      {"-3 Seria", -3}, {"Ab", 0},        {"5", 5},         {"", 0},          {"%1", 1},
      {"%2", 0},        {"+4", 4},        {"\t9", 9},       {"0.", 0},        {"99 x", 99},
      {"$f", 15},       {"123", 12},      {"-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleNumber(c.title), c.number) << '"' << c.title << '"';
}

TEST(NumberRule, WholeTextsAndOverflow) {
  EXPECT_EQ(ReadNumber("  -$1F rest"), -31);
  EXPECT_EQ(ReadNumber("%101"), 5);
  // The input is 2^64 + 1, so reduction modulo 2^64 leaves 1.
  EXPECT_EQ(ReadNumber("18446744073709551617"), 1) << "wraps as 64-bit arithmetic";
}
