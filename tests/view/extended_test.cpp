#include "view/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

namespace vostrell::view {
namespace {

// The x87 80-bit arithmetic the software path must match: long double where it is that type, and
// GCC's __float80 where long double is narrower (extended_double_tests builds this file with
// -mlong-double-64, as MSVC's long double is, so the program's functions take the software path).
#if LDBL_MANT_DIG == 64
using Float80 = long double;
constexpr bool kHaveFloat80 = true;
#elif defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
__extension__ typedef __float80 Float80;
constexpr bool kHaveFloat80 = true;
#else
using Float80 = long double;
constexpr bool kHaveFloat80 = false;
#endif

// 1.2 rounded to a 64-bit mantissa, the same value as the literal 1.2L where long double is 80-bit.
const Float80 kZoomFactor80 = Float80(12) / Float80(10);

// Through the program's functions: the hardware's steps, or the software path's where long double
// is narrower (extended_double_tests).
TEST(Extended, WorkedZoomValues) {
  EXPECT_EQ(TimesZoomFactor(1.0f), 1.2000000476837158f);
  EXPECT_EQ(ByZoomFactor(1.0f), 0.8333333134651184f);
  float v = 1.0f;
  for (int i = 0; i < 12; ++i) v = TimesZoomFactor(v);
  for (int i = 0; i < 12; ++i) v = ByZoomFactor(v);
  EXPECT_EQ(v, 1.0000002384185791f);
}

// The software path must give the x87 hardware's results bit for bit.
TEST(Extended, SoftwarePathMatchesTheHardware) {
  if (!kHaveFloat80) GTEST_SKIP() << "no 80-bit floating-point type to compare with here";
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::uint32_t> bits;
  int checked = 0;
  auto check = [&](float f) {
    if (!std::isfinite(f)) return;
    const float hwTimes = static_cast<float>(static_cast<Float80>(f) * kZoomFactor80);
    const float hwBy = static_cast<float>(static_cast<Float80>(f) / kZoomFactor80);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(TimesZoomFactorSoftware(f)), std::bit_cast<std::uint32_t>(hwTimes))
        << f;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(ByZoomFactorSoftware(f)), std::bit_cast<std::uint32_t>(hwBy)) << f;
    ++checked;
  };
  for (int i = 0; i < 200000; ++i) check(std::bit_cast<float>(bits(rng)));
  // Zoom chains from 1.0 both ways, and the edges of the range.
  float up = 1.0f, down = 1.0f;
  for (int i = 0; i < 600; ++i) {
    check(up);
    check(down);
    up = TimesZoomFactor(up);
    down = ByZoomFactor(down);
  }
  for (std::uint32_t b :
       {0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0x7F000000u, 0x80000001u})
    check(std::bit_cast<float>(b));
  EXPECT_GT(checked, 190000);
}

}  // namespace
}  // namespace vostrell::view
