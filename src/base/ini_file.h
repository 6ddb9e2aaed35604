// An INI text with the semantics of the classic profile functions: section and key names compare
// without letter case, the first occurrence wins, a write updates a key in place, adds a missing
// key at the end of its section and a missing section at the end of the text, and keeps every
// other byte (comments, unknown keys, blank lines, line endings) as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::base {

class IniFile {
 public:
  IniFile() = default;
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

  std::string Serialize() const;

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

  std::string bom_;
  std::vector<Line> lines_;
};

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vostrell::base
