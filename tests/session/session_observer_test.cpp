// The session's observers, with a recording observer on a real session and a small terrain: what
// each operation tells them and in which order, the units a completed frame carries (exactly those
// with icons, as placed), the view's placement after each move, and registering and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/user_error.h"
#include "session/map_session.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"

namespace vostrell::session {
namespace {

using namespace std::chrono_literals;
using vostrell::testing::ScratchFolder;

// Every event as a line of text, and the last frame's units and placement as they came.
struct Recorder : SessionObserver {
  std::vector<std::string> events;
  std::vector<ShownUnit> units;
  std::size_t unitsSent = 0;
  Clock::time_point frameTime{};
  std::vector<Clock::time_point> arrivals;
  ViewPlacement placement;

  void DatagramTaken(const MapSession&, std::string_view text, Clock::time_point arrival) override {
    events.push_back("datagram " + std::string(text));
    arrivals.push_back(arrival);
  }
  void FrameCompleted(const MapSession&, const CompletedFrame& frame) override {
    events.push_back("frame " + std::to_string(frame.units.size()));
    units.assign(frame.units.begin(), frame.units.end());
    unitsSent = frame.unitsSent;
    frameTime = frame.time;
  }
  void UnitsCleared(const MapSession&) override { events.push_back("cleared"); }
  void MapLoaded(const MapSession&, maps::Terrain terrain, const TerrainFiles& files) override {
    events.push_back(std::string("loaded ") + (terrain == maps::Terrain::Caucasus ? "caucasus" : "nttr") +
                     (files.mapErrors[0] ? " failed" : ""));
  }
  void ViewChanged(const MapSession&, const ViewPlacement& view) override {
    events.push_back("view");
    placement = view;
  }
  void ToolsChanged(const MapSession&) override { events.push_back("tools"); }
  void SettingsChanged(const MapSession&) override { events.push_back("settings"); }
};

class SessionObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vostrell::testing::WriteTerrains(folder);
    telemetry::UnitTypeTable types;
    types.SetDefaults();
    session.SetUnitTypes(types, {});
    session.SetViewSize(813, 590);
    session.AddObserver(&heard);
  }
  void Load(maps::Terrain terrain) {
    ASSERT_FALSE(session.LoadTerrain(terrain, ReadTerrainFiles(terrain), diagnostics).error);
  }
  std::vector<std::string> Take() { return std::exchange(heard.events, {}); }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MapSession session;
  Recorder heard;
  std::ostringstream diagnostics;
};

TEST_F(SessionObserverTest, AScriptedStreamTellsEachStepInOrder) {
  Load(maps::Terrain::Caucasus);
  EXPECT_EQ(Take(), (std::vector<std::string>{"loaded caucasus", "view"}));

  const Clock::time_point t0 = Clock::time_point{} + 100s;
  const std::vector<std::string> stream = {"1;-250;90;330;1;1;1;", "0;-250;0;250;1;1;1;",
                                           "2;-330;180;250;1;1;1;", "*"};
  for (std::size_t i = 0; i < stream.size(); ++i) session.TakeDatagram(stream[i], t0 + i * 1ms);
  EXPECT_EQ(Take(), (std::vector<std::string>{"datagram " + stream[0], "datagram " + stream[1],
                                              "datagram " + stream[2], "datagram *", "frame 3"}));
  EXPECT_EQ(heard.arrivals.back(), t0 + 3ms);
  EXPECT_EQ(heard.frameTime, t0 + 3ms);
  EXPECT_EQ(heard.unitsSent, 3u);

  session.TakeDatagram("quit", t0 + 1s);
  EXPECT_EQ(Take(), (std::vector<std::string>{"datagram quit", "cleared"}));
  // An end of frame without units completes no frame.
  session.TakeDatagram("*", t0 + 2s);
  EXPECT_EQ(Take(), (std::vector<std::string>{"datagram *"}));
}

