/*
 * Feeds unit type lists to ParseUnitTypeList as literal text and checks the rows that come back,
 * or the exact UserError text when a row is refused. The tests go from the accepted layouts
 * through the limits of the type code to bad rows, foreign encodings and the range and description
 * fields. Materials are checked against FindMaterial and IconMaterials, so a row's stem must lead
 * to the same icon the material library gives. The last test reads the bundled list from the
 * source tree, so an edit to that list can fail here without any change in code.
 */
#include "telemetry/unit_type_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/atomic_file.h"
#include "base/user_error.h"
#include "support/utf16_bytes.h"
#include "telemetry/material_library.h"
#include "telemetry/unit_type_table.h"

namespace vostrell::telemetry {
namespace {

TEST(UnitTypeList, RowsCarryCodeStemMaterialCategoryAndLine) {
  const std::string text =
      "\xEF\xBB\xBF# comment\r\n"
      "1 1 1 aviaA air  Fighter, twin engine\r\n"
      "\r\n"
      "   # an indented comment\n"
      "\t2  2\t2 heli heli\tTransport\n"
      "10 1 1 dbrm beacon\n"
      "10 1 2 majak3 beacon  the last beacon that starts a record\n"
      "17 105 300 pnzC aaa Gun\n"
      "9 6 2 manB infantry";
  // The material is held by name and not by number, so that the table stays valid when the
  // library's numbering moves. The own material of most stems here is the stem plus "0", as in
  // aviaA and aviaA0, while the two beacons use the bare stem.
  struct Expected {
    std::size_t line;
    int l2, l3, l4;
    const char* stem;
    const char* material;  // the name of the own material
    UnitCategory category;
  };
  const Expected expected[] = {
      {2, 1, 1, 1, "aviaA", "aviaA0", UnitCategory::Air},
      {5, 2, 2, 2, "heli", "heli0", UnitCategory::Heli},
      {6, 10, 1, 1, "dbrm", "dbrm", UnitCategory::Beacon},
      {7, 10, 1, 2, "majak3", "majak3", UnitCategory::Beacon},
      {8, 17, 105, 300, "pnzC", "pnzC0", UnitCategory::Aaa},
      {9, 9, 6, 2, "manB", "manB0", UnitCategory::Infantry},
  };
  const auto rows = ParseUnitTypeList(text, "types.txt");
  // This has to be an ASSERT: the loop below indexes the expected array by the row count, so a
  // surplus row would read past its end.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].stem);
    EXPECT_EQ(rows[i].line, expected[i].line);
    EXPECT_EQ(rows[i].type.l2, expected[i].l2);
    EXPECT_EQ(rows[i].type.l3, expected[i].l3);
    EXPECT_EQ(rows[i].type.l4, expected[i].l4);
    EXPECT_EQ(rows[i].stem, expected[i].stem);
    EXPECT_EQ(rows[i].material, FindMaterial(expected[i].material));
    EXPECT_EQ(rows[i].category, expected[i].category);
  }
}

TEST(UnitTypeList, TextWithoutRowsGivesNone) {
  // Empty text, blank lines, comments alone and a lone byte-order mark are valid lists with no
  // rows, not errors.
  for (const char* text : {"", "\n\n", "# only a comment\n  \t\n", "\xEF\xBB\xBF"}) {
    EXPECT_TRUE(ParseUnitTypeList(text, "types.txt").empty()) << text;
  }
}

// The levels end where the unit type table ends.
TEST(UnitTypeList, LevelsSpanTheUnitTypeTable) {
  // Builds the row with the highest code from the table's own constants, so the parser's limits
  // and the table's size cannot drift apart unnoticed. With the limits quoted in the messages
  // below, this is "17 105 300 aviaA air".
  const std::string last = std::to_string(UnitTypeTable::kLevel2) + " " +
                           std::to_string(UnitTypeTable::kLevel3) + " " +
                           std::to_string(UnitTypeTable::kLevel4) + " aviaA air";
  const auto rows = ParseUnitTypeList(last, "t");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(UnitTypeTable().InRange(rows[0].type));
  // One step past the last l2, 17 to 18, must fall outside the table. The cast is needed because
  // the sum is an int, which braces do not narrow to int16_t by themselves.
  EXPECT_FALSE(UnitTypeTable().InRange(
      {static_cast<std::int16_t>(rows[0].type.l2 + 1), rows[0].type.l3, rows[0].type.l4}));
}

// Covers one kind of fault per case, comparing the whole message: file, line, the field as it was
// written, and the reason. A change of wording in the parser therefore has to be made here too.
TEST(UnitTypeList, BadRowsNameFileLineAndReason) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"1 1\n", "types.txt:1: expected 'l2 l3 l4 stem category description'"},
      {"1 1 1 aviaA\n", "types.txt:1: expected 'l2 l3 l4 stem category description'"},
      {"# comment\n\n0 1 1 aviaA air Fighter\n", "types.txt:3: l2 '0' is not in 1..17"},
      {"18 1 1 aviaA air\n", "types.txt:1: l2 '18' is not in 1..17"},
      {"1 0 1 aviaA air\n", "types.txt:1: l3 '0' is not in 1..105"},
      {"1 106 1 aviaA air\n", "types.txt:1: l3 '106' is not in 1..105"},
      {"1 1 0 aviaA air\n", "types.txt:1: l4 '0' is not in 1..300"},
      {"1 1 301 aviaA air\n", "types.txt:1: l4 '301' is not in 1..300"},
      {"1 x 1 aviaA air\n", "types.txt:1: l3 'x' is not in 1..105"},
      {"1 1 1.5 aviaA air\n", "types.txt:1: l4 '1.5' is not in 1..300"},
      {"1 1 0x10 aviaA air\n", "types.txt:1: l4 '0x10' is not in 1..300"},
      {"-1 1 1 aviaA air\n", "types.txt:1: l2 '-1' is not in 1..17"},
      {"1 1 99999999999 aviaA air\n", "types.txt:1: l4 '99999999999' is not in 1..300"},
      {"1 1 1 aviaZ air\n", "types.txt:1: unknown icon stem 'aviaZ'"},
      {"1 1 1 aviaA0 air\n", "types.txt:1: unknown icon stem 'aviaA0'"},
      {"1 1 1 airfield air\n", "types.txt:1: unknown icon stem 'airfield'"},
      {"1 1 1 AVIAA air\n", "types.txt:1: unknown icon stem 'AVIAA'"},
      {"10 2 4 majak4 beacon\n",
       "types.txt:1: stem 'majak4' cannot start a record: the three materials from it run past the end of "
       "the "
       "library"},
      {"10 2 5 majak5 beacon\n",
       "types.txt:1: stem 'majak5' cannot start a record: the three materials from it run past the end of "
       "the "
       "library"},
      {"1 1 1 aviaA plane\n", "types.txt:1: unknown category 'plane'"},
      {"1 1 1 aviaA Air\n", "types.txt:1: unknown category 'Air'"},
      {"1 1 1 aviaA air\r\n1 1 1 aviaB air\r\n", "types.txt:2: type code 1 1 1 already listed on line 1"},
      {"1 1 1 aviaA air\n# between\n2 1 1 heli heli\n01 1 +1 aviaB air\n",
       "types.txt:4: type code 01 1 +1 already listed on line 1"},
      {"9 4 2 samA sam 40kmm Launcher\n9 4 3 samA sam 1001km Launcher\n",
       "types.txt:2: range '1001km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 3 samA sam 1.2.3km\n",
       "types.txt:1: range '1.2.3km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 3 samA sam 1e9km\n",
       "types.txt:1: range '1e9km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 3 samA sam .km\n",
       "types.txt:1: range '.km' is not a number of kilometres in 0..1000 followed by 'km'"},
      // Negative, not-a-number and infinite ranges, and "km" in capitals, are ranges written wrong,
      // not the first word of a description.
      {"# sam\n9 4 2 samA sam -40km Medium-range missile launcher\n",
       "types.txt:2: range '-40km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam -0.5km Launcher\n",
       "types.txt:1: range '-0.5km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam -km\n",
       "types.txt:1: range '-km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam nankm Launcher\n",
       "types.txt:1: range 'nankm' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam NaNkm\n",
       "types.txt:1: range 'NaNkm' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam infkm\n",
       "types.txt:1: range 'infkm' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam -Infinitykm\n",
       "types.txt:1: range '-Infinitykm' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam 40KM Launcher\n",
       "types.txt:1: range '40KM' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"9 4 2 samA sam 1e12km\n",
       "types.txt:1: range '1e12km' is not a number of kilometres in 0..1000 followed by 'km'"},
  };
  for (const Case& c : cases) {
    try {
      ParseUnitTypeList(c.text, "types.txt");
      // Reached only when the parser accepts the bad text; without it such a case would pass in
      // silence.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const base::UserError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
}

// A list that is not UTF-8 text is named as such, with the line, in words: the message quotes no
// raw bytes (a UTF-16 list read as 8-bit text used to show two bytes of its mark and stop at its
// first NUL).
TEST(UnitTypeList, TextInAnotherEncodingIsNamedWithItsLine) {
  using vostrell::testing::ByteOrder;
  using vostrell::testing::Utf16FileBytes;
  using vostrell::testing::Utf16UnitBytes;
  // The four texts are kept apart from the cases because the file name and line number are put in
  // front of them, and that prefix differs from case to case.
  constexpr const char* kNul =
      "the line holds NUL bytes: the file is not UTF-8 text (it may be UTF-16 saved without a "
      "byte-order mark); save it as UTF-8 or plain ASCII";
  constexpr const char* kEightBit =
      "the line is not UTF-8 text (the file may be in an 8-bit code page); save the file as UTF-8 or "
      "plain ASCII";
  constexpr const char* kLone =
      "the file is UTF-16 with a lone surrogate on this line, which is no character; save it as "
      "UTF-8 or plain ASCII";
  constexpr const char* kOdd =
      "the file is UTF-16 but has an odd number of bytes, so its last character is cut off; save it "
      "as UTF-8 or plain ASCII";
  const std::u16string lone =
      std::u16string(u"9 4 2 samA sam 40km A\n9 4 3 samA sam 40km ") + char16_t(0xD800) + u"\n";
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"UTF-16BE without a mark", Utf16UnitBytes(u"9 4 2 samA sam 40km A\n", ByteOrder::Big),
       std::string("types.txt:1: ") + kNul},
      {"UTF-16LE without a mark, a comment first",
       Utf16UnitBytes(u"# types\r\n9 4 2 samA sam 40km A\r\n", ByteOrder::Little),
       std::string("types.txt:2: ") + kNul},
      {"Windows-1251 description", "9 4 2 samA sam 40km A\n9 4 3 samA sam 40km \xC7\xD0\xCA\n",
       std::string("types.txt:2: ") + kEightBit},
      {"bad byte in a field", "# \xFF in a comment is left alone\n9 4 2 sam\xC0 sam\n",
       std::string("types.txt:2: ") + kEightBit},
      {"UTF-16 lone surrogate", Utf16FileBytes(lone, ByteOrder::Little),
       std::string("types.txt:2: ") + kLone},
      {"UTF-16 odd byte count", Utf16FileBytes(u"# a\n9 4 2 samA sam 40km A", ByteOrder::Big) + "\n",
       std::string("types.txt:2: ") + kOdd},
      // Read as text, a UTF-16 list has its faults reported like any other.
      {"UTF-16LE with a negative range",
       Utf16FileBytes(u"# Зенитные\r\n9 4 2 samA sam -40km Medium-range\r\n", ByteOrder::Little),
       "types.txt:2: range '-40km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"UTF-16BE with an unknown stem", Utf16FileBytes(u"9 4 2 samЖ sam 40km\n", ByteOrder::Big),
       "types.txt:1: unknown icon stem 'sam\xD0\x96'"},
  };
  for (const Case& c : cases) {
    try {
      ParseUnitTypeList(c.text, "types.txt");
      // Prints the name of the case and not its text, which may hold zeros and broken characters.
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const base::UserError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected) << c.name;
    }
  }
}

