// The marker file as data, without a scene: count, positions, materials, rotations and the
// description lines per language, in every encoding, and where a coordinate that is no number
// stops the markers.
#include "maps/markers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "base/text_encoding.h"
#include "maps/map_test_support.h"
#include "maps/marker_file.h"

namespace vostrell::maps {
namespace {

using test::TempFolder;

// The fields run material, x, y, rotation, the two Russian lines, then the two English ones. The
// four texts differ by prefix, so a swap of language or line shows up in a comparison.
MarkerEntry Airfield(double x, double y, int u, std::u16string name) {
  return {"airfield", x, y, u, u"RU " + name, u"RU line 2 " + name, u"EN " + name, u"EN line 2 " + name};
}

// For files that must read without error. A failed expectation does not stop the test, and the
// data read so far is still returned, so callers check the number of markers before they index
// them.
MarkerData Read(std::string_view file) {
  MarkerData data;
  EXPECT_EQ(ReadMarkers(file, data), std::nullopt);
  return data;
}

TEST(MarkerReader, KeepsBothDescriptionLinesPerLanguage) {
  const MarkerData data = Read(EncodeMarkerFile({Airfield(1, 2, 0, u"Кобулети")}));
  ASSERT_EQ(data.markers.size(), 1u);
  // The element is the interface language.
  EXPECT_EQ(data.markers[0].line1, (std::array<std::u16string, 2>{u"EN Кобулети", u"RU Кобулети"}));
  EXPECT_EQ(data.markers[0].line2,
            (std::array<std::u16string, 2>{u"EN line 2 Кобулети", u"RU line 2 Кобулети"}));

  // A section without text keys (EncodeMarkerFile always writes them), rotation or material.
  const MarkerData bare = Read("[SETUP]\nN=1\n[1001]\nx=1\ny=2\n");
  ASSERT_EQ(bare.markers.size(), 1u);
  // A missing key reads as "0" for the material and for the texts too, not as an empty string.
  EXPECT_EQ(bare.markers[0].material, "0");
  EXPECT_EQ(bare.markers[0].rotation, 0);
  EXPECT_EQ(bare.markers[0].line1, (std::array<std::u16string, 2>{u"0", u"0"}));
  EXPECT_EQ(bare.markers[0].line2, (std::array<std::u16string, 2>{u"0", u"0"}));
}

TEST(MarkerReader, CountComesFromSetupKeptInOneByteAndAtMostAHundred) {
  for (const auto& c : test::kMarkerCountCases) {
    SCOPED_TRACE(c.setup);
    // Sections without coordinates: every marker at (0, 0).
    const MarkerData data = Read(c.setup);
    // The count is cut to one byte first and limited afterwards: 258 leaves 2 and 256 leaves 0,
    // while -1 leaves 255 and is then limited to 100. Limiting first would turn 258 into 100.
    ASSERT_EQ(data.markers.size(), c.count);
    // A coordinate whose key is missing reads as 0. That differs from a key with an empty value,
    // which is an error.
    for (const MarkerData::Marker& m : data.markers) EXPECT_TRUE(m.x == 0.0 && m.y == 0.0);
  }
}

TEST(MarkerReader, MoreThanAHundredMarkersGiveTheFirstHundred) {
  std::vector<MarkerEntry> entries;
  // Marker k stands at (k, -k) and is named after k, so index 99 must hold number 100 in position
  // and text alike.
  for (int k = 1; k <= 120; ++k) entries.push_back(Airfield(k, -k, k, base::Utf8ToUtf16(std::to_string(k))));
  const MarkerData data = Read(EncodeMarkerFile(entries));
  ASSERT_EQ(data.markers.size(), kMaxMarkers);
  EXPECT_EQ(data.markers[99].x, 100);
  EXPECT_EQ(data.markers[99].y, -100);
  EXPECT_EQ(data.markers[99].line1[0], u"EN 100");
}

TEST(MarkerReader, CoordinateThatIsNoNumberStopsTheMarkersAfterTheOnesBefore) {
  for (const auto& c : test::kBadCoordinateCases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The key is a C string; comparing it with a std::string compares the characters, not the
    // pointers.
    const bool badX = c.key == std::string("x");
    const std::string bad = std::string(c.key) + "=" + c.value + "\n";
    // Section 1002 has its u line before the coordinates, and in the bad x case a valid y=4 after
    // them. The results below therefore show the order in which the reader asks for the keys, not
    // their order in the file.
    const std::string file = "[SETUP]\nN=3\n[1001]\nx=1\ny=2\nu=7\nstr1EN=first\n[1002]\ntex=heli1\nu=9\n" +
                             (badX ? bad + "y=4\n" : "x=3\n" + bad) + "[1003]\nx=5\ny=6\n";
    MarkerData data;
    EXPECT_EQ(ReadMarkers(file, data), (ReadError{ReadError::Kind::BadCoordinate, c.message}));
    // The failing marker is there with what came before its bad coordinate.
    ASSERT_EQ(data.markers.size(), 2u);
    EXPECT_EQ(data.markers[0].x, 1);
    EXPECT_EQ(data.markers[0].y, 2);
    EXPECT_EQ(data.markers[0].rotation, 7);
    EXPECT_EQ(data.markers[0].line1[0], u"");  // texts come after all positions
    const MarkerData::Marker& failing = data.markers[1];
    EXPECT_EQ(failing.material, "heli1");
    // The reader goes material, x, y, rotation and stops at the first failure. A bad x leaves both
    // coordinates without a value, although y=4 is fine; a bad y keeps x at 3. The rotation stays
    // 0 in spite of u=9, and section 1003 gives no marker.
    EXPECT_EQ(failing.x, badX ? std::nullopt : std::optional(3.0));
    EXPECT_EQ(failing.y, std::nullopt);
    EXPECT_EQ(failing.rotation, 0);
  }
}

TEST(MarkerReader, ReadsRussianTextsInEveryEncodingOfTheFile) {
  const std::u16string kRussian = u"Батуми UGSB";
  const std::string utf8 = "[SETUP]\r\nN=1\r\n[1001]\r\nx=1.5\r\ny=-2\r\nstr1=Батуми UGSB\r\n";
  auto utf16 = [&](bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : base::Utf8ToUtf16(utf8)) {
      // Splits each UTF-16 unit into two bytes. Building the strings from a list of characters
      // keeps the zero high bytes of ASCII, which a C string would end at.
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  // The Windows-1251 file has no byte-order mark, but its bytes cannot be UTF-8, where C1 never
  // occurs.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16LE", utf16(false)},
      {"UTF-16BE", utf16(true)},
      {"Windows-1251", "[SETUP]\nN=1\n[1001]\nx=1.5\ny=-2\nstr1=\xC1\xE0\xF2\xF3\xEC\xE8 UGSB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MarkerData data = Read(c.file);
    ASSERT_EQ(data.markers.size(), 1u);
    EXPECT_EQ(data.markers[0].x, 1.5);
    EXPECT_EQ(data.markers[0].y, -2);
    EXPECT_EQ(data.markers[0].line1[1], kRussian);
  }
}

TEST(MarkerReader, FileOfTheTerrainFolderAndNoFileMeansNoMarkers) {
  TempFolder folder;
  MarkerData data;
  // Fills the data first, so that the read without a file has an earlier marker to clear.
  EXPECT_EQ(ReadMarkers(EncodeMarkerFile({Airfield(1, 2, 3, u"old")}), data), std::nullopt);
  ASSERT_EQ(data.markers.size(), 1u);
  // No AFB.ini: no markers, no error, and the earlier ones are gone.
  EXPECT_EQ(ReadMarkerFile(Terrain::Caucasus, data, folder.Path()), std::nullopt);
  EXPECT_TRUE(data.markers.empty());

  folder.WriteTextFile(Terrain::Nttr, kMarkerFileName, EncodeMarkerFile({Airfield(4, 5, 6, u"Nellis")}));
  EXPECT_EQ(ReadMarkerFile(Terrain::Nttr, data, folder.Path()), std::nullopt);
  ASSERT_EQ(data.markers.size(), 1u);
  EXPECT_EQ(data.markers[0].x, 4);
  EXPECT_EQ(data.markers[0].line1[0], u"EN Nellis");
}

TEST(MarkerFile, TextsAndPositionsSurviveARoundTrip) {
  // The values probe the limits of the format: 0.1 + 0.2 needs 17 digits to read back exactly,
  // 5e-324 is the smallest positive double, and 0x7FFFFFFF the largest int. Blanks at the ends,
  // quotes, a tab and the characters = ; [ ] must come back as text and not as syntax.
  const std::vector<MarkerEntry> entries = {
      {"airfield", 617.309, -355.74, -130, u"Батуми UGSB", u"Превышение 10 м, ВПП 13/31 2500 м",
       u"Batumi UGSB", u"Elev 10 m, RWY 13/31 2500 m"},
      {"heli1", -17.352, -398.089, 0x7FFFFFFF, u"  blanks around  ", u"\"quoted\"", u"'single'", u""},
      {"", 1e-7, 123456789.125, -1, u"a=b;c [d]", u"\t", u"✈ 🛫", u"x"},
      {" spaced ", 0.1 + 0.2, -5e-324, 0, u"", u"", u"", u""},
  };
  const std::string file = EncodeMarkerFile(entries);
  const MarkerData data = Read(file);
  ASSERT_EQ(data.markers.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const MarkerEntry& e = entries[i];
    const MarkerData::Marker& m = data.markers[i];
    // An empty material comes back empty, not as the "0" of a missing key, so the writer has to
    // write the key even without a value.
    EXPECT_EQ(m.material, e.tex);
    EXPECT_EQ(m.x, e.x);
    EXPECT_EQ(m.y, e.y);
    EXPECT_EQ(m.rotation, e.u);
    EXPECT_EQ(m.line1, (std::array<std::u16string, 2>{e.str1EN, e.str1}));
    EXPECT_EQ(m.line2, (std::array<std::u16string, 2>{e.str2EN, e.str2}));
  }
  // Nine characters for the section line, five for the count and two for the blank line make the
  // 16.
  EXPECT_EQ(file.substr(0, 16), "[SETUP]\r\nN=4\r\n\r\n");
  EXPECT_NE(file.find("[1001]\r\ntex=airfield\r\nx=617.309\r\ny=-355.74\r\nu=-130\r\n"), std::string::npos);
}

TEST(MarkerFile, RefusesWhatTheFileCannotCarry) {
  const MarkerEntry ok = Airfield(1, 2, 3, u"ok");
  // Each one spoils a single field. The reader takes "inf" for no number, and a line break inside
  // a value would end its line and turn the rest into a line of its own.
  std::vector<std::function<void(MarkerEntry&)>> spoilers = {
      [](MarkerEntry& e) { e.x = std::numeric_limits<double>::quiet_NaN(); },
      [](MarkerEntry& e) { e.y = std::numeric_limits<double>::infinity(); },
      [](MarkerEntry& e) { e.str2 = u"two\nlines"; },
      [](MarkerEntry& e) { e.str1EN = u"carriage\rreturn"; },
      [](MarkerEntry& e) { e.tex = "air\nfield"; },
  };
  // The unspoiled entry must encode, so that a throw below can come only from the spoiled field.
  EXPECT_NO_THROW(EncodeMarkerFile({ok}));
  for (std::size_t i = 0; i < spoilers.size(); ++i) {
    MarkerEntry bad = ok;
    spoilers[i](bad);
    // The bad entry comes second, so checking just the first one would not be enough.
    EXPECT_THROW(EncodeMarkerFile({ok, bad}), std::invalid_argument) << "case " << i;
  }
}

}  // namespace
}  // namespace vostrell::maps