TEST_F(SessionObserverTest, AFrameCarriesTheUnitsWithIconsAsPlaced) {
  Load(maps::Terrain::Caucasus);
  // Red first in the frame, then the own unit, blue, a unit of no coalition and a second own unit:
  // the own unit shown is the frame's last, first in the list; then red and blue in frame order.
  for (const char* text : {"1;-250;90;330;1;1;1;", "0;-250;45;250;1;1;1;", "2;-330;180;250;2;1;1;",
                           "7;-300;0;300;1;1;1;", "0;-240;30;260;1;1;1;", "*"})
    session.OnDatagram(text);
  const view::UnitPool& icons = session.UnitIcons();
  ASSERT_EQ(heard.units.size(), 3u);
  const std::uint32_t colours[] = {telemetry::kOwnColour, telemetry::kRedColour, telemetry::kBlueColour};
  const double east[] = {260, 330, 250}, north[] = {-240, -250, -330}, heading[] = {30, 90, 180};
  for (std::size_t slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    const ShownUnit& unit = heard.units[slot];
    EXPECT_EQ(unit.coalitionColour, colours[slot]);
    // Map units with the terrain's offset, as the tracks hold them.
    EXPECT_NEAR(unit.xKm, east[slot] - 155, 1e-9);
    EXPECT_NEAR(unit.yKm, north[slot] + 465, 1e-9);
    EXPECT_EQ(unit.heading, heading[slot]);
    EXPECT_EQ(unit.material, icons.sprites[slot]->Material());
    EXPECT_EQ(unit.rotation, icons.sprites[slot]->Rotation());
    EXPECT_TRUE(icons.sprites[slot]->Visible());
    EXPECT_NE(unit.track, kNoTrack);
  }
  EXPECT_EQ(heard.units[2].type.l2, 2);
  EXPECT_EQ(heard.unitsSent, 5u);

  // The view filter "own and red" leaves the blue unit without an icon, and out of the frame.
  session.Run(CommandOf(MenuGroup::ViewFilter, Raw(ViewFilter::OwnAndRed)));
  for (const char* text : {"1;-250;90;330;1;1;1;", "0;-250;45;250;1;1;1;", "2;-330;180;250;1;1;1;", "*"})
    session.OnDatagram(text);
  ASSERT_EQ(heard.units.size(), 2u);
  EXPECT_EQ(heard.units[0].coalitionColour, telemetry::kOwnColour);
  EXPECT_EQ(heard.units[1].coalitionColour, telemetry::kRedColour);
}

TEST_F(SessionObserverTest, AFrameBeyondThePoolCarriesOnlyTheUnitsThatGotAnIcon) {
  Load(maps::Terrain::Caucasus);
  for (int i = 0; i < 1100; ++i) session.OnDatagram("1;-250;90;" + std::to_string(200 + i % 100) + ";1;1;1;");
  session.OnDatagram("*");
  EXPECT_EQ(heard.units.size(), view::kUnitSlots - 1);
  EXPECT_EQ(heard.unitsSent, 1100u);
}

TEST_F(SessionObserverTest, EveryMoveOfTheViewTellsWhereItLies) {
  Load(maps::Terrain::Caucasus);
  Take();
  struct Move {
    const char* name;
    std::function<void()> run;
  } moves[] = {
      {"zoom in", [&] { session.ZoomIn(); }},
      {"zoom out", [&] { session.ZoomOut(); }},
      {"camera", [&] { session.PlaceCamera(12, 34); }},
      {"resize", [&] { session.SetViewSize(700, 500); }},
      {"pan",
       [&] {
         session.PointerDown(100, 100);
         session.PointerMove(110, 95);
         session.PointerUp();
       }},
      {"tracking",
       [&] {
         session.Run(MenuCommand::ToggleTracking);
         Take();
         session.OnDatagram("0;-250;0;250;1;1;1;");
         session.OnDatagram("*");
       }},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    Take();
    move.run();
    const std::vector<std::string> events = Take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "view"), 1);
    EXPECT_EQ(heard.placement, session.Placement());
  }
  EXPECT_EQ(heard.placement.width, 700);
  EXPECT_EQ(heard.placement.offsetX, -155);
  // A resize to the size the view has already moves nothing.
  session.SetViewSize(700, 500);
  EXPECT_TRUE(Take().empty());
}

