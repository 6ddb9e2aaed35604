/*
 * Feeds text to the number parsers and numbers to the formatters, and compares the results
 * exactly. A parser answers std::nullopt for text it rejects, which keeps a rejected input
 * distinct from a parsed zero. The formatters are checked as whole strings, so digit count,
 * rounding and exponent form all count.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace vostrell::base {
namespace {

// Hexadecimal is taken as a 32-bit pattern, decimal as a signed value: 0xFFFFFFFF gives -1, while
// 2147483648 is out of range. 0x1789 is 4096 + 1792 + 128 + 9 = 6025.
TEST(ParseInt32, ReadsDecimalAndHexadecimalAsTheProfileFunctionsDo) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"6025", 6025},
      {"-1", -1},
      {"+7", 7},
      {"  42  ", 42},
      {"0x1789", 6025},
      {"0X1789", 6025},
      {"0xFFFFFFFF", -1},
      {"0x7fffffff", 2147483647},
      {"0x", std::nullopt},
      {"0x1FFFFFFFF", std::nullopt},  // more than 32 bits
      {"0xG1", std::nullopt},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"70000", 70000},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"- 1", std::nullopt},
      {"0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ParseInt32, DecimalOnlyVariantRejectsHexadecimal) {
  EXPECT_EQ(ParseDecimalInt32("0x10"), std::nullopt);
  EXPECT_EQ(ParseDecimalInt32("-30"), -30);
}

// Too large and too small differ: 1e400 is rejected, 1e-400 becomes 0.0. The expected values are
// exact in binary, so no tolerance is needed.
TEST(ParseDouble, AcceptsOnlyPlainDecimalNumbersWithAPoint) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"12.5", 12.5},
      {"-30.25", -30.25},
      {"+1", 1.0},
      {".5", 0.5},
      {"5.", 5.0},
      {" 7 ", 7.0},
      {"1e3", 1000.0},
      {"2.5E-1", 0.25},
      {"12,5", std::nullopt},
      {"1,000.5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"--1", std::nullopt},
      {"1e400", std::nullopt},
      {"1e-400", 0.0},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDouble(c.text), c.expected) << '"' << c.text << '"';
}

// Sixteen integer digits no longer fit, so 1234567890123456 rounds to 1.23456789012346E15. On the
// small side 0.00001 stays fixed and 0.0000012 switches.
TEST(FormatGeneral15, UsesFifteenDigitsAndSwitchesToScientificAtTheEdges) {
  struct Case {
    Extended value;
    const char* expected;
  } cases[] = {
      {100.0L, "100"},
      {0.0001L, "0.0001"},
      {0.00001L, "0.00001"},
      {0.0000012L, "1.2E-6"},
      {1e20L, "1E20"},
      {123456789012345.0L, "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {-2.5L, "-2.5"},
      {0.0L, "0"},
      {100.0L / 3.0L, "33.3333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral15(c.value), c.expected);
}

// A negative value that rounds to zero loses its sign: -0.001 gives 0.00.
TEST(FormatFixed2, HasTwoDecimalsAndAPoint) {
  EXPECT_EQ(FormatFixed2(5.0L), "5.00");
  EXPECT_EQ(FormatFixed2(0.0L), "0.00");
  EXPECT_EQ(FormatFixed2(1234.567L), "1234.57");
  EXPECT_EQ(FormatFixed2(-0.001L), "0.00");
}

}  // namespace
}  // namespace vostrell::base
