#include "telemetry/unit_type_list.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/numbers.h"
#include "base/text_lines.h"
#include "base/user_error.h"
#include "telemetry/material_library.h"
#include "telemetry/unit_type_table.h"

namespace vostrell::telemetry {
namespace {

constexpr std::array<std::string_view, kUnitCategoryCount> kCategoryNames = {
    "air", "heli", "armour", "tank", "aaa", "sam", "truck", "infantry", "ship", "beacon"};

// Beacon materials stand alone (no own/red/blue triple); a record names three in a row from them.
constexpr std::array<std::string_view, 5> kBeaconStems = {"dbrm", "majak2", "majak3", "majak4", "majak5"};

[[noreturn]] void FailAt(std::string_view fileName, std::size_t line, std::string_view what) {
  std::string message(fileName);
  if (line > 0) message.append(":").append(std::to_string(line));
  message.append(": ").append(what);
  throw base::UserError(message);
}

std::int16_t Level(std::string_view fileName, std::size_t line, std::string_view text, const char* name,
                   int maximum) {
  const auto v = base::ParseDecimalInt32(text);
  if (!v || *v < 1 || *v > maximum) {
    FailAt(fileName, line,
           std::string(name) + " '" + std::string(text) + "' is not in 1.." + std::to_string(maximum));
  }
  return static_cast<std::int16_t>(*v);
}

std::int16_t OwnMaterial(std::string_view fileName, std::size_t line, std::string_view stem) {
  const std::string name(stem);
  const int m = FindMaterial(name + "0");
  if (m >= 0) return static_cast<std::int16_t>(m);
  if (std::find(kBeaconStems.begin(), kBeaconStems.end(), stem) != kBeaconStems.end()) {
    const int b = FindMaterial(name);
    if (b >= 0 && b + 2 < kMaterialCount) return static_cast<std::int16_t>(b);
    FailAt(fileName, line,
           "stem '" + name +
               "' cannot start a record: the three materials from it run past the end of the library");
  }
  FailAt(fileName, line, "unknown icon stem '" + name + "'");
}

// Reads the sixth field as a range if it is written as one; returns whether it was.
bool ReadRange(std::string_view fileName, std::size_t line, std::string_view field, double& rangeKm) {
  if (field == "-") return true;
  const bool numeric =
      !field.empty() && ((field.front() >= '0' && field.front() <= '9') || field.front() == '.');
  if (!numeric || field.size() < 2 || field.substr(field.size() - 2) != "km") return false;
  const auto v = base::ParseDouble(field.substr(0, field.size() - 2));
  if (!v || !(*v >= 0 && *v <= kMaxUnitRangeKm)) {
    FailAt(fileName, line,
           "range '" + std::string(field) + "' is not a number of kilometres in 0.." +
               std::to_string(static_cast<int>(kMaxUnitRangeKm)) + " followed by 'km'");
  }
  rangeKm = *v;
  return true;
}

}  // namespace

std::string_view UnitCategoryName(UnitCategory category) {
  return kCategoryNames[static_cast<std::size_t>(category)];
}

std::optional<UnitCategory> ParseUnitCategory(std::string_view name) {
  for (std::size_t i = 0; i < kUnitCategoryCount; ++i)
    if (kCategoryNames[i] == name) return kAllUnitCategories[i];
  return std::nullopt;
}

std::vector<UnitTypeRow> ParseUnitTypeList(std::string_view text, std::string_view fileName) {
  std::vector<UnitTypeRow> rows;
  std::map<std::tuple<int, int, int>, std::size_t> seen;
  base::ForEachTextLine(text, [&](std::size_t number, std::string_view line) {
    const std::string_view t = base::TrimBlanks(line);
    if (t.empty() || t.front() == '#') return;
    const auto f = base::SplitBlanks(t);
    if (f.size() < 5) FailAt(fileName, number, "expected 'l2 l3 l4 stem category description'");
    UnitTypeRow row;
    row.line = number;
    row.l2 = Level(fileName, number, f[0], "l2", UnitTypeTable::kLevel2);
    row.l3 = Level(fileName, number, f[1], "l3", UnitTypeTable::kLevel3);
    row.l4 = Level(fileName, number, f[2], "l4", UnitTypeTable::kLevel4);
    row.material = OwnMaterial(fileName, number, f[3]);
    row.stem = std::string(f[3]);
    const auto category = ParseUnitCategory(f[4]);
    if (!category) FailAt(fileName, number, "unknown category '" + std::string(f[4]) + "'");
    row.category = *category;
    std::size_t descriptionField = 5;
    if (f.size() > 5 && ReadRange(fileName, number, f[5], row.rangeKm)) descriptionField = 6;
    // The description is the rest of the line from its first field, blanks inside kept.
    if (f.size() > descriptionField) {
      row.description =
          std::string(t.substr(static_cast<std::size_t>(f[descriptionField].data() - t.data())));
    }
    const auto [it, fresh] = seen.emplace(std::make_tuple(row.l2, row.l3, row.l4), number);
    if (!fresh) {
      FailAt(fileName, number,
             "type code " + std::string(f[0]) + " " + std::string(f[1]) + " " + std::string(f[2]) +
                 " already listed on line " + std::to_string(it->second));
    }
    rows.push_back(std::move(row));
  });
  return rows;
}

}  // namespace vostrell::telemetry
