// A tiny terrain around Batumi compiled from hand-made extracts: areas, lines, labels, markers and
// the unit type table as the viewer reads them, and bad input named by file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "base/text_encoding.h"
#include "mapc/mapc_test_support.h"
#include "maps/map_format.h"
#include "projection.h"
#include "recipe.h"
#include "terrain_compiler.h"
#include "text_input.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

// Which kinds' quads cover a map point.
std::set<int> KindsAt(const std::vector<maps::PolygonRecord>& polygons, MapPoint p) {
  std::set<int> kinds;
  // A quad is four consecutive corner records, so the index moves by four; the i + 3 bound leaves
  // out an incomplete group at the end. The min and max over the corners make the result
  // independent of the corner order.
  for (std::size_t i = 0; i + 3 < polygons.size(); i += 4) {
    double x0 = polygons[i].x, x1 = x0, y0 = polygons[i].y, y1 = y0;
    for (std::size_t k = 1; k < 4; ++k) {
      x0 = std::min(x0, polygons[i + k].x);
      x1 = std::max(x1, polygons[i + k].x);
      y0 = std::min(y0, polygons[i + k].y);
      y1 = std::max(y1, polygons[i + k].y);
    }
    // Edges count as covered, and stacked kinds lie over one another, so a point can come back
    // with several kinds.
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) kinds.insert(static_cast<int>(polygons[i].kind));
  }
  return kinds;
}

class MiniTerrainTest : public ::testing::Test {
 protected:
  // Every test gets its own folder and its own compile, so no test sees files changed by another.
  // An exception from CompileTerrain fails the test here, before its body runs.
  void SetUp() override {
    WriteAll(folder_, MiniTerrain());
    out_ = folder_.Path() / "QEL_MINI";
    summary_ = CompileTerrain(folder_.Path() / "mini.recipe", out_);
  }
  TempFolder folder_;
  fs::path out_;
  CompileSummary summary_;
  // Has to be the frame the recipe names, since the tests project longitudes and latitudes with it
  // to find where the compiler should have put things.
  const Projection projection_{kCaucasusFrame};
};

