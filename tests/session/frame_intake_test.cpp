// The frames on their way to the icons (frame_intake.cpp): after zoom steps the icons, and the
// tools that work from the units' map positions, are where the same frame sent again puts them.
#include "session/session_tools_fixture.h"

namespace vostrell::session {
namespace {

// What the icons and the tools show, to compare a picture after zoom steps with the one the same
// frame sent again at that scale gives.
struct Shown {
  std::vector<std::tuple<bool, float, float, float, int>>
      icons;                                           // slots 0..2: seen, x, y, rotation, material
  std::vector<std::tuple<float, float, float>> rings;  // range and threat rings
  std::u16string readout;
  std::vector<UnitListRow> rows;
  bool operator==(const Shown&) const = default;
};

Shown ShownBy(const MapSession& session) {
  Shown shown;
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const view::SceneObject& icon = *session.UnitIcons().sprites[slot];
    shown.icons.emplace_back(icon.Visible(), icon.Position().x, icon.Position().y, icon.Rotation(),
                             icon.Material());
  }
  for (const auto& ring : session.ToolsDrawing().underRoute.rings)
    shown.rings.emplace_back(ring.cx, ring.cy, ring.radius);
  shown.readout = session.PositionReadout();
  shown.rows = session.UnitList();
  return shown;
}

// The tools and the icons work from the units' map positions: after zoom steps without a frame the
// readout's bearing and range from the own unit, the range and threat rings, the unit list and the
// icons are what the same frame sent again gives.
TEST_F(SessionTools, AfterZoomStepsIconsAndToolsAreWhereTheSameFrameSentAgainPutsThem) {
  Start("Position=1\nThreats=1\nRings=50\n");
  std::string message;
  session.SetUnitTypes(session.UnitTypes(),
                       telemetry::UnitTypeNames::FromText(
                           "9 4 2 samA sam 40km Medium-range missile launcher\n", "unit_types.txt", message));
  ASSERT_EQ(message, "");
  session.SetViewSize(kWidth, 613);
  session.PlaceCamera(0, 0);
  auto sendFrame = [&] {
    for (const char* text : {"0;-355.7;0;617.3;1;1;1;", "1;-300;0;500;9;4;2;", "*"}) session.OnDatagram(text);
  };
  sendFrame();
  session.PointerMove(5, 600);
  struct Case {
    int steps;                // zoom steps in (positive) or out
    const char16_t* bearing;  // the readout's line from the own unit, where checked by hand
  } cases[] = {
      {3, u"263° 469.3 km 253.4 NM"},  // GeographicLib: 263.2°, 469.27 km
      {-1, nullptr},
      {-5, nullptr},
      {2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    for (int i = 0; i < std::abs(c.steps); ++i)
      session.Run(c.steps > 0 ? MenuCommand::ZoomIn : MenuCommand::ZoomOut);
    const Shown zoomed = ShownBy(session);
    ASSERT_FALSE(zoomed.rings.empty());
    if (c.bearing) {
      EXPECT_EQ(zoomed.readout.substr(zoomed.readout.rfind(u'\r') + 1), c.bearing);
    }
    sendFrame();
    EXPECT_EQ(ShownBy(session), zoomed);
  }
}

}  // namespace
}  // namespace vostrell::session
