/*
 * Converts text between UTF-8, UTF-16 and Windows-1251 one code point at a time: each conversion
 * decodes a code point and appends it in the target form. NextUtf8 serves the strict check, the
 * conversions that replace bad input with U+FFFD, and the way back from the lossless form of
 * UTF-16, the one caller that lets surrogates through. DecodeTextFile chooses the conversion by
 * byte-order mark first and by validity second. The functions share only constants, so they can be
 * called in any order.
 */
#include "base/text_encoding.h"

#include <array>
#include <cstdint>

namespace vostrell::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points of the bytes 0x80..0xFF. 0x98 has no character in the code page; it maps to the
// C1 control of the same value, as web browsers do, so no byte is lost. Each row's comment names
// the bytes it covers.
constexpr std::array<char16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80..0x87
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88..0x8F
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90..0x97
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98..0x9F
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0..0xA7
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8..0xAF
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0..0xB7
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8..0xBF
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0..0xC7
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8..0xCF
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0..0xD7
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8..0xDF
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0..0xE7
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8..0xEF
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0..0xF7
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8..0xFF
};

// Decodes one UTF-8 sequence at `at`; on a malformed one returns nothing and advances by one
// byte, so decoding resumes at the next possible start. `surrogates` admits the three-byte forms of
// U+D800..U+DFFF, which only the lossless form of UTF-16 text uses.
bool NextUtf8(std::string_view s, std::size_t& at, char32_t& cp, bool surrogates = false) {
  // `at` must lie inside `s`. The cast matters where char is signed, as bytes from 0x80 up would
  // compare as negative. After a failure `cp` may hold a partial value, so callers must not use
  // it.
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  if (b0 < 0x80) {
    cp = b0;
    ++at;
    return true;
  }
  std::size_t length;
  char32_t min;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    // A stray continuation byte, 0xC0, 0xC1, or a byte from 0xF5 up, which would lead beyond
    // U+10FFFF.
    ++at;
    return false;
  }
  // The sequence is cut off by the end of the text; checking here keeps the loop below from
  // reading past it.
  if (s.size() - at < length) {
    ++at;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<std::uint8_t>(s[at + k]);
    if ((b & 0xC0) != 0x80) {
      ++at;
      return false;
    }
    // Each continuation byte adds six bits: 0xD0 0x96 starts as 0x10 and becomes 0x400 | 0x16 =
    // U+0416.
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms: 0xE0 0x80 0xAF decodes to 0x2F, which is below 0x800.
  if (cp < min || cp > 0x10FFFF || (!surrogates && cp >= 0xD800 && cp <= 0xDFFF)) {
    // Only the first byte is skipped, so a refused three-byte surrogate (0xED 0xA0 0x80) counts as
    // three errors and yields three U+FFFD.
    ++at;
    return false;
  }
  at += length;
  return true;
}

// Does no checking: a surrogate is written in the three-byte form, so callers that promise
// well-formed UTF-8 must replace it first.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Stops before an odd last byte, which is handled after the loop.
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
    const auto lo = static_cast<std::uint8_t>(bytes[bigEndian ? k + 1 : k]);
    const auto hi = static_cast<std::uint8_t>(bytes[bigEndian ? k : k + 1]);
    units.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  // A dangling odd byte cannot be half a character of anything: mark it rather than drop it.
  if (bytes.size() % 2 != 0) units.push_back(static_cast<char16_t>(kReplacement));
  return units;
}

void AppendUtf16Unit(std::string& out, char16_t unit, bool bigEndian) {
  const auto lo = static_cast<char>(unit & 0xFF);
  const auto hi = static_cast<char>(unit >> 8);
  out.push_back(bigEndian ? hi : lo);
  out.push_back(bigEndian ? lo : hi);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no sequence gives more units than it has bytes (four bytes give two
  // units).
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t cp = 0;
    if (!NextUtf8(utf8, at, cp)) cp = kReplacement;
    if (cp >= 0x10000) {
      // The 20 bits left are split between two surrogates: U+1F600 leaves 0xF600, which gives
      // 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t k = 0; k < utf16.size(); ++k) {
    char32_t cp = utf16[k];
    // A high surrogate counts as half of a pair only when a low one follows; the length test keeps
    // the look ahead inside the text.
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < utf16.size() && utf16[k + 1] >= 0xDC00 &&
        utf16[k + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[k + 1] - 0xDC00);
      // The low half is used up too; without this step it would be read again as a lone surrogate.
      ++k;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// Empty text is valid.
bool IsValidUtf8(std::string_view bytes) {
  std::size_t at = 0;
  char32_t cp = 0;
  while (at < bytes.size())
    if (!NextUtf8(bytes, at, cp)) return false;
  return true;
}

std::string Windows1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    // ASCII bytes keep their value and the table covers the rest, so this conversion cannot fail.
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kWindows1251High[b - 0x80]});
  }
  return out;
}

std::string DecodeTextFile(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    // The mark settles the encoding; bad sequences in the text become replacement characters.
    const std::string_view text = bytes.substr(3);
    // The way through UTF-16 is what replaces the bad sequences; valid text is copied unchanged.
    return IsValidUtf8(text) ? std::string(text) : Utf16ToUtf8(Utf8ToUtf16(text));
  }
  // The UTF-16 marks must be tested before validity: they are not valid UTF-8, so such a file
  // would otherwise be read as Windows-1251.
  if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(Utf16FromBytes(bytes.substr(2), false));
  if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(Utf16FromBytes(bytes.substr(2), true));
  // Plain ASCII and empty files end here too.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1251ToUtf8(bytes);
}

std::string Utf16BytesToWtf8(std::string_view bytes, bool bigEndian, std::string& oddByte) {
  // Assigned in both cases, so an earlier value in `oddByte` does not survive.
  oddByte = bytes.size() % 2 != 0 ? std::string(bytes.substr(bytes.size() - 1)) : std::string();
  // The odd byte is cut off first, or Utf16FromBytes would add a U+FFFD that is not in the file.
  const std::u16string units = Utf16FromBytes(bytes.substr(0, bytes.size() - oddByte.size()), bigEndian);
  std::string out;
  out.reserve(units.size() * 3 / 2);
  for (std::size_t k = 0; k < units.size(); ++k) {
    char32_t cp = units[k];
    // A true pair has to be joined: written as two three-byte forms, it would make IsValidUtf8
    // refuse ordinary text.
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[k + 1] - 0xDC00);
      ++k;
    }
    AppendUtf8(out, cp);  // a lone surrogate takes the three-byte form
  }
  return out;
}

std::string Wtf8ToUtf16Bytes(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t cp = 0;
    // Admitting surrogates here is what brings a lone one back as its original unit. An odd byte
    // set aside by Utf16BytesToWtf8 is not known here; the caller has to append it.
    if (!NextUtf8(text, at, cp, true)) cp = kReplacement;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUtf16Unit(out, static_cast<char16_t>(0xD800 + (cp >> 10)), bigEndian);
      AppendUtf16Unit(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), bigEndian);
    } else {
      AppendUtf16Unit(out, static_cast<char16_t>(cp), bigEndian);
    }
  }
  return out;
}

}  // namespace vostrell::base
