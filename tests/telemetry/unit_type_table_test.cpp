/*
 * Checks how a table of unit types is filled: defaults first, then the binary records of a file
 * laid over them in file order. The tests build record bytes with EncodeUnitTypeRecords, write
 * them to a temporary file and read it through LoadUnitTypeTable, or hand the bytes straight to
 * ApplyRecords. An entry holds three consecutive material numbers, and a record gives only the
 * first of them. Bad records are skipped one by one, whereas a file that cannot be read raises
 * IoError and leaves the defaults in the table.
 */
#include "telemetry/unit_type_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "telemetry/material_library.h"

namespace vostrell::telemetry {
namespace {

// Takes plain ints so that tests can pass out-of-range levels without casts. A record is four
// 16-bit values, low byte first: Record(1, 1, 1, 7) gives 01 00 01 00 01 00 07 00.
std::string Record(int l2, int l3, int l4, int m) {
  return EncodeUnitTypeRecords({{static_cast<std::int16_t>(l2), static_cast<std::int16_t>(l3),
                                 static_cast<std::int16_t>(l4), static_cast<std::int16_t>(m)}});
}

class UnitTypeTableTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& bytes) {
    const auto p = dir / "techniks.dat";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller opens the file. Binary mode keeps a byte 0A in a record from being changed on
    // systems that translate line ends.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  vostrell::testing::TempFolder folder;
  // Must stay below folder: members are initialised in the order of declaration, and this one
  // reads the folder's path.
  std::filesystem::path dir = folder.Path();
  UnitTypeTable table;
};

TEST_F(UnitTypeTableTest, DefaultsAreUnknownAndHelicopterForLevel2) {
  // An empty file holds no records, so what remains is the defaults: 4, 5, 6 for codes with l2 = 2
  // and 1, 2, 3 for the others checked here.
  LoadUnitTypeTable(table, Write(""));
  EXPECT_EQ(table.At({1, 1, 1}), (UnitTypeEntry{1, 2, 3}));
  EXPECT_EQ(table.At({17, 105, 300}), (UnitTypeEntry{1, 2, 3}));
  EXPECT_EQ(table.At({2, 7, 250}), (UnitTypeEntry{4, 5, 6}));
  EXPECT_EQ(IconMaterials()[table.At({2, 1, 1}).blue].name, "heli2");
}

TEST_F(UnitTypeTableTest, RecordsApplyInOrderAndOnlyToTheirCode) {
  // The record 01 00 01 00 01 00 07 00 names aviaF for code (1, 1, 1).
  const std::string bytes = std::string("\x01\x00\x01\x00\x01\x00\x07\x00", 8) + Record(2, 1, 6, 124) +
                            Record(3, 3, 3, 10) + Record(3, 3, 3, 13) +
                            "\x01\x02\x03\x04";  // + 4 stray bytes
  // Material 7 in a record becomes the entry 7, 8, 9. Code 3 3 3 occurs twice, and its second
  // record, 13, replaces 10. The four bytes at the end are half a record and must be ignored
  // without an error.
  LoadUnitTypeTable(table, Write(bytes));
  EXPECT_EQ(table.At({1, 1, 1}), (UnitTypeEntry{7, 8, 9}));
  EXPECT_EQ(IconMaterials()[table.At({1, 1, 1}).own].name, "aviaF0");
  EXPECT_EQ(table.At({2, 1, 6}), (UnitTypeEntry{124, 125, 126}));
  EXPECT_EQ(table.At({2, 1, 5}), (UnitTypeEntry{4, 5, 6}));     // its l2 = 2 neighbours keep the default
  EXPECT_EQ(table.At({3, 3, 3}), (UnitTypeEntry{13, 14, 15}));  // the later record wins
}

TEST_F(UnitTypeTableTest, RecordsOutsideTheTableOrTheMaterialsAreSkipped) {
  struct Case {
    int l2, l3, l4, m;
  } bad[] = {{0, 1, 1, 7},   {18, 1, 1, 7}, {1, 0, 1, 7},  {1, 106, 1, 7}, {1, 1, 0, 7},
             {1, 1, 301, 7}, {-1, 1, 1, 7}, {1, 1, 1, -1}, {1, 1, 1, 142}, {1, 1, 1, 32767}};
  std::string bytes;
  for (const auto& b : bad) bytes += Record(b.l2, b.l3, b.l4, b.m);
  // Material 141 takes 141, 142 and 143, while 142 in the bad list would need 144, which does not
  // exist. This good record comes last to show that the ten bad ones before it do not stop the
  // reading.
  bytes += Record(17, 105, 300, 141);  // the last record that names three existing materials
  UnitTypeTable t;
  t.SetDefaults();
  // The result counts the records applied, not those read: 1 out of 11.
  EXPECT_EQ(t.ApplyRecords(bytes), 1u);
  EXPECT_EQ(t.At({1, 1, 1}), (UnitTypeEntry{1, 2, 3}));
  EXPECT_EQ(t.At({17, 105, 300}), (UnitTypeEntry{141, 142, 143}));
}

TEST_F(UnitTypeTableTest, MissingFileRaisesTheNotFoundTextAndKeepsDefaults) {
  struct Case {
    std::filesystem::path path;
    std::string text;
  } cases[] = {
      {dir / "nothing.dat", "The specified file was not found"},
      {dir / "no-folder" / "techniks.dat", "The specified file was not found"},
#ifdef __linux__
      {dir, "I/O error " + std::to_string(EISDIR)},  // a folder in the file's place
#endif
  };
  for (const auto& c : cases) {
    try {
      LoadUnitTypeTable(table, c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const IoError& e) {
      EXPECT_EQ(e.what(), c.text);
    }
    // The defaults must be in place by the time the error leaves LoadUnitTypeTable, so a caller
    // that catches it can go on with a usable table.
    EXPECT_EQ(table.At({2, 1, 1}), (UnitTypeEntry{4, 5, 6}));
  }
}

TEST(IoErrorText, NamesAccessAndOtherFailures) {
  // Access failures have a text of their own; EIO shows the general form with the error number.
  EXPECT_EQ(IoErrorText(EACCES), "File access denied");
  EXPECT_EQ(IoErrorText(EIO), "I/O error " + std::to_string(EIO));
}

}  // namespace
}  // namespace vostrell::telemetry
