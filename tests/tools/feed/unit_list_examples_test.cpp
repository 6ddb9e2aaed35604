// The unit list filter's examples in the README, typed against the demo traffic as the viewer
// lists it: the sender's default frame on the Caucasus (the terrain ./scripts/run opens) fed to a
// map session that names the types from the bundled type list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/text_encoding.h"
#include "feed/feed_test_support.h"
#include "feed/scenario.h"
#include "session/life_cycle.h"
#include "session/map_session.h"
#include "support/terrain_fixture.h"
#include "telemetry/unit_type_names.h"

namespace vostrell::feed {
namespace {

// The texts in backticks from the README's sentence on typing into the unit list's field up to the
// next sentence, which is about the double-click.
std::vector<std::string> ReadmeFilterExamples() {
  const std::string readme = base::ReadWholeFile(kRepo / "README.md");
  const std::size_t start = readme.find("type into the field above the table");
  const std::size_t end = readme.find("A double-click", start);
  std::vector<std::string> examples;
  if (start == std::string::npos || end == std::string::npos) return examples;
  for (std::size_t at = readme.find('`', start); at < end;) {
    const std::size_t close = readme.find('`', at + 1);
    if (close == std::string::npos || close > end) break;
    examples.push_back(readme.substr(at + 1, close - at - 1));
    at = readme.find('`', close + 1);
  }
  return examples;
}

TEST(UnitListExamples, EveryReadmeFilterExampleFindsRowsInTheDemoTraffic) {
  const std::vector<std::string> examples = ReadmeFilterExamples();
  ASSERT_GE(examples.size(), 3u) << "the README's filter examples were not found";

  vostrell::testing::ScratchFolder folder("unit-list-examples");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  folder.WriteFile("vostrell.ini",
                   "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n");
  vostrell::testing::WriteTerrains(folder);
  session::MapSession session;
  session.SetViewSize(813, 590);
  ASSERT_FALSE(
      session::RunStartup(
          session, {.loadUnitTypes = [] {},
                    .readSettings = [&] { return session::ReadSettings(folder.Path() / "vostrell.ini"); },
                    .openListener = [](std::uint16_t) {}})
          .error);
  std::ostringstream diagnostics;
  ASSERT_FALSE(session
                   .LoadTerrain(maps::Terrain::Caucasus, session::ReadTerrainFiles(maps::Terrain::Caucasus),
                                diagnostics)
                   .error);
  std::string message;
  session.SetUnitTypes(session.UnitTypes(), telemetry::UnitTypeNames::FromText(
                                                base::ReadWholeFile(kRepo / "terrain" / "unit_types.txt"),
                                                "unit_types.txt", message));
  ASSERT_EQ(message, "");

  // The sender's defaults: 60 units from the default seed.
  const Scenario scenario(Terrain::Caucasus, BundledCatalog(), BundledAirfields(Terrain::Caucasus), 60);
  std::vector<std::string> datagrams;
  scenario.FrameAt(0, datagrams);
  for (const std::string& d : datagrams) session.OnDatagram(d);
  const std::vector<session::UnitListRow> rows = session.UnitList();
  ASSERT_EQ(rows.size(), 60u);

  for (const std::string& example : examples) {
    const std::u16string filter = base::Utf8ToUtf16(example);
    std::size_t found = 0;
    for (const session::UnitListRow& row : rows)
      found += session::UnitListRowMatches(row, filter, base::Language::English) ? 1 : 0;
    EXPECT_GT(found, 0u) << "`" << example << "` finds no row";
  }

  // "sam" finds exactly the demo's air defence missile units, whatever their names say.
  std::size_t samUnits = 0, samRows = 0;
  for (const session::UnitListRow& row : rows) {
    const UnitType* type = BundledCatalog().Find(row.type.l2, row.type.l3, row.type.l4);
    ASSERT_NE(type, nullptr) << row.type.l2 << "." << row.type.l3 << "." << row.type.l4;
    const bool sam = type->category == Category::Sam;
    samUnits += sam ? 1 : 0;
    const bool matches = session::UnitListRowMatches(row, u"sam", base::Language::English);
    samRows += matches ? 1 : 0;
    EXPECT_EQ(matches, sam) << base::Utf16ToUtf8(row.typeName);
  }
  EXPECT_GT(samUnits, 0u);
  EXPECT_EQ(samRows, samUnits);
}

}  // namespace
}  // namespace vostrell::feed
