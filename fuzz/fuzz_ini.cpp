// The INI reader and writer: any bytes parse; a write keeps every line it does not touch and the
// file's encoding, and what was written reads back. A UTF-16 file reads as its UTF-8 text does.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ini_file.h"
#include "base/text_encoding.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vostrell::base::IniFile;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile ini = IniFile::Parse(text);
  const std::int32_t port = ini.GetInt("Program setup", "Port", 0);
  const auto n = ini.Get("SETUP", "N");
  Require(ini.Serialize() == text);  // parsing alone changes no byte

  // Well-formed UTF-16 after its mark holds the same keys as the same text in UTF-8.
  const IniFile::FileEncoding encoding = ini.Encoding();
  const bool utf16 = encoding == IniFile::FileEncoding::Utf16LeWithMark ||
                     encoding == IniFile::FileEncoding::Utf16BeWithMark;
  if (utf16 && size % 2 == 0) {
    std::string oddByte;
    const std::string utf8 = vostrell::base::Utf16BytesToWtf8(
        text.substr(2), encoding == IniFile::FileEncoding::Utf16BeWithMark, oddByte);
    // A second mark after the first is text in UTF-16, but a mark again in the UTF-8 copy.
    if (vostrell::base::IsValidUtf8(utf8) && utf8.rfind("\xEF\xBB\xBF", 0) != 0) {
      const IniFile copy = IniFile::Parse(utf8);
      Require(copy.GetInt("Program setup", "Port", 0) == port);
      Require(copy.Get("SETUP", "N") == n);
    }
  }

  ini.Set("Program setup", "Port", "6025");
  ini.Set("Program setup", "Icons_scale", "3");
  const IniFile again = IniFile::Parse(ini.Serialize());
  Require(again.Encoding() == encoding);
  Require(again.Get("Program setup", "Port") == "6025");
  Require(again.Get("Program setup", "Icons_scale") == "3");
  Require(again.Get("SETUP", "N") == n);
  return 0;
}
