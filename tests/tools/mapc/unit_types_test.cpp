// The unit type list compiled into type file records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mapc/mapc_test_support.h"
#include "telemetry/unit_type_table.h"
#include "unit_types.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

TEST(UnitTypes, RecordsNameTheOwnMaterialOfTheirStem) {
  TempFolder folder;
  const fs::path table = folder.Path() / "types.txt";
  folder.WriteFile("types.txt",
                   "# comment\n"
                   "1 1 1 aviaA air  Fighter\n"
                   "\n"
                   "2 2 2 heli heli\tTransport\n"
                   "10 1 1 dbrm beacon  Radio beacon\n"
                   "17 105 300 pnzC aaa Gun\n");
  const auto records = ReadUnitTypes(table);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].material, 19);   // aviaA0
  EXPECT_EQ(records[1].material, 4);    // heli0
  EXPECT_EQ(records[2].material, 139);  // dbrm, then majak2 and majak3 for red and blue
  EXPECT_EQ(records[3].material, 136);  // pnzC0
  const std::string bytes = telemetry::EncodeUnitTypeRecords(records);
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\x00\x01\x00\x01\x00\x13\x00", 8));
  EXPECT_EQ(bytes.substr(24, 8), std::string("\x11\x00\x69\x00\x2C\x01\x88\x00", 8));
}

}  // namespace
}  // namespace vostrell::mapc
