/*
 * Pins the icon material table: which name stands at which index, its stem, its colours and
 * whether it stays upright. Position carries meaning here, because most stems occupy three
 * neighbouring entries whose order gives the coalition, and the upright flag changes at a single
 * index. Expected indices and colours are therefore written out by hand instead of being taken
 * from the library. Lookups are checked in both directions, from index to name and back.
 */
#include "telemetry/material_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vostrell::telemetry {
namespace {

TEST(MaterialLibrary, NamesSitAtTheirIndices) {
  struct Case {
    int index;
    const char* name;
  };
  // Landmarks from both ends and the middle: an entry inserted or removed between two of them
  // shifts all later ones and shows up here.
  const Case cases[] = {{0, "airfield"}, {1, "unknown0"}, {3, "unknown2"}, {5, "heli1"},   {7, "aviaF0"},
                        {26, "aviaD1"},  {123, "navyH2"}, {124, "samA0"},  {138, "pnzC2"}, {139, "dbrm"},
                        {140, "majak2"}, {141, "majak3"}, {142, "majak4"}, {143, "majak5"}};
  for (const Case& c : cases) {
    EXPECT_EQ(IconMaterials()[static_cast<std::size_t>(c.index)].name, c.name) << "index " << c.index;
  }
}

// Each stem's own material index; red and blue follow at +1 and +2.
TEST(MaterialLibrary, EveryStemHasOwnRedAndBlueInARow) {
  struct Stem {
    const char* stem;
    int own;
  };
  // The own indices rise in steps of three from 1 to 136, so the runs fill 1 to 138 without a gap.
  const Stem stems[] = {
      {"unknown", 1}, {"heli", 4},    {"aviaF", 7},   {"aviaE", 10},  {"aviaB", 13},  {"aviaH", 16},
      {"aviaA", 19},  {"aviaI", 22},  {"aviaD", 25},  {"aviaG", 28},  {"aviaC", 31},  {"tankA", 34},
      {"atechA", 37}, {"techF", 40},  {"tankB", 43},  {"tankC", 46},  {"atechB", 49}, {"atechC", 52},
      {"atechD", 55}, {"atechE", 58}, {"atechF", 61}, {"atechG", 64}, {"techA", 67},  {"techB", 70},
      {"techC", 73},  {"techD", 76},  {"techE", 79},  {"techG", 82},  {"techH", 85},  {"techJ", 88},
      {"manA", 91},   {"manB", 94},   {"manC", 97},   {"navyA", 100}, {"navyB", 103}, {"navyC", 106},
      {"navyD", 109}, {"navyE", 112}, {"navyF", 115}, {"navyG", 118}, {"navyH", 121}, {"samA", 124},
      {"samB", 127},  {"pnzA", 130},  {"pnzB", 133},  {"pnzC", 136}};
  const auto& lib = IconMaterials();
  for (const Stem& s : stems) {
    for (int digit = 0; digit < 3; ++digit) {
      const IconMaterial& m = lib[static_cast<std::size_t>(s.own + digit)];
      // For "heli", own index 4 and digit 1 give index 5, which must be named "heli1".
      EXPECT_EQ(m.name, std::string(s.stem) + std::to_string(digit));
      EXPECT_EQ(m.stem, s.stem) << m.name;
    }
  }
  // These stand alone, and their stem is the whole name. The digit in "majak2" belongs to the stem
  // and does not select a coalition.
  for (const char* single : {"airfield", "dbrm", "majak2", "majak3", "majak4", "majak5"}) {
    const int index = FindMaterial(single);
    ASSERT_GE(index, 0) << single;
    EXPECT_EQ(lib[static_cast<std::size_t>(index)].stem, single);
  }
}

TEST(MaterialLibrary, PictureStemsAreExactlyTheStemsInUse) {
  const auto& stems = PictureStems();
  const std::set<std::string_view> distinct(stems.begin(), stems.end());
  // A set drops duplicates, so equal sizes mean that no stem is listed twice.
  EXPECT_EQ(distinct.size(), stems.size());
  std::set<std::string_view> used;
  for (const IconMaterial& m : IconMaterials()) used.insert(m.stem);
  EXPECT_EQ(used, distinct);
  // Library order: a stem is listed where its first material stands.
  std::vector<std::string_view> inOrder;
  for (const IconMaterial& m : IconMaterials()) {
    if (std::find(inOrder.begin(), inOrder.end(), m.stem) == inOrder.end()) inOrder.push_back(m.stem);
  }
  // The form with four iterators also compares lengths, so a surplus stem on either side fails.
  EXPECT_TRUE(std::equal(inOrder.begin(), inOrder.end(), stems.begin(), stems.end()));
}

struct Colours {
  Rgba diffuse, emission, ambient;
};

// The colour table by digit, with the materials that deviate from it.
Colours ExpectedColours(int index) {
  const Rgba grey{0.2f, 0.2f, 0.2f, 1};
  const Rgba black{0, 0, 0, 1};
  const Rgba white{1, 1, 1, 1};
  // Exceptions come first. 0 and 139 to 143 are the single materials, which belong to no run of
  // three; 1 is "unknown0", 3 "unknown2", 15 "aviaB2" and 26 "aviaD1".
  switch (index) {
    case 0:
    case 1:
    case 139:
    case 140:
    case 141:
    case 142:
    case 143: return {black, white, grey};
    case 3: return {{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 0}};
    case 15: return {{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 1, 1}};
    case 26: return {{1, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}};
    default: break;
  }
  // Runs start at index 1, hence the subtraction: index 5 gives 4 % 3 = 1, red, and index 6 gives
  // 2, blue. Index 0 has already returned above.
  switch ((index - 1) % 3) {
    case 0: return {white, white, grey};
    case 1: return {{1, 0, 0, 1}, {1, 0, 0, 1}, grey};
    default: return {{0, 0, 1, 1}, {0, 1, 1, 1}, grey};
  }
}

TEST(MaterialLibrary, ColoursFollowTheDigitTableAndItsExceptions) {
  const auto& lib = IconMaterials();
  for (int i = 0; i < kMaterialCount; ++i) {
    const IconMaterial& m = lib[static_cast<std::size_t>(i)];
    const Colours expected = ExpectedColours(i);
    EXPECT_EQ(m.diffuse, expected.diffuse) << m.name;
    EXPECT_EQ(m.emission, expected.emission) << m.name;
    EXPECT_EQ(m.ambient, expected.ambient) << m.name;
  }
}

TEST(MaterialLibrary, UprightExactlyFromSamA0On) {
  const auto& lib = IconMaterials();
  for (int i = 0; i < kMaterialCount; ++i) {
    EXPECT_EQ(lib[static_cast<std::size_t>(i)].upright, i > kLastTurningMaterial)
        << lib[static_cast<std::size_t>(i)].name;
  }
  // The loop takes its boundary from the constant and would move along with it, so the number and
  // the material just past it are pinned separately.
  EXPECT_EQ(kLastTurningMaterial, 123);
  EXPECT_EQ(FindMaterial("samA0"), kLastTurningMaterial + 1);
}

TEST(MaterialLibrary, FindMaterialByExactName) {
  // Since a name yields a single index, two materials sharing a name would fail here for at least
  // one of them.
  for (int i = 0; i < kMaterialCount; ++i) {
    EXPECT_EQ(FindMaterial(IconMaterials()[static_cast<std::size_t>(i)].name), i);
  }
  // Case, spaces and digits all count: nothing is trimmed, a bare stem such as "unknown" is no
  // material, and a single material takes no extra digit.
  for (const char* name : {"", "heli3", "Heli1", "HELI1", "unknown", "airfield0", "majak1", "majak6", "dbrm0",
                           " heli1", "heli1 "}) {
    EXPECT_EQ(FindMaterial(name), -1) << '"' << name << '"';
  }
}

}  // namespace
}  // namespace vostrell::telemetry
