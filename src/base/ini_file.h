// An INI text with the semantics of the classic profile functions: section and key names compare
// without letter case, the first occurrence wins, a write updates a key in place, adds a missing
// key at the end of its section and a missing section at the end of the text, and keeps every
// other byte (comments, unknown keys, blank lines, line endings) as it was. The text is written back
// in the encoding it was read in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::base {

class IniFile {
 public:
  // How the file's bytes hold the text. The byte-order mark decides, as it does for the profile
  // functions; without one the bytes are taken as they are (8-bit characters, names compared by
  // their ASCII letters), whatever code page they are in.
  enum class FileEncoding { Plain, Utf8WithMark, Utf16LeWithMark, Utf16BeWithMark };

  IniFile() = default;
  // Any bytes parse. UTF-16 text is held as UTF-8, so Get returns UTF-8 for it; it converts back
  // without loss: a lone surrogate is kept (in the form Utf16BytesToWtf8 gives it) and so is an odd
  // last byte, which stays the file's last byte. Parsing alone changes no byte of what Serialize gives.
  static IniFile Parse(std::string_view bytes);

  // The value of a key, blanks around it removed and one pair of enclosing quotes stripped.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Integer values as the profile functions read them (decimal or "0x" hexadecimal); `fallback`
  // for a missing key or a value that is no 32-bit integer.
  std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const;

  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key's line (its first occurrence); the section stays, even when left empty.
  void Remove(std::string_view section, std::string_view key);
  bool HasSection(std::string_view section) const;

  // The text in the encoding it was parsed from, with the same byte-order mark; a new file is Plain.
  std::string Serialize() const;
  FileEncoding Encoding() const { return encoding_; }

 private:
  struct Line {
    std::string text;  // without its line ending
    std::string eol;   // "\r\n", "\n", "\r" or "" for a last line without one
  };
  struct Found {
    std::size_t sectionLine = npos;  // header line of the section
    std::size_t sectionEnd = npos;   // one past its last line
    std::size_t keyLine = npos;
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  Found Find(std::string_view section, std::string_view key) const;
  std::string NewLineEnding() const;

  FileEncoding encoding_ = FileEncoding::Plain;
  std::string oddByte_;  // a UTF-16 file's odd last byte
  std::vector<Line> lines_;
};

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vostrell::base
