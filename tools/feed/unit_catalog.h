// The unit types the demo traffic picks from, by category: read from the unit type table text
// (terrain/unit_types.txt), or a small built-in list when that file cannot be found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::feed {

enum class Category { Air, Heli, Armour, Tank, Aaa, Sam, Truck, Infantry, Ship, Beacon };
inline constexpr std::size_t kCategoryCount = 10;
inline constexpr std::array<Category, kCategoryCount> kAllCategories = {
    Category::Air, Category::Heli,  Category::Armour,   Category::Tank, Category::Aaa,
    Category::Sam, Category::Truck, Category::Infantry, Category::Ship, Category::Beacon};

std::string_view CategoryName(Category category);
std::optional<Category> ParseCategory(std::string_view name);

struct UnitType {
  std::int16_t l2 = 0, l3 = 0, l4 = 0;
  std::string stem;
  Category category = Category::Air;
};

class UnitCatalog {
 public:
  // Rows "l2 l3 l4 stem category description"; "#" starts a comment line. Throws base::UserError
  // "<file>:<line>: <reason>" at the first bad row: a level out of range, an icon stem the
  // viewer does not have, an unknown category, a code listed twice. A text without any row is
  // an error too.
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
