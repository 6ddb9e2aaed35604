#include "view/text_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vostrell::view {
namespace {

constexpr float kLineHeight = 13;

// A small font: 'A' and 'B' with different advances and cells that overhang the pen position,
// a space that only advances, and Cyrillic 'я' (U+044F), the last character of the range.
GlyphMetrics SmallFont() {
  GlyphMetrics m;
  m.lineHeight = kLineHeight;
  m.glyphs.resize(kGlyphCount);
  auto set = [&](char16_t c, GlyphInfo g) { m.glyphs[static_cast<std::size_t>(c - kFirstGlyph)] = g; };
  set(u' ', GlyphInfo{3, 0, 0, 0, 0, 0, 0});
  set(u'A', GlyphInfo{7, -1, 2, 9, 11, 10, 20});
  set(u'B', GlyphInfo{6, 0, 1, 8, 12, 30, 40});
  set(u'\u044F', GlyphInfo{5, 0, 3, 6, 10, 50, 60});
  return m;
}

struct Pen {
  float x, y;
  bool operator==(const Pen&) const = default;
};

// The top-left corners of the laid-out quads, with each glyph's own offsets taken out again,
// so the table below reads as pen positions and line tops.
std::vector<Pen> PenPositions(const std::vector<GlyphQuad>& quads, const GlyphMetrics& m) {
  std::vector<Pen> pens;
  for (const GlyphQuad& q : quads) {
    const GlyphInfo* g = nullptr;
    for (char16_t c : {u'A', u'B', u'\u044F'})
      if (m.Find(c)->atlasX == q.u0) g = m.Find(c);
    if (!g) {
      ADD_FAILURE() << "quad with unknown atlas position " << q.u0;
      continue;
    }
    pens.push_back({q.x0 - g->left, q.y0 - g->top});
  }
  return pens;
}

struct LayoutCase {
  const char* name;
  std::u16string text;
  TextLayout layout;
  std::vector<Pen> pens;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TextLayoutRules : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TextLayoutRules, PlacesGlyphs) {
  const GlyphMetrics m = SmallFont();
  const LayoutCase& c = GetParam();
  EXPECT_EQ(PenPositions(LayoutText(c.text, m, c.layout), m), c.pens);
}

const float kCentreOne = -6;   // one line of 13 px: -floor(6.5)
const float kCentreTwo = -13;  // two lines

INSTANTIATE_TEST_SUITE_P(
    Text, TextLayoutRules,
    ::testing::Values(
        LayoutCase{"Empty", u"", TextLayout::Top, {}},
        LayoutCase{"Advances", u"AB", TextLayout::Top, {{0, 0}, {7, 0}}},
        LayoutCase{"SpaceAdvancesWithoutQuad", u"A B", TextLayout::Top, {{0, 0}, {10, 0}}},
        LayoutCase{"LeadingSpaces", u"  B", TextLayout::Top, {{6, 0}}},
        LayoutCase{"OutsideRangeLeavesNoGap", u"A\u0451B", TextLayout::Top, {{0, 0}, {7, 0}}},
        LayoutCase{"SurrogatePairSkipped", u"A\U0001F600B", TextLayout::Top, {{0, 0}, {7, 0}}},
        LayoutCase{"LastCharacterOfRange", u"\u044FA", TextLayout::Top, {{0, 0}, {5, 0}}},
        LayoutCase{"LineFeedSkipped", u"A\nB", TextLayout::Top, {{0, 0}, {7, 0}}},
        LayoutCase{"TabAndNulSkipped", std::u16string(u"A\t\0B", 4), TextLayout::Top, {{0, 0}, {7, 0}}},
        LayoutCase{"CarriageReturnNewLine", u"AB\rB", TextLayout::Top, {{0, 0}, {7, 0}, {0, kLineHeight}}},
        LayoutCase{"CrLfIsOneNewLine", u"A\r\nB", TextLayout::Top, {{0, 0}, {0, kLineHeight}}},
        LayoutCase{"EmptyLines", u"A\r\rB", TextLayout::Top, {{0, 0}, {0, 2 * kLineHeight}}},
        LayoutCase{"CentreOneLine", u"AB", TextLayout::Centre, {{0, kCentreOne}, {7, kCentreOne}}},
        LayoutCase{
            "CentreTwoLines", u"A\rB", TextLayout::Centre, {{0, kCentreTwo}, {0, kCentreTwo + kLineHeight}}},
        LayoutCase{"CentreCountsTrailingEmptyLine", u"A\r", TextLayout::Centre, {{0, kCentreTwo}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(TextLayout, QuadCarriesCellAndAtlasRectangle) {
  const GlyphMetrics m = SmallFont();
  const auto quads = LayoutText(u"BA", m, TextLayout::Top);
  ASSERT_EQ(quads.size(), 2u);
  // 'A' after 'B' (advance 6): cell at pen - 1, 2 px below the line top, 9 x 11, atlas (10, 20).
  EXPECT_EQ(quads[1], (GlyphQuad{5, 2, 14, 13, 10, 20, 19, 31}));
}

TEST(TextLayout, MissingGlyphTableSkipsEverything) {
  GlyphMetrics m;
  m.lineHeight = kLineHeight;
  EXPECT_TRUE(LayoutText(u"AB\rC", m, TextLayout::Top).empty());
}

TEST(TextLayout, LineCount) {
  EXPECT_EQ(LineCount(u""), 1);
  EXPECT_EQ(LineCount(u"A\nB"), 1);
  EXPECT_EQ(LineCount(u"A\rB\r"), 3);
}

}  // namespace
}  // namespace vostrell::view
