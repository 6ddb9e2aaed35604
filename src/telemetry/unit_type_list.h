// The readable unit type list (terrain/unit_types.txt): one row per type code, naming the icon
// stem the code shows and the category of unit it is. The terrain compiler turns the rows into
// the type file's records; the telemetry sender picks its demo units from them by category.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/type_code.h"

namespace vostrell::telemetry {

// The kinds of unit a row names; the order is the order of kAllUnitCategories and of the names.
enum class UnitCategory { Air, Heli, Armour, Tank, Aaa, Sam, Truck, Infantry, Ship, Beacon };
inline constexpr std::size_t kUnitCategoryCount = 10;
inline constexpr std::array<UnitCategory, kUnitCategoryCount> kAllUnitCategories = {
    UnitCategory::Air, UnitCategory::Heli,  UnitCategory::Armour,   UnitCategory::Tank, UnitCategory::Aaa,
    UnitCategory::Sam, UnitCategory::Truck, UnitCategory::Infantry, UnitCategory::Ship, UnitCategory::Beacon};

// "air", "heli", "armour", "tank", "aaa", "sam", "truck", "infantry", "ship", "beacon".
std::string_view UnitCategoryName(UnitCategory category);
std::optional<UnitCategory> ParseUnitCategory(std::string_view name);

// One row of the list.
struct UnitTypeRow {
  std::size_t line = 0;  // 1-based line of the text
  TypeCode type;
  std::string stem;
  // The stem's own material; the red and the blue one follow at +1 and +2.
  std::int16_t material = 0;
  UnitCategory category = UnitCategory::Air;
  // Reach of the unit's weapons in kilometres (map units); 0 for none.
  double rangeKm = 0;
  // The rest of the line: what the code stands for ("Medium-range missile launcher").
  std::string description;
};

// The largest range a row may give: beyond it a ring says nothing about one unit any more.
inline constexpr double kMaxUnitRangeKm = 1000;

// The rows of the list text: "l2 l3 l4 stem category [range] [description]" with blanks between
// the fields; blank lines and lines starting with "#" are left out. The text is UTF-8 (or ASCII),
// with or without a byte-order mark, or UTF-16 after its byte-order mark. The range, when present,
// is the sixth field: kilometres followed by "km" ("40km", "2.5km", "0km" for none) or "-" for none.
// A sixth field counts as a range when it ends in "km" (any letter case) after a digit, a point, a
// sign or "nan"/"inf" first; any other sixth field starts the description ("2 seat trainer", "Skm"),
// so rows written before ranges existed read as rows without one. The levels lie in the unit type
// table's ranges (UnitTypeTable::kLevel2 ...). A stem is one with an own, a red and a blue
// material, or a beacon picture (dbrm, majak2..majak5) with two more materials after it.
// Throws base::UserError "<fileName>:<line>: <reason>" at the first bad row: too few fields, a
// level out of range, an unknown stem or category, a range that is no number of kilometres in
// 0..kMaxUnitRangeKm followed by "km" (a negative one, "nankm" or "40KM" too), a code listed
// twice, or a row that is not text in those encodings (NUL bytes, bytes that are no UTF-8, a lone
// UTF-16 surrogate, a UTF-16 file of an odd number of bytes), which the reason names in words
// without quoting the bytes. A text without rows is no error: it gives no rows.
std::vector<UnitTypeRow> ParseUnitTypeList(std::string_view text, std::string_view fileName);

}  // namespace vostrell::telemetry
