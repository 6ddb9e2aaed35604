#include "telemetry/datagram.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace vostrell::telemetry {
namespace {

constexpr PositionContext kNttr{450, 640, 1.0f};
constexpr PositionContext kPlain{0, 0, 1.0f};

TEST(Datagram, ClassifiesResetEndAndRecords) {
  struct Case {
    const char* text;
    DatagramKind kind;
  } cases[] = {
      {"quit", DatagramKind::Reset},
      {"QUIT", DatagramKind::UnitRecord},
      {"quit\n", DatagramKind::UnitRecord},
      {"*", DatagramKind::EndOfFrame},
      {"*junk", DatagramKind::EndOfFrame},
      {"", DatagramKind::UnitRecord},
      {"0;1;2;3;1;1;1;", DatagramKind::UnitRecord},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyDatagram(c.text), c.kind) << c.text;
}

TEST(Datagram, WorkedExampleWithNttrOffsets) {
  UnitRecord r;
  ASSERT_TRUE(ParseUnitRecord("1;120.5;45;-30,25;2;1;6;", kNttr, r));
  EXPECT_EQ(r.coalitionColour, kRedColour);
  EXPECT_DOUBLE_EQ(r.sceneY, 760.5);
  EXPECT_DOUBLE_EQ(r.heading, 45);
  EXPECT_DOUBLE_EQ(r.sceneX, 419.75);
  EXPECT_EQ(r.type.l2, 2);
  EXPECT_EQ(r.type.l3, 1);
  EXPECT_EQ(r.type.l4, 6);
}

TEST(Datagram, RecordFields) {
  struct Case {
    const char* text;
    std::uint32_t coalitionColour;
    double sceneY, heading, sceneX;
    std::int16_t l2, l3, l4;
  } cases[] = {
      {"0;100;90;200;1;1;1;", kOwnColour, 100, 90, 200, 1, 1, 1},
      {"0x100;90;200;1;1;1;", kOwnColour, 100, 90, 200, 1, 1, 1},  // second character skipped
      {"1;12,5;0;7,25;1;1;1;", kRedColour, 12.5, 0, 7.25, 1, 1, 1},
      {"1;12.5;0;7.25;1;1;1;", kRedColour, 12.5, 0, 7.25, 1, 1, 1},
      {"2;1;2;3;4;5;6;7;8;", kBlueColour, 1, 2, 3, 4, 5, 6},  // the rest is ignored
      {"3;100;90;200;1;1;1;", 0, 100, 90, 200, 1, 1, 1},      // no coalition
      {"2;0;-720;0;70000;-1;65535;", kBlueColour, 0, -720, 0, 4464, -1, -1},
  };
  for (const auto& c : cases) {
    UnitRecord r;
    ASSERT_TRUE(ParseUnitRecord(c.text, kPlain, r)) << c.text;
    EXPECT_EQ(r.coalitionColour, c.coalitionColour) << c.text;
    EXPECT_DOUBLE_EQ(r.sceneY, c.sceneY) << c.text;
    EXPECT_DOUBLE_EQ(r.heading, c.heading) << c.text;
    EXPECT_DOUBLE_EQ(r.sceneX, c.sceneX) << c.text;
    EXPECT_EQ(r.type.l2, c.l2) << c.text;
    EXPECT_EQ(r.type.l3, c.l3) << c.text;
    EXPECT_EQ(r.type.l4, c.l4) << c.text;
  }
}

TEST(Datagram, IncompleteOrUnconvertibleRecordsAreRejected) {
  for (const char* text : {"", "0", "0;", "0;100", "0;100;90;200;1;1;1", "0;1,000.5;0;0;1;1;1;",
                           "0;abc;0;0;1;1;1;", "0;1;2;3;x;1;1;", "0;1;2;3;1.5;1;1;", "0;1;2;3;0x10;1;1;",
                           "0;1;2;3;99999999999;1;1;", "quit\n", "0;1e999;0;0;1;1;1;"}) {
    FrameAssembly frame;
    EXPECT_FALSE(frame.AddUnitDatagram(text, kPlain)) << '"' << text << '"';
    EXPECT_EQ(frame.frameUnitCount, 0) << text;
    EXPECT_TRUE(frame.frameUnits.empty()) << text;
  }
}

TEST(Datagram, EachRecordKeepsTheScaleInForceWhenItArrived) {
  FrameAssembly frame;
  ASSERT_TRUE(frame.AddUnitDatagram("0;10;0;20;1;1;1;", {0, 0, 1.0f}));
  ASSERT_TRUE(frame.AddUnitDatagram("1;10;0;20;1;1;1;", {-155, 465, 1.2f}));
  ASSERT_EQ(frame.frameUnitCount, 2);
  EXPECT_DOUBLE_EQ(frame.frameUnits[0].sceneX, 20);
  // The sum and product are formed at extended precision from the single-precision scale.
  EXPECT_DOUBLE_EQ(frame.frameUnits[1].sceneX,
                   static_cast<double>((20.0L - 155) * static_cast<long double>(1.2f)));
  EXPECT_DOUBLE_EQ(frame.frameUnits[1].sceneY,
                   static_cast<double>((10.0L + 465) * static_cast<long double>(1.2f)));
}

bool SameBits(const UnitRecord& a, const UnitRecord& b) {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return a.coalitionColour == b.coalitionColour && bits(a.sceneX) == bits(b.sceneX) &&
         bits(a.sceneY) == bits(b.sceneY) && bits(a.heading) == bits(b.heading) && a.type.l2 == b.type.l2 &&
         a.type.l3 == b.type.l3 && a.type.l4 == b.type.l4;
}

// Positions and headings are drawn in single precision: a record with a value that is finite as a
// double but infinite as a float is dropped whole; one that stays finite is kept unchanged.
TEST(Datagram, RecordsBeyondSinglePrecisionAreDropped) {
  struct Case {
    const char* text;
    PositionContext context;
    bool kept;
  } cases[] = {
      {"0;1e39;0;0;1;1;1;", kPlain, false},
      {"0;-1e39;0;0;1;1;1;", kPlain, false},
      {"0;0;0;1e39;1;1;1;", kPlain, false},
      {"0;0;0;-1e39;1;1;1;", kPlain, false},
      {"0;0;1e39;0;1;1;1;", kPlain, false},  // heading
      {"0;3.5e38;0;0;1;1;1;", kPlain, false},
      {"0;0;0;-3,5e38;1;1;1;", kPlain, false},
      {"0;3.5e38;0;0;1;1;1;", kNttr, false},
      // The largest float, and a value just below it.
      {"0;340282346638528859811704183484516925440;0;0;1;1;1;", kPlain, true},
      {"0;0;0;-340282346638528859811704183484516925440;1;1;1;", kPlain, true},
      {"0;3.4028234e38;-3.4028234e38;3.4028234e38;1;1;1;", kNttr, true},
      // Above the largest float but rounding down to it: still finite where it is drawn.
      {"0;3.4028235677973362e38;0;0;1;1;1;", kPlain, true},
      // The midpoint between the largest float and 2^128 rounds up to infinity.
      {"0;340282356779733661637539395458142568448;0;0;1;1;1;", kPlain, false},
      // A scale pushes a big but finite position past the largest float.
      {"0;3e38;0;0;1;1;1;", {0, 0, 1.2f}, false},
      {"0;0;0;1e36;1;1;1;", {0, 0, 1000.0f}, false},
      {"0;0;0;1e36;1;1;1;", {0, 0, 100.0f}, true},
      {"0;3e38;0;0;1;1;1;", {0, 0, 1.0f}, true},
      {"2;120.5;45;-30,25;2;1;6;", kNttr, true},
  };
  for (const auto& c : cases) {
    FrameAssembly frame;
    ASSERT_TRUE(frame.AddUnitDatagram("1;1;2;3;1;1;1;", c.context));
    EXPECT_EQ(frame.AddUnitDatagram(c.text, c.context), c.kept) << c.text;
    ASSERT_EQ(frame.frameUnitCount, c.kept ? 2 : 1) << c.text;
    ASSERT_EQ(frame.frameUnits.size(), frame.frameUnitCount) << c.text;
    if (!c.kept) continue;
    // Kept as parsed, bit for bit, and finite once narrowed to single precision.
    UnitRecord parsed;
    ASSERT_TRUE(ParseUnitRecord(c.text, c.context, parsed)) << c.text;
    const UnitRecord& kept = frame.frameUnits.back();
    EXPECT_TRUE(SameBits(kept, parsed)) << c.text;
    for (const double v : {kept.sceneX, kept.sceneY, kept.heading})
      EXPECT_TRUE(std::isfinite(static_cast<float>(v))) << c.text;
  }
  UnitRecord largest;
  ASSERT_TRUE(ParseUnitRecord("0;340282346638528859811704183484516925440;0;0;1;1;1;", kPlain, largest));
  EXPECT_EQ(largest.sceneY, static_cast<double>(FLT_MAX));
}

// A record kept from one context and placed again at another lies where the same text arriving
// with that context lies, bit for bit; where the frame would drop it, the placing says so. North
// and east stay as sent.
TEST(Datagram, ARecordPlacedAtAnotherScaleIsTheRecordThatArrivesAtIt) {
  const char* const texts[] = {"0;-355.7;0;617.3;1;1;1;", "1;-300;0;500;9;4;2;", "2;120.5;45;-30,25;2;1;6;",
                               "1;0.1;0;0.3;1;1;1;", "2;3e38;0;-1e-300;1;1;1;"};
  float scale = 1;
  std::vector<PositionContext> contexts;
  for (int i = 0; i < 12; ++i) contexts.push_back({-155, 465, scale *= 1.2f});
  contexts.push_back({450, 640, 1 / 1.2f});
  contexts.push_back({0, 0, 3e-7f});
  for (const char* text : texts) {
    UnitRecord first;
    ASSERT_TRUE(ParseUnitRecord(text, kPlain, first)) << text;
    UnitRecord sent;
    ASSERT_TRUE(ParseUnitRecord(text, contexts[0], sent)) << text;
    EXPECT_EQ(sent.north, first.sceneY) << text;
    EXPECT_EQ(sent.east, first.sceneX) << text;
    for (const PositionContext& context : contexts) {
      SCOPED_TRACE(context.viewScale);
      UnitRecord placed = sent;
      FrameAssembly arriving;
      EXPECT_EQ(PlaceRecordAt(placed, context), arriving.AddUnitDatagram(text, context)) << text;
      UnitRecord parsed;
      ASSERT_TRUE(ParseUnitRecord(text, context, parsed)) << text;
      EXPECT_TRUE(SameBits(placed, parsed)) << text;
    }
  }
}

TEST(Datagram, AFrameHoldsAtMost65535Records) {
  FrameAssembly frame;
  for (std::size_t i = 0; i < FrameAssembly::kMaxRecords; ++i)
    ASSERT_TRUE(frame.AddUnitDatagram("1;1;1;1;1;1;1;", kPlain));
  EXPECT_EQ(frame.frameUnitCount, 65535);
  EXPECT_FALSE(frame.AddUnitDatagram("1;1;1;1;1;1;1;", kPlain));
  EXPECT_EQ(frame.frameUnitCount, 65535);
  EXPECT_EQ(frame.frameUnits.size(), 65535u);
  frame.Clear();
  EXPECT_EQ(frame.frameUnitCount, 0);
  EXPECT_TRUE(frame.AddUnitDatagram("1;1;1;1;1;1;1;", kPlain));
}

}  // namespace
}  // namespace vostrell::telemetry
