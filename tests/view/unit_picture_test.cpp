#include "view/unit_picture.h"

#include <gtest/gtest.h>

#include "telemetry/material_library.h"

namespace vostrell::view {
namespace {

using telemetry::kBlueColour;
using telemetry::kOwnColour;
using telemetry::kRedColour;
using telemetry::UnitRecord;

UnitRecord Unit(std::uint32_t coalitionColour, double x, double y, double heading = 0, std::int16_t l2 = 1,
                std::int16_t l3 = 1, std::int16_t l4 = 1) {
  return {coalitionColour, x, y, heading, {l2, l3, l4}};
}

class UnitPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.SetDefaults();
    MakeUnitPool(scene, pool, 16);
  }
  const SceneObject& Slot(std::size_t i) const { return *pool.sprites[i]; }
  std::size_t VisibleSlots() const {
    std::size_t n = 0;
    for (auto* s : pool.sprites) n += s->Visible();
    return n;
  }
  Scene scene;
  UnitPool pool;
  telemetry::UnitTypeTable table;
};

TEST_F(UnitPictureTest, PoolIsTheFirst1001ChildrenInvisibleAtTheirDepths) {
  ASSERT_EQ(scene.iconSprites.ChildCount(), 1001u);
  EXPECT_EQ(&scene.iconSprites.Child(0), pool.sprites[0]);
  EXPECT_EQ(Slot(0).Position(), (Vec3{0, 0, 0.22f}));
  EXPECT_EQ(Slot(1000).Position(), (Vec3{0, 0, 0.21f}));
  EXPECT_EQ(VisibleSlots(), 0u);
  EXPECT_EQ(Slot(5).Width(), 16);
  EXPECT_EQ(Slot(5).Material(), -1);
  EXPECT_EQ(IconEdge(3, 16), 48.0f);
  EXPECT_EQ(IconEdge(0, 16), 0.0f);
}

TEST_F(UnitPictureTest, FiltersAndSlots) {
  struct Case {
    std::uint8_t filter;
    std::size_t lastSlot;
    std::vector<double> xsInSlots;  // slots 1.. in order
  } cases[] = {
      {0, 3, {1, 2, 3}},  // red, blue, red all drawn
      {1, 2, {1, 3}},     // own and red: the blue one takes no slot
      {2, 1, {2}},        // own and blue
      {3, 0, {}},         // own only
      {7, 0, {}},         // unknown filter values act as own only
  };
  for (const auto& c : cases) {
    // Make every slot visible first: the update must hide what it does not use.
    for (auto* s : pool.sprites) s->SetVisible(true);
    const std::vector<UnitRecord> frame = {Unit(kRedColour, 1, 0), Unit(kBlueColour, 2, 0), Unit(0, 9, 9),
                                           Unit(kRedColour, 3, 0), Unit(kOwnColour, 50, 60)};
    EXPECT_EQ(UpdateUnitPicture(frame, c.filter, table, pool), c.lastSlot);
    for (std::size_t i = 0; i < c.xsInSlots.size(); ++i) EXPECT_EQ(Slot(i + 1).Position().x, c.xsInSlots[i]);
    EXPECT_EQ(VisibleSlots(), c.lastSlot + 1) << int(c.filter);
    EXPECT_EQ(Slot(0).Position().x, 50);
  }
}

TEST(ViewFilterRule, EachFilterValueShowsItsCoalitions) {
  struct Case {
    std::uint8_t filter;
    bool red, blue;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {7, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.filter));
    EXPECT_TRUE(ShownByFilter(c.filter, kOwnColour));
    EXPECT_EQ(ShownByFilter(c.filter, kRedColour), c.red);
    EXPECT_EQ(ShownByFilter(c.filter, kBlueColour), c.blue);
    EXPECT_FALSE(ShownByFilter(c.filter, 0));
  }
}

// The slot choice that the icons, the tracks' trails, the threat rings, the unit list and the
// observers' frames share: the frame's last own unit into slot 0 first, then the shown red and blue
// units in frame order, exactly as the picture places them.
TEST_F(UnitPictureTest, TheSlotChoiceVisitsWhatThePicturePlaces) {
  const std::vector<UnitRecord> frame = {
      Unit(kRedColour, 1, 0), Unit(kOwnColour, 40, 0),  Unit(kBlueColour, 2, 0), Unit(0, 9, 9),
      Unit(kRedColour, 3, 0), Unit(kOwnColour, 50, 60), Unit(kBlueColour, 4, 0)};
  for (const std::uint8_t filter : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(filter));
    std::vector<std::pair<std::size_t, std::size_t>> visits;
    const std::size_t last =
        ForEachIconSlot(std::span<const UnitRecord>(frame), filter,
                        [&](std::size_t i, std::size_t slot) { visits.emplace_back(i, slot); });
    EXPECT_EQ(UpdateUnitPicture(frame, filter, table, pool), last);
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits.front(), (std::pair<std::size_t, std::size_t>{5, kOwnSlot}));
    for (std::size_t k = 1; k < visits.size(); ++k) {
      EXPECT_EQ(visits[k].second, k);
      if (k > 1) {
        EXPECT_GT(visits[k].first, visits[k - 1].first);  // frame order
      }
      EXPECT_EQ(Slot(k).Position().x, frame[visits[k].first].sceneX);
    }
    EXPECT_EQ(visits.size(), VisibleSlots());
  }
  // Past the last slot the choice stops, as the picture does.
  std::vector<UnitRecord> many(1100, Unit(kRedColour, 1, 1));
  std::size_t visited = 0;
  EXPECT_EQ(
      ForEachIconSlot(std::span<const UnitRecord>(many), 0, [&](std::size_t, std::size_t) { ++visited; }),
      kUnitSlots - 1);
  EXPECT_EQ(visited, kUnitSlots - 1);
}

