// The unit types the demo traffic picks from, by category: read from the unit type table text
// (terrain/unit_types.txt), or a small built-in list when that file cannot be found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/unit_type_list.h"

namespace vostrell::feed {

// The unit kinds of the unit type list, in its order (the mix tables of the scenario follow it).
using Category = telemetry::UnitCategory;
inline constexpr std::size_t kCategoryCount = telemetry::kUnitCategoryCount;
inline constexpr const std::array<Category, kCategoryCount>& kAllCategories = telemetry::kAllUnitCategories;

inline std::string_view CategoryName(Category category) { return telemetry::UnitCategoryName(category); }

struct UnitType {
  std::int16_t l2 = 0, l3 = 0, l4 = 0;
  std::string stem;
  Category category = Category::Air;
};

class UnitCatalog {
 public:
  // The rows of the unit type list (telemetry::ParseUnitTypeList). Throws base::UserError
  // "<file>:<line>: <reason>" at the first bad row: a level out of range, an icon stem the
  // viewer does not have, an unknown category, a code listed twice. A text without any row is
  // an error too ("<file>: no unit types listed"): the demo needs types to pick from.
  static UnitCatalog Parse(std::string_view text, std::string_view fileName);
  // The list used when no table file is found: one or two types of every category.
  static UnitCatalog BuiltIn();

  const std::vector<UnitType>& Types() const { return types_; }
  // The types of a category ordered so that their icon stems take turns (the first type of
  // every stem, then the second of every stem, ...): a few units already show many pictures.
  std::vector<const UnitType*> OfCategory(Category category) const;
  const UnitType* Find(int l2, int l3, int l4) const;

 private:
  std::vector<UnitType> types_;
};

// The table file, or the built-in list with a warning when the file cannot be read (or
// `file` is empty: no table was found). Bad rows in a readable file throw base::UserError.
UnitCatalog LoadUnitCatalog(const std::filesystem::path& file, std::vector<std::string>& warnings);

}  // namespace vostrell::feed
