/*
 * Turns the INI text of a marker file into MarkerData in two passes over the same sections. The
 * first fills materials, positions and rotations and returns at the first bad coordinate; the
 * second adds the texts once all positions are known. ReadMarkerFile only fetches the bytes and
 * hands them on.
 */
#include "maps/markers.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/numbers.h"
#include "base/text_encoding.h"

namespace vostrell::maps {
namespace {

ReadError NotANumber(const std::string& text) {
  return {ReadError::Kind::BadCoordinate, "'" + text + "' is not a valid floating point value"};
}

}  // namespace

std::optional<ReadError> ReadMarkers(std::string_view fileBytes, MarkerData& data) {
  data.markers.clear();
  const base::IniFile ini = base::IniFile::Parse(base::DecodeTextFile(fileBytes));
  // The count is kept in one byte; the tables have room for 100 markers, so a larger count
  // gives the first 100.
  const auto storedCount = static_cast<std::uint8_t>(ini.GetInt("SETUP", "N", 0));
  // N=150 passes the byte unchanged and is cut to 100 here, while N=300 has already wrapped to 44
  // and N=256 to 0.
  const std::size_t count = std::min<std::size_t>(storedCount, kMaxMarkers);
  data.markers.reserve(count);

  for (std::size_t i = 0; i < count; ++i) {
    const std::string section = std::to_string(1001 + i);
    // The marker joins the list before its values are parsed, so an early return leaves it there
    // as the last one.
    MarkerData::Marker& marker = data.markers.emplace_back();
    marker.material = ini.GetString(section, "tex", "0");
    const std::string xText = ini.GetString(section, "x", "0");
    marker.x = base::ParseDouble(xText);
    if (!marker.x) return NotANumber(xText);
    const std::string yText = ini.GetString(section, "y", "0");
    marker.y = base::ParseDouble(yText);
    if (!marker.y) return NotANumber(yText);
    marker.rotation = ini.GetInt(section, "u", 0);
  }

  for (std::size_t i = 0; i < count; ++i) {
    const std::string section = std::to_string(1001 + i);
    auto text = [&](std::string_view key) { return base::Utf8ToUtf16(ini.GetString(section, key, "0")); };
    MarkerData::Marker& marker = data.markers[i];
    // English comes first because the array index is the interface language. A missing key gives
    // the text "0".
    marker.line1 = {text("str1EN"), text("str1")};
    marker.line2 = {text("str2EN"), text("str2")};
  }
  return std::nullopt;
}

std::optional<ReadError> ReadMarkerFile(Terrain terrain, MarkerData& data,
                                        const std::filesystem::path& baseFolder) {
  // ReadMarkers clears the list too, but the return for an unreadable file never gets that far.
  data.markers.clear();
  std::string bytes;
  try {
    bytes = base::ReadWholeFile(TerrainFilePath(terrain, kMarkerFileName, baseFolder));
  } catch (const std::system_error&) {
    return std::nullopt;  // a terrain without markers
  }
  return ReadMarkers(bytes, data);
}

}  // namespace vostrell::maps