// A list saved as UTF-16 with its mark, in either byte order, reads as its UTF-8 text does.
TEST(UnitTypeList, Utf16ListWithAMarkReadsAsText) {
  using vostrell::testing::ByteOrder;
  // The comment line holds a character above U+FFFF, which takes two UTF-16 units (D83D DEEB), so
  // a correct surrogate pair has to be accepted where a lone one is refused.
  const std::u16string text =
      u"# Зенитные средства 🛫\r\n9 4 2 samA sam 40km Зенитный ракетный комплекс\r\n1 1 "
      u"1 "
      u"aviaA "
      u"air\r\n";
  const std::string utf8 =
      "# Зенитные средства 🛫\r\n9 4 2 samA sam 40km Зенитный ракетный комплекс\r\n1 1 "
      "1 "
      "aviaA "
      "air\r\n";
  // The UTF-8 reading serves as the yardstick for both byte orders, so its row count is asserted
  // first; two empty results would otherwise agree.
  const auto expected = ParseUnitTypeList(utf8, "types.txt");
  ASSERT_EQ(expected.size(), 2u);
  for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
    const auto rows = ParseUnitTypeList(vostrell::testing::Utf16FileBytes(text, order), "types.txt");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].line, expected[i].line);
      EXPECT_EQ(rows[i].description, expected[i].description);
      EXPECT_EQ(rows[i].rangeKm, expected[i].rangeKm);
      EXPECT_EQ(rows[i].material, expected[i].material);
    }
  }
  // Compares with a literal as well, since the loop shows only that the readings agree with each
  // other. It also shows that the carriage return before the line end is not kept in the
  // description.
  EXPECT_EQ(expected[0].description, "Зенитный ракетный комплекс");
}