TEST_F(MiniTerrainTest, AreasDecodeAsAxisAlignedQuadsOfTheReliefClasses) {
  const auto polygons = maps::DecodePolygonRecords(Plain(out_ / "allpolygons.dat"));
  ASSERT_FALSE(polygons.empty());
  ASSERT_EQ(polygons.size() % 4, 0u);
  // The summary counts quads while the file holds corner records, hence the division by four.
  EXPECT_EQ(polygons.size() / 4, summary_.quads);
  const Box clip{595, -375, 640, -330};
  for (std::size_t i = 0; i < polygons.size(); i += 4) {
    const auto& c = polygons;
    // Counter-clockwise rectangle corners, one kind.
    EXPECT_TRUE(c[i].kind == c[i + 1].kind && c[i].kind == c[i + 2].kind && c[i].kind == c[i + 3].kind);
    // Starting at the lower left, corners 0 and 1 share the lower y, 1 and 2 the right x, 2 and 3
    // the upper y, 3 and 0 the left x. The strict comparisons also rule out quads of no width or
    // height.
    EXPECT_TRUE(c[i].y == c[i + 1].y && c[i + 1].x == c[i + 2].x && c[i + 2].y == c[i + 3].y &&
                c[i + 3].x == c[i].x && c[i].x < c[i + 1].x && c[i + 1].y < c[i + 2].y)
        << "quad " << i / 4;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(clip.Contains(c[i + k].x, c[i + k].y));
  }
  struct Probe {
    const char* name;
    LonLat at;
    std::set<int> kinds;
  } probes[] = {
      {"sea", {41.40, 41.62}, {}},           {"lowland", {41.60, 41.62}, {1}},
      {"mountains", {41.70, 41.62}, {1, 2}}, {"high mountains", {41.85, 41.55}, {1, 2, 3}},
      {"lake", {41.75, 41.70}, {}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    // The sets show the stacking: a point in the high mountains is covered by kinds 1, 2 and 3
    // together, because the lower kinds run on beneath the higher ones. Sea and lake are left
    // without a quad.
    EXPECT_EQ(KindsAt(polygons, projection_.Forward(p.at)), p.kinds);
  }
}

TEST_F(MiniTerrainTest, LinesAreClippedToTheBoxWithTheirKindAndWidth) {
  const auto records = maps::DecodePolylineRecords(Plain(out_ / "allpolylines.dat"));
  struct Line {
    int kind;
    double width;
    std::vector<MapPoint> points;
  };
  std::vector<Line> lines;
  // The first record of a line carries its kind, width and point count, and the next line starts
  // count records later, so i is moved on by the inner loop and not in the loop head.
  for (std::size_t i = 0; i < records.size();) {
    const auto count = static_cast<std::size_t>(records[i].count);
    // A count of 0 would keep i in place and the outer loop running for good; a line also needs
    // two points to be drawn.
    ASSERT_GE(count, 2u);
    // Keeps the inner loop from reading past the last record when a count is too large.
    ASSERT_LE(i + count, records.size());
    Line line{static_cast<int>(records[i].kind), records[i].width, {}};
    for (std::size_t k = 0; k < count; ++k, ++i) {
      if (k > 0) {
        // Records after the first hold just a point, with zero in the three fields that describe
        // the line.
        EXPECT_EQ(records[i].kind, 0);
        EXPECT_EQ(records[i].width, 0);
        EXPECT_EQ(records[i].count, 0);
      }
      line.points.push_back({records[i].x, records[i].y});
    }
    lines.push_back(line);
  }
  // One river crosses the box, one leaves and returns as two parts, and the border makes the
  // fourth.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(summary_.lines, 4u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lines[k].kind, 0);
    EXPECT_EQ(lines[k].width, 10);
  }
  EXPECT_EQ(lines[3].kind, 12);
  EXPECT_EQ(lines[3].width, 7.5);
  // The crossing line runs from the west edge to the east edge.
  ASSERT_EQ(lines[0].points.size(), 2u);
  EXPECT_NEAR(lines[0].points[0].x, 595, 1e-6);
  EXPECT_NEAR(lines[0].points[1].x, 640, 1e-6);
  // The line that leaves the box ends at the north edge and its second part starts there.
  EXPECT_NEAR(lines[1].points.front().x, projection_.Forward({41.60, 41.70}).x, 1e-6);
  EXPECT_NEAR(lines[1].points.back().y, -330, 1e-6);
  EXPECT_NEAR(lines[2].points.front().y, -330, 1e-6);
  EXPECT_NEAR(lines[2].points.back().x, projection_.Forward({41.70, 41.70}).x, 1e-6);
  // The border lies wholly inside: its points are the projected source points (map frame, no
  // viewer offset).
  ASSERT_EQ(lines[3].points.size(), 2u);
  // No clipping touches the border, so the tolerance can be tighter than at the box edge.
  EXPECT_NEAR(lines[3].points[0].x, projection_.Forward({41.65, 41.50}).x, 1e-9);
  EXPECT_NEAR(lines[3].points[0].y, projection_.Forward({41.65, 41.50}).y, 1e-9);
}

TEST_F(MiniTerrainTest, LabelsComeInEnglishRussianPairsAtThePlaces) {
  std::string error;
  const auto labels = maps::DecodeLabelRecords(Plain(out_ / "alllabels.dat"), &error);
  EXPECT_EQ(error, "");
  const MapPoint batumi = projection_.Forward({41.63593, 41.64163});
  const MapPoint kobuleti = projection_.Forward({41.77921, 41.82143});
  struct Expected {
    double size, kind;
    std::u16string text;
    MapPoint place;
  } expected[] = {
      {12, 0, u"Batumi", batumi},
      {12, 1, u"Батуми", batumi},
      {10, 3, u"Kobuleti", kobuleti},
      {10, 2, u"Кобулети", kobuleti},  // a Latin translation: the name spelt in Cyrillic
  };
  ASSERT_EQ(labels.size(), std::size(expected));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(labels[i].size, expected[i].size);
    EXPECT_EQ(labels[i].kind, expected[i].kind);
    EXPECT_TRUE(labels[i].text == expected[i].text);
    // Labels start 2 km east of the place, the recipe's labels.offset, and keep its y.
    EXPECT_NEAR(labels[i].x, expected[i].place.x + 2, 1e-9);
    EXPECT_NEAR(labels[i].y, expected[i].place.y, 1e-9);
  }
}

