// Map and picture figures, each against a baseline measured in the same run:
//  1. loading a terrain of one million quad corners into the scene, and reading them into terrain
//     data alone, each against reading and unscrambling its bytes;
//  2. a zoom step on that terrain, against the same step on an empty terrain;
//  3. the unit picture update for 1000 units, against a plain copy of the same 1000 records.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/atomic_file.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"
#include "telemetry/datagram.h"
#include "telemetry/unit_type_table.h"
#include "view/terrain_scene.h"
#include "view/unit_picture.h"
#include "view/zoom.h"

using namespace vostrell;
using Clock = std::chrono::steady_clock;

namespace {

// Median seconds of `runs` calls.
double Median(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  // Sorted, the index is the true middle for the odd run counts used here: 9 runs give index 4, 15
  // give index 7. An even count would take the upper of the two middle values, and `runs` must be
  // at least 1 because an empty vector has no element to return.
  return t[t.size() / 2];
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / "vostrell-map-bench";
  std::filesystem::create_directories(dir / "QEL_CAUCASUS");
  std::string plain;
  plain.reserve(24'000'000);
  // Each pass adds one unit square of a 500 by 500 grid, so 250,000 quads of four corners make the
  // million. For q = 1234, x is 234, y is 2 and kind is 2, with corners (234,2), (235,2), (235,3)
  // and (234,3).
  for (int q = 0; q < 250'000; ++q) {
    const double x = q % 500, y = q / 500, kind = 1 + q % 3;
    for (const auto& [cx, cy] : {std::pair{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}})
      maps::AppendPolygonRecord(plain, {kind, cx, cy});
  }
  const auto file = dir / "QEL_CAUCASUS" / "allpolygons.dat";
  maps::WriteMapFile(file, plain, maps::BuildShift());

  // Collects a value from the timed work and decides the exit status at the end, so the optimiser
  // cannot drop that work as unused.
  std::size_t sink = 0;
  const double bytesOnly = Median(9, [&] {
    std::string b = base::ReadWholeFile(file);
    maps::UnscrambleBytes(b, maps::BuildShift());
    sink += static_cast<unsigned char>(b[b.size() / 2]);
  });
  // The scene and map state are local to the call, so each run loads into empty ones; building and
  // destroying them counts towards the time.
  const double load = Median(9, [&] {
    view::Scene scene;
    maps::MapState state;
    view::ReadPolygonFile(maps::Terrain::Caucasus, scene, state, maps::BuildShift(), dir);
    sink += scene.lowlandMesh.Vertices().size();
  });
  std::printf(
      "load of 1,000,000 quad corners: %.1f ms; read + unscramble of the same %zu bytes: %.1f ms; "
      "ratio %.2f\n",
      load * 1e3, plain.size(), bytesOnly * 1e3, load / bytesOnly);
  const double data = Median(9, [&] {
    maps::TerrainData terrain = maps::NewTerrainData(maps::Terrain::Caucasus);
    if (maps::ReadPolygons(maps::UnscrambleMapFile(file, maps::BuildShift()), terrain)) sink += 1;
    sink += terrain.areas[0].corners.size();
  });
  std::printf(
      "read of 1,000,000 quad corners into terrain data: %.1f ms; read + unscramble: %.1f ms; ratio %.2f\n",
      data * 1e3, bytesOnly * 1e3, data / bytesOnly);

  view::Scene full, empty;
  maps::MapState state;
  view::ReadPolygonFile(maps::Terrain::Caucasus, full, state, maps::BuildShift(), dir);
  for (int i = 0; i < 5000; ++i) full.mapLabels.AddChild(view::ObjectKind::FlatText).SetText(u"Label");
  // The returned callable keeps a reference to the scene, which must outlive it. One call makes
  // 100 steps in and 100 out, hence the division by 200 below: a median of 0.001 s prints as 5.00
  // us.
  auto zoomPair = [](view::Scene& s) {
    return [&s] {
      float scale = 1.0f;
      for (int i = 0; i < 100; ++i) {
        view::ZoomIn({s, scale, {}});
        view::ZoomOut({s, scale, {}});
      }
    };
  };
  const double zoomFull = Median(15, zoomPair(full));
  const double zoomEmpty = Median(15, zoomPair(empty));
  std::printf(
      "zoom step on 1,000,000 quad corners and 5,000 labels: %.2f us; on an empty terrain: %.2f us; "
      "ratio %.2f\n",
      zoomFull / 200 * 1e6, zoomEmpty / 200 * 1e6, zoomFull / zoomEmpty);

  telemetry::UnitTypeTable table;
  table.SetDefaults();
  view::Scene scene;
  view::UnitPool pool;
  view::MakeUnitPool(scene, pool, 16);
  // Unit 0 is the own aircraft, odd units are red and the other even ones blue. The type numbers
  // cycle with periods 17, 105 and 300, which together repeat only after 35,700 units, so no two
  // of these records share all three; unit 37 gets 4, 38 and 38.
  std::vector<telemetry::UnitRecord> frame;
  for (int i = 0; i < 1000; ++i)
    frame.push_back(
        {i == 0 ? telemetry::kOwnColour : (i % 2 ? telemetry::kRedColour : telemetry::kBlueColour), 100.0 + i,
         200.0 + i % 37, static_cast<double>(i % 360), static_cast<std::int16_t>(1 + i % 17),
         static_cast<std::int16_t>(1 + i % 105), static_cast<std::int16_t>(1 + i % 300)});
  // Sized up front, since `std::copy` writes into existing elements and adds none.
  std::vector<telemetry::UnitRecord> copy(1000);
  const int rounds = 2000;
  const double copyTime = Median(9, [&] {
    for (int r = 0; r < rounds; ++r) {
      frame[0].sceneX += 1e-9;  // keep the copy from being hoisted
      std::copy(frame.begin(), frame.end(), copy.begin());
      sink += static_cast<std::size_t>(copy[r % 1000].type.l2);
    }
  });
  const double updateTime = Median(9, [&] {
    for (int r = 0; r < rounds; ++r) {
      // The same nudge as in the copy loop, so both carry equal extra work; over all runs it moves
      // the unit by less than 0.0001.
      frame[0].sceneX += 1e-9;
      sink += view::UpdateUnitPicture(frame, 0, table, pool);
    }
  });
  std::printf(
      "unit picture update of 1000 units: %.1f us; plain copy of the 1000 records: %.2f us; ratio %.1f\n",
      updateTime / rounds * 1e6, copyTime / rounds * 1e6, updateTime / copyTime);
  // Has to wait until here, because the timed loads and the zoom terrain read the file again each
  // time.
  std::filesystem::remove_all(dir);
  return sink == 42 ? 1 : 0;
}
