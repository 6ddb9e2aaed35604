// Conversions between UTF-8, UTF-16 and Windows-1251 text, and the detection of the encoding of
// a hand-edited text file, so texts in any of those forms reach the program as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vostrell::base {

// Malformed input never stops a conversion: each bad UTF-8 sequence and each lone surrogate
// becomes U+FFFD, so the result is always well-formed.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Text the program itself composes from ASCII (numbers, units, grid references): each byte becomes
// one UTF-16 unit.
inline std::u16string AsciiToUtf16(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

std::string Windows1251ToUtf8(std::string_view bytes);

// The text of a file as UTF-8 without a byte-order mark. A UTF-8, UTF-16LE or UTF-16BE byte-order
// mark decides the encoding; without one, valid UTF-8 stays as it is and anything else is read as
// Windows-1251, the code page such files are written in when they are not Unicode. The result is
// always well-formed UTF-8.
std::string DecodeTextFile(std::string_view bytes);

// UTF-16 bytes (no byte-order mark, in the given byte order) as 8-bit text that converts back to
// exactly the same bytes, so a file can be edited line by line and written in its own encoding:
// every character as UTF-8, and a lone surrogate as the three bytes the UTF-8 scheme gives its value
// (the "WTF-8" form). Strict UTF-8 rejects those, so IsValidUtf8 tells whether the text had one.
// An odd last byte is half of no character: it is left out and returned in `oddByte`.
std::string Utf16BytesToWtf8(std::string_view bytes, bool bigEndian, std::string& oddByte);
// The reverse, without a byte-order mark; a byte of `text` that starts no such sequence becomes U+FFFD.
std::string Wtf8ToUtf16Bytes(std::string_view text, bool bigEndian);

}  // namespace vostrell::base