TEST_F(UnitPictureTest, WorkedExampleGivesHeli1TurnedByTheHeading) {
  UpdateUnitPicture(std::vector<UnitRecord>{{kRedColour, 419.75, 760.5, 45, 2, 1, 6}}, 0, table, pool);
  EXPECT_EQ(telemetry::IconMaterials()[Slot(1).Material()].name, "heli1");
  EXPECT_EQ(Slot(1).Position(), (Vec3{419.75f, 760.5f, 0.21f}));
  EXPECT_EQ(Slot(1).Rotation(), -45);
  EXPECT_TRUE(Slot(1).Visible());
  EXPECT_FALSE(Slot(0).Visible());  // no own unit yet: slot 0 untouched
}

TEST_F(UnitPictureTest, UprightMaterialsAndOwnSlotRules) {
  table.Set({9, 4, 1}, {124, 125, 126});  // samA
  table.Set({3, 8, 1}, {121, 122, 123});  // navyH
  UpdateUnitPicture(
      std::vector<UnitRecord>{Unit(kOwnColour, 1, 1, 30, 9, 4, 1), Unit(kBlueColour, 2, 2, 30, 3, 8, 1),
                              Unit(kOwnColour, 7, 7, 90, 3, 8, 1)},
      0, table, pool);
  // The second own record wins slot 0, and navyH0 turns.
  EXPECT_EQ(telemetry::IconMaterials()[Slot(0).Material()].name, "navyH0");
  EXPECT_EQ(Slot(0).Position().x, 7);
  EXPECT_EQ(Slot(0).Rotation(), -90);
  EXPECT_EQ(telemetry::IconMaterials()[Slot(1).Material()].name, "navyH2");
  EXPECT_EQ(Slot(1).Rotation(), -30);  // index 123 still turns
  UpdateUnitPicture(std::vector<UnitRecord>{Unit(kRedColour, 2, 2, 30, 9, 4, 1)}, 0, table, pool);
  EXPECT_EQ(telemetry::IconMaterials()[Slot(1).Material()].name, "samA1");
  EXPECT_EQ(Slot(1).Rotation(), 0);  // upright whatever its heading
  // A frame without an own unit leaves slot 0 as it was.
  EXPECT_TRUE(Slot(0).Visible());
  EXPECT_EQ(Slot(0).Position().x, 7);
}

TEST_F(UnitPictureTest, CodesOutsideTheTableShowTheUnknownIconOfTheirCoalition) {
  table.Set({1, 1, 1}, {-5, 500, 141});  // a table entry set by hand that names no materials
  const std::vector<UnitRecord> frame = {
      Unit(kRedColour, 1, 1, 0, 0, 1, 1), Unit(kBlueColour, 1, 1, 0, 18, 1, 1),
      Unit(kOwnColour, 1, 1, 0, 1, 106, 301), Unit(kRedColour, 1, 1, 0, 1, 1, 1),
      Unit(kBlueColour, 1, 1, 0, -1, -1, -1)};
  UpdateUnitPicture(frame, 0, table, pool);
  EXPECT_EQ(Slot(0).Material(), 1);  // unknown0
  EXPECT_EQ(Slot(1).Material(), 2);  // unknown1
  EXPECT_EQ(Slot(2).Material(), 3);  // unknown2
  EXPECT_EQ(Slot(3).Material(), 2);  // the red index 500 does not exist
  EXPECT_EQ(Slot(4).Material(), 3);
}

TEST_F(UnitPictureTest, MoreThanAThousandUnitsFillTheSlotsAndDropTheRest) {
  std::vector<UnitRecord> frame;
  for (int i = 0; i < 1500; ++i) frame.push_back(Unit(i % 2 ? kRedColour : kBlueColour, i, 0));
  EXPECT_EQ(UpdateUnitPicture(frame, 0, table, pool), 1000u);
  EXPECT_EQ(Slot(1000).Position().x, 999);
  EXPECT_EQ(VisibleSlots(), 1000u);
  HideAllUnits(pool);
  EXPECT_EQ(VisibleSlots(), 0u);
}

TEST(UnitPicture, WithoutAPoolNothingIsTouched) {
  Scene scene;
  UnitPool pool;
  telemetry::UnitTypeTable table;
  table.SetDefaults();
  EXPECT_EQ(UpdateUnitPicture(std::vector<UnitRecord>{Unit(kOwnColour, 1, 1)}, 0, table, pool), 0u);
  HideAllUnits(pool);
  SetUnitIconSize(pool, 32);
  EXPECT_EQ(scene.iconSprites.ChildCount(), 0u);
}

}  // namespace
}  // namespace vostrell::view
