// The session fixture of the controller tools' tests: a small terrain, start-up with a given
// [Tools] section, the view over the Batumi check point and unit records as the sender writes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "session/life_cycle.h"
#include "session/map_session.h"
#include "session/menu_marks.h"
#include "session/tools.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"
#include "telemetry/unit_type_names.h"
#include "view/tools_picture.h"

namespace vostrell::session {

using namespace std::chrono_literals;
using vostrell::testing::ScratchFolder;

constexpr int kWidth = 813, kHeight = 590;
// The pointer's place in the view, put over the Batumi check point (map 617.309, -355.740) by the
// camera: scene = map + offset (-155, 465) at scale 1, window y down from the view's top.
constexpr float kPointerX = 400, kPointerY = 300;
constexpr float kCameraX = 617.309f - 155 - kPointerX, kCameraY = -355.740f + 465 - (kHeight - kPointerY);

class SessionTools : public ::testing::Test {
 protected:
  void Start(const std::string& tools = "") {
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    folder.WriteFile("vostrell.ini",
                     "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n" +
                         (tools.empty() ? "" : "[Tools]\n" + tools));
    vostrell::testing::WriteTerrains(folder);
    session.SetViewSize(kWidth, kHeight);
    const StartupResult result =
        RunStartup(session, {.loadUnitTypes = [] {},
                             .readSettings = [&] { return ReadSettings(folder.Path() / "vostrell.ini"); },
                             .openListener = [](std::uint16_t) {}});
    ASSERT_FALSE(result.error);
    Load(maps::Terrain::Caucasus);
  }
  void Load(maps::Terrain terrain) {
    ASSERT_FALSE(session.LoadTerrain(terrain, ReadTerrainFiles(terrain), diagnostics).error);
    session.PlaceCamera(kCameraX, kCameraY);
  }
  // The own unit 10 km north of Batumi (north first, then heading, then east).
  void OwnNorthOfBatumi() {
    session.OnDatagram("0;-345.740;0;617.309;1;1;1;");
    session.OnDatagram("*");
  }
  std::pair<float, float> OwnInWindow() const {
    const view::Vec3 p = session.UnitIcons().sprites[view::kOwnSlot]->Position();
    return {p.x - session.Scene().camera.Position().x,
            static_cast<float>(kHeight) - (p.y - session.Scene().camera.Position().y)};
  }

  // A unit record: coalition digit, then north, heading, east and the type code.
  static std::string Unit(char coalition, double east, double north, const char* type) {
    char text[96];
    std::snprintf(text, sizeof text, "%c;%.3f;0;%.3f;%s;", coalition, north, east, type);
    return text;
  }
  // Where a map point lies in the view now.
  MapView ViewNow() const {
    const view::Vec3 cam = session.Scene().camera.Position();
    return {cam.x,
            cam.y,
            session.ViewScale(),
            kWidth,
            kHeight,
            session.LoadedMap().mapOffsetX,
            session.LoadedMap().mapOffsetY};
  }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MapSession session;
  std::ostringstream diagnostics;
};

}  // namespace vostrell::session
