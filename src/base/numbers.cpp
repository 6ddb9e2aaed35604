/*
 * Parses integers and doubles from text and formats extended values as text. The parsers trim
 * blanks first and give a result only when the whole remaining text is consumed, so trailing
 * characters mean no number. Reals pass a shape check before std::from_chars sees them, and a
 * range error is then sorted into overflow or underflow from the text itself. Both formatters
 * rework std::to_chars output, and the fixed one falls back on the general one when its buffer is
 * too small.
 */
#include "base/numbers.h"

#include "base/text_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace vostrell::base {
namespace {

// A plain comparison also takes a char with a negative value; std::isdigit would need a cast
// first.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the real-number shape and returns the text without a leading "+", which
// std::from_chars does not take.
std::optional<std::string_view> RealShape(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Refuses "", "-", "." and "e5"; it also guarantees that s is not empty at the front() below.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
    // "1e" and "1e+" are refused here, since from_chars would read the 1 and stop before the "e".
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  return s;
}

// The power of ten of the first significant digit of a well-shaped real number text.
long DecimalExponent(std::string_view s) {
  // Example: "0.00123e5" has exponent 5 and its first significant digit at position -3, so the
  // result is 2 (the value is 123).
  long exponent = 0;
  const auto e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // The cap keeps a long run of exponent digits from overflowing, even where long has 32 bits.
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
    if (negative) exponent = -exponent;
    s = s.substr(0, e);
  }
  long position = -1;  // exponent of the digit just before the point
  const auto point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  bool seen = false;
  long firstSignificant = 0;
  long index = 0;
  for (char c : whole) {
    if (!IsDigit(c)) continue;
    ++index;
    if (c != '0' && !seen) {
      seen = true;
      firstSignificant = index;
    }
  }
  if (seen) {
    // "250" has index 3 and firstSignificant 1, which gives 2.
    position = index - firstSignificant;
  } else if (point != std::string_view::npos) {
    long zeros = 0;
    for (char c : s.substr(point + 1)) {
      if (c != '0') break;
      ++zeros;
    }
    // ".05" has one zero after the point, which gives -2.
    position = -(zeros + 1);
  }
  return position + exponent;
}

template <typename T>
std::optional<T> ParseReal(std::string_view text) {
  const auto shape = RealShape(text);
  if (!shape) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(shape->data(), shape->data() + shape->size(), value);
  // from_chars reports underflow as out of range too; a tiny value reads as zero instead.
  if (ec == std::errc::result_out_of_range) {
    // The sign of the exponent is enough, because a double leaves its range only at very large or
    // very small magnitudes: "1e400" is no number, "-1e-400" becomes -0.0.
    if (DecimalExponent(*shape) > 0) return std::nullopt;
    return shape->front() == '-' ? -T{0} : T{0};
  }
  if (ec != std::errc() || end != shape->data() + shape->size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int32_t> ParseDecimalInt32(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Requiring a digit here refuses a lone sign and a second one, as in "+-5".
  if (s.empty() || !IsDigit(s.front())) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not. Digits
  // too many even for 64 bits were already refused through ec.
  const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  if (value > limit) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                            : static_cast<std::int64_t>(value));
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  const std::string_view s = TrimBlanks(text);
  // A bare "0x" goes on to the decimal parser, which stops at the "x" and refuses it.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const std::string_view hex = s.substr(2);
    // Leading zeros count too, so "0x000000001" is refused.
    if (hex.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  return ParseDecimalInt32(s);
}

std::optional<double> ParseDouble(std::string_view text) { return ParseReal<double>(text); }

std::string FormatGeneral15(Extended value) {
  // Catches negative zero as well, so "-0" is never returned.
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Round to 15 significant digits first; the exponent of the rounded value decides the notation.
  char buf[64];
  // 14 digits after the point and one before it make the 15.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string sci(buf, res.ptr);
  const auto ePos = sci.find('e');
  int exponent = std::atoi(sci.c_str() + ePos + 1);
  std::string mantissa = sci.substr(0, ePos);  // "-d.dddddddddddddd"
  const bool negative = mantissa.front() == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // 999999999999999.9 rounds up to exponent 15 and prints as "1E15"; 0.00001 has exponent -5 and
  // stays in fixed notation.
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out.append("E").append(std::to_string(exponent));
  } else if (exponent < 0) {
    // Exponent -3 with digits "12" puts two zeros after the point: "0.0012".
    out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  } else {
    const auto intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      // The stripped zeros are put back: digits "15" with exponent 3 give "1500".
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return out;
}

std::string FormatFixed2(Extended value) {
  char buf[128];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  // A magnitude with too many digits for the buffer is written in the general format instead.
  if (res.ec != std::errc()) return FormatGeneral15(value);
  std::string out(buf, res.ptr);
  // A small negative value such as -0.004 rounds to "-0.00"; the sign is dropped.
  if (out == "-0.00") out = "0.00";
  return out;
}

}  // namespace vostrell::base
