// The three map readers on any plain file content: the first byte picks the reader, the terrain and
// the interface language. No input crashes or hangs a reader, and the data it returns stays
// consistent with what it read and with the error that stopped it.
//
// The seed corpus in corpus/map_readers is written by this file itself: build it with
// -DVOSTRELL_WRITE_SEEDS and a main is added that writes the seeds into the folder named on its
// command line.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "maps/map_format.h"
#include "maps/map_readers.h"

namespace {

using vostrell::maps::LabelRead;
using vostrell::maps::ReadError;
using vostrell::maps::Terrain;
using vostrell::maps::TerrainData;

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

// The polygon and polyline readers know one error: the end of the data inside a quad or line.
void CheckEndOfData(const std::optional<ReadError>& error) {
  Require(!error ||
          (error->kind == ReadError::Kind::EndOfData && error->message == "Read beyond end of file"));
}

void CheckPolygons(const TerrainData& data, std::string_view plain, const std::optional<ReadError>& error) {
  CheckEndOfData(error);
  Require(data.areas.size() == vostrell::maps::kAreaLayerCount);
  std::size_t corners = 0;
  for (const auto& area : data.areas) corners += area.corners.size();
  Require(corners <= plain.size() / vostrell::maps::kPolygonRecordSize);
  // Exactly a quad cut by the end of the data stops the reader; bytes short of a record are ignored.
  Require(error.has_value() == (plain.size() / vostrell::maps::kPolygonRecordSize % 4 != 0));
}

void CheckPolylines(const TerrainData& data, std::string_view plain, const std::optional<ReadError>& error) {
  CheckEndOfData(error);
  std::size_t nodes = 0;
  for (const auto& line : data.polylines) {
    Require(!line.nodes.empty());
    nodes += line.nodes.size();
  }
  Require(nodes <= plain.size() / vostrell::maps::kPolylineRecordSize);
}

void CheckLabels(const TerrainData& data, std::uint8_t language, std::string_view plain,
                 const std::optional<ReadError>& error) {
  const std::size_t labels = data.labels.size();
  Require(labels * 33 <= plain.size() + 32);  // every label but an unfinished last one takes 33 bytes or more
  if (data.twoLanguageLabels)
    Require(static_cast<std::uint16_t>(data.twoLanguageLabelCount) == labels % 65536);
  // Data that ended cleanly has every label whole; an error leaves exactly the last one unfinished.
  for (std::size_t i = 0; i + 1 < labels; ++i) Require(data.labels[i].read == LabelRead::Text);
  if (labels > 0) Require((data.labels.back().read == LabelRead::Text) == !error);
  Require(plain.empty() == (labels == 0));
  if (error && error->kind == ReadError::Kind::BadTextLength)
    Require(data.labels.back().read == LabelRead::Kind);
  for (const auto& label : data.labels) {
    const auto* style = vostrell::maps::StyleUnder(data, label, language);
    Require(!style || &*label.style == style);
    Require(vostrell::maps::VisibleUnder(data, label, language) || style);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Selection selection = Select(data[0]);
  const std::string_view plain(reinterpret_cast<const char*>(data + 1), size - 1);
  TerrainData terrain = vostrell::maps::NewTerrainData(selection.terrain);
  switch (selection.reader) {
    case Reader::Polygons: {
      const auto error = vostrell::maps::ReadPolygons(plain, terrain);
      CheckPolygons(terrain, plain, error);
      break;
    }
    case Reader::Polylines: {
      const auto error = vostrell::maps::ReadPolylines(plain, terrain);
      CheckPolylines(terrain, plain, error);
      break;
    }
    case Reader::Labels: {
      const auto error = vostrell::maps::ReadLabels(plain, terrain);
      CheckLabels(terrain, selection.language, plain, error);
      break;
    }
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
