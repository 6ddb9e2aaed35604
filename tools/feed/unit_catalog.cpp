/*
 * Holds the list of unit types and answers lookups by code and by category. LoadUnitCatalog picks
 * the source: an empty path or an unreadable file adds a warning and gives the fixed list, while
 * text that was read goes through Parse, whose errors reach the caller. OfCategory and Find return
 * pointers into the catalog's own vector, so they hold only while that catalog exists and its list
 * is unchanged.
 */
#include "feed/unit_catalog.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "feed/text_lines.h"

namespace vostrell::feed {

UnitCatalog UnitCatalog::Parse(std::string_view text, std::string_view fileName) {
  UnitCatalog catalog;
  for (telemetry::UnitTypeRow& row : telemetry::ParseUnitTypeList(text, fileName))
    catalog.types_.push_back({row.type.l2, row.type.l3, row.type.l4, std::move(row.stem), row.category});
  if (catalog.types_.empty()) FailAt(fileName, 0, "no unit types listed");
  return catalog;
}

UnitCatalog UnitCatalog::BuiltIn() {
  UnitCatalog catalog;
  const auto add = [&](int l2, int l3, int l4, const char* stem, Category category) {
    catalog.types_.push_back({static_cast<std::int16_t>(l2), static_cast<std::int16_t>(l3),
                              static_cast<std::int16_t>(l4), stem, category});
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

// Groups by linear search, then deals one type per stem and round: stems A, A, B, A come out as A,
// B, A, A. A category without types gives an empty result.
std::vector<const UnitType*> UnitCatalog::OfCategory(Category category) const {
  // Types grouped by stem in the order the stems first appear.
  std::vector<std::vector<const UnitType*>> byStem;
  for (const UnitType& t : types_) {
    if (t.category != category) continue;
    auto group = std::find_if(byStem.begin(), byStem.end(), [&](const std::vector<const UnitType*>& g) {
      return g.front()->stem == t.stem;
    });
    if (group == byStem.end()) {
      byStem.push_back({&t});
    } else {
      group->push_back(&t);
    }
  }
  std::vector<const UnitType*> order;
  // The round that adds nothing ends the loop, which happens once the longest group is used up.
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

// The first match in list order wins; an unknown code gives null, which the caller must check.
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
  // Parsing stays outside the try block, so a bad row surfaces as an error instead of being hidden
  // behind the built-in types.
  return UnitCatalog::Parse(text, DisplayPath(file));
}

}  // namespace vostrell::feed
