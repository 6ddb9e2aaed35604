/*
 * Pins how text moves between UTF-8, UTF-16, Windows-1251 and raw file bytes. Two policies for
 * malformed input stand side by side: the plain conversions and DecodeTextFile put U+FFFD in place
 * of what they can't decode, while the Wtf8 pair keeps lone surrogates and an odd last byte so
 * that the original bytes can be rebuilt. IsValidUtf8 tells the two kinds of result apart, since
 * an encoded surrogate is not valid UTF-8.
 */
#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <set>

#include "support/utf16_bytes.h"

namespace vostrell::base {
namespace {

TEST(TextEncoding, Utf8AndUtf16RoundTrip) {
  const std::u16string texts[] = {u"",    u"plain", u"Сухуми", u"ВПП 13/31 — 2500 м", u"✈ 🛫 \U0010FFFF",
                                  u"a\0b"};
  for (const std::u16string& text : texts) EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // The surrogate pair must come out as one four-byte sequence, not as two three-byte ones.
  EXPECT_EQ(Utf16ToUtf8(u"Ё🛫"), "\xD0\x81\xF0\x9F\x9B\xAB");
}

// Each rejected byte gives its own U+FFFD: the cut sequence E2 82 yields two, not one. A byte that
// merely follows a bad lead is still read, so D0 before "A" costs only the D0.
TEST(TextEncoding, MalformedSequencesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    // Some literals are split after an escape because a following hex digit, such as the b after
    // \xAF, would be read as part of that escape.
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       u"a\uFFFD\uFFFDb"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut at the end", "x\xE2\x82", u"x\uFFFD\uFFFD"},
      {"lone continuation", "\x80", u"\uFFFD"},
      {"lead without continuation",
       "\xD0"
       "A",
       u"\uFFFDA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(IsValidUtf8(c.utf8));
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
  // F4 8F BF BF is U+10FFFF, the last valid code point; the table's F4 90 80 80 is the first one
  // past it.
  EXPECT_TRUE(IsValidUtf8("Тбилиси \xF4\x8F\xBF\xBF"));
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

// Decoding to 256 distinct units means no two bytes share a character, so no byte's identity is
// lost. The size is asserted first because the checks below index by byte value.
TEST(TextEncoding, Windows1251CoversEveryByteOnce) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string decoded = Utf8ToUtf16(Windows1251ToUtf8(all));
  ASSERT_EQ(decoded.size(), 256u);
  EXPECT_EQ(std::set<char16_t>(decoded.begin(), decoded.end()).size(), 256u);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(decoded[b], b);
  // The Cyrillic block is contiguous: 0xC0 gives U+0410 and 0xFF gives U+044F. The bytes from 0x80
  // to 0xBF follow no such run, so samples are checked one by one.
  for (int b = 0xC0; b <= 0xFF; ++b) EXPECT_EQ(decoded[b], 0x0410 + (b - 0xC0)) << b;  // А..я in order
  EXPECT_EQ(decoded.substr(0x80, 4), u"ЂЃ‚ѓ");
  EXPECT_EQ(decoded[0x88], u'€');
  EXPECT_EQ(decoded[0xA8], u'Ё');
  EXPECT_EQ(decoded[0xB8], u'ё');
  EXPECT_EQ(decoded[0xB9], u'№');
  EXPECT_EQ(decoded[0xA5], u'Ґ');
  EXPECT_EQ(decoded[0xBF], u'ї');
}

// A byte-order mark decides first and is dropped from the result. Without one, valid UTF-8 is kept
// and other bytes are read as Windows-1251: CF EE can't be UTF-8, as EE is no continuation byte.
// After a UTF-8 mark there is no such fallback, so a bad byte becomes U+FFFD. Literals holding NUL
// bytes pass an explicit length, or the string would end at the first NUL.
TEST(TextEncoding, DecodeTextFileDetectsTheEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"ASCII", "[S]\r\nA=1", "[S]\r\nA=1"},
      {"UTF-8", "Поти", "Поти"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBFПоти", "Поти"},
      {"UTF-8 with byte-order mark and a bad byte", "\xEF\xBB\xBFП\xD1о", "П\xEF\xBF\xBDо"},
      {"UTF-16LE",
       std::string("\xFF\xFE\x1F\x04\x3E\x04"
                   "A\0",
                   8),
       "ПоA"},
      {"UTF-16BE", std::string("\xFE\xFF\x04\x1F\x04\x3E\0A", 8), "ПоA"},
      {"UTF-16LE with a surrogate pair", std::string("\xFF\xFE\x3D\xD8\xEB\xDE", 6), "🛫"},
      {"UTF-16 with a dangling byte",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       "A\xEF\xBF\xBD"},
      {"Windows-1251",
       "\xCF\xEE\xF2\xE8 \xB9"
       "1",
       "Поти №1"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeTextFile(c.bytes), c.utf8);
  }
}

// The lossless form of UTF-16 text: well-formed text reads as its UTF-8, and whatever the units are
// (lone surrogates, in either order), the bytes come back exactly; an odd last byte is handed back.
TEST(TextEncoding, Utf16ConvertsToWtf8AndBackWithoutLoss) {
  using vostrell::testing::ByteOrder;
  struct Case {
    const char* name;
    std::u16string units;
    // Appended after the units as it stands, so it has no byte order of its own.
    std::string oddByte;
    std::string text;  // the 8-bit text read
    bool wellFormed;
  } cases[] = {
      {"ASCII with line ends", u"[S]\r\nA=1\n", "", "[S]\r\nA=1\n", true},
      {"Cyrillic and a surrogate pair", u"Поти 🛫", "", "Поти \xF0\x9F\x9B\xAB", true},
      {"NUL kept", std::u16string(u"a\0b", 3), "", std::string("a\0b", 3), true},
      {"lone high surrogate at the end", std::u16string{u'x', char16_t(0xD83D)}, "", "x\xED\xA0\xBD", false},
      {"lone low surrogate", std::u16string{char16_t(0xDEEB), u'y'}, "", "\xED\xBB\xABy", false},
      {"low before high is two lone ones", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "",
       "\xED\xB0\x80\xED\xA0\x80", false},
      {"high, then a pair", std::u16string{char16_t(0xD800), char16_t(0xD83D), char16_t(0xDEEB)}, "",
       "\xED\xA0\x80\xF0\x9F\x9B\xAB", false},
      {"odd last byte", u"A=1", "Z", "A=1", true},
      {"only an odd byte", u"", "\x01", "", true},
      {"empty", u"", "", "", true},
  };
  for (const Case& c : cases) {
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
      SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::Big ? " BE" : " LE"));
      const bool big = order == ByteOrder::Big;
      const std::string bytes = vostrell::testing::Utf16UnitBytes(c.units, order) + c.oddByte;
      // Starts non-empty to show that the call overwrites the output even when the byte count is
      // even.
      std::string oddByte = "stale";
      const std::string text = Utf16BytesToWtf8(bytes, big, oddByte);
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(oddByte, c.oddByte);
      EXPECT_EQ(IsValidUtf8(text), c.wellFormed);
      // Utf16ToUtf8 replaces lone surrogates with U+FFFD, so the two conversions agree only on
      // well-formed units.
      if (c.wellFormed) {
        EXPECT_EQ(text, Utf16ToUtf8(c.units));
      }
      // The odd byte is not part of the text; the caller must append it again to get the original
      // bytes.
      EXPECT_EQ(Wtf8ToUtf16Bytes(text, big) + oddByte, bytes);
    }
  }
  // Bytes that are no sequence at all (only a caller's own text can hold them) become U+FFFD.
  EXPECT_EQ(Wtf8ToUtf16Bytes("a\xFF\xC0", false), std::string("a\0\xFD\xFF\xFD\xFF", 6));
}

}  // namespace
}  // namespace vostrell::base
