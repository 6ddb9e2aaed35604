#include "view/extended.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vostrell::view {
namespace {

// 1.2 with a 64-bit mantissa: round(1.2 * 2^63), exponent 0.
constexpr std::uint64_t kFactorMantissa = 0x999999999999999AULL;

struct U128 {
  std::uint64_t hi = 0, lo = 0;
};

U128 Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFF)};
}

// Rounds a value given as mantissa bits (hi:lo, with the top bit of hi set) to 64 bits, nearest
// even. `sticky` says whether nonzero bits lie below lo. Returns the mantissa and whether the
// rounding carried into a new top bit (the exponent then grows by one).
std::uint64_t RoundTo64(U128 v, bool sticky, int& exponentAdjust) {
  exponentAdjust = 0;
  const bool half = (v.lo >> 63) != 0;
  const bool rest = (v.lo << 1) != 0 || sticky;
  std::uint64_t m = v.hi;
  if (half && (rest || (m & 1))) {
    ++m;
    if (m == 0) {
      m = 0x8000000000000000ULL;
      exponentAdjust = 1;
    }
  }
  return m;
}

// value = m * 2^(e - 63) with m's top bit set, to the nearest float (nearest even).
float ToFloat(std::uint64_t m, int e, bool negative) {
  // Round the 64-bit mantissa to 24 bits by hand so no double rounding through double occurs.
  const int exp2 = e;
  int keep = 24;
  // Subnormal floats keep fewer bits.
  if (exp2 < -126) keep = 24 - (-126 - exp2);
  if (keep <= 0) {
    // Below half the smallest subnormal rounds to zero; exactly half to even (zero).
    const bool aboveHalf = keep == 0 && (m > 0x8000000000000000ULL);
    const float tiny = aboveHalf ? std::ldexp(1.0f, -149) : 0.0f;
    return negative ? -tiny : tiny;
  }
  const int drop = 64 - keep;
  std::uint64_t kept = m >> drop;
  const std::uint64_t remainder = m & ((1ULL << drop) - 1);
  const std::uint64_t halfway = 1ULL << (drop - 1);
  // A carry into a new bit is fine: ldexp of 2^keep is exact.
  if (remainder > halfway || (remainder == halfway && (kept & 1))) ++kept;
  const float result = std::ldexp(static_cast<float>(kept), exp2 - (keep - 1));
  return negative ? -result : result;
}

// Splits a finite nonzero float into a 64-bit mantissa with the top bit set and an exponent:
// value = m * 2^(e - 63).
void Split(float value, std::uint64_t& m, int& e) {
  int exp = 0;
  const float frac = std::frexp(std::fabs(value), &exp);  // value = frac * 2^exp, frac in [0.5, 1)
  m = static_cast<std::uint64_t>(std::ldexp(static_cast<double>(frac), 64));
  e = exp - 1;
}

}  // namespace

float TimesZoomFactorSoftware(float value) {
  if (value == 0 || !std::isfinite(value)) return value * 1.2f;
  std::uint64_t m;
  int e;
  Split(value, m, e);
  U128 p = Multiply(m, kFactorMantissa);  // product = p * 2^(e - 126)
  int exponent = e;
  if ((p.hi >> 63) == 0) {
    p.hi = (p.hi << 1) | (p.lo >> 63);
    p.lo <<= 1;
  } else {
    exponent += 1;
  }
  int adjust;
  const std::uint64_t rounded = RoundTo64(p, false, adjust);
  return ToFloat(rounded, exponent + adjust, value < 0);
}

float ByZoomFactorSoftware(float value) {
  if (value == 0 || !std::isfinite(value)) return value / 1.2f;
  std::uint64_t m;
  int e;
  Split(value, m, e);
  // Long division of m * 2^64 by the factor mantissa: a 65-bit quotient, then round to 64 bits.
  std::uint64_t remHi = 0, rem = m;  // remainder, 65 bits at most
  std::uint64_t q = 0;
  int exponent = e;
  // e is the exponent of value's leading bit; the quotient's mantissa bits follow below.
  // First quotient bit: does m reach the divisor?
  U128 quotient{};
  bool topBit = rem >= kFactorMantissa;
  if (topBit) rem -= kFactorMantissa;
  for (int i = 0; i < 65; ++i) {
    remHi = rem >> 63;
    rem <<= 1;
    const bool bit = remHi != 0 || rem >= kFactorMantissa;
    if (bit) rem -= kFactorMantissa;
    quotient.hi = (quotient.hi << 1) | (quotient.lo >> 63);
    quotient.lo = (quotient.lo << 1) | (bit ? 1 : 0);
  }
  // quotient holds 65 bits after the first one: value/1.2 = (topBit.quotient) * 2^(e - ...)
  if (topBit) {
    // Quotient bits: 1, then 65 bits -> take 64 with the top one set.
    q = (1ULL << 63) | (quotient.hi << 62) | (quotient.lo >> 2);
    const std::uint64_t below = quotient.lo & 3;
    const U128 v{q, below << 62};
    int adjust;
    const std::uint64_t rounded = RoundTo64(v, rem != 0, adjust);
    return ToFloat(rounded, exponent + adjust, value < 0);
  }
  // m < divisor: the first bit of the 65 is the leading one (value/1.2 >= 2^(e-1)).
  q = (quotient.hi << 63) | (quotient.lo >> 1);
  exponent -= 1;
  const U128 v{q, (quotient.lo & 1) << 63};
  int adjust;
  const std::uint64_t rounded = RoundTo64(v, rem != 0, adjust);
  return ToFloat(rounded, exponent + adjust, value < 0);
}

float TimesZoomFactor(float value) {
  if constexpr (kHardwareExtended) {
    return static_cast<float>(static_cast<long double>(value) * 1.2L);
  } else {
    return TimesZoomFactorSoftware(value);
  }
}

float ByZoomFactor(float value) {
  if constexpr (kHardwareExtended) {
    return static_cast<float>(static_cast<long double>(value) / 1.2L);
  } else {
    return ByZoomFactorSoftware(value);
  }
}

}  // namespace vostrell::view
