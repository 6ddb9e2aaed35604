// What each tool draws (tool_drawing.cpp) in the session's tools' picture: range rings through zoom
// steps, the measured line's label inside the view, nothing with every tool off, trails through
// frames and the view filter, threat rings through zoom steps and the map's darkening.
#include "session/session_tools_fixture.h"

namespace vostrell::session {
namespace {

TEST_F(SessionTools, RingsFollowTheOwnUnitAndTheZoom) {
  Start("Rings=10\n");
  EXPECT_TRUE(MarkOfItem(session, "Rings10Km").marked);
  EXPECT_TRUE(session.ToolsDrawing().Empty());  // no own unit shown yet
  OwnNorthOfBatumi();
  struct Case {
    MenuCommand command;
    float stepPixels;
  } cases[] = {
      {MenuCommand::None, 10},
      {MenuCommand::ZoomIn, 12},
      {MenuCommand::ZoomOut, 10},
      {MenuCommand::ZoomOut, 10 / 1.2f},
      {MenuCommand::Rings10Nm, 18.52f / 1.2f},
      {MenuCommand::Rings50Km, 50 / 1.2f},
  };
  for (const Case& c : cases) {
    session.Run(c.command);
    SCOPED_TRACE(static_cast<int>(c.command));
    const auto [cx, cy] = OwnInWindow();
    const view::ToolsPicture picture = session.ToolsDrawing();
    const auto& rings = picture.underRoute.rings;
    ASSERT_FALSE(rings.empty());
    ASSERT_LE(rings.size(), static_cast<std::size_t>(kMaxRings));
    EXPECT_TRUE(picture.underRoute.strokes.empty());
    // Rings closer than two labels' height have a label on every other ring.
    const bool crowded = c.stepPixels < kRingLabelSpacing;
    EXPECT_EQ(picture.underRoute.texts.size(), crowded ? rings.size() / 2 : rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i) {
      EXPECT_NEAR(rings[i].cx, cx, 0.01);
      EXPECT_NEAR(rings[i].cy, cy, 0.01);
      EXPECT_NEAR(rings[i].radius, (i + 1) * c.stepPixels, 0.01);
      // Thin and translucent over the map.
      EXPECT_EQ(rings[i].width, 1);
      EXPECT_LT(rings[i].colour.a, 0.8f);
    }
    for (const view::ToolsPicture::Text& label : picture.underRoute.texts) EXPECT_LT(label.colour.a, 1);
    // As many as reach the farthest corner of the view.
    const double farthest = std::max({std::hypot(cx, cy), std::hypot(kWidth - cx, cy),
                                      std::hypot(cx, kHeight - cy), std::hypot(kWidth - cx, kHeight - cy)});
    EXPECT_EQ(rings.size(),
              std::min<std::size_t>(kMaxRings, static_cast<std::size_t>(farthest / c.stepPixels)));
  }
  // The rings follow the unit to its next place.
  session.OnDatagram("0;-300;0;600;1;1;1;");
  session.OnDatagram("*");
  const auto [cx, cy] = OwnInWindow();
  const view::ToolsPicture moved = session.ToolsDrawing();
  const view::ToolsPicture::Ring& first = moved.underRoute.rings.at(0);
  EXPECT_NEAR(first.cx, cx, 0.01);
  EXPECT_NEAR(first.cy, cy, 0.01);
  EXPECT_NEAR(first.radius, 50 / 1.2f, 0.01);
  EXPECT_EQ(moved.underRoute.texts.at(1).text, u"100 km");
  session.Run(MenuCommand::RingsOff);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  EXPECT_TRUE(MarkOfItem(session, "RingsOff").marked);
  EXPECT_FALSE(MarkOfItem(session, "Rings50Km").marked);
}

// A font as wide as the map's widest digits and letters: every character 8 pixels on, lines 14 high.
view::GlyphMetrics WideFont() {
  view::GlyphMetrics metrics;
  metrics.lineHeight = 14;
  metrics.glyphs.resize(view::kGlyphCount, view::GlyphInfo{.advance = 8, .width = 8, .height = 12});
  return metrics;
}

// The distance from a point to the nearest point of a box.
double DistanceToBox(const view::PanelPlacement& box, float x, float y) {
  const double dx = std::max({box.left - x, 0.0f, x - box.right});
  const double dy = std::max({box.top - y, 0.0f, y - box.bottom});
  return std::hypot(dx, dy);
}

// The distance from a point to the segment from (x0, y0) to (x1, y1).
double DistanceToSegment(float px, float py, float x0, float y0, float x1, float y1) {
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0) : 0;
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// The measured line's label stays whole inside the view beside the line, whatever the drag: ends in
// the view, at its edges and corners, beyond them, and a line panned wholly out of the view.
TEST_F(SessionTools, TheMeasuringLabelStaysWholeInsideTheViewBesideTheLine) {
  Start();
  session.Run(MenuCommand::ToggleMeasure);
  const view::GlyphMetrics font = WideFont();
  struct Drag {
    float x0, y0, x1, y1;
    float panX = 0;  // a right drag after the measuring one
  } drags[] = {
      {100, 100, 300, 200},                   // room below and right of the end
      {100, 100, 700, 300},                   // the label would reach past the right edge
      {100, 100, 760, 300},                   //
      {100, 100, kWidth, 300},                // ends at the right edge
      {100, 100, kWidth + 400, 300},          // beyond it
      {400, 300, kWidth - 1, kHeight - 1},    // into the bottom-right corner
      {400, 300, kWidth + 50, kHeight + 80},  // beyond that corner
      {400, 300, 400, kHeight + 500},         // straight down beyond the bottom
      {400, 300, -300, -200},                 // beyond the top-left corner
      {700, 500, 0, 0},                       // into the top-left corner
      {10, 10, 5, 3},                         // a short line in the corner
      {500, 20, 780, 5},                      // along the top edge
      {700, 300, 760, 310, -2000},            // panned wholly out to the left
      {100, 100, 300, 200, 3000},             // panned wholly out to the right
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(std::to_string(d.x1) + ", " + std::to_string(d.y1) + " pan " + std::to_string(d.panX));
    session.PointerDown(d.x0, d.y0, PointerButton::Left);
    session.PointerMove(d.x1, d.y1);
    session.PointerUp();
    if (d.panX != 0) {
      session.PointerDown(0, 300, PointerButton::Right);
      session.PointerMove(d.panX, 300);
      session.PointerUp();
    }
    const view::ToolsPicture picture = session.ToolsDrawing();
    ASSERT_EQ(picture.onTop.panels.size(), 1u);
    ASSERT_EQ(picture.onTop.strokes.size(), 2u);
    const view::ToolsPicture::Panel& label = picture.onTop.panels[0];
    const view::PanelPlacement box = view::PlacePanel(label, font, kWidth, kHeight);
    // The whole text and its box.
    EXPECT_GE(box.right - box.left, view::TextWidth(label.text, font));
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, kWidth);
    EXPECT_LE(box.bottom, kHeight);
    const auto [x0, y0] = picture.onTop.strokes[0].points[0];
    const auto [x1, y1] = picture.onTop.strokes[0].points[1];
    if (d.panX != 0) continue;  // no part of the line to be beside
    if (x1 >= 0 && y1 >= 0 && x1 <= kWidth && y1 <= kHeight) {
      // Beside the end, leaving the end itself free.
      EXPECT_GT(DistanceToBox(box, x1, y1), 3);
      EXPECT_LT(DistanceToBox(box, x1, y1), 16);
    } else {
      // Beside the line where it leaves the view.
      double nearest = 1e9;
      for (float t = 0; t <= 1; t += 0.001f) {
        const float x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
        if (x >= 0 && y >= 0 && x <= kWidth && y <= kHeight)
          nearest = std::min(nearest, DistanceToBox(box, x, y));
      }
      EXPECT_LT(nearest, 16);
      EXPECT_GT(DistanceToSegment((box.left + box.right) / 2, (box.top + box.bottom) / 2, x0, y0, x1, y1), 5);
    }
  }
}

TEST_F(SessionTools, WithEveryToolOffNothingIsDrawnAndLeftDragsPan) {
  Start();
  OwnNorthOfBatumi();
  session.PointerMove(kPointerX, kPointerY);
  session.Tick(Clock::now() + 1h);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  const float x = session.Scene().camera.Position().x;
  EXPECT_FALSE(session.PointerMove(50, 50).redraw);  // no readout to follow the pointer
  session.PointerDown(50, 50, PointerButton::Left);
  session.PointerMove(70, 50);
  session.PointerUp();
  EXPECT_EQ(session.Scene().camera.Position().x, x - 20);
  for (const char* item : {"PositionItem", "MeasureItem", "DataWatchItem", "Rings10Km"})
    EXPECT_FALSE(MarkOfItem(session, item).marked) << item;
  EXPECT_TRUE(MarkOfItem(session, "RingsOff").marked);
  EXPECT_EQ(session.CurrentSettings().tools, ToolSettings{});
}

// Two units move on known straight paths, one frame a second: each trail holds a dot per second of
// its own unit's past positions for the trail time, fading with age, drawn for the units the view
// filter shows; a third standing still shows only its newest dot, the others lying under it; "quit"
// and a map load clear them.
TEST_F(SessionTools, TrailsAgeThroughFramesAndFollowTheViewFilter) {
  Start("Trails=30\n");
  EXPECT_TRUE(MarkOfItem(session, "Trails30S").marked);
  const Clock::time_point start = Clock::time_point{} + 1000s;
  // At scale 1 (a pixel a kilometre): the own unit goes east at 0.6 km/s, a red one north at
  // 0.8 km/s, a blue one stands.
  auto ownAt = [](int second) { return geo::MapPoint{600 + 0.6 * second, -330}; };
  auto redAt = [](int second) { return geo::MapPoint{610, -340 + 0.8 * second}; };
  const geo::MapPoint blueAt{590, -350};
  auto frameAt = [&](int second) {
    session.SetNow(start + std::chrono::seconds(second));
    session.OnDatagram(Unit('0', ownAt(second).x, ownAt(second).y, "1;1;1"));
    session.OnDatagram(Unit('1', redAt(second).x, redAt(second).y, "1;1;1"));
    session.OnDatagram(Unit('2', blueAt.x, blueAt.y, "1;1;1"));
    session.OnDatagram("*");
  };
  auto expectDotAt = [&](const view::ToolsPicture::Dot& dot, geo::MapPoint where, float alpha) {
    const auto [x, y] = ViewNow().ToWindow(where);
    EXPECT_NEAR(dot.x, x, 0.01);
    EXPECT_NEAR(dot.y, y, 0.01);
    EXPECT_EQ(dot.size, 4);
    EXPECT_NEAR(dot.colour.a, alpha, 1e-5);
  };
  struct Case {
    int lastSecond;    // frames run up to this second
    std::size_t dots;  // per trail
    int oldest;        // second of the oldest dot
  } cases[] = {{0, 1, 0}, {9, 10, 0}, {29, 30, 0}, {30, 30, 1}, {45, 30, 16}};
  int next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastSecond);
    for (; next <= c.lastSecond; ++next) frameAt(next);
    ASSERT_EQ(session.Trails().Trails().size(), 3u);
    EXPECT_EQ(session.Trails().Trails()[2].Count(), c.dots);
    const view::ToolsPicture picture = session.ToolsDrawing();
    const auto& dots = picture.underIcons.dots;
    ASSERT_EQ(dots.size(), 2 * c.dots + 1);
    // The own unit's trail first (its track came first), each oldest dot first.
    const float oldestAlpha = 1 - static_cast<float>(c.lastSecond - c.oldest) / 30;
    expectDotAt(dots[0], ownAt(c.oldest), oldestAlpha);
    expectDotAt(dots[c.dots - 1], ownAt(c.lastSecond), 1);
    expectDotAt(dots[c.dots], redAt(c.oldest), oldestAlpha);
    expectDotAt(dots[2 * c.dots - 1], redAt(c.lastSecond), 1);
    expectDotAt(dots[2 * c.dots], blueAt, 1);
    EXPECT_EQ(dots[0].colour.r, 1);
    EXPECT_EQ(dots[0].colour.b, 1);       // own: white
    EXPECT_EQ(dots[c.dots].colour.b, 0);  // red
  }
  // Only the own unit's trail while the filter shows only it; the red one is kept.
  session.Run(MenuCommand::ShowOwnOnly);
  EXPECT_EQ(session.ToolsDrawing().underIcons.dots.size(), 30u);
  session.Run(MenuCommand::ShowAllUnits);
  // After a zoom and the next frame, the newest dot lies under the own icon again.
  session.Run(MenuCommand::ZoomIn);
  frameAt(next++);
  {
    const view::ToolsPicture picture = session.ToolsDrawing();
    const auto [ox, oy] = OwnInWindow();
    const auto& newest = picture.underIcons.dots.at(29);
    EXPECT_NEAR(newest.x, ox, 0.01);
    EXPECT_NEAR(newest.y, oy, 0.01);
  }
  // "quit" clears the tracks and trails.
  session.OnDatagram("quit");
  EXPECT_EQ(session.Trails().DotCount(), 0u);
  EXPECT_TRUE(session.UnitTracker().Tracks().empty());
  EXPECT_TRUE(session.ToolsDrawing().underIcons.Empty());
  // So does a map load.
  frameAt(next++);
  frameAt(next++);
  EXPECT_EQ(session.Trails().DotCount(), 6u);
  Load(maps::Terrain::Caucasus);
  EXPECT_EQ(session.Trails().DotCount(), 0u);
  EXPECT_TRUE(session.UnitTracker().Tracks().empty());
  // Turned off, nothing is kept.
  frameAt(next++);
  session.Run(MenuCommand::TrailsOff);
  EXPECT_EQ(session.Trails().DotCount(), 0u);
  frameAt(next++);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  EXPECT_TRUE(MarkOfItem(session, "TrailsOff").marked);
}