// The optional sixth field is the range; what follows it (or the category, without a range) is the
// description, blanks inside kept.
TEST(UnitTypeList, RangeAndDescriptionFollowTheCategory) {
  struct Case {
    const char* row;
    double rangeKm;
    const char* description;
  };
  // A sixth field is taken as a range when it is a number followed directly by "km"; a lone "-"
  // also fills the place and gives 0. "2 seat trainer" has no "km" on its first word and "Skm" has
  // no number, so both are descriptions. Blanks at the end of the row are dropped, while the
  // double blank in "Gun,  twin barrel" stays.
  const Case cases[] = {
      {"9 4 2 samA sam 40km Medium-range missile launcher", 40, "Medium-range missile launcher"},
      {"9 4 2 samA sam\t2.5km\tGun,  twin barrel  ", 2.5, "Gun,  twin barrel"},
      {"9 4 2 samA sam 0km Search radar", 0, "Search radar"},
      {"9 4 2 samA sam - Search radar", 0, "Search radar"},
      {"9 4 2 samA sam 1000km", 1000, ""},
      {"9 4 2 samA sam .5km x", 0.5, "x"},
      {"9 4 2 samA sam +40km x", 40, "x"},
      {"9 4 2 samA sam", 0, ""},
      // Rows without a range: the sixth field starts the description.
      {"9 4 2 samA sam Launcher, 40km reach", 0, "Launcher, 40km reach"},
      {"9 4 2 samA sam 2 seat trainer", 0, "2 seat trainer"},
      {"9 4 2 samA sam Skm", 0, "Skm"},
      {"9 4 2 samA sam \xD0\x97\xD0\xA0\xD0\x9A", 0, "\xD0\x97\xD0\xA0\xD0\x9A"},
  };
  for (const Case& c : cases) {
    const auto rows = ParseUnitTypeList(c.row, "types.txt");
    ASSERT_EQ(rows.size(), 1u) << c.row;
    // Exact comparison of doubles works here because the ranges used, such as 2.5 and 0.5, have
    // exact binary forms.
    EXPECT_EQ(rows[0].rangeKm, c.rangeKm) << c.row;
    EXPECT_EQ(rows[0].description, c.description) << c.row;
    EXPECT_EQ(rows[0].stem, "samA") << c.row;
  }
}

