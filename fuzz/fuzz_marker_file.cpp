// The airfield marker file in any bytes and encoding: reading never crashes, the markers stay
// consistent with the error that stopped them, the decoded text is UTF-8, and what was read writes
// back and reads the same again.
//
// The seed corpus in corpus/marker_file is written by this file itself: build it with
// -DVOSTRELL_WRITE_SEEDS and a main is added that writes the seeds into the folder named on its
// command line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"
#include "maps/marker_file.h"
#include "maps/markers.h"

namespace {

using vostrell::maps::MarkerData;
using vostrell::maps::MarkerEntry;
using vostrell::maps::ReadError;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Every marker but a failing last one has its position; only a whole read has texts.
void CheckMarkers(const MarkerData& data, const std::optional<ReadError>& error) {
  Require(data.markers.size() <= vostrell::maps::kMaxMarkers);
  Require(!error || (error->kind == ReadError::Kind::BadCoordinate && !data.markers.empty()));
  for (std::size_t i = 0; i < data.markers.size(); ++i) {
    const MarkerData::Marker& m = data.markers[i];
    const bool failing = error && i + 1 == data.markers.size();
    Require((m.x && m.y) == !failing);
    Require(m.x || !m.y);
    if (error) Require(m.line1[0].empty() && m.line1[1].empty() && m.line2[0].empty() && m.line2[1].empty());
  }
}

std::vector<MarkerEntry> Entries(const MarkerData& data) {
  std::vector<MarkerEntry> entries;
  for (const MarkerData::Marker& m : data.markers) {
    MarkerEntry e;
    e.tex = m.material;
    e.x = *m.x;
    e.y = *m.y;
    e.u = m.rotation;
    e.str1EN = m.line1[0];
    e.str1 = m.line1[1];
    e.str2EN = m.line2[0];
    e.str2 = m.line2[1];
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

  MarkerData markers;
  const auto error = vostrell::maps::ReadMarkers(bytes, markers);
  CheckMarkers(markers, error);
  if (error) return 0;

  const std::vector<MarkerEntry> entries = Entries(markers);
  for (const MarkerEntry& e : entries)
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return 0;  // the file cannot carry them
  MarkerData again;
  Require(!vostrell::maps::ReadMarkers(vostrell::maps::EncodeMarkerFile(entries), again));
  Require(again.markers.size() == markers.markers.size());
  for (std::size_t i = 0; i < markers.markers.size(); ++i) {
    const MarkerData::Marker& a = again.markers[i];
    const MarkerData::Marker& m = markers.markers[i];
    Require(a.material == m.material && a.x == m.x && a.y == m.y && a.rotation == m.rotation);
    Require(a.line1 == m.line1 && a.line2 == m.line2);
  }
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
  write("cp1251",
        "[SETUP]\nN=0x1\n[1001]\ntex=airfield\nx=1.5\ny=-2e1\nu=0x10\nstr1=\xC1\xE0\xF2\xF3\xEC\xE8\n");
  write("comma", "[SETUP]\nN=2\n[1001]\nx=1\ny=2\n[1002]\nx=12,5\ny=1\n");
  write("many", "[SETUP]\nN=300\n[1001]\nx=1\n");
  return 0;
}
#endif
