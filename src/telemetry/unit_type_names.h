// Names and weapon ranges of unit type codes, for the viewer: read from the unit type list that the
// terrain compiler copies into QEL_NTTR beside the unit type file. A missing or bad file gives no
// names and no ranges and one message line for the shell to print; it never stops the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "telemetry/unit_type_list.h"

namespace vostrell::telemetry {

struct UnitTypeInfo {
  std::string name;    // the row's description (UTF-8); the category's name when the row has none
  double rangeKm = 0;  // weapon reach in map units (kilometres); 0 for none
  UnitCategory category = UnitCategory::Air;  // the row's kind of unit ("sam", "ship", ...)
};

class UnitTypeNames {
 public:
  // "QEL_NTTR/unit_types.txt", relative to the working folder like the unit type file.
  static std::filesystem::path FilePath();

  // The rows of a list text. On a bad row: no names, and `message` says why in one line naming the
  // file and the line; otherwise `message` is left alone.
  static UnitTypeNames FromText(std::string_view text, std::string_view fileName, std::string& message);
  // Reads the file; one that cannot be read gives no names and a message naming it.
  static UnitTypeNames Load(const std::filesystem::path& file, std::string& message);

  // The entry of a type code, or none when the list does not name it.
  const UnitTypeInfo* Find(TypeCode code) const;
  std::string_view Name(TypeCode code) const;
  double RangeKm(TypeCode code) const;

  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

 private:
  static std::uint64_t Key(TypeCode code);
  std::unordered_map<std::uint64_t, UnitTypeInfo> entries_;
};

}  // namespace vostrell::telemetry