// Which Russian text a place gets: its Russian name with ё written е, or a Cyrillic spelling of
// its own name where the Russian name is missing, Latin or beyond the font.
TEST(MiniTerrainRussianNames, EveryRussianLabelIsCyrillic) {
  struct Case {
    const char *id, *name, *asciiName, *country;
    const char* translation;  // the names_ru.tsv name, or null
    std::u16string russian;
  } cases[] = {
      {"999101", "Timashyovsk", "Timashyovsk", "RU", "Тимашёвск", u"Тимашевск"},
      {"999102", "Yolkino", "Yolkino", "RU", "Ёлкино", u"Елкино"},
      {"999103", "Çayeli", "Cayeli", "TR", nullptr, u"Чайели"},  // the name is spelt, not the ASCII name
      {"999104", "Alaca", "Alaca", "TR", nullptr, u"Аладжа"},
      {"999105", "Tovuz", "Tovuz", "AZ", "Tovuz", u"Товуз"},   // a Latin translation
      {"999106", "Magas", "Magas", "RU", "МагӀас", u"Магас"},  // a letter beyond the font
      {"999107", "Sochi", "Sochi", "RU", "Сочи", u"Сочи"},
  };
  std::string places, names;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Apart from each other inside the clip box, in rank order.
    const double lat = 41.55 + 0.03 * static_cast<double>(i);
    // Population gives the rank: 90000 down to 84000 keeps the labels in table order, which the 2
    // * i lookup below depends on.
    const int population = 90000 - 1000 * static_cast<int>(i);
    places += std::string(c.id) + "\t" + c.name + "\t" + c.asciiName + "\t" + Decimal(lat) + "\t41.7\tPPL\t" +
              c.country + "\t" + std::to_string(population) + "\n";
    // A null translation writes no row at all, which is how a missing Russian name reaches the
    // compiler.
    if (c.translation) names += std::string(c.id) + "\t" + c.translation + "\n";
  }
  TempFolder folder;
  auto files = MiniTerrain();
  files["places.tsv"] = places;
  files["names_ru.tsv"] = names;
  WriteAll(folder, files);
  CompileTerrain(folder.Path() / "mini.recipe", folder.Path() / "QEL_MINI");

  std::string error;
  const auto labels = maps::DecodeLabelRecords(Plain(folder.Path() / "QEL_MINI" / "alllabels.dat"), &error);
  EXPECT_EQ(error, "");
  // An ASSERT, since the loop reads labels 2 * i and 2 * i + 1, the English and the Russian record
  // of place i.
  ASSERT_EQ(labels.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(base::Utf16ToUtf8(labels[2 * i].text), cases[i].name);
    EXPECT_EQ(base::Utf16ToUtf8(labels[2 * i + 1].text), base::Utf16ToUtf8(cases[i].russian));
  }
}

TEST_F(MiniTerrainTest, MarkersCarryPositionRunwayAndBothLanguages) {
  const auto ini = base::IniFile::Parse(base::ReadWholeFile(out_ / "AFB.ini"));
  // Markers sit in sections numbered from 1001 up to 1000 + N; a missing N gives -1 and fails
  // here.
  EXPECT_EQ(ini.GetInt("SETUP", "N", -1), 2);
  EXPECT_EQ(ini.GetString("1001", "tex", ""), "airfield");
  // A missing or unreadable number becomes 0, far from the expected coordinate, so the check fails
  // instead of dereferencing an empty optional.
  EXPECT_NEAR(base::ParseDouble(ini.GetString("1001", "x", "")).value_or(0), 617.309, 0.001);
  EXPECT_NEAR(base::ParseDouble(ini.GetString("1001", "y", "")).value_or(0), -355.740, 0.001);
  // The longest runway wins; its thresholds give the map-frame heading 131.
  EXPECT_EQ(ini.GetInt("1001", "u", 0), -131);
  EXPECT_EQ(ini.GetString("1001", "str1", ""), "Батуми UGSB");
  EXPECT_EQ(ini.GetString("1001", "str2", ""), "Превышение 32 м, ВПП 13/31 2500 м");
  EXPECT_EQ(ini.GetString("1001", "str1EN", ""), "Batumi UGSB");
  EXPECT_EQ(ini.GetString("1001", "str2EN", ""), "Elev 32 m, RWY 13/31 2500 m");
  // The hand-made row: true heading 76 is about 70 in the map frame, 9 degrees east of the
  // frame's meridian.
  EXPECT_NEAR(ini.GetInt("1002", "u", 0), -70, 1);
  EXPECT_EQ(ini.GetString("1002", "str1", ""), "Кобулети");
  EXPECT_EQ(ini.GetString("1002", "str2EN", ""), "Elev 18 m, RWY 07/25");
  EXPECT_EQ(ini.GetString("1003", "tex", "none"), "none");
  // The hand row lies north of the tiny box: compiled, and said.
  ASSERT_EQ(summary_.notes.size(), 1u);
  EXPECT_NE(summary_.notes[0].find("Kobuleti"), std::string::npos);
}

