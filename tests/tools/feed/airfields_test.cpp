// The airfields of the own aircraft's circuit: the bundled marker files and the built-in lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "feed/airfields.h"
#include "feed/feed_test_support.h"
#include "feed/scenario.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// The counts are those of the bundled marker files, so adding or removing a marker means changing
// them here.
TEST(Airfields, BundledFilesRead) {
  EXPECT_EQ(BundledAirfields(Terrain::Caucasus).size(), 31u);
  EXPECT_EQ(BundledAirfields(Terrain::Nttr).size(), 16u);
  // The check points of the frames: Batumi and Nellis.
  const auto caucasus = BundledAirfields(Terrain::Caucasus);
  const auto batumi = std::find_if(caucasus.begin(), caucasus.end(),
                                   [](const Airfield& a) { return a.name == "Batumi UGSB"; });
  ASSERT_NE(batumi, caucasus.end());
  // The expected position is rounded to three decimals and allowed to be off by 0.2, since it
  // checks the place and not the exact marker.
  EXPECT_LT(Distance(batumi->position, {617.309, -355.740}), 0.2);
  const auto nttr = BundledAirfields(Terrain::Nttr);
  EXPECT_EQ(nttr.front().name, "Nellis AFB KLSV");
  EXPECT_LT(Distance(nttr.front().position, {-17.352, -398.089}), 0.2);
}

// The built-in airfields, used without AFB.ini, are the bundled ones.
TEST(Airfields, BuiltInListMatchesTheBundledFiles) {
  for (const Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    const auto bundled = BundledAirfields(terrain);
    // The check runs one way: each built-in airfield must have a bundled one of the same name and
    // position, but the bundled files may hold more.
    for (const Airfield& a : BuiltInAirfields(terrain)) {
      const auto match =
          std::find_if(bundled.begin(), bundled.end(), [&](const Airfield& b) { return b.name == a.name; });
      ASSERT_NE(match, bundled.end()) << a.name;
      EXPECT_LT(Distance(match->position, a.position), 0.001) << a.name;
    }
    // Enough of them for a circuit.
    EXPECT_GE(Scenario(terrain, BundledCatalog(), BuiltInAirfields(terrain), 1).Circuit().size(), 3u);
  }
}

TEST(Airfields, BadMarkersAreLeftOutWithFileAndLine) {
  const std::string text =
      "\xEF\xBB\xBF[SETUP]\r\nN=5\r\n[1001]\r\nx=10.5\r\ny=-20\r\nstr1EN=\"Alpha AAAA\"\r\n"
      "[1002]\r\nx=abc\r\ny=5\r\n[1003]\r\ny=7\r\n[1004]\r\nstr1=Delta\r\nX = 1\r\nY = 2\r\n";
  std::vector<std::string> warnings;
  const auto airfields = ParseAirfields(text, "afb.ini", warnings);
  ASSERT_EQ(airfields.size(), 2u);
  EXPECT_EQ(airfields[0].name, "Alpha AAAA");
  EXPECT_EQ(airfields[0].position.east, 10.5);
  EXPECT_EQ(airfields[0].position.north, -20);
  EXPECT_EQ(airfields[1].name, "Delta");
  EXPECT_EQ(airfields[1].position.east, 1);
  // Asserted before the texts are compared, because the lines below index the first three
  // warnings.
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "afb.ini:8: airfield [1002]: x 'abc' is no number; the airfield is left out");
  EXPECT_EQ(warnings[1], "afb.ini:10: airfield [1003]: x is missing; the airfield is left out");
  EXPECT_EQ(warnings[2], "afb.ini: airfield [1005]: x is missing; the airfield is left out");
  // A file that is no marker file gives no airfields, and the viewer's count of at most 100.
  warnings.clear();
  // The length is passed because the literal starts with a zero byte and would otherwise become an
  // empty string, which tests nothing.
  EXPECT_TRUE(ParseAirfields(std::string("\0\x01garbage\xFF", 11), "x.ini", warnings).empty());
  std::string many = "[SETUP]\nN=150\n";
  // Writes the sections 1001 to 1150, each with a position but no name. Of these 150 markers 100
  // are kept, which also shows that a marker needs no name to count.
  for (int i = 1; i <= 150; ++i)
    many.append("[")
        .append(std::to_string(1000 + i))
        .append("]\nx=")
        .append(std::to_string(i))
        .append("\ny=0\n");
  EXPECT_EQ(ParseAirfields(many, "many.ini", warnings).size(), 100u);
}

// A missing AFB.ini is not an error: the built-in list for the terrain is returned, with one
// warning so that the user knows where the airfields come from.
TEST(Airfields, MissingFileFallsBackWithAWarning) {
  TempFolder folder;
  std::vector<std::string> warnings;
  const auto airfields = LoadAirfields(folder.Path() / "AFB.ini", Terrain::Nttr, warnings);
  EXPECT_EQ(airfields.size(), BuiltInAirfields(Terrain::Nttr).size());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("built-in nttr airfields"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace vostrell::feed