TEST_F(SessionObserverTest, ToolAndSettingsCommandsTellWhatChanged) {
  Load(maps::Terrain::Caucasus);
  Take();
  struct Case {
    MenuCommand command;
    std::vector<std::string> events;
  } cases[] = {
      {MenuCommand::ToggleMeasure, {"tools"}},
      {MenuCommand::SetReferencePoint, {"tools"}},
      {MenuCommand::ToggleThreats, {"tools", "settings"}},
      {MenuCommand::ToggleDataWatch, {"tools", "settings"}},
      {CommandOf(MenuGroup::Language, Raw(Language::Russian)), {"settings"}},
      {CommandOf(MenuGroup::IconSize, Raw(IconSize::X2)), {"settings"}},
      {MenuCommand::ToggleTracking, {"settings"}},
      {MenuCommand::ClearRoute, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    session.Run(c.command);
    EXPECT_EQ(Take(), c.events);
  }
  // The armed reference click lands on the map: the tools change, and the view does not pan.
  session.PointerDown(400, 300, PointerButton::Left);
  EXPECT_EQ(Take(), (std::vector<std::string>{"tools"}));
  // A measuring drag tells each new end of the line.
  session.PointerDown(100, 100, PointerButton::Left);
  session.PointerMove(150, 120);
  session.PointerMove(150, 120);
  session.PointerMove(160, 120);
  session.PointerUp();
  EXPECT_EQ(Take(), (std::vector<std::string>{"tools", "tools"}));
  session.ApplyNetSetup("4000");
  EXPECT_EQ(Take(), (std::vector<std::string>{"settings"}));
}

TEST_F(SessionObserverTest, AnObserverHearsOnceAndNothingAfterLeaving) {
  Recorder second;
  session.AddObserver(&heard);  // a second registration is the same one
  session.AddObserver(&second);
  session.OnDatagram("quit");
  EXPECT_EQ(Take(), (std::vector<std::string>{"datagram quit", "cleared"}));
  EXPECT_EQ(second.events, (std::vector<std::string>{"datagram quit", "cleared"}));
  session.RemoveObserver(&heard);
  session.OnDatagram("quit");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(second.events.size(), 4u);
  // A load that fails at a reader is told all the same, with the files it read.
  session.RemoveObserver(&second);
  session.AddObserver(&heard);
  TerrainFiles broken;
  broken.mapErrors[0] = std::make_exception_ptr(base::UserError("unreadable"));
  EXPECT_EQ(session.LoadTerrain(maps::Terrain::Nttr, broken, diagnostics).error, "unreadable");
  EXPECT_EQ(Take(), (std::vector<std::string>{"loaded nttr failed", "view"}));
}

// A rebuild (a replay's seek) tracks its frames and places only the last: the picture, the
// trails, the unit list, the centred view and the frame the observers hear last are those of the
// same datagrams taken one by one, whatever the frames between hold.
TEST(SessionRebuild, LeavesThePictureOfTheFramesTakenOneByOne) {
  ScratchFolder folder{"SessionRebuild"};
  vostrell::testing::WriteTerrains(folder);
  // A frame a second: the own unit (0), a red (1) and a blue (2) unit moving north.
  auto frame = [](int second, bool own, bool red, bool blue) {
    std::vector<std::string> texts;
    const auto unit = [&](int colour, double north, double east) {
      texts.push_back(std::to_string(colour) + ";" + std::to_string(north + second * 0.4) + ";" +
                      std::to_string(10 * second % 360) + ";" + std::to_string(east) + ";1;1;1;");
    };
    if (red) unit(1, -250, 330);
    if (own) unit(0, -240, 260);
    if (blue) unit(2, -330, 250);
    texts.push_back("*");
    return texts;
  };
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* name;
    std::vector<std::string> rebuilt;  // between BeginRebuild and EndRebuild
    std::vector<std::string> after;    // taken afterwards
    bool iconsShown;
  };
  const std::vector<std::string> records = {"1;-251;90;331;1;1;1;", "0;-241;0;261;1;1;1;"};
  const Case cases[] = {
      {"every frame whole",
       join({frame(0, true, true, true), frame(1, true, true, true), frame(2, true, true, true)}),
       {},
       true},
      // The own unit's icon stays where its last frame put it.
      {"the own unit gone from the last frame",
       join({frame(0, true, true, true), frame(1, true, true, false), frame(2, false, true, true)}),
       {},
       true},
      {"a quit in between",
       join({frame(0, true, true, true), {"quit"}, frame(1, false, true, true)}),
       {},
       true},
      {"a quit at the end",
       join({frame(0, true, true, true), frame(1, true, true, true), {"quit"}}),
       {},
       false},
      {"ends of frame completing nothing", join({{"*"}, frame(0, true, true, true), {"*", "*"}}), {}, true},
      {"a frame under assembly after the rebuild",
       join({frame(0, true, true, true), frame(1, true, true, true)}), join({records, {"*"}}), true},
      {"no frame at all", {"quit", "*"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapSession played, rebuilt;
    Recorder heardPlayed, heardRebuilt;
    std::ostringstream diagnostics;
    for (auto [session, heard] : {std::pair{&played, &heardPlayed}, std::pair{&rebuilt, &heardRebuilt}}) {
      telemetry::UnitTypeTable types;
      types.SetDefaults();
      session->SetUnitTypes(types, {});
      Settings settings;
      settings.trackOwn = 1;
      settings.tools.trailSeconds = 180;
      session->ApplySettings(settings);
      session->SetViewSize(813, 590);
      ASSERT_FALSE(
          session
              ->LoadTerrain(maps::Terrain::Caucasus, ReadTerrainFiles(maps::Terrain::Caucasus), diagnostics)
              .error);
      session->AddObserver(heard);
    }
    const Clock::time_point t0 = Clock::time_point{} + 100s;
    Clock::duration at{};
    Effects playedEffects, rebuiltEffects;
    rebuilt.BeginRebuild();
    for (const std::string& text : c.rebuilt) {
      at += 250ms;
      playedEffects.Merge(played.TakeDatagram(text, t0 + at));
      rebuiltEffects.Merge(rebuilt.TakeDatagram(text, t0 + at));
    }
    rebuiltEffects.Merge(rebuilt.EndRebuild());
    for (const std::string& text : c.after) {
      at += 250ms;
      playedEffects.Merge(played.TakeDatagram(text, t0 + at));
      rebuiltEffects.Merge(rebuilt.TakeDatagram(text, t0 + at));
    }
    // A frame the rebuild ends with is told as completed; one cleared again by a "quit" is not.
    EXPECT_EQ(rebuiltEffects.frameCompleted, c.iconsShown);
    EXPECT_EQ(rebuiltEffects.unitsCleared, playedEffects.unitsCleared);

    const auto& playedIcons = played.UnitIcons().sprites;
    const auto& rebuiltIcons = rebuilt.UnitIcons().sprites;
    ASSERT_EQ(playedIcons.size(), rebuiltIcons.size());
    std::size_t shown = 0;
    for (std::size_t slot = 0; slot < playedIcons.size(); ++slot) {
      SCOPED_TRACE(slot);
      const view::SceneObject& a = *playedIcons[slot];
      const view::SceneObject& b = *rebuiltIcons[slot];
      ASSERT_EQ(a.Visible(), b.Visible());
      shown += a.Visible();
      if (!a.Visible()) continue;
      EXPECT_EQ(a.Position().x, b.Position().x);
      EXPECT_EQ(a.Position().y, b.Position().y);
      EXPECT_EQ(a.Rotation(), b.Rotation());
      EXPECT_EQ(a.Material(), b.Material());
    }
    EXPECT_EQ(shown > 0, c.iconsShown);
    EXPECT_EQ(played.Scene().camera.Position().x, rebuilt.Scene().camera.Position().x);
    EXPECT_EQ(played.Scene().camera.Position().y, rebuilt.Scene().camera.Position().y);
    EXPECT_EQ(played.UnitList(), rebuilt.UnitList());

    const auto& playedTrails = played.Trails().Trails();
    const auto& rebuiltTrails = rebuilt.Trails().Trails();
    ASSERT_EQ(playedTrails.size(), rebuiltTrails.size());
    for (std::size_t i = 0; i < playedTrails.size(); ++i) {
      ASSERT_EQ(playedTrails[i].Count(), rebuiltTrails[i].Count());
      EXPECT_EQ(playedTrails[i].CoalitionColour(), rebuiltTrails[i].CoalitionColour());
      for (std::size_t d = 0; d < playedTrails[i].Count(); ++d) {
        EXPECT_EQ(playedTrails[i].At(d).xKm, rebuiltTrails[i].At(d).xKm);
        EXPECT_EQ(playedTrails[i].At(d).yKm, rebuiltTrails[i].At(d).yKm);
        EXPECT_EQ(playedTrails[i].At(d).time, rebuiltTrails[i].At(d).time);
      }
    }
    // What the observers heard last, frame or clearing, as played; a rebuild tells of one frame at
    // most.
    const auto lastOf = [](const Recorder& r) {
      const auto it = std::find_if(r.events.rbegin(), r.events.rend(), [](const std::string& e) {
        return e.starts_with("frame") || e == "cleared";
      });
      return it == r.events.rend() ? std::string() : *it;
    };
    EXPECT_EQ(lastOf(heardRebuilt), lastOf(heardPlayed));
    if (lastOf(heardPlayed).starts_with("frame")) {
      EXPECT_EQ(heardRebuilt.unitsSent, heardPlayed.unitsSent);
      EXPECT_EQ(heardRebuilt.frameTime, heardPlayed.frameTime);
      ASSERT_EQ(heardRebuilt.units.size(), heardPlayed.units.size());
      for (std::size_t i = 0; i < heardPlayed.units.size(); ++i) {
        EXPECT_EQ(heardRebuilt.units[i].xKm, heardPlayed.units[i].xKm);
        EXPECT_EQ(heardRebuilt.units[i].material, heardPlayed.units[i].material);
        EXPECT_EQ(heardRebuilt.units[i].rotation, heardPlayed.units[i].rotation);
      }
    }
    const auto frames = [](const Recorder& r) {
      return std::count_if(r.events.begin(), r.events.end(),
                           [](const std::string& e) { return e.starts_with("frame"); });
    };
    EXPECT_LE(frames(heardRebuilt), 1 + static_cast<long>(std::count(c.after.begin(), c.after.end(), "*")));
    EXPECT_EQ(heardRebuilt.placement.cameraX, heardPlayed.placement.cameraX);
  }
}

}  // namespace
}  // namespace vostrell::session
