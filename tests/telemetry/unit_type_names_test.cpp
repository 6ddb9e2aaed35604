// Names and ranges of type codes read from the unit type list in the terrain folder: a good file
// gives every row's description and range; a missing or bad one gives none and one message line.
#include "telemetry/unit_type_names.h"
#include "base/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "support/utf16_bytes.h"

namespace vostrell::telemetry {
namespace {

using vostrell::testing::ScratchFolder;

// Common start of the one-line message for a list that could not be used; the failure test below
// expects it whatever the cause.
constexpr std::string_view kMessageStart = "Vostrell: no unit type names or threat ranges: ";

// Loads a small good list and looks codes up in it, both listed and unlisted. The message must
// stay empty, as it is how Load reports a failure.
TEST(UnitTypeNames, ReadFromTheTerrainFolder) {
  ScratchFolder folder;
  folder.WriteFile(UnitTypeNames::FilePath(),
                   "# names and ranges\n"
                   "9 4 2 samA sam 40km Medium-range missile launcher\n"
                   "9 3 1 pnzA aaa 2.5km Towed twin anti-aircraft gun\n"
                   "9 4 4 samB sam - Search radar\n"
                   "1 1 1 aviaA air  Air-superiority fighter\n"
                   "9 5 1 techA truck\n");
  std::string message;
  const UnitTypeNames names = UnitTypeNames::Load(UnitTypeNames::FilePath(), message);
  EXPECT_EQ(message, "");
  EXPECT_EQ(names.Size(), 5u);
  struct Case {
    std::int16_t l2, l3, l4;
    const char* name;
    double rangeKm;
  };
  // The rows cover a whole and a fractional range, "-" for no range, and no range field at all;
  // the last two both give 0. Codes with zero or negative levels must be answered like any
  // unlisted code, with an empty name and range 0.
  const Case cases[] = {
      {9, 4, 2, "Medium-range missile launcher", 40},
      {9, 3, 1, "Towed twin anti-aircraft gun", 2.5},
      {9, 4, 4, "Search radar", 0},
      {1, 1, 1, "Air-superiority fighter", 0},
      {9, 5, 1, "truck", 0},  // no description: the category names it
      {9, 4, 3, "", 0},       // not listed
      {0, 0, 0, "", 0},
      {-9, 4, 2, "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names.Name({c.l2, c.l3, c.l4}), c.name) << c.l2 << " " << c.l3 << " " << c.l4;
    EXPECT_EQ(names.RangeKm({c.l2, c.l3, c.l4}), c.rangeKm) << c.l2 << " " << c.l3 << " " << c.l4;
    // An empty expected name marks an unlisted code, for which Find must return null. This works
    // because a listed row without a description still gets a name, as "truck" does for 9 5 1.
    EXPECT_EQ(names.Find({c.l2, c.l3, c.l4}) != nullptr, *c.name != '\0');
  }
}

TEST(UnitTypeNames, MissingOrBadFileGivesNoneAndOneMessageLine) {
  // In the first two cases the reason comes from the failed read, so only the ": " after the path
  // is checked. The parser's faults add the line number. A single bad row rejects the whole list:
  // "unknown stem" has a good first row, yet no names are kept. The "records" content is given
  // with its length of 8, because its second byte is zero and would end a C string.
  struct Case {
    const char* name;
    enum { File, NoFile, Folder } kind;
    std::string content;
    const char* says;  // after the file's path, which is written with the system's separators
  };
  const Case cases[] = {
      {"missing", Case::NoFile, "", ": "},
      {"a folder", Case::Folder, "", ": "},
      {"unknown stem", Case::File, "9 4 2 samA sam 40km Launcher\n9 4 3 samZ sam 40km Launcher\n",
       ":2: unknown icon stem 'samZ'"},
      {"bad range", Case::File, "9 4 2 samA sam 40,5km Launcher\n",
       ":1: range '40,5km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"code twice", Case::File, "9 4 2 samA sam 40km A\n9 4 2 samA sam 10km B\n",
       ":2: type code 9 4 2 already listed on line 1"},
      {"negative range", Case::File, "9 4 2 samA sam -40km Medium-range missile launcher\n",
       ":1: range '-40km' is not a number of kilometres in 0..1000 followed by 'km'"},
      {"UTF-16 without a byte-order mark", Case::File,
       vostrell::testing::Utf16UnitBytes(u"9 4 2 samA sam 40km Launcher\n",
                                         vostrell::testing::ByteOrder::Little),
       ":1: the line holds NUL bytes: the file is not UTF-8 text (it may be UTF-16 saved without a "
       "byte-order mark); save it as UTF-8 or plain ASCII"},
      // A type file put in its place.
      {"records", Case::File, std::string("\x01\x00\x01\x00\x01\x00\x07\x00", 8), ":1: "},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    if (c.kind == Case::File) folder.WriteFile(UnitTypeNames::FilePath(), c.content);
    // Makes a folder at the very path where the list is expected, so the path exists but cannot be
    // read as a file.
    if (c.kind == Case::Folder) std::filesystem::create_directories(folder / UnitTypeNames::FilePath());
    std::string message;
    const UnitTypeNames names = UnitTypeNames::Load(UnitTypeNames::FilePath(), message);
    EXPECT_TRUE(names.Empty()) << c.name;
    EXPECT_EQ(names.Name({9, 4, 2}), "") << c.name;
    EXPECT_EQ(names.RangeKm({9, 4, 2}), 0) << c.name;
    // Searching backwards from position 0 can only match at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(message.rfind(kMessageStart, 0), 0u) << c.name << ": " << message;
    EXPECT_NE(message.find(base::PathText(UnitTypeNames::FilePath()) + c.says), std::string::npos)
        << c.name << ": " << message;
    // The message has to stay on one line and free of zero bytes, even when the file's content is
    // binary; a zero would cut it short wherever it is handled as a C string.
    EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(message.find('\0'), std::string::npos) << c.name;
  }
}

// The bundled list names the air defence with ranges, and the longest reach belongs to a launcher.
TEST(UnitTypeNames, BundledListGivesNamesAndRanges) {
  // Checks mostly the order of the ranges, not their values, so figures in the bundled list may be
  // adjusted as long as 9 4 3 reaches farther than 9 4 2, that farther than 9 4 1, and that
  // farther than 9 3 3.
  std::string message;
  const UnitTypeNames names = UnitTypeNames::Load(
      std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain" / "QEL_NTTR" / "unit_types.txt", message);
  EXPECT_EQ(message, "");
  EXPECT_GT(names.Size(), 50u);
  EXPECT_EQ(names.Name({9, 4, 3}), "Long-range missile launcher");
  EXPECT_GT(names.RangeKm({9, 4, 3}), names.RangeKm({9, 4, 2}));
  EXPECT_GT(names.RangeKm({9, 4, 2}), names.RangeKm({9, 4, 1}));
  EXPECT_GT(names.RangeKm({9, 4, 1}), names.RangeKm({9, 3, 3}));
  EXPECT_EQ(names.RangeKm({9, 5, 1}), 0);  // a cargo truck
}

}  // namespace
}  // namespace vostrell::telemetry
