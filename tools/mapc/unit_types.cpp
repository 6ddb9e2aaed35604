#include "unit_types.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

#include "base/numbers.h"
#include "telemetry/material_library.h"
#include "text_input.h"

namespace vostrell::mapc {
namespace {

constexpr std::string_view kCategories[] = {"air", "heli",     "armour", "tank", "aaa",
                                            "sam", "infantry", "truck",  "ship", "beacon"};
// Beacon materials stand alone (no own/red/blue triple); a record names three in a row from them.
constexpr std::string_view kBeaconStems[] = {"dbrm", "majak2", "majak3", "majak4", "majak5"};

std::int16_t Level(const std::filesystem::path& file, std::size_t line, std::string_view text,
                   const char* name, int maximum) {
  const auto v = base::ParseDecimalInt32(text);
  if (!v || *v < 1 || *v > maximum) {
    FailAt(file, line,
           std::string(name) + " '" + std::string(text) + "' is not in 1.." + std::to_string(maximum));
  }
  return static_cast<std::int16_t>(*v);
}

int OwnMaterial(const std::filesystem::path& file, std::size_t line, std::string_view stem) {
  const std::string name(stem);
  const int m = telemetry::FindMaterial(name + "0");
  if (m >= 0) return m;
  if (std::find(std::begin(kBeaconStems), std::end(kBeaconStems), stem) != std::end(kBeaconStems)) {
    const int b = telemetry::FindMaterial(name);
    if (b >= 0 && b + 2 < telemetry::kMaterialCount) return b;
    FailAt(file, line,
           "stem '" + name +
               "' cannot start a record: the three materials from it "
               "run past the end of the library");
  }
  FailAt(file, line, "unknown icon stem '" + name + "'");
}

}  // namespace

std::vector<UnitTypeRecord> ReadUnitTypes(const std::filesystem::path& file) {
  std::vector<UnitTypeRecord> records;
  std::map<std::tuple<int, int, int>, std::size_t> seen;
  ForEachLine(file, [&](std::size_t number, std::string_view text) {
    const std::string_view t = TrimBlanks(text);
    if (t.empty() || t.front() == '#') return;
    const auto f = SplitBlanks(t);
    if (f.size() < 5) FailAt(file, number, "expected 'l2 l3 l4 stem category description'");
    UnitTypeRecord r;
    r.l2 = Level(file, number, f[0], "l2", 17);
    r.l3 = Level(file, number, f[1], "l3", 105);
    r.l4 = Level(file, number, f[2], "l4", 300);
    r.material = static_cast<std::int16_t>(OwnMaterial(file, number, f[3]));
    if (std::find(std::begin(kCategories), std::end(kCategories), f[4]) == std::end(kCategories)) {
      FailAt(file, number, "unknown category '" + std::string(f[4]) + "'");
    }
    const auto code = std::make_tuple(r.l2, r.l3, r.l4);
    const auto [it, fresh] = seen.emplace(code, number);
    if (!fresh) {
      FailAt(file, number,
             "type code " + std::string(f[0]) + " " + std::string(f[1]) + " " + std::string(f[2]) +
                 " already listed on line " + std::to_string(it->second));
    }
    records.push_back(r);
  });
  return records;
}

}  // namespace vostrell::mapc
