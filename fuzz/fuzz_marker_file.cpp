// The airfield marker file in any bytes and encoding: loading never crashes, the marker tables stay
// consistent with the sprites, the decoded text is UTF-8, and what loaded writes back and loads the
// same again.
//
// The seed corpus in corpus/marker_file is written by this file itself: build it with
// -DVOSTRELL_WRITE_SEEDS and a main is added that writes the seeds into the folder named on its
// command line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"
#include "base/user_error.h"
#include "maps/marker_file.h"
#include "maps/markers.h"
#include "telemetry/material_library.h"

namespace {

using vostrell::maps::MarkerEntry;
using vostrell::maps::MarkerTables;
using vostrell::view::Scene;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckTables(const Scene& scene, const MarkerTables& tables) {
  Require(tables.MarkerCount <= vostrell::maps::kMaxMarkers);
  Require(scene.iconSprites.ChildCount() == tables.MarkerCount);
  for (std::size_t i = 0; i < tables.MarkerSprites.size(); ++i) {
    const bool used = i < tables.MarkerCount;
    Require((tables.MarkerSprites[i] != nullptr) == used);
    if (used) Require(&scene.iconSprites.Child(i) == tables.MarkerSprites[i]);
  }
}

// The markers as entries again, from what the tables and sprites hold.
std::vector<MarkerEntry> Entries(const MarkerTables& tables) {
  const auto& materials = vostrell::telemetry::IconMaterials();
  std::vector<MarkerEntry> entries;
  for (std::size_t i = 0; i < tables.MarkerCount; ++i) {
    const auto& sprite = *tables.MarkerSprites[i];
    MarkerEntry e;
    e.tex = sprite.Material() >= 0 ? materials[static_cast<std::size_t>(sprite.Material())].name : "";
    e.x = sprite.Position().x;
    e.y = sprite.Position().y;
    e.str1EN = tables.MarkerTextLine1[i + 1][0];
    e.str1 = tables.MarkerTextLine1[i + 1][1];
    e.str2EN = tables.MarkerTextLine2[i + 1][0];
    e.str2 = tables.MarkerTextLine2[i + 1][1];
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = vostrell::base::DecodeTextFile(bytes);
  Require(vostrell::base::IsValidUtf8(utf8));
  Require(vostrell::base::Utf16ToUtf8(vostrell::base::Utf8ToUtf16(utf8)) == utf8);

  Scene scene;
  MarkerTables tables;
  bool loaded = true;
  try {
    // Offsets 0 and scale 1: positions are the file's numbers in single precision.
    LoadMarkersFromBytes(bytes, scene, tables, 0, 0, 1);
  } catch (const vostrell::base::UserError&) {
    loaded = false;
  }
  CheckTables(scene, tables);
  if (!loaded) return 0;

  const std::vector<MarkerEntry> entries = Entries(tables);
  for (const MarkerEntry& e : entries)
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return 0;  // too large for single precision
  Scene again;
  MarkerTables againTables;
  LoadMarkersFromBytes(vostrell::maps::EncodeMarkerFile(entries), again, againTables, 0, 0, 1);
  Require(againTables.MarkerCount == tables.MarkerCount);
  for (std::size_t i = 0; i < tables.MarkerCount; ++i) {
    Require(againTables.MarkerSprites[i]->Position() == tables.MarkerSprites[i]->Position());
    Require(againTables.MarkerSprites[i]->Material() == tables.MarkerSprites[i]->Material());
  }
  Require(againTables.MarkerTextLine1 == tables.MarkerTextLine1);
  Require(againTables.MarkerTextLine2 == tables.MarkerTextLine2);
  return 0;
}

#ifdef VOSTRELL_WRITE_SEEDS
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  const std::string file = vostrell::maps::EncodeMarkerFile({
      {"airfield", 617.309, -355.74, -130, u"Батуми UGSB", u"ВПП 13/31", u"Batumi UGSB", u"RWY 13/31"},
      {"heli1", -17.352, 1e-3, 45, u" spaced ", u"\"quoted\"", u"", u"x"},
  });
  write("utf8", file);
  write("utf8_bom", "\xEF\xBB\xBF" + file);
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : vostrell::base::Utf8ToUtf16(file)) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  write("utf16le", utf16);
  write("cp1251", "[SETUP]\nN=0x1\n[1001]\ntex=airfield\nx=1.5\ny=-2e1\nu=0x10\nstr1=\xC1\xE0\xF2\xF3\xEC\xE8\n");
  write("comma", "[SETUP]\nN=2\n[1001]\nx=1\ny=2\n[1002]\nx=12,5\ny=1\n");
  write("many", "[SETUP]\nN=300\n[1001]\nx=1\n");
  return 0;
}
#endif