// Threat rings: about the red and blue units whose type has a range, radius the range times the
// view scale through zoom steps, in the coalition's colour, once per site.
TEST_F(SessionTools, ThreatRingsTakeTheRangesThroughZoomSteps) {
  Start("Threats=1\n");
  EXPECT_TRUE(MarkOfItem(session, "ThreatsItem").marked);
  std::string message;
  session.SetUnitTypes(session.UnitTypes(), telemetry::UnitTypeNames::FromText(
                                                "9 4 2 samA sam 40km Medium-range missile launcher\n"
                                                "9 3 1 pnzA aaa 2.5km Towed twin anti-aircraft gun\n"
                                                "9 4 4 samB sam - Search radar\n"
                                                "1 1 1 aviaA air  Air-superiority fighter\n",
                                                "unit_types.txt", message));
  ASSERT_EQ(message, "");
  session.OnDatagram(Unit('0', 617.309, -345.740, "1;1;1"));
  session.OnDatagram(Unit('1', 620, -350, "9;4;2"));  // 40 km
  session.OnDatagram(Unit('1', 622, -351, "9;4;4"));  // a radar: no range
  session.OnDatagram(Unit('1', 624, -352, "1;1;1"));  // a fighter: no range
  session.OnDatagram(Unit('2', 610, -360, "9;3;1"));  // 2.5 km
  session.OnDatagram(Unit('2', 605, -365, "9;4;2"));  // two launchers of one site: one ring
  session.OnDatagram(Unit('2', 605, -365, "9;4;2"));
  session.OnDatagram(Unit('2', 630, -340, "7;7;7"));  // not in the list
  session.OnDatagram("*");
  struct Ring {
    geo::MapPoint centre;
    double rangeKm;
    bool red;
  };
  const Ring all[] = {{{620, -350}, 40, true}, {{610, -360}, 2.5, false}, {{605, -365}, 40, false}};
  struct Case {
    MenuCommand command;
    float scale;
  } cases[] = {{MenuCommand::None, 1},
               {MenuCommand::ZoomIn, 1.2f},
               {MenuCommand::ZoomOut, 1},
               {MenuCommand::ZoomOut, 1 / 1.2f}};
  for (const Case& c : cases) {
    session.Run(c.command);
    SCOPED_TRACE(c.scale);
    ASSERT_NEAR(session.ViewScale(), c.scale, 1e-5);
    const auto& rings = session.ToolsDrawing().underRoute.rings;
    ASSERT_EQ(rings.size(), std::size(all));
    for (std::size_t i = 0; i < rings.size(); ++i) {
      const auto [cx, cy] = ViewNow().ToWindow(all[i].centre);
      EXPECT_EQ(rings[i].width, 1);
      EXPECT_EQ(rings[i].colour.r, all[i].red ? 1 : 0);
      EXPECT_EQ(rings[i].colour.b, all[i].red ? 0 : 1);
      EXPECT_NEAR(rings[i].cx, cx, 0.01);
      EXPECT_NEAR(rings[i].cy, cy, 0.01);
      EXPECT_NEAR(rings[i].radius, all[i].rangeKm * c.scale, 0.01);
    }
  }
  // The view filter: blue only.
  session.Run(MenuCommand::ShowOwnAndBlue);
  EXPECT_EQ(session.ToolsDrawing().underRoute.rings.size(), 2u);
  session.Run(MenuCommand::ShowOwnOnly);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  session.Run(MenuCommand::ShowAllUnits);
  session.Run(MenuCommand::ToggleThreats);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
  EXPECT_FALSE(MarkOfItem(session, "ThreatsItem").marked);
  session.Run(MenuCommand::ToggleThreats);
  // A missing list: one line of message, no names, no rings.
  message.clear();
  session.SetUnitTypes(session.UnitTypes(),
                       telemetry::UnitTypeNames::Load(folder.Path() / "none.txt", message));
  EXPECT_NE(message, "");
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_TRUE(session.ToolsDrawing().Empty());
}

TEST_F(SessionTools, DimChoicesSetTheMapDarkening) {
  Start("Dim=25\n");
  struct Case {
    MenuCommand command;
    const char* item;
    float dim;
  } cases[] = {{MenuCommand::None, "Dim25", 0.25f},
               {MenuCommand::Dim75, "Dim75", 0.75f},
               {MenuCommand::Dim50, "Dim50", 0.5f},
               {MenuCommand::DimOff, "DimOff", 0}};
  for (const Case& c : cases) {
    session.Run(c.command);
    EXPECT_TRUE(MarkOfItem(session, c.item).marked) << c.item;
    EXPECT_FLOAT_EQ(session.ToolsDrawing().mapDim, c.dim) << c.item;
  }
  EXPECT_TRUE(session.ToolsDrawing().Empty());
}

}  // namespace
}  // namespace vostrell::session
