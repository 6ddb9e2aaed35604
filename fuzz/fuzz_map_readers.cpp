// The three map readers on any plain file content: the first byte picks the reader, the terrain and
// the interface language. No input crashes or hangs a reader, and what it builds stays consistent
// with what it read.
//
// The seed corpus in corpus/map_readers is written by this file itself: build it with
// -DVOSTRELL_WRITE_SEEDS and a main is added that writes the seeds into the folder named on its
// command line.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "base/user_error.h"
#include "maps/map_format.h"
#include "maps/map_readers.h"

namespace {

using vostrell::maps::MapState;
using vostrell::maps::Terrain;
using vostrell::view::Scene;

enum class Reader { Polygons = 0, Polylines = 1, Labels = 2 };

struct Selection {
  Reader reader;
  Terrain terrain;
  std::uint8_t language;
};

Selection Select(std::uint8_t b) {
  return {static_cast<Reader>(b % 3), (b / 3) % 2 ? Terrain::Nttr : Terrain::Caucasus,
          static_cast<std::uint8_t>((b / 6) % 3)};
}

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckPolygons(const Scene& scene, std::string_view plain) {
  std::size_t vertices = 0;
  for (const auto* mesh : {&scene.areaMesh1, &scene.areaMesh2, &scene.areaMesh3, &scene.waterMesh, &scene.cityMesh})
    vertices += mesh->Vertices().size();
  Require(vertices <= plain.size() / vostrell::maps::kPolygonRecordSize);
}

void CheckPolylines(const Scene& scene, std::string_view plain) {
  std::size_t nodes = 0;
  for (std::size_t i = 0; i < scene.mapLines.ChildCount(); ++i) {
    const auto& line = scene.mapLines.Child(i);
    Require(!line.Nodes().empty());
    nodes += line.Nodes().size();
  }
  Require(nodes <= plain.size() / vostrell::maps::kPolylineRecordSize);
}

void CheckLabels(const Scene& scene, const MapState& state, Terrain terrain, std::string_view plain,
                 const std::string& diagnostics) {
  const std::size_t labels = scene.mapLabels.ChildCount();
  Require(labels * 33 <= plain.size() + 32);  // every label but an unfinished last one takes 33 bytes or more
  if (terrain == Terrain::Caucasus) Require(static_cast<std::uint16_t>(state.MapLabelCount) == labels % 65536);
  // At most one diagnostic line, and none for data that ended cleanly.
  const auto lineEnd = diagnostics.find('\n');
  Require(diagnostics.empty() || lineEnd == diagnostics.size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Selection selection = Select(data[0]);
  const std::string_view plain(reinterpret_cast<const char*>(data + 1), size - 1);
  Scene scene;
  MapState state;
  state.MapOffsetX = -155;
  state.MapOffsetY = 465;
  std::ostringstream diagnostics;
  try {
    switch (selection.reader) {
      case Reader::Polygons:
        ReadPolygonsFromBytes(selection.terrain, plain, scene, state);
        break;
      case Reader::Polylines:
        ReadPolylinesFromBytes(selection.terrain, plain, scene, state);
        break;
      case Reader::Labels:
        ReadLabelsFromBytes(selection.terrain, plain, scene, state, selection.language, diagnostics);
        break;
    }
  } catch (const vostrell::base::UserError& e) {
    // The only error the polygon and polyline readers know; the label reader throws none.
    Require(selection.reader != Reader::Labels && std::string_view(e.what()) == "Read beyond end of file");
  }
  switch (selection.reader) {
    case Reader::Polygons:
      CheckPolygons(scene, plain);
      break;
    case Reader::Polylines:
      CheckPolylines(scene, plain);
      break;
    case Reader::Labels:
      CheckLabels(scene, state, selection.terrain, plain, diagnostics.str());
      break;
  }
  return 0;
}

#ifdef VOSTRELL_WRITE_SEEDS
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  using namespace vostrell::maps;
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  // The selector byte of a reader and terrain, interface language 0 (add 6 or 12 for 1 and 2).
  auto selector = [](int reader, Terrain terrain) {
    return static_cast<char>(reader + 3 * static_cast<int>(terrain));
  };
  auto write = [&](const std::string& name, char select, const std::string& plain) {
    std::ofstream(folder / name, std::ios::binary) << select << plain;
  };

  std::string polygons;
  for (double kind : {1.0, 3.0, 8.0, 11.0})
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
      AppendPolygonRecord(polygons, {kind, x, y});
  write("polygons_caucasus", selector(0, Terrain::Caucasus), polygons);
  write("polygons_nttr_cut", selector(0, Terrain::Nttr), polygons.substr(0, 5 * kPolygonRecordSize + 7));

  std::string lines;
  AppendPolylineRecord(lines, {12, 20, 2.9, 1, 2});
  AppendPolylineRecord(lines, {0, 0, 0, 3, 4});
  AppendPolylineRecord(lines, {7, 20, 0.4, 5, 6});
  AppendPolylineRecord(lines, {5, 10, -3, 7, 8});
  write("polylines_caucasus", selector(1, Terrain::Caucasus), lines);
  write("polylines_nttr_cut", selector(1, Terrain::Nttr), lines.substr(0, kPolylineRecordSize + 20));

  std::string labels;
  AppendLabelRecord(labels, {10, 617.3, -355.7, 0, u"Batumi"});
  AppendLabelRecord(labels, {10, 617.3, -355.7, 1, u"Батуми"});
  AppendLabelRecord(labels, {8, 1, 2, 2, u""});
  write("labels_caucasus_ru", static_cast<char>(selector(2, Terrain::Caucasus) + 6), labels);
  write("labels_nttr", selector(2, Terrain::Nttr), labels);
  write("labels_caucasus_cut", selector(2, Terrain::Caucasus), labels.substr(0, labels.size() - 3));
  write("labels_long_prefix", selector(2, Terrain::Caucasus),
        labels.substr(0, 32) + std::string("\xFF\xFF\xFF\xFF\x0F\x80", 6));
  return 0;
}
#endif
