// The unit labels and the threat warning through the session: labels of a formation in the tools'
// picture without overlaps, the hidden labels' count, priorities (own, selected, threat holders),
// hovering a hidden label's icon, and the warning entering, leaving, hovering at the edge, two
// threats, no side and no type table, frame by frame as the datagrams come.
#include <set>

#include "session/session_tools_fixture.h"
#include "session/unit_label_layout.h"
#include "session/unit_labels.h"

namespace vostrell::session {
namespace {

constexpr geo::MapPoint kBatumi{617.309, -355.740};

// The type list of these tests: "Unit 1" ... "Unit 99" (9 1 k, no range), two launchers with rings.
telemetry::UnitTypeNames Names() {
  std::string text =
      "9 4 2 samA sam 40km Medium-range missile launcher\n9 4 3 samB sam 60km Long-range launcher\n";
  for (int k = 1; k < 100; ++k)
    text += "9 1 " + std::to_string(k) + " pnzA air - Unit " + std::to_string(k) + "\n";
  std::string message;
  telemetry::UnitTypeNames names = telemetry::UnitTypeNames::FromText(text, "unit_types.txt", message);
  EXPECT_EQ(message, "");
  return names;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

struct Box {
  float left, top, right, bottom;
  bool Overlaps(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

// A label as drawn: its box (a wide stroke, ends reaching half its width beyond its points) and
// its first line.
struct DrawnLabel {
  Box box;
  std::string firstLine;
};

std::vector<DrawnLabel> LabelsOf(const view::ToolsPicture& picture) {
  std::vector<Box> boxes;
  for (const view::ToolsPicture::Stroke& s : picture.unitLabels.strokes) {
    if (s.width <= 1 || s.points.size() != 2) continue;  // leader lines are thin
    const float half = s.width / 2;
    const auto [x0, y0] = s.points[0];
    const auto [x1, y1] = s.points[1];
    boxes.push_back(
        {std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half});
  }
  EXPECT_EQ(boxes.size(), picture.unitLabels.texts.size());
  std::vector<DrawnLabel> labels;
  for (std::size_t i = 0; i < boxes.size() && i < picture.unitLabels.texts.size(); ++i) {
    const view::ToolsPicture::Text& text = picture.unitLabels.texts[i];
    // The text starts inside its box, at the padding.
    EXPECT_NEAR(text.x, boxes[i].left + UnitLabelLayout::kPadding, 0.01);
    EXPECT_NEAR(text.y, boxes[i].top + UnitLabelLayout::kPadding, 0.01);
    const std::string all = Utf8(text.text);
    labels.push_back({boxes[i], all.substr(0, all.find('\r'))});
  }
  return labels;
}

class LabelsSession : public SessionTools {
 protected:
  void StartWith(const std::string& tools) {
    Start(tools);
    session.SetUnitTypes(session.UnitTypes(), Names());
  }
  // Where a map point lies in the view (scale 1: a pixel per km, y down).
  std::pair<float, float> InWindow(geo::MapPoint p) const { return ViewNow().ToWindow(p); }
  // A frame: the own unit at `own` (none: no own unit), then the others.
  void Frame(std::optional<geo::MapPoint> own, const std::vector<std::string>& others) {
    if (own) session.OnDatagram(Unit('0', own->x, own->y, "1;1;1"));
    for (const std::string& record : others) session.OnDatagram(record);
    session.OnDatagram("*");
  }
  // Unit k of the type list ("Unit k").
  static std::string Numbered(char coalition, geo::MapPoint at, int k) {
    return Unit(coalition, at.x, at.y, ("9;1;" + std::to_string(k)).c_str());
  }
  // The icon boxes of the units at `points` (16-pixel icons, upright as the records' heading 0 sets them).
  std::vector<Box> Icons(const std::vector<geo::MapPoint>& points) const {
    std::vector<Box> icons;
    for (const geo::MapPoint& p : points) {
      const auto [x, y] = InWindow(p);
      icons.push_back({x - 8, y - 8, x + 8, y + 8});
    }
    return icons;
  }
};

void ExpectNoOverlaps(const std::vector<DrawnLabel>& labels, const std::vector<Box>& icons) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(labels[i].box.Overlaps(labels[j].box))
          << labels[i].firstLine << " / " << labels[j].firstLine;
    for (const Box& icon : icons) EXPECT_FALSE(labels[i].box.Overlaps(icon)) << labels[i].firstLine;
  }
}

TEST_F(LabelsSession, AFormationIsLabelledWithoutOverlapsAtEveryLevel) {
  StartWith("Labels=1\n");
  // Four aircraft 20 km apart (20 pixels: the 16-pixel icons nearly touch) west of the own unit.
  std::vector<geo::MapPoint> points = {kBatumi};
  std::vector<std::string> records;
  for (int k = 1; k <= 4; ++k) {
    const geo::MapPoint p{kBatumi.x - 20.0 * k, kBatumi.y + (k % 2) * 20.0};
    points.push_back(p);
    records.push_back(Numbered('1', p, k));
  }
  struct Case {
    MenuCommand level;
    std::size_t lines;
  } cases[] = {{MenuCommand::LabelsType, 1},
               {MenuCommand::LabelsTypeSpeed, 2},
               {MenuCommand::LabelsTypeSpeedBullseye, 2}};  // no reference point: no bullseye line
  // Frames a second apart: the tracks have a speed (standing: "0 kt").
  auto second = 100s;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    EXPECT_TRUE(session.Run(c.level).redraw);
    for (int i = 0; i < 2; ++i) {
      session.SetNow(Clock::time_point(second += 1s));
      Frame(kBatumi, records);
    }
    const view::ToolsPicture picture = session.ToolsDrawing();
    const std::vector<DrawnLabel> labels = LabelsOf(picture);
    ASSERT_EQ(labels.size(), 5u);  // the own unit's too
    std::set<std::string> names;
    for (const DrawnLabel& label : labels) names.insert(label.firstLine);
    EXPECT_EQ(names, (std::set<std::string>{"1.1.1", "Unit 1", "Unit 2", "Unit 3", "Unit 4"}));
    for (const auto& text : picture.unitLabels.texts)
      EXPECT_EQ(static_cast<std::size_t>(view::LineCount(text.text)), c.lines);
    ExpectNoOverlaps(labels, Icons(points));
    // Nothing hidden: no count in the overlay.
    EXPECT_TRUE(picture.onTop.texts.empty());
  }
  // Off: no label, and the picture is empty again.
  session.Run(MenuCommand::LabelsOff);
  EXPECT_TRUE(session.ToolsDrawing().unitLabels.Empty());
  EXPECT_EQ(session.CurrentSettings().tools.labels, 0);
  EXPECT_TRUE(MarkOfItem(session, "LabelsOff").marked);
}

TEST_F(LabelsSession, SpeedAndBullseyeLinesComeFromTheTracksAndTheReferencePoint) {
  StartWith("Labels=3\nReferenceCaucasus=617.309,-355.74\n");
  // A unit 30 km north of the reference point flying east at 0.25 km/s: two frames a second apart.
  session.SetNow(Clock::time_point(100s));
  Frame(std::nullopt, {Numbered('2', {kBatumi.x, kBatumi.y + 30}, 7)});
  session.SetNow(Clock::time_point(101s));
  Frame(std::nullopt, {Numbered('2', {kBatumi.x + 0.25, kBatumi.y + 30}, 7)});
  const view::ToolsPicture picture = session.ToolsDrawing();
  ASSERT_EQ(picture.unitLabels.texts.size(), 1u);
  const std::u16string& text = picture.unitLabels.texts[0].text;
  // The lines are the label texts' own for the tracked motion and the reference point.
  const std::u16string expected =
      u"Unit 7\r" +
      SpeedTrackText(*GroundMotionOf(maps::ProfileOf(maps::Terrain::Caucasus).frame,
                                     {kBatumi.x + 0.25, kBatumi.y + 30}, 0.25, 0),
                     base::Language::English) +
      u"\r" +
      BullseyeText(maps::ProfileOf(maps::Terrain::Caucasus).frame, kBatumi,
                   {kBatumi.x + 0.25, kBatumi.y + 30}, RingsUnit::Km, base::Language::English);
  EXPECT_EQ(text, expected);
  EXPECT_NE(Utf8(text).find(" kt "), std::string::npos) << Utf8(text);
  EXPECT_NE(Utf8(text).find("BE 0"), std::string::npos) << Utf8(text);
  // In Russian the speed is in km/h.
  session.Run(MenuCommand::SelectRussian);
  EXPECT_NE(session.ToolsDrawing().unitLabels.texts.at(0).text.find(u" км/ч "), std::u16string::npos);
}

// A block of 48 aircraft 18 km apart north of the own unit: far more labels than fit between the
// icons; only the block's edges have room.
class CrowdedLabels : public LabelsSession {
 protected:
  void SetUp() override {
    for (int row = 0; row < 6; ++row)
      for (int column = 0; column < 8; ++column) {
        const int k = row * 8 + column + 1;
        const geo::MapPoint p{kBatumi.x - 70 + column * 18.0, kBatumi.y + 20 + row * 18.0};
        crowd.push_back(p);
        records.push_back(Numbered('2', p, k));
      }
  }
  std::vector<geo::MapPoint> crowd;
  std::vector<std::string> records;
};

TEST_F(CrowdedLabels, HiddenLabelsAreCountedAndTheOwnAlwaysShows) {
  StartWith("Labels=1\n");
  Frame(kBatumi, records);
  const view::ToolsPicture picture = session.ToolsDrawing();
  const std::vector<DrawnLabel> labels = LabelsOf(picture);
  std::vector<geo::MapPoint> icons = crowd;
  icons.push_back(kBatumi);
  ExpectNoOverlaps(labels, Icons(icons));
  ASSERT_LT(labels.size(), 49u);
  ASSERT_GT(labels.size(), 0u);
  const std::size_t hidden = 49 - labels.size();
  ASSERT_EQ(picture.onTop.texts.size(), 1u);
  EXPECT_EQ(picture.onTop.texts[0].text, HiddenLabelsText(hidden, base::Language::English));
  EXPECT_TRUE(
      std::any_of(labels.begin(), labels.end(), [](const DrawnLabel& l) { return l.firstLine == "1.1.1"; }));
  // The count follows the language.
  session.Run(MenuCommand::SelectRussian);
  EXPECT_EQ(session.ToolsDrawing().onTop.texts.at(0).text, HiddenLabelsText(hidden, base::Language::Russian));
}

TEST_F(CrowdedLabels, HoveringAHiddenLabelsIconShowsIt) {
  StartWith("Labels=1\n");
  Frame(kBatumi, records);
  const std::vector<DrawnLabel> before = LabelsOf(session.ToolsDrawing());
  std::set<std::string> shown;
  for (const DrawnLabel& l : before) shown.insert(l.firstLine);
  // The first unit of the block whose label is hidden.
  int hiddenUnit = 0;
  for (int k = 1; k <= 48 && hiddenUnit == 0; ++k)
    if (!shown.count("Unit " + std::to_string(k))) hiddenUnit = k;
  ASSERT_NE(hiddenUnit, 0);
  const auto [x, y] = InWindow(crowd[static_cast<std::size_t>(hiddenUnit - 1)]);
  EXPECT_TRUE(session.PointerMove(x + 3, y - 2).redraw);
  const std::vector<DrawnLabel> hovered = LabelsOf(session.ToolsDrawing());
  const std::string name = "Unit " + std::to_string(hiddenUnit);
  EXPECT_TRUE(
      std::any_of(hovered.begin(), hovered.end(), [&](const DrawnLabel& l) { return l.firstLine == name; }));
  // No two labels overlap, the hovered one included (it may cover icons where no place was free).
  for (std::size_t i = 0; i < hovered.size(); ++i)
    for (std::size_t j = i + 1; j < hovered.size(); ++j)
      EXPECT_FALSE(hovered[i].box.Overlaps(hovered[j].box));
  // Moving within the same icon asks for no redraw; leaving the view does.
  EXPECT_FALSE(session.PointerMove(x + 2, y - 1).redraw);
  EXPECT_TRUE(session.PointerLeave().redraw);
  EXPECT_FALSE(session.PointerLeave().redraw);
}

TEST_F(CrowdedLabels, TheSelectedUnitAndThreatRingHoldersComeBeforeTheRest) {
  // A blue launcher in the block's bottom row, 39.4 km from the own unit: its 40 km ring holds it,
  // though three units of the row are nearer.
  const geo::MapPoint launcher = crowd[2];
  records[2] = Unit('2', launcher.x, launcher.y, "9;4;2");
  StartWith("Labels=1\nThreatWarning=1\nSide=red\n");
  Frame(kBatumi, records);
  ASSERT_TRUE(session.Threat().active);
  // A unit of the block's top row whose label its neighbours' took the room of.
  std::set<std::string> shown;
  for (const DrawnLabel& l : LabelsOf(session.ToolsDrawing())) shown.insert(l.firstLine);
  EXPECT_TRUE(shown.count("Medium-range missile launcher"));
  int hiddenUnit = 0;
  for (int k = 41; k <= 48 && hiddenUnit == 0; ++k)
    if (!shown.count("Unit " + std::to_string(k))) hiddenUnit = k;
  ASSERT_NE(hiddenUnit, 0);
  TrackId track = kNoTrack;
  const geo::MapPoint at = crowd[static_cast<std::size_t>(hiddenUnit - 1)];
  for (const UnitListRow& row : session.UnitList())
    if (std::abs(row.xKm - session.LoadedMap().mapOffsetX - at.x) < 1e-6 &&
        std::abs(row.yKm - session.LoadedMap().mapOffsetY - at.y) < 1e-6)
      track = row.track;
  ASSERT_NE(track, kNoTrack);
  EXPECT_TRUE(session.SelectUnit(track).redraw);
  EXPECT_FALSE(session.SelectUnit(track).redraw);
  // Past the two seconds in which a label keeps its place by choice.
  session.SetNow(Clock::time_point(10s));
  const std::vector<DrawnLabel> labels = LabelsOf(session.ToolsDrawing());
  std::set<std::string> now;
  for (const DrawnLabel& l : labels) now.insert(l.firstLine);
  EXPECT_TRUE(now.count("1.1.1"));
  EXPECT_TRUE(now.count("Unit " + std::to_string(hiddenUnit))) << hiddenUnit;
  EXPECT_TRUE(now.count("Medium-range missile launcher"));
  std::vector<geo::MapPoint> icons = crowd;
  icons.push_back(kBatumi);
  ExpectNoOverlaps(labels, Icons(icons));
}

// Six labels 700 pixels wide in the middle of the view: only bands above and below a row of units
// can hold them, fewer bands than labels. The launcher is the farthest of the row from the own unit,
// yet its ring holds it: its label comes before those of the nearer units.
TEST_F(LabelsSession, AThreatRingHoldersLabelComesBeforeNearerUnits) {
  StartWith("Labels=1\nThreatWarning=1\nSide=red\n");
  const std::string wide(100, 'W');
  std::string types = "9 4 2 samA sam 40km " + wide + "L\n";
  for (int k = 1; k <= 5; ++k)
    types += "9 1 " + std::to_string(k) + " pnzA air - " + wide + std::to_string(k) + "\n";
  std::string message;
  session.SetUnitTypes(session.UnitTypes(),
                       telemetry::UnitTypeNames::FromText(types, "unit_types.txt", message));
  ASSERT_EQ(message, "");
  const geo::MapPoint own{kBatumi.x, kBatumi.y - 30};
  std::vector<std::string> records;
  for (int k = 1; k <= 5; ++k) records.push_back(Numbered('2', {kBatumi.x - 30 + 10.0 * k, kBatumi.y}, k));
  // 39.4 km from the own unit; the others are 30 to 36 km from it.
  records.push_back(Unit('2', kBatumi.x + 25.5, kBatumi.y, "9;4;2"));
  Frame(own, records);
  ASSERT_TRUE(session.Threat().active);
  std::set<std::string> shown;
  for (const DrawnLabel& l : LabelsOf(session.ToolsDrawing()))
    shown.insert(l.firstLine.size() > 100 ? l.firstLine.substr(100) : l.firstLine);
  EXPECT_TRUE(shown.count("L"));
  // Not every label found room: the launcher's took one a nearer unit would have had.
  EXPECT_TRUE(shown.count("1.1.1"));
  EXPECT_LT(shown.size(), 7u);
  EXPECT_FALSE(session.ToolsDrawing().onTop.texts.empty());
}

// ---- the threat warning ----

class ThreatSession : public LabelsSession {
 protected:
  // The own unit `distance` km west of a blue 40 km launcher at Batumi (map plane).
  const view::ToolsPicture::Panel* Step(double distance, std::vector<std::string> more = {}) {
    std::vector<std::string> records = {Unit('2', kBatumi.x, kBatumi.y, "9;4;2")};
    for (std::string& r : more) records.push_back(std::move(r));
    Frame(geo::MapPoint{kBatumi.x - distance, kBatumi.y}, records);
    picture = session.ToolsDrawing();
    for (const view::ToolsPicture::Panel& panel : picture.onTop.panels)
      if (Utf8(panel.text).rfind("THREAT", 0) == 0) return &panel;
    return nullptr;
  }
  view::ToolsPicture picture;
};

TEST_F(ThreatSession, EnteringLeavingAndHoveringAtTheEdge) {
  StartWith("ThreatWarning=1\nSide=red\n");
  EXPECT_TRUE(MarkOfItem(session, "ThreatWarningItem").marked);
  struct Case {
    double distance;
    bool shown, entered;
  } cases[] = {{45, false, false},    {40.3, false, false}, {39.9, true, true},
               {40.5, true, false},   {40.79, true, false}, {39.8, true, false},
               {40.85, false, false}, {40.4, false, false}, {39.99, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const view::ToolsPicture::Panel* panel = Step(c.distance);
    EXPECT_EQ(panel != nullptr, c.shown);
    EXPECT_EQ(session.Threat().active, c.shown);
    EXPECT_EQ(session.Threat().entered, c.entered);
    if (!panel) continue;
    EXPECT_EQ(Utf8(panel->text).substr(0, 39), "THREAT  Medium-range missile launcher  ");
    EXPECT_EQ(panel->textColour.r, 1);
    EXPECT_EQ(panel->textColour.g, 0);
    EXPECT_EQ(panel->textColour.b, 0);
    // At the top, in the middle.
    EXPECT_EQ(panel->y, 5);
    EXPECT_GT(panel->x, 5);
    EXPECT_LT(panel->x, kWidth / 2.0f);
  }
  // Turned off: gone at once, and no warning for the next frame inside.
  session.Run(MenuCommand::ToggleThreatWarning);
  EXPECT_EQ(Step(10), nullptr);
  EXPECT_FALSE(session.CurrentSettings().tools.threatWarning);
}

TEST_F(ThreatSession, TwoThreatsShowTheNearestAndTheCountOfOthers) {
  StartWith("ThreatWarning=1\nSide=blue\n");
  // Flying blue, the red units are the threats: a 60 km launcher 50 km east and a 40 km one 30 km north.
  const view::ToolsPicture::Panel* panel = Step(100, {Unit('1', kBatumi.x - 50, kBatumi.y, "9;4;3"),
                                                      Unit('1', kBatumi.x - 100, kBatumi.y + 30, "9;4;2")});
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(session.Threat().count, 2u);
  const std::string text = Utf8(panel->text);
  EXPECT_EQ(text.rfind("THREAT  Medium-range missile launcher  ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "  +1") << text;
}

TEST_F(ThreatSession, NoSideAsksOnceAndNoTypeTableGivesNoWarning) {
  StartWith("");
  // Turning it on without a side asks for one; inside the ring nothing shows until it is given.
  EXPECT_TRUE(session.Run(MenuCommand::ToggleThreatWarning).askOwnSide);
  EXPECT_EQ(Step(10), nullptr);
  EXPECT_FALSE(session.Threat().active);
  const Effects answered = session.SetOwnSide(OwnSide::Red);
  EXPECT_TRUE(answered.redraw);
  EXPECT_EQ(session.CurrentSettings().tools.side, OwnSide::Red);
  // The answer shows the warning at once, without waiting for the next frame.
  EXPECT_TRUE(session.Threat().active);
  EXPECT_NE(Step(10), nullptr);
  // Off and on again: the side is known, no question.
  session.Run(MenuCommand::ToggleThreatWarning);
  EXPECT_FALSE(session.Run(MenuCommand::ToggleThreatWarning).askOwnSide);
  // No type table: no ranges, no warning.
  session.SetUnitTypes(session.UnitTypes(), {});
  EXPECT_EQ(Step(10), nullptr);
  EXPECT_FALSE(session.Threat().active);
}

}  // namespace
}  // namespace vostrell::session
