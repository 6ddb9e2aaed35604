#include "view/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace vostrell::view {
namespace {

TEST(Extended, WorkedZoomValues) {
  EXPECT_EQ(TimesZoomFactor(1.0f), 1.2000000476837158f);
  EXPECT_EQ(ByZoomFactor(1.0f), 0.8333333134651184f);
  float v = 1.0f;
  for (int i = 0; i < 12; ++i) v = TimesZoomFactor(v);
  for (int i = 0; i < 12; ++i) v = ByZoomFactor(v);
  EXPECT_EQ(v, 1.0000002384185791f);
}

// The software path must give the hardware's results bit for bit; this compares them where the
// hardware has the 64-bit mantissa.
TEST(Extended, SoftwarePathMatchesTheHardware) {
  if (!kHardwareExtended) GTEST_SKIP() << "no 80-bit long double here";
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::uint32_t> bits;
  int checked = 0;
  auto check = [&](float f) {
    if (!std::isfinite(f)) return;
    const float hwTimes = static_cast<float>(static_cast<long double>(f) * 1.2L);
    const float hwBy = static_cast<float>(static_cast<long double>(f) / 1.2L);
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
