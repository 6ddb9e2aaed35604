// Zoom arithmetic at extended precision: a single-precision value times or divided by 1.2 held with a
// 64-bit mantissa, the result rounded to single precision. Where long double is the x87 80-bit type
// the hardware does it; elsewhere (MSVC, AArch64) a software path gives the same results.
#pragma once

#include <cfloat>

namespace vostrell::view {

constexpr bool kHardwareExtended = LDBL_MANT_DIG == 64;

float TimesZoomFactor(float value);
float ByZoomFactor(float value);

// The same steps through the software path, whatever the platform (for tests).
float TimesZoomFactorSoftware(float value);
float ByZoomFactorSoftware(float value);

}  // namespace vostrell::view