TEST_F(MiniTerrainTest, UnitTypeTableIsWrittenBesideTheMaps) {
  // Two records of four 16-bit little-endian numbers: 1 1 1 with material 19 (0x13), then 10 1 1
  // with material 139 (0x8B). The length 16 is needed because the text holds zero bytes, the first
  // of which would otherwise end it.
  EXPECT_EQ(base::ReadWholeFile(out_ / "techniks.dat"),
            std::string("\x01\x00\x01\x00\x01\x00\x13\x00\x0A\x00\x01\x00\x01\x00\x8B\x00", 16));
  EXPECT_EQ(summary_.unitTypes, 2u);
  // The table itself beside it, as it was.
  EXPECT_EQ(base::ReadWholeFile(out_ / "unit_types.txt"), base::ReadWholeFile(folder_.Path() / "types.txt"));
  const std::string text = FormatSummary(summary_);
  EXPECT_NE(text.find("markers: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("labels:  4"), std::string::npos) << text;
}

// Each bad input names its file and line, and the terrain written before stays as it was.
TEST(MiniTerrainErrors, BadInputNamesFileAndLineAndWritesNothing) {
  struct Case {
    const char* file;
    std::string content;  // replaces the file; empty: append `append`
    std::string append;
    std::string expected;
  } cases[] = {
      {"mini.recipe", "", "area.colour = 5\n", "mini.recipe:27: unknown key 'area.colour'"},
      {"mini.recipe", "", "clip 1 2 3 4\n", "mini.recipe:27: expected 'key = value'"},
      {"mini.recipe", "", "name = again\n", "mini.recipe:27: key 'name' repeats line 2"},
      {"mini.recipe", "", "area.relief_class = 100 1\n",
       "mini.recipe:27: area.relief_class: limits must rise"},
      {"mini.recipe", "", "labels.class = 500 8 3\n",
       "mini.recipe:27: labels.class: either every label class"},
      {"places.tsv", "1\tA\tA\t41.6\t41.6\tPPL\tGE\t100\n2\tB\tB\t41.6\t41.6\tPPL\tGE\t15x\n", "",
       "places.tsv:2: population '15x' is not an integer"},
      {"rivers.txt", "> one\n41.2 41.62\n41.2a 41.62\n", "",
       "rivers.txt:3: longitude '41.2a' is not a number"},
      {"mask.xyz", "", "41.3 41.4 1\n", "mask.xyz:151: grid point repeats an earlier one"},
      {"airfields.txt", "UGSB | UGSB | Batumi | Батуми\nZZZZ | - | Nowhere | -\n", "",
       "airfields.txt:2: airport 'ZZZZ' is not in the extracts"},
      {"airfields.txt", "UGSB | UGSB | Batumi\n", "", "airfields.txt:1: expected 'ident | code"},
      {"names_ru.tsv", "615532\t\xFF\xFE\n", "", "names_ru.tsv:1: name is not UTF-8"},
      {"runways.tsv", "UGSB\t8202\t13\n", "", "runways.tsv:1: expected 10 tab-separated fields, found 3"},
      {"types.txt", "18 1 1 aviaA air  Fighter\n", "", "types.txt:1: l2 '18' is not in 1..17"},
      {"types.txt", "1 1 1 aviaA air  A\n1 1 1 aviaB air  B\n", "",
       "types.txt:2: type code 1 1 1 already listed on line 1"},
      {"types.txt", "10 2 4 majak4 beacon  Beacon\n", "", "types.txt:1: stem 'majak4' cannot start a record"},
      {"types.txt", "1 1 1 aviaZ air  Fighter\n", "", "types.txt:1: unknown icon stem 'aviaZ'"},
      {"types.txt", "1 1 1 aviaA boat  Fighter\n", "", "types.txt:1: unknown category 'boat'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TempFolder folder;
    auto files = MiniTerrain();
    WriteAll(folder, files);
    const fs::path out = folder.Path() / "QEL_MINI";
    // A good compile comes first, so there is finished output that the failing one could damage.
    CompileTerrain(folder.Path() / "mini.recipe", out);
    // Name to bytes of every file in the output folder; the same map is taken after the failure,
    // so a changed, missing or left-over file shows.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(out)) {
      before[entry.path().filename().string()] = base::ReadWholeFile(entry.path());
    }

    folder.WriteFile(c.file, c.content.empty() ? files[c.file] + c.append : c.content);
    try {
      CompileTerrain(folder.Path() / "mini.recipe", out);
      // Reached when the compiler accepts the bad input. An exception of another type is not
      // caught below and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
      // The message has to carry the full path, not just the file name matched above.
      EXPECT_NE(message.find((folder.Path() / c.file).string()), std::string::npos) << message;
    }
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(out)) {
      after[entry.path().filename().string()] = base::ReadWholeFile(entry.path());
    }
    EXPECT_TRUE(before == after);
  }
}

}  // namespace
}  // namespace vostrell::mapc
