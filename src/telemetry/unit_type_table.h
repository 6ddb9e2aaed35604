// The unit type table: a unit's three-level type code gives the icon materials for an own, a red
// and a blue unit. Filled with defaults, then from the type file techniks.dat.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include <string>
#include <string_view>
#include <vector>
#include "base/user_error.h"
#include "telemetry/type_code.h"

namespace vostrell::telemetry {

struct UnitTypeEntry {
  std::int16_t own = 0;
  std::int16_t red = 0;
  std::int16_t blue = 0;
  bool operator==(const UnitTypeEntry&) const = default;
};

// A failing file operation, carrying the text the user is shown.
class IoError : public base::UserError {
 public:
  using base::UserError::UserError;
};

// The text of an input/output error by its system error number.
std::string IoErrorText(int errorNumber);

class UnitTypeTable {
 public:
  static constexpr int kLevel2 = 17, kLevel3 = 105, kLevel4 = 300;
  static constexpr std::size_t kRecordSize = 8;

  UnitTypeTable();  // all entries zero until SetDefaults

  void SetDefaults();
  bool InRange(TypeCode c) const {
    return c.l2 >= 1 && c.l2 <= kLevel2 && c.l3 >= 1 && c.l3 <= kLevel3 && c.l4 >= 1 && c.l4 <= kLevel4;
  }
  // The entry of a code inside the table; callers check InRange first.
  const UnitTypeEntry& At(TypeCode c) const { return entries_[Index(c.l2, c.l3, c.l4)]; }
  void Set(TypeCode c, UnitTypeEntry e) { entries_[Index(c.l2, c.l3, c.l4)] = e; }

  // Applies the whole 8-byte records of `bytes` in order; a trailing partial record is ignored.
  // A record whose code lies outside the table, or whose three materials do not all exist
  // (m < 0 or m + 2 > 143), is skipped: it would name no table entry or no material.
  // Returns the number of records applied.
  std::size_t ApplyRecords(std::string_view bytes);

 private:
  static std::size_t Index(int l2, int l3, int l4) {
    return (static_cast<std::size_t>(l2 - 1) * kLevel3 + static_cast<std::size_t>(l3 - 1)) * kLevel4 +
           static_cast<std::size_t>(l4 - 1);
  }
  std::vector<UnitTypeEntry> entries_;
};

// Defaults, then the records of the type file. Throws IoError when the file cannot be opened or
// read; the table then keeps the defaults.
void LoadUnitTypeTable(UnitTypeTable& table, const std::filesystem::path& typeFile);

// The type file's place relative to the working directory.
std::filesystem::path UnitTypeFilePath();

// Encodes records for the type file (l2, l3, l4, own material index; little-endian int16).
struct UnitTypeRecord {
  std::int16_t l2 = 0, l3 = 0, l4 = 0, material = 0;
};
std::string EncodeUnitTypeRecords(const std::vector<UnitTypeRecord>& records);

}  // namespace vostrell::telemetry
