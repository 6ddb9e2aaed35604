// Tracker figures against a baseline measured in the same run: the association of a frame of 1000
// units of 20 types to the tracks of the frame before, against the picture update of the same frame
// (the icons placed, the route advanced, the view centred: what the session does with a frame
// besides tracking it). Every call is timed on its own and the medians are compared, since they
// alternate within the run; the means are printed too. The session's whole end-of-frame handling,
// which also tracks the frame and keeps the trails, is printed for comparison.
// Every figure is a line "name: value", so scripts can read them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "session/map_session.h"
#include "session/tracker.h"
#include "view/route.h"
#include "view/unit_picture.h"

using namespace vostrell;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 1000 units of 20 types (10 type codes, red and blue; the first is the own aircraft) spread over
// 300 km, in scene units at `viewScale`, each moved on by its own velocity for `seconds`.
std::vector<telemetry::UnitRecord> Frame(double seconds, float viewScale) {
  std::vector<telemetry::UnitRecord> units;
  for (int i = 0; i < 1000; ++i) {
    const double x = (i * 7919) % 300 + 0.37 * (i % 11), y = (i * 104729) % 300 + 0.11 * (i % 13);
    const double heading = (i * 37) % 360 * 3.141592653589793 / 180, speed = 0.1 + (i % 10) * 0.1;
    const int type = i % 20;
    const double east = x + speed * std::sin(heading) * seconds,
                 north = y + speed * std::cos(heading) * seconds;
    units.push_back(
        {i == 0 ? telemetry::kOwnColour : (type % 2 ? telemetry::kRedColour : telemetry::kBlueColour),
         east * viewScale, north * viewScale, static_cast<double>((i * 37) % 360),
         static_cast<std::int16_t>(1 + type / 2), static_cast<std::int16_t>(1 + type % 3), 1, north, east});
  }
  return units;
}

// The frame's records as the datagrams that carry them: coalition digit, north, heading, east, type.
std::vector<std::string> Datagrams(const std::vector<telemetry::UnitRecord>& units) {
  std::vector<std::string> texts;
  for (const telemetry::UnitRecord& r : units) {
    const char coalition = r.coalitionColour == telemetry::kOwnColour   ? '0'
                           : r.coalitionColour == telemetry::kRedColour ? '1'
                                                                        : '2';
    char text[128];
    std::snprintf(text, sizeof text, "%c;%.4f;%.0f;%.4f;%d;%d;%d;", coalition, r.north, r.heading, r.east,
                  r.type.l2, r.type.l3, r.type.l4);
    texts.emplace_back(text);
  }
  return texts;
}

}  // namespace

int main() {
  constexpr float kViewScale = 1.44f;
  constexpr double kFrameSeconds = 1.0 / 60;
  const std::vector<telemetry::UnitRecord> frames[2] = {Frame(0, kViewScale),
                                                        Frame(kFrameSeconds, kViewScale)};

  const std::vector<std::string> datagrams[2] = {Datagrams(frames[0]), Datagrams(frames[1])};

  // The session with a loaded (empty) terrain, so its icon pool exists; the frames come in as
  // datagrams, and only the end of each frame is timed.
  session::MapSession mapSession;
  telemetry::UnitTypeTable types;
  types.SetDefaults();
  mapSession.SetUnitTypes(types, {});
  mapSession.SetViewSize(813, 590);
  std::ostringstream diagnostics;
  mapSession.LoadTerrain(maps::Terrain::Caucasus, {}, diagnostics);
  // The same picture on objects of its own, updated as the session does it but without tracking.
  view::Scene pictureScene;
  view::UnitPool pictureIcons;
  view::Route pictureRoute;
  const session::Settings pictureSettings;
  view::MakeUnitPool(pictureScene, pictureIcons, 16);
  auto updatePicture = [&](const std::vector<telemetry::UnitRecord>& records) {
    const std::size_t last =
        view::UpdateUnitPicture(records, pictureSettings.viewFilter, types, pictureIcons);
    const view::SceneObject& own = *pictureIcons.sprites[view::kOwnSlot];
    view::AdvanceRoute(pictureScene, pictureRoute, own, kViewScale);
    if (pictureSettings.trackOwn == 1) view::CentreOnOwnUnit(pictureScene, own, 813, 590);
    return last;
  };

  session::Tracker tracker;
  std::vector<session::TrackInput> inputs;
  std::size_t sink = 0;
  double now = 0;
  auto associate = [&](const std::vector<telemetry::UnitRecord>& records) {
    inputs.clear();
    for (const telemetry::UnitRecord& r : records) inputs.push_back(session::TrackInputFromRecord(r, 0, 0));
    sink += tracker.Update(inputs, now).back();
    now += kFrameSeconds;
  };
  associate(frames[0]);

  const int rounds = 4000;
  std::vector<double> associationTimes, updateTimes, pictureTimes;
  std::size_t unitsMatched = 0, sameIndexLinks = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto& records = frames[(r + 1) % 2];
    for (const std::string& text : datagrams[(r + 1) % 2]) mapSession.OnDatagram(text);
    const auto a = Clock::now();
    const session::Effects effects = mapSession.OnDatagram("*");
    const auto b = Clock::now();
    associate(records);
    const auto c = Clock::now();
    sink += effects.frameCompleted;
    const auto d = Clock::now();
    sink += updatePicture(records);
    pictureTimes.push_back(std::chrono::duration<double>(Clock::now() - d).count());
    updateTimes.push_back(std::chrono::duration<double>(b - a).count());
    associationTimes.push_back(std::chrono::duration<double>(c - b).count());
    unitsMatched = tracker.Tracks().size();
    sameIndexLinks = tracker.SameIndexLinks();
  }
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (const double seconds : v) sum += seconds;
    return sum / static_cast<double>(v.size());
  };
  const double association = Median(associationTimes), update = Median(updateTimes),
               picture = Median(pictureTimes);
  std::printf("track association of 1000 units us: %.2f\n", association * 1e6);
  std::printf("track association of 1000 units mean us: %.2f\n", mean(associationTimes) * 1e6);
  std::printf("picture update of the same 1000 units us: %.2f\n", picture * 1e6);
  std::printf("picture update of the same 1000 units mean us: %.2f\n", mean(pictureTimes) * 1e6);
  std::printf("session end-of-frame handling with tracking and trails us: %.2f\n", update * 1e6);
  std::printf("tracks after %d frames: %zu\n", rounds, unitsMatched);
  std::printf("units of the last frame linked by the same-index shortcut: %zu\n", sameIndexLinks);
  std::printf("track association ratio to picture update of the means: %.2f\n",
              mean(associationTimes) / mean(pictureTimes));
  std::printf("track association ratio to picture update: %.2f\n", association / picture);
  return sink == 42 ? 1 : 0;
}
