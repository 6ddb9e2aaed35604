// The bytes of UTF-16 text as an editor saves it ("Unicode"): a byte-order mark, then each code unit
// in the chosen byte order. Written apart from the program's own converters, so a test that
// compares their output with these bytes checks them against an independent encoder.
#pragma once

#include <string>
#include <string_view>

namespace vostrell::testing {

enum class ByteOrder { Little, Big };

// The code units of `units` without a mark.
inline std::string Utf16UnitBytes(std::u16string_view units, ByteOrder order) {
  std::string out;
  for (const char16_t u : units) {
    const char lo = static_cast<char>(u & 0xFF);
    const char hi = static_cast<char>(u >> 8);
    out += order == ByteOrder::Little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// The mark U+FEFF and then `units`.
inline std::string Utf16FileBytes(std::u16string_view units, ByteOrder order) {
  return Utf16UnitBytes(u"\uFEFF", order) + Utf16UnitBytes(units, order);
}

}  // namespace vostrell::testing
