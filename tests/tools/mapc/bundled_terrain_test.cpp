// The bundled terrain folders as committed, read with the viewer's own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "labels.h"
#include "mapc/mapc_test_support.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "maps/terrain_profile.h"
#include "recipe.h"
#include "telemetry/unit_type_table.h"
#include "unit_types.h"
#include "view/scene.h"
#include "view/terrain_scene.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

// One terrain under test: both parameterised tests take their folder, recipe and reference
// airfield from here, so a new terrain needs just another entry in the instantiation below. The
// airfield name is matched as a prefix of the marker's str1EN text, and its position must agree
// within 1.0 on both axes.
struct Bundled {
  maps::Terrain terrain;
  const char* folder;
  const char* recipe;
  const char* airfield;  // English name of a marker and its map position
  MapPoint at;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Bundled; without it a failing parameter is printed as raw bytes.
void PrintTo(const Bundled& b, std::ostream* os) { *os << b.folder; }

class BundledTerrain : public ::testing::TestWithParam<Bundled> {
 protected:
  fs::path Folder() const { return fs::path(VOSTRELL_SOURCE_DIR) / "terrain" / GetParam().folder; }
};

// Checks polygons, lines and labels in turn, matching their kinds against the terrain's profile.
// The minimum counts catch files that decode without error but hold almost nothing.
TEST_P(BundledTerrain, MapFilesDecodeIntoTheTerrainsKinds) {
  const auto& profile = maps::ProfileOf(GetParam().terrain);
  const Recipe recipe =
      Recipe::Load(fs::path(VOSTRELL_SOURCE_DIR) / "terrain" / "recipes" / GetParam().recipe);
  const Box clip = recipe.BoxValue(recipe.Require("clip"));

  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(Folder())) total += entry.file_size();
  EXPECT_LT(total, 10u * 1024 * 1024);

  const std::string polygonBytes = Plain(Folder() / "allpolygons.dat");
  // Polygon records come in groups of four, so a size that is not a multiple of four records means
  // a cut-off group.
  EXPECT_EQ(polygonBytes.size() % (4 * maps::kPolygonRecordSize), 0u);
  const auto polygons = maps::DecodePolygonRecords(polygonBytes);
  EXPECT_GT(polygons.size(), 1000u);
  std::set<double> kinds;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    kinds.insert(polygons[i].kind);
    // Compares with the first record of the same group: for i = 6 that is record 6 - 2 = 4.
    EXPECT_EQ(polygons[i].kind, polygons[i - i % 4].kind);
    ASSERT_TRUE(clip.Contains(polygons[i].x, polygons[i].y)) << i;
  }
  for (const double k : kinds) EXPECT_NE(maps::FindPolygonKind(profile, k), nullptr) << "kind " << k;

  const std::string lineBytes = Plain(Folder() / "allpolylines.dat");
  const auto lines = maps::DecodePolylineRecords(lineBytes);
  // Leftover bytes after the last full record would make the two sizes differ.
  EXPECT_EQ(lineBytes.size(), lines.size() * maps::kPolylineRecordSize);
  std::size_t heads = 0;
  // Walks from line to line, not record to record: the first record of a line holds its point
  // count. A count of 3 at record 0 puts the next head at record 3.
  for (std::size_t i = 0; i < lines.size(); ++heads) {
    const double count = lines[i].count;
    // Must stop the test before the count is used: a count of 0 would never advance i, and a
    // fraction would be cut by the cast.
    ASSERT_TRUE(count >= 2 && count == std::floor(count)) << "record " << i;
    const bool known = std::any_of(profile.polylineKinds.begin(), profile.polylineKinds.end(),
                                   [&](const maps::PolylineKindRow& r) { return r.kind == lines[i].kind; });
    EXPECT_TRUE(known) << "line kind " << lines[i].kind;
    i += static_cast<std::size_t>(count);
    // Reaching exactly lines.size() is the normal end; anything beyond it would also make the next
    // read invalid.
    ASSERT_LE(i, lines.size()) << "the last line runs past the end of the file";
  }
  EXPECT_GT(heads, 100u);

  // The viewer's own label reader: no parse error, every label a drawable text.
  view::Scene scene;
  maps::MapState state;
  std::ostringstream diagnostics;
  const std::string labelBytes = Plain(Folder() / "alllabels.dat");
  view::ReadLabelsFromBytes(GetParam().terrain, labelBytes, scene, state, 0, diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  std::string error;
  const auto labels = maps::DecodeLabelRecords(labelBytes, &error);
  EXPECT_EQ(error, "");
  // The reader adds one scene child per label, so a smaller number means that it skipped records.
  EXPECT_EQ(scene.mapLabels.ChildCount(), labels.size());
  EXPECT_GT(labels.size(), 50u);
  std::map<double, std::size_t> labelKinds;
  for (const auto& l : labels) {
    ++labelKinds[l.kind];
    EXPECT_TRUE(Drawable(l.text));
    EXPECT_NE(maps::FindLabelKind(profile, l.kind), nullptr) << "label kind " << l.kind;
  }
  if (profile.twoLanguageLabels) {
    // The language switch flips every label, so every place is one English and one Russian
    // record at the same spot.
    EXPECT_EQ(static_cast<std::size_t>(state.mapLabelCount), labels.size());
    // An even count is what makes labels[i + 1] valid in the loop below.
    ASSERT_EQ(labels.size() % 2, 0u);
    for (std::size_t i = 0; i < labels.size(); i += 2) {
      // The order within a pair matters: kind 0 is followed by 1, but kind 3 by 2.
      EXPECT_TRUE((labels[i].kind == 0 && labels[i + 1].kind == 1) ||
                  (labels[i].kind == 3 && labels[i + 1].kind == 2))
          << i;
      EXPECT_EQ(labels[i].x, labels[i + 1].x);
      EXPECT_EQ(labels[i].y, labels[i + 1].y);
    }
  }
}