// The set catches two categories sharing one name: the duplicate would be stored once and the size
// would fall short of kUnitCategoryCount.
TEST(UnitTypeList, CategoryNamesRoundTrip) {
  std::set<std::string_view> names;
  for (const UnitCategory c : kAllUnitCategories) {
    names.insert(UnitCategoryName(c));
    EXPECT_EQ(ParseUnitCategory(UnitCategoryName(c)), c) << UnitCategoryName(c);
  }
  EXPECT_EQ(names.size(), kUnitCategoryCount);
  EXPECT_EQ(UnitCategoryName(UnitCategory::Armour), "armour");
  // A name that is empty or unknown gives an empty optional instead of an exception, so the caller
  // has to test the result.
  EXPECT_EQ(ParseUnitCategory(""), std::nullopt);
  EXPECT_EQ(ParseUnitCategory("ships"), std::nullopt);
}

// The bundled list: every row's material is the own material of its stem, and every category
// is listed.
TEST(UnitTypeList, BundledListReads) {
  const auto rows = ParseUnitTypeList(
      base::ReadWholeFile(std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain" / "unit_types.txt"),
      "unit_types.txt");
  ASSERT_FALSE(rows.empty());
  std::set<UnitCategory> categories;
  for (const UnitTypeRow& row : rows) {
    SCOPED_TRACE(row.line);
    // A row's material is an index into IconMaterials(), and its entry must lead back to the same
    // stem.
    const IconMaterial& own = IconMaterials()[static_cast<std::size_t>(row.material)];
    EXPECT_EQ(own.stem, row.stem);
    // Both naming patterns are allowed, because some own materials carry the suffix "0" and
    // others, like the beacons, are named by the stem alone.
    EXPECT_TRUE(own.name == row.stem + "0" || own.name == row.stem) << own.name;
    categories.insert(row.category);
  }
  // The set holds distinct categories, so equal counts mean that none is left without a row in the
  // bundled list.
  EXPECT_EQ(categories.size(), kUnitCategoryCount);
}

}  // namespace
}  // namespace vostrell::telemetry
