// The map readers as data, without a scene: which layer each polygon corner goes to, what the
// kind rows give lines and labels, and where each reader stops on data that ends early or does
// not parse, keeping what it read before.
#include "maps/map_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/atomic_file.h"
#include "base/user_error.h"
#include "maps/map_format.h"
#include "maps/map_test_support.h"

namespace vostrell::maps {
namespace {

using test::Labels;
using test::Polylines;
using test::SquareQuad;
using test::TempFolder;
using test::TerrainName;

constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kBlack{0, 0, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};

// What the polygon, polyline and label readers return alike when a quad, line or label has begun
// and the data ends before it is complete.
const ReadError kEndOfData{ReadError::Kind::EndOfData, "Read beyond end of file"};

// Finds the layer by its tag, so the tests do not depend on the order of data.areas. The reference
// points into data and must not outlive it. A missing layer throws, which fails the test with a
// message.
const AreaLayerData& Layer(const TerrainData& data, AreaLayer layer) {
  for (const AreaLayerData& area : data.areas)
    if (area.layer == layer) return area;
  throw std::logic_error("no such layer");
}

// The four corners of SquareQuad shifted by (dx, dy).
std::vector<MapPoint> Square(double dx = 0, double dy = 0) {
  return {{dx, dy}, {dx + 10, dy}, {dx + 10, dy + 10}, {dx, dy + 10}};
}

// One quad whose corners share a kind, moved along x only. Reading it back gives Square(dx),
// corner for corner.
std::string ShiftedQuad(double kind, double dx) {
  std::string out;
  for (const MapPoint& p : Square(dx)) AppendPolygonRecord(out, {kind, p.x, p.y});
  return out;
}

// --- allpolygons.dat -------------------------------------------------------------------------

TEST(PolygonReader, RoutesEachKindToItsLayer) {
  struct Case {
    Terrain terrain;
    std::vector<std::pair<double, AreaLayer>> kinds;
  } cases[] = {
      {Terrain::Caucasus, {{1, AreaLayer::Lowland}, {2, AreaLayer::Upland}, {3, AreaLayer::Mountain}}},
      {Terrain::Nttr,
       {{11, AreaLayer::City},
        {8, AreaLayer::Water},
        {1, AreaLayer::Lowland},
        {2, AreaLayer::Upland},
        {3, AreaLayer::Mountain}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TerrainName(c.terrain));
    // One quad per kind, each shifted by 100 x its kind so every quad shows where it went.
    std::string plain;
    // Kind 11, for example, covers x from 1100 to 1110, so a quad that landed in another kind's
    // layer would show the wrong coordinates there.
    for (const auto& [kind, layer] : c.kinds) plain += ShiftedQuad(kind, 100 * kind);
    TerrainData data = NewTerrainData(c.terrain);
    EXPECT_EQ(ReadPolygons(plain, data), std::nullopt);
    // Each layer has its entry even when the terrain has no kind for it; such a layer is expected
    // to stay without corners.
    ASSERT_EQ(data.areas.size(), kAreaLayerCount);
    std::size_t filled = 0;
    for (const AreaLayerData& area : data.areas) {
      const auto it =
          std::find_if(c.kinds.begin(), c.kinds.end(), [&](const auto& k) { return k.second == area.layer; });
      if (it == c.kinds.end()) {
        EXPECT_TRUE(area.corners.empty()) << static_cast<int>(area.layer);
        continue;
      }
      ++filled;
      EXPECT_EQ(area.corners, Square(100 * it->first)) << "kind " << it->first;
    }
    // The loop walks the layers, not the kinds, so a kind whose layer is absent from data.areas
    // would pass unnoticed without this count.
    EXPECT_EQ(filled, c.kinds.size());
  }
}

TEST(PolygonReader, LayersTakeDepthAndColourAndTheTerrainItsOffsetsAndBackground) {
  struct Case {
    Terrain terrain;
    std::int16_t offsetX, offsetY;
    std::optional<Rgb8> background;
    AreaLayer layer;
    float depth;
    // Without a value the reader's data gives the layer no colour of its own, which differs from
    // giving it black, as the Caucasus city row shows.
    std::optional<Colour> colour;
  } cases[] = {
      {Terrain::Caucasus, -155, 465, Rgb8{17, 136, 255}, AreaLayer::Upland, 0.01f,
       Colour{1, 0.3f, 0.1529f, 1}},
      // Caucasus has no city or water areas: the city turns black, the water keeps its colour.
      {Terrain::Caucasus, -155, 465, Rgb8{17, 136, 255}, AreaLayer::City, 0, kBlack},
      {Terrain::Caucasus, -155, 465, Rgb8{17, 136, 255}, AreaLayer::Water, 0, std::nullopt},
      {Terrain::Nttr, 450, 640, std::nullopt, AreaLayer::Water, 0.0011f, Colour{0.066f, 0.5333f, 1, 1}},
      {Terrain::Nttr, 450, 640, std::nullopt, AreaLayer::Mountain, 0.014f,
       Colour{0.3529f, 0.345f, 0.2941f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TerrainName(c.terrain)) + " layer " + std::to_string(static_cast<int>(c.layer)));
    TerrainData data = NewTerrainData(c.terrain);
    // Even a read of no data must leave the offsets, background, depths and colours in place: they
    // come from the terrain and do not depend on any corner being read.
    EXPECT_EQ(ReadPolygons({}, data), std::nullopt);
    EXPECT_EQ(data.offsetX, c.offsetX);
    EXPECT_EQ(data.offsetY, c.offsetY);
    EXPECT_EQ(data.background, c.background);
    const AreaLayerData& area = Layer(data, c.layer);
    EXPECT_EQ(area.depth, c.depth);
    EXPECT_EQ(area.colour, c.colour);
    EXPECT_TRUE(area.corners.empty());
  }
}

TEST(PolygonReader, DropsCornersOfUnknownKindsAndRoutesEachCornerByItsOwnKind) {
  std::string plain = SquareQuad(5);  // no row in either terrain
  // Four records complete the quad; with fewer the reader would return the end-of-data error. Kind
  // 3.5 must match no row: if it were truncated to 3, the mountain layer would hold two points.
  for (double kind : {1.0, 5.0, 3.0, 3.5}) AppendPolygonRecord(plain, {kind, 1, 2});
  for (Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    TerrainData data = NewTerrainData(terrain);
    EXPECT_EQ(ReadPolygons(plain, data), std::nullopt);
    for (const AreaLayerData& area : data.areas) {
      // From the mixed quad one corner goes to the lowland and one to the mountains. A quad routed
      // whole by its first corner would put four into the lowland.
      const bool hit = area.layer == AreaLayer::Lowland || area.layer == AreaLayer::Mountain;
      const std::vector<MapPoint> expected = hit ? std::vector<MapPoint>{{1, 2}} : std::vector<MapPoint>{};
      EXPECT_EQ(area.corners, expected) << static_cast<int>(area.layer);
    }
  }
}

TEST(PolygonReader, RereadingReplacesTheCorners) {
  TerrainData data = NewTerrainData(Terrain::Caucasus);
  const std::string plain = SquareQuad(1) + SquareQuad(1);
  EXPECT_EQ(ReadPolygons(plain, data), std::nullopt);
  EXPECT_EQ(ReadPolygons(plain, data), std::nullopt);
  // Two quads are 8 corners. If the second read appended to the first, there would be 16.
  EXPECT_EQ(Layer(data, AreaLayer::Lowland).corners.size(), 8u);
}

TEST(PolygonReader, DataEndingInsideAQuadKeepsEarlierCornersAndStops) {
  for (const auto& c : test::kTruncatedQuadCases) {
    SCOPED_TRACE("extra " + std::to_string(c.extraRecords) + ", tail " + std::to_string(c.tailBytes));
    const std::string plain = c.Bytes();
    TerrainData data = NewTerrainData(Terrain::Caucasus);
    // Stray bytes after whole quads are no error, but one corner of a new quad obliges the data to
    // hold the other three.
    EXPECT_EQ(ReadPolygons(plain, data), c.stops ? std::optional(kEndOfData) : std::nullopt);
    const std::vector<MapPoint> square = Square();
    std::vector<MapPoint> expected(square.begin(), square.end());
    // The second quad repeats the coordinates of the first, so one extra record gives five
    // corners, the last again at (0, 0). Corners of the unfinished quad are kept, not rolled back.
    for (std::size_t k = 0; k < c.extraRecords; ++k) expected.push_back(square[k]);
    EXPECT_EQ(Layer(data, AreaLayer::Mountain).corners, expected);
  }
}

// --- allpolylines.dat ------------------------------------------------------------------------

TEST(PolylineReader, CountIsTruncatedTowardZero) {
  // A head of the given count at (1, 2), then a record at (7, 8) of count 1 that is either the
  // head's second point or a head of its own.
  struct Case {
    // 2.9 becomes 2 and takes the next record as a point. 0.4 and -0.9 both become 0, and such a
    // head adds no line at all; rounding down would turn -0.9 into -1 and add one. A count of -3
    // acts like 1: the head is a line of a single point.
    double count;
    std::vector<std::vector<MapPoint>> lines;
  } cases[] = {
      {2.9, {{{1, 2}, {7, 8}}}}, {2.0, {{{1, 2}, {7, 8}}}}, {1.0, {{{1, 2}}, {{7, 8}}}},
      {0.4, {{{7, 8}}}},         {-0.9, {{{7, 8}}}},        {-3.0, {{{1, 2}}, {{7, 8}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    TerrainData data = NewTerrainData(Terrain::Nttr);
    // The second record's own count of 1 matters only when it is read as a head; as a point of the
    // first line it gives just its position.
    EXPECT_EQ(ReadPolylines(Polylines({{0, 10, c.count, 1, 2}, {0, 10, 1, 7, 8}}), data), std::nullopt);
    ASSERT_EQ(data.polylines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(data.polylines[i].nodes, c.lines[i]);
  }
}

// The kind table (colour, depth, antialiasing and drawn width per kind and terrain) is checked
// row by row, from the reader to the scene, in one test: MapLines.KindRowsSetColourDepthAntialiasingAndWidth.

TEST(PolylineReader, AddsToTheLinesThereAreAndKeepsWhatWasReadBeforeACut) {
  for (const auto& c : test::kCutPolylineCases) {
    SCOPED_TRACE("points " + std::to_string(c.pointRecords) + ", tail " + std::to_string(c.tailBytes));
    const std::string plain = c.Bytes();
    TerrainData data = NewTerrainData(Terrain::Caucasus);
    // A line put there before the read. Unlike the polygon and label readers, which replace their
    // results, this reader appends, so a caller that reads twice into the same data gets the lines
    // twice.
    data.polylines.push_back({kBlue, 0.5f, false, 3, {{9, 9}}});
    EXPECT_EQ(ReadPolylines(plain, data), c.stops ? std::optional(kEndOfData) : std::nullopt);
    // The line from before, the complete line of one point, and the line that announces three
    // points, which is kept even when its last point is missing.
    ASSERT_EQ(data.polylines.size(), 3u);
    EXPECT_EQ(data.polylines[0].nodes, (std::vector<MapPoint>{{9, 9}}));
    EXPECT_EQ(data.polylines[1].nodes, (std::vector<MapPoint>{{0, 0}}));
    std::vector<MapPoint> cut = {{1, 1}};
    // The same positions that CutPolylineCase::Bytes writes: (2, 2), then (3, 2).
    for (std::size_t k = 0; k < c.pointRecords; ++k) cut.push_back({2.0 + k, 2});
    EXPECT_EQ(data.polylines[2].nodes, cut);
  }
}

// --- alllabels.dat ---------------------------------------------------------------------------

TEST(LabelReader, KindsGiveTheirStyleAndEveryInterfaceLanguageItsVisibility) {
  // Caucasus kinds 0 and 3 are hidden under language 1, kinds 1 and 2 under language 0, and
  // language 2 shows them all, though without their style. A kind without a row, such as Caucasus
  // 9, is still shown in each language but never styled. In the NTTR rows the language changes
  // nothing.
  struct Case {
    Terrain terrain;
    double kind;
    std::optional<Colour> colour;  // none: no style
    double scaleFactor;
    bool visibleIn[3];      // interface language 0, 1 and 2
    bool styledUnderThird;  // the style still applies under language 2
  } cases[] = {
      {Terrain::Caucasus, 0, kBlue, 1, {true, false, true}, false},
      {Terrain::Caucasus, 1, kBlue, 1, {false, true, true}, false},
      {Terrain::Caucasus, 3, kWhite, 1, {true, false, true}, false},
      {Terrain::Caucasus, 2, kWhite, 1, {false, true, true}, false},
      {Terrain::Caucasus, 9, std::nullopt, 1, {true, true, true}, false},
      {Terrain::Nttr, 0, kBlack, 1, {true, true, true}, true},
      {Terrain::Nttr, 1, kWhite, 1, {true, true, true}, true},
      {Terrain::Nttr, 2, kBlue, 2.2, {true, true, true}, true},
      {Terrain::Nttr, 4, std::nullopt, 1, {true, true, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TerrainName(c.terrain)) + " kind " + std::to_string(c.kind));
    TerrainData data = NewTerrainData(c.terrain);
    EXPECT_EQ(ReadLabels(Labels({{10, 0, 0, c.kind, u"x"}}), data), std::nullopt);
    ASSERT_EQ(data.labels.size(), 1u);
    const LabelData& label = data.labels[0];
    // The presence must agree before the values are compared. For a kind without a style the scale
    // factor of the case is not looked at.
    ASSERT_EQ(label.style.has_value(), c.colour.has_value());
    if (label.style) {
      EXPECT_EQ(label.style->colour, *c.colour);
      EXPECT_EQ(label.style->scaleFactor, c.scaleFactor);
    }
    for (std::uint8_t language : {0, 1, 2}) {
      SCOPED_TRACE("language " + std::to_string(language));
      EXPECT_EQ(VisibleUnder(data, label, language), c.visibleIn[language]);
      // Style and visibility are separate answers: Caucasus kind 0 is hidden under language 1, yet
      // StyleUnder still returns its style there.
      const bool styled = c.colour && (language <= 1 || c.styledUnderThird);
      // The addresses are compared, so StyleUnder must point at the style inside the label itself.
      // The pointer is good only as long as that label stays where it is.
      EXPECT_EQ(StyleUnder(data, label, language), styled ? &*label.style : nullptr);
    }
  }
}

TEST(LabelReader, ReadsSizePositionAndTextAndReplacesTheLabels) {
  for (Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    TerrainData data = NewTerrainData(terrain);
    // A leftover label that the read must remove: the size expected below is 3, not 4.
    data.labels.emplace_back();
    EXPECT_EQ(
        ReadLabels(
            Labels({{5, 617.25, -355.5, 9, u"Батуми"}, {0.5, 1, 2, 9, u""}, {7, 0, 0, 9, u"Поти 🛬"}}),
            data),
        std::nullopt);
    ASSERT_EQ(data.labels.size(), 3u);
    // A size of 0.5 must not be rounded, an empty text still counts as read to the end, and the
    // emoji, a surrogate pair in UTF-16, must come through as two units.
    struct Expected {
      double size;
      MapPoint position;
      std::u16string text;
    } expected[] = {{5, {617.25, -355.5}, u"Батуми"}, {0.5, {1, 2}, u""}, {7, {0, 0}, u"Поти 🛬"}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(data.labels[i].read, LabelRead::Text);
      EXPECT_EQ(data.labels[i].size, expected[i].size);
      EXPECT_EQ(data.labels[i].position, expected[i].position);
      EXPECT_EQ(data.labels[i].text, expected[i].text);
    }
  }
}

TEST(LabelReader, OnlyTwoLanguageTerrainsCountTheirLabels) {
  struct Case {
    Terrain terrain;
    bool twoLanguage;
    double scale;
    float depth;
    // Single labels are counted, not pairs of languages: kinds 0, 1 and 0 give 3. NTTR reads the
    // same three labels and leaves its count at 0.
    std::int16_t count;
  } cases[] = {{Terrain::Caucasus, true, 0.1, 0.03f, 3}, {Terrain::Nttr, false, 0.13, 0.02f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(TerrainName(c.terrain));
    TerrainData data = NewTerrainData(c.terrain);
    EXPECT_EQ(ReadLabels(Labels({{10, 0, 0, 0, u"a"}, {10, 0, 0, 1, u"b"}, {10, 0, 0, 0, u"c"}}), data),
              std::nullopt);
    EXPECT_EQ(data.twoLanguageLabels, c.twoLanguage);
    EXPECT_EQ(data.twoLanguageLabelCount, c.count);
    EXPECT_EQ(data.labelScale, c.scale);
    EXPECT_EQ(data.labelDepth, c.depth);
  }
}

TEST(LabelReader, MalformedDataStopsTheLabelsKeepingTheUnfinishedOne) {
  const std::string whole = Labels({{10, 1, 2, 0, u"ab"}});
  // Each number takes 8 bytes: size 0 to 7, x 8 to 15, y 16 to 23, kind 24 to 31. The cuts at 5,
  // 12, 20 and 28 bytes therefore fall inside one number each. The values equal those of the first
  // label, which the checks below rely on.
  const std::string numbers = whole.substr(0, 32);  // size, x, y, kind of a second label
  // Labels are numbered from 1 in the messages, so the entry at index 1 is label 2.
  const ReadError kSixBytes{ReadError::Kind::BadTextLength, "Text length of label 2 is longer than 5 bytes"};
  const ReadError kNegative{ReadError::Kind::BadTextLength, "Negative text length -2 of label 2"};
  struct Case {
    const char* name;
    std::string secondLabel;
    ReadError error;
    LabelRead read;  // how far the unfinished label got
  } cases[] = {
      {"cut inside the size", numbers.substr(0, 5), kEndOfData, LabelRead::Begun},
      {"cut inside x", numbers.substr(0, 12), kEndOfData, LabelRead::Size},
      {"cut inside y", numbers.substr(0, 20), kEndOfData, LabelRead::X},
      {"cut inside the kind", numbers.substr(0, 28), kEndOfData, LabelRead::Y},
      {"cut before the length", numbers, kEndOfData, LabelRead::Kind},
      {"cut inside the text", numbers + "\x04" + "a", kEndOfData, LabelRead::Kind},
      {"cut inside the length", numbers + "\x84", kEndOfData, LabelRead::Kind},
      {"length prefix of six bytes", numbers + "\x80\x80\x80\x80\x80\x01", kSixBytes, LabelRead::Kind},
      {"five continued bytes at the end", numbers + "\x80\x80\x80\x80\x80", kSixBytes, LabelRead::Kind},
      {"negative length", numbers + "\xFE\xFF\xFF\xFF\x0F", kNegative, LabelRead::Kind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerrainData data = NewTerrainData(Terrain::Caucasus);
    EXPECT_EQ(ReadLabels(whole + c.secondLabel, data), c.error);
    ASSERT_EQ(data.labels.size(), 2u);
    EXPECT_EQ(data.twoLanguageLabelCount, 2);  // the unfinished label is counted too
    EXPECT_EQ(data.labels[0].read, LabelRead::Text);
    EXPECT_EQ(data.labels[0].text, u"ab");
    const LabelData& unfinished = data.labels[1];
    EXPECT_EQ(unfinished.read, c.read);
    // The LabelRead values are ordered by progress, so >= asks whether a field was reached. A cut
    // at byte 12 gives Size: the size is 10, while x and y keep their 0.
    EXPECT_EQ(unfinished.size, c.read >= LabelRead::Size ? 10 : 0);
    EXPECT_EQ(unfinished.position.x, c.read >= LabelRead::X ? 1 : 0);
    EXPECT_EQ(unfinished.position.y, c.read >= LabelRead::Y ? 2 : 0);
    // The style is set together with the kind, before the text is read, so a label that fails at
    // its length or text already has one.
    EXPECT_EQ(unfinished.style.has_value(), c.read >= LabelRead::Kind);
    // Text that is cut short is dropped whole: with a length of 4 and a single byte "a", nothing
    // of it is kept.
    EXPECT_EQ(unfinished.text, u"");
  }
}

TEST(LabelReader, LongestLengthPrefixAndOddLengthsAreRead) {
  struct Case {
    const char* name;
    // Strings with zero bytes are built with an explicit length; a plain literal would end at its
    // first zero.
    std::string lengthAndText;
    std::u16string text;
  } cases[] = {
      {"five-byte zero", std::string("\x80\x80\x80\x80\x00", 5), u""},
      {"two-byte length", std::string("\x82\x01", 2) + std::string(130, 'a'), std::u16string(65, u'\x6161')},
      {"odd byte after the last character",
       std::string("\x03"
                   "a\0b",
                   4),
       u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first 32 bytes are the four numbers of a label, without its own length byte. The case
    // supplies length and text instead, and the label "z" behind them reads correctly only if the
    // reader consumed exactly the announced bytes.
    const std::string plain =
        Labels({{10, 0, 0, 0, u""}}).substr(0, 32) + c.lengthAndText + Labels({{10, 0, 0, 0, u"z"}});
    TerrainData data = NewTerrainData(Terrain::Nttr);
    EXPECT_EQ(ReadLabels(plain, data), std::nullopt);
    ASSERT_EQ(data.labels.size(), 2u);
    // 130 bytes of 'a' pair up into 65 characters of 0x6161. With length 3 the bytes "a", 0 make
    // one character and the odd "b" is consumed but not shown; left unread, it would shift the
    // next label by a byte.
    EXPECT_EQ(data.labels[0].text, c.text);
    EXPECT_EQ(data.labels[1].text, u"z");
  }
}

TEST(LabelReader, EmptyDataLeavesNoLabelsAndCountsNone) {
  // The data starts with a stale label and a count of 5, as after an earlier read, so the test
  // fails if empty input returns before resetting them.
  TerrainData data = NewTerrainData(Terrain::Caucasus);
  data.labels.emplace_back();
  data.twoLanguageLabelCount = 5;
  EXPECT_EQ(ReadLabels({}, data), std::nullopt);
  EXPECT_TRUE(data.labels.empty());
  EXPECT_EQ(data.twoLanguageLabelCount, 0);
}

// --- files -----------------------------------------------------------------------------------

TEST(MapFiles, ReadingNeverChangesTheScrambledFiles) {
  TempFolder folder;
  const std::string polygons = SquareQuad(1) + SquareQuad(3);
  // This is an initializer_list of paths in the order polygons, polylines, labels; its array lives
  // as long as the variable. The saved bytes in before follow the same order.
  const auto files = {
      folder.WriteMapFile(Terrain::Caucasus, kPolygonFileName, polygons),
      folder.WriteMapFile(Terrain::Caucasus, kPolylineFileName,
                          Polylines({{0, 10, 2, 1, 2}, {0, 0, 0, 3, 4}})),
      folder.WriteMapFile(Terrain::Caucasus, kLabelFileName, Labels({{10, 1, 2, 0, u"Сухум"}})),
  };
  std::vector<std::string> before;
  for (const auto& file : files) before.push_back(base::ReadWholeFile(file));
  // If the helper had stored the plain bytes, the rest of the test would prove nothing about
  // scrambled files.
  ASSERT_NE(before[0], polygons);  // stored scrambled

  EXPECT_EQ(UnscrambleMapFile(files.begin()[0], BuildShift()), polygons);
  // Several loads in a row, each from disk: if a load wrote its unscrambled bytes back, the next
  // one would unscramble plain data and its checks would fail.
  for (int load = 0; load < 3; ++load) {
    TerrainData data = NewTerrainData(Terrain::Caucasus);
    auto plain = [&](std::string_view name) {
      return UnscrambleMapFile(TerrainFilePath(Terrain::Caucasus, name, folder.Path()), BuildShift());
    };
    EXPECT_EQ(ReadPolygons(plain(kPolygonFileName), data), std::nullopt);
    EXPECT_EQ(ReadPolylines(plain(kPolylineFileName), data), std::nullopt);
    EXPECT_EQ(ReadLabels(plain(kLabelFileName), data), std::nullopt);
    EXPECT_EQ(Layer(data, AreaLayer::Mountain).corners.size(), 4u);
    // The head announces 2 points and the second record supplies the other one, so the two records
    // make one line.
    EXPECT_EQ(data.polylines.size(), 1u);
    ASSERT_EQ(data.labels.size(), 1u);
    EXPECT_EQ(data.labels[0].text, u"Сухум");
  }
  std::size_t i = 0;
  for (const auto& file : files) EXPECT_EQ(base::ReadWholeFile(file), before[i++]) << file;
}

TEST(MapFiles, MissingFileNamesItsAbsolutePath) {
  TempFolder folder;
  // Relative paths resolve against the current directory, which the message shows in full.
  test::ScopedCurrentPath inFolder(folder.Path());
  // Taken after the switch, from the process itself, because the system may spell the folder
  // differently from folder.Path(), for example when a symbolic link leads to it.
  const auto base = std::filesystem::current_path();
  for (std::string_view name : {kPolygonFileName, kPolylineFileName, kLabelFileName}) {
    SCOPED_TRACE(name);
    // Stays in place if nothing is thrown, so the comparison below fails with a readable text. An
    // exception of a type other than UserError is not caught here and fails the test by itself.
    std::string message = "(no error)";
    try {
      UnscrambleMapFile(TerrainFilePath(Terrain::Nttr, name), BuildShift());
    } catch (const base::UserError& e) {
      message = e.what();
    }
    EXPECT_EQ(message,
              "Cannot open file \"" + (base / "QEL_NTTR" / name).string() + "\". No such file or directory");
  }
}

}  // namespace
}  // namespace vostrell::maps
