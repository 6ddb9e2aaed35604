// Which rings are kept in the picture under everything that moves, and when that picture is made again.
#include "view/ring_keeping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vostrell::view {
namespace {

using Ring = ToolsPicture::Ring;
constexpr Colour kRed{1, 0, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};

std::vector<int> Kept(const RingKeeper::Plan& plan) {
  std::vector<int> kept;
  for (std::size_t i = 0; i < plan.kept.size(); ++i)
    if (plan.kept[i]) kept.push_back(static_cast<int>(i));
  return kept;
}

// Runs the keeper over the same rings until they have settled; the last plan.
const RingKeeper::Plan& Settle(RingKeeper& keeper, const std::vector<Ring>& rings) {
  for (std::uint64_t i = 1; i < RingKeeper::kSettleFrames; ++i) {
    const RingKeeper::Plan& plan = keeper.Next(rings, true);
    EXPECT_EQ(plan.keptCount, 0u) << "frame " << i << ": not settled yet";
  }
  return keeper.Next(rings, true);
}

TEST(SnappedRing, PutsTheCentreOnAPixelsCentreAndTheRadiusOnAWholeNumber) {
  const Ring ring{10.3f, -4.6f, 39.5f, 2, kRed};
  const Ring snapped = SnappedRing(ring);
  EXPECT_EQ(snapped.cx, 10.5f);
  EXPECT_EQ(snapped.cy, -4.5f);
  EXPECT_EQ(snapped.radius, 40.0f);
  EXPECT_EQ(snapped, SnappedRing(snapped)) << "snapping twice changes nothing";
  EXPECT_LE(std::abs(snapped.cx - ring.cx), 0.5f);
  EXPECT_LE(std::abs(snapped.cy - ring.cy), 0.5f);
  EXPECT_LE(std::abs(snapped.radius - ring.radius), 0.5f);
  EXPECT_EQ(snapped.width, ring.width);
  EXPECT_EQ(snapped.colour, ring.colour);
  const Ring far = SnappedRing({1e30f, 0, 1, 1, kRed});
  EXPECT_TRUE(std::isfinite(far.cx));
}

TEST(DrawingOrderMatters, OnlyForRingsOfOtherColoursThatMayShareAPixel) {
  struct Case {
    const char* what;
    Ring a, b;
    bool matters;
  } cases[] = {
      {"crossing, other colours", {0, 0, 50, 1, kRed}, {60, 0, 50, 1, kBlue}, true},
      {"crossing, one colour", {0, 0, 50, 1, kRed}, {60, 0, 50, 1, kRed}, false},
      {"apart", {0, 0, 50, 1, kRed}, {200, 0, 50, 1, kBlue}, false},
      {"touching from outside", {0, 0, 50, 1, kRed}, {101, 0, 50, 1, kBlue}, true},
      {"small one inside the other's hole", {0, 0, 100, 1, kRed}, {10, 0, 20, 1, kBlue}, false},
      {"small one reaching the band", {0, 0, 100, 1, kRed}, {70, 0, 29, 1, kBlue}, true},
      {"same circle, other colours", {5, 5, 30, 1, kRed}, {5, 5, 30, 1, kBlue}, true},
      {"one translucent colour", {0, 0, 50, 1, {1, 0, 1, 0.4f}}, {10, 0, 50, 1, {1, 0, 1, 0.4f}}, false},
      {"not a number", {std::nanf(""), 0, 5, 1, kRed}, {500, 500, 5, 1, kBlue}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DrawingOrderMatters(c.a, c.b), c.matters);
    EXPECT_EQ(DrawingOrderMatters(c.b, c.a), c.matters);
  }
}

TEST(RingKeeper, KeepsSettledRingsAndMakesThePictureOnceWhileTheyStay) {
  RingKeeper keeper;
  const std::vector<Ring> rings{{10, 10, 5, 1, kRed}, {100, 10, 5, 1, kBlue}, {10, 100, 5, 1, kRed}};
  const RingKeeper::Plan& settled = Settle(keeper, rings);
  EXPECT_TRUE(settled.remake);
  EXPECT_EQ(Kept(settled), (std::vector<int>{0, 1, 2}));
  const RingKeeper::Plan& next = keeper.Next(rings, true);
  EXPECT_FALSE(next.remake) << "the picture serves";
  EXPECT_EQ(next.keptCount, 3u);
  EXPECT_TRUE(keeper.Next(rings, false).remake) << "a picture that no longer lies under the view";
  // A ring that moves is drawn over the picture at once, but the picture holds it where it was:
  // made again, without it, until it settles anew.
  std::vector<Ring> moved = rings;
  moved[1].cx += 3;
  const RingKeeper::Plan& after = keeper.Next(moved, true);
  EXPECT_TRUE(after.remake);
  EXPECT_EQ(Kept(after), (std::vector<int>{0, 2}));
  EXPECT_FALSE(keeper.Next(moved, true).remake);
  // A ring that comes is drawn over the kept picture, which still serves.
  moved.push_back({50, 50, 5, 1, kBlue});
  const RingKeeper::Plan& added = keeper.Next(moved, true);
  EXPECT_FALSE(added.remake);
  EXPECT_EQ(Kept(added), (std::vector<int>{0, 2}));
  // A kept ring that goes makes the picture again.
  moved.erase(moved.begin());
  EXPECT_TRUE(keeper.Next(moved, true).remake);
}

TEST(RingKeeper, LeavesOutAKeptRingThatAnEarlierRingOfAnotherColourWouldHaveCovered) {
  RingKeeper keeper;
  // Ring 1 crosses ring 0 (another colour), ring 2 meets ring 0 too but in ring 0's colour and lies
  // apart from ring 1, ring 3 lies apart from all.
  std::vector<Ring> rings{
      {0, 0, 50, 1, kBlue}, {60, 0, 50, 1, kRed}, {-30, 0, 20, 1, kBlue}, {400, 0, 5, 1, kRed}};
  Settle(keeper, rings);
  EXPECT_EQ(Kept(keeper.Next(rings, true)), (std::vector<int>{0, 1, 2, 3}));
  // Ring 0 moves: drawn over the picture, it would come after ring 1, which it crosses in another
  // colour, so ring 1 goes over the picture too; ring 2 shares ring 0's colour and stays kept.
  rings[0].cx = 2;
  const RingKeeper::Plan& plan = keeper.Next(rings, true);
  EXPECT_TRUE(plan.remake);
  EXPECT_EQ(Kept(plan), (std::vector<int>{2, 3}));
  // While they stay so, the picture serves.
  EXPECT_FALSE(keeper.Next(rings, true).remake);
}

TEST(RingKeeper, ARingListedTwiceIsKeptTwice) {
  RingKeeper keeper;
  const Ring translucent{20, 20, 10, 1, {1, 0, 1, 0.5f}};
  std::vector<Ring> rings{translucent, translucent};
  EXPECT_EQ(Settle(keeper, rings).keptCount, 2u);
  rings.pop_back();
  EXPECT_TRUE(keeper.Next(rings, true).remake) << "the picture holds it twice, the frame once";
}

}  // namespace
}  // namespace vostrell::view
