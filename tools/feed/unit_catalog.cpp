#include "feed/unit_catalog.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <tuple>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/user_error.h"
#include "feed/text_lines.h"
#include "telemetry/material_library.h"

namespace vostrell::feed {
namespace {

constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {"air", "heli",  "armour",   "tank", "aaa",
                                                                         "sam", "truck", "infantry", "ship", "beacon"};

// Beacon pictures have no own/red/blue triple of their own: a record takes three materials in a
// row starting at the stem, so the stem must have two more materials after it.
bool KnownStem(std::string_view stem) {
  const std::string name(stem);
  if (telemetry::FindMaterial(name + "0") >= 0) return true;
  if (name == "dbrm" || name.rfind("majak", 0) == 0) {
    const int m = telemetry::FindMaterial(name);
    return m >= 0 && m + 2 < telemetry::kMaterialCount;
  }
  return false;
}

std::int16_t Level(std::string_view fileName, std::size_t line, std::string_view text, const char* name, int maximum) {
  const auto v = base::ParseDecimalInt32(text);
  if (!v || *v < 1 || *v > maximum) {
    FailAt(fileName, line, std::string(name) + " '" + std::string(text) + "' is not in 1.." + std::to_string(maximum));
  }
  return static_cast<std::int16_t>(*v);
}

}  // namespace

std::string_view CategoryName(Category category) { return kCategoryNames[static_cast<std::size_t>(category)]; }

std::optional<Category> ParseCategory(std::string_view name) {
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    if (kCategoryNames[i] == name) return kAllCategories[i];
  return std::nullopt;
}

UnitCatalog UnitCatalog::Parse(std::string_view text, std::string_view fileName) {
  UnitCatalog catalog;
  std::map<std::tuple<int, int, int>, std::size_t> seen;
  ForEachLine(text, [&](std::size_t number, std::string_view line) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() == '#') return;
    const auto f = SplitBlanks(t);
    if (f.size() < 5) FailAt(fileName, number, "expected 'l2 l3 l4 stem category description'");
    UnitType type;
    type.l2 = Level(fileName, number, f[0], "l2", 17);
    type.l3 = Level(fileName, number, f[1], "l3", 105);
    type.l4 = Level(fileName, number, f[2], "l4", 300);
    if (!KnownStem(f[3])) FailAt(fileName, number, "unknown icon stem '" + std::string(f[3]) + "'");
    type.stem = std::string(f[3]);
    const auto category = ParseCategory(f[4]);
    if (!category) FailAt(fileName, number, "unknown category '" + std::string(f[4]) + "'");
    type.category = *category;
    const auto [it, fresh] = seen.emplace(std::make_tuple(type.l2, type.l3, type.l4), number);
    if (!fresh) {
      FailAt(fileName, number,
             "type code " + std::string(f[0]) + " " + std::string(f[1]) + " " + std::string(f[2]) +
                 " already listed on line " + std::to_string(it->second));
    }
    catalog.types_.push_back(std::move(type));
  });
  if (catalog.types_.empty()) FailAt(fileName, 0, "no unit types listed");
  return catalog;
}

UnitCatalog UnitCatalog::BuiltIn() {
  UnitCatalog catalog;
  const auto add = [&](int l2, int l3, int l4, const char* stem, Category category) {
    catalog.types_.push_back(
        {static_cast<std::int16_t>(l2), static_cast<std::int16_t>(l3), static_cast<std::int16_t>(l4), stem, category});
  };
  add(1, 1, 1, "aviaA", Category::Air);
  add(1, 2, 1, "aviaB", Category::Air);
  add(1, 6, 1, "aviaF", Category::Air);
  add(2, 1, 1, "heli", Category::Heli);
  add(9, 1, 1, "tankA", Category::Tank);
  add(9, 2, 1, "atechA", Category::Armour);
  add(9, 2, 2, "atechB", Category::Armour);
  add(9, 3, 2, "pnzB", Category::Aaa);
  add(9, 4, 1, "samA", Category::Sam);
  add(9, 4, 4, "samB", Category::Sam);
  add(9, 5, 1, "techA", Category::Truck);
  add(9, 6, 2, "manB", Category::Infantry);
  add(3, 3, 1, "navyC", Category::Ship);
  add(3, 5, 1, "navyE", Category::Ship);
  add(10, 1, 1, "dbrm", Category::Beacon);
  return catalog;
}

std::vector<const UnitType*> UnitCatalog::OfCategory(Category category) const {
  // Types grouped by stem in the order the stems first appear.
  std::vector<std::vector<const UnitType*>> byStem;
  for (const UnitType& t : types_) {
    if (t.category != category) continue;
    auto group = std::find_if(byStem.begin(), byStem.end(),
                              [&](const std::vector<const UnitType*>& g) { return g.front()->stem == t.stem; });
    if (group == byStem.end()) {
      byStem.push_back({&t});
    } else {
      group->push_back(&t);
    }
  }
  std::vector<const UnitType*> order;
  for (std::size_t round = 0;; ++round) {
    bool any = false;
    for (const auto& g : byStem) {
      if (round < g.size()) {
        order.push_back(g[round]);
        any = true;
      }
    }
    if (!any) break;
  }
  return order;
}

const UnitType* UnitCatalog::Find(int l2, int l3, int l4) const {
  for (const UnitType& t : types_)
    if (t.l2 == l2 && t.l3 == l3 && t.l4 == l4) return &t;
  return nullptr;
}

UnitCatalog LoadUnitCatalog(const std::filesystem::path& file, std::vector<std::string>& warnings) {
  if (file.empty()) {
    warnings.push_back("no unit type table (terrain/unit_types.txt) found; using the built-in types");
    return UnitCatalog::BuiltIn();
  }
  std::string text;
  try {
    text = base::ReadWholeFile(file);
  } catch (const std::system_error& e) {
    warnings.push_back("cannot read the unit type table " + DisplayPath(file) + " (" + e.code().message() +
                       "); using the built-in types");
    return UnitCatalog::BuiltIn();
  }
  return UnitCatalog::Parse(text, DisplayPath(file));
}

}  // namespace vostrell::feed
