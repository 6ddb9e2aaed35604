// Locale-free conversions between numbers and text: "." is always the decimal separator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vostrell::base {

// The extended-precision type of zoom arithmetic. On x86-64 g++/clang this is the x87 80-bit
// type; where long double is only 64 bits wide (MSVC) the zoom code uses its own 64-bit
// mantissa path (see view/extended.h).
using Extended = long double;

// A signed 32-bit integer: decimal with an optional sign, or hexadecimal after "0x"/"0X" when the
// text is longer than two characters. Surrounding blanks are allowed. Hexadecimal takes up to 8
// digits as a 32-bit pattern (0xFFFFFFFF is -1). Anything else, or a decimal outside the 32-bit
// range, is no number.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// A decimal integer (optional sign, no hexadecimal) in the 32-bit range.
std::optional<std::int32_t> ParseDecimalInt32(std::string_view text);

// A decimal real number: [sign] digits [. digits] [e|E [sign] digits], with at least one digit
// before or after the point; surrounding blanks allowed. No "inf" or "nan", no thousands
// separators. Out-of-range values are no number.
std::optional<double> ParseDouble(std::string_view text);

// The general format with at most 15 significant digits: fixed notation for magnitudes from
// 1E-5 up to 15 digits before the point, otherwise mantissa, "E", exponent ("1E20", "1.2E-6");
// trailing zeros and a trailing point dropped.
std::string FormatGeneral15(Extended value);

// Fixed notation with two decimals ("5.00", "-0.25").
std::string FormatFixed2(Extended value);

}  // namespace vostrell::base
