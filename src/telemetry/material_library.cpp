/*
 * Builds the table of icon materials once, on first use, and finds positions in it by name. Build
 * lays the table out from the list of stems, so the order of the stems fixes each material's
 * index, and both the colour exceptions and the upright range rely on those indices. FindMaterial
 * keys its index with views of the table's own strings, which stay valid because the table is a
 * static that does not change once built.
 */
#include "telemetry/material_library.h"

#include <unordered_map>

namespace vostrell::telemetry {
namespace {

constexpr std::array<std::string_view, 52> kStems = {
    "airfield", "unknown", "heli",   "aviaF",  "aviaE",  "aviaB",  "aviaH", "aviaA", "aviaI",
    "aviaD",    "aviaG",   "aviaC",  "tankA",  "atechA", "techF",  "tankB", "tankC", "atechB",
    "atechC",   "atechD",  "atechE", "atechF", "atechG", "techA",  "techB", "techC", "techD",
    "techE",    "techG",   "techH",  "techJ",  "manA",   "manB",   "manC",  "navyA", "navyB",
    "navyC",    "navyD",   "navyE",  "navyF",  "navyG",  "navyH",  "samA",  "samB",  "pnzA",
    "pnzB",     "pnzC",    "dbrm",   "majak2", "majak3", "majak4", "majak5"};

constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kBlue{0, 0, 1, 1};
constexpr Rgba kCyan{0, 1, 1, 1};
constexpr Rgba kGrey{0.2f, 0.2f, 0.2f, 1};

// The count works out as 1 + 46 * 3 + 5 = 144, which fills the array exactly. Stem s from 1 to 46
// starts its triple at index 3s - 2: aviaB is stem 5, so its materials are 13, 14 and 15.
std::array<IconMaterial, kMaterialCount> Build() {
  std::array<IconMaterial, kMaterialCount> lib;
  auto single = [](std::string_view name) {
    // Materials outside the stems: black diffuse, white emission.
    return IconMaterial{std::string(name), std::string(name), kBlack, kWhite, kGrey, false};
  };
  int i = 0;
  lib[i++] = single("airfield");
  // Stems 1..46 give three materials each: own (digit 0), red (1), blue (2).
  for (std::size_t s = 1; s <= 46; ++s) {
    const std::string stem(kStems[s]);
    lib[i++] = {stem + "0", stem, kWhite, kWhite, kGrey, false};
    lib[i++] = {stem + "1", stem, kRed, kRed, kGrey, false};
    lib[i++] = {stem + "2", stem, kBlue, kCyan, kGrey, false};
  }
  for (std::size_t s = 47; s < kStems.size(); ++s) lib[i++] = single(kStems[s]);

  // The individual exceptions of the colour table.
  lib[1].diffuse = kBlack;            // unknown0
  lib[3].ambient = Rgba{0, 0, 0, 0};  // unknown2
  lib[15].ambient = kBlue;            // aviaB2
  lib[26].emission = kBlack;          // aviaD1: no emission
  lib[26].ambient = kRed;
  // The first upright index, 124, is samA0: stem 42 gives 3 * 42 - 2.
  for (int k = kLastTurningMaterial + 1; k < kMaterialCount; ++k) lib[k].upright = true;
  return lib;
}

}  // namespace

const std::array<IconMaterial, kMaterialCount>& IconMaterials() {
  static const auto lib = Build();
  return lib;
}

int FindMaterial(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, int> m;
    const auto& lib = IconMaterials();
    for (int k = 0; k < kMaterialCount; ++k) m.emplace(lib[k].name, k);
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

const std::array<std::string_view, 52>& PictureStems() { return kStems; }

}  // namespace vostrell::telemetry