TEST_P(BundledTerrain, MarkersListTheRegionsAirfields) {
  const auto ini = base::IniFile::Parse(base::ReadWholeFile(Folder() / "AFB.ini"));
  // A missing N reads as 0 and fails the lower bound.
  const int n = ini.GetInt("SETUP", "N", 0);
  EXPECT_GE(n, 10);
  EXPECT_LE(n, 100);
  bool found = false;
  for (int k = 1; k <= n; ++k) {
    // Sections are numbered from 1001, so k = 1 reads section "1001".
    const std::string s = std::to_string(1000 + k);
    SCOPED_TRACE(s);
    EXPECT_EQ(ini.GetString(s, "tex", ""), "airfield");
    const auto x = base::ParseDouble(ini.GetString(s, "x", ""));
    const auto y = base::ParseDouble(ini.GetString(s, "y", ""));
    ASSERT_TRUE(x && y);
    // The default 999 lies outside the accepted range, so a missing angle fails too. The range is
    // half open: 180 passes and -180 does not.
    const int u = ini.GetInt(s, "u", 999);
    EXPECT_TRUE(u > -180 && u <= 180) << u;
    for (const char* key : {"str1", "str2", "str1EN", "str2EN"})
      EXPECT_NE(ini.GetString(s, key, ""), "") << key;
    // rfind with position 0 is a starts-with test, so text after the airfield name is allowed.
    if (ini.GetString(s, "str1EN", "").rfind(GetParam().airfield, 0) == 0) {
      found = true;
      EXPECT_NEAR(*x, GetParam().at.x, 1.0);
      EXPECT_NEAR(*y, GetParam().at.y, 1.0);
    }
  }
  EXPECT_TRUE(found) << GetParam().airfield;
}

// The name function drops the four characters "QEL_", giving the suffixes CAUCASUS and NTTR.
// GoogleTest needs these suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(
    Terrains, BundledTerrain,
    ::testing::Values(
        Bundled{maps::Terrain::Caucasus, "QEL_CAUCASUS", "caucasus.recipe", "Batumi", {617.0, -356.0}},
        Bundled{maps::Terrain::Nttr, "QEL_NTTR", "nttr.recipe", "Nellis", {-17.4, -398.1}}),
    [](const auto& info) { return std::string(info.param.folder).substr(4); });

// Byte-for-byte comparison: after an edit to terrain/unit_types.txt, both the encoded type file
// and the copy in QEL_NTTR must be written again.
TEST(BundledUnitTypes, FileMatchesTheTable) {
  const fs::path root(VOSTRELL_SOURCE_DIR);
  EXPECT_EQ(base::ReadWholeFile(root / "terrain" / "QEL_NTTR" / "techniks.dat"),
            telemetry::EncodeUnitTypeRecords(ReadUnitTypes(root / "terrain" / "unit_types.txt")));
  // The viewer's names and ranges come from the same table, copied beside the type file.
  EXPECT_EQ(base::ReadWholeFile(root / "terrain" / "QEL_NTTR" / "unit_types.txt"),
            base::ReadWholeFile(root / "terrain" / "unit_types.txt"));
}

}  // namespace
}  // namespace vostrell::mapc
