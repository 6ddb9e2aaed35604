// The airfield markers of a terrain as data: AFB.ini read into the markers' map positions,
// materials, rotations and the two description lines per marker and language from which the
// hover text is made. The view makes the marker sprites from it (view/terrain_scene.h).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_readers.h"
#include "maps/terrain_profile.h"

namespace vostrell::maps {

inline constexpr std::string_view kMarkerFileName = "AFB.ini";
inline constexpr std::size_t kMaxMarkers = 100;

struct MarkerData {
  struct Marker {
    std::string material;     // "tex": an icon material name
    std::optional<double> x;  // map units; none: not read (the load stopped at or before it)
    std::optional<double> y;
    int rotation = 0;  // "u", degrees; read after y
    // By interface language (0 English, 1 Russian). Read only when every marker's position is.
    std::array<std::u16string, 2> line1, line2;
  };
  // Marker k is section 1001 + k. Only the last one can lack its position.
  std::vector<Marker> markers;
};

// The markers of the bytes of an AFB.ini, in any encoding base::DecodeTextFile reads. The count is
// the [SETUP] N kept in one byte, at most kMaxMarkers. An "x" or "y" that is no number stops the
// markers with BadCoordinate "'<text>' is not a valid floating point value": the markers before
// stay, the failing one keeps what was read before it, and no texts are read.
std::optional<ReadError> ReadMarkers(std::string_view fileBytes, MarkerData& data);

// The same on <baseFolder>/<terrain folder>/AFB.ini (an empty base folder is the current
// directory). A missing or unreadable file gives no markers and no error.
std::optional<ReadError> ReadMarkerFile(Terrain terrain, MarkerData& data,
                                        const std::filesystem::path& baseFolder = {});

}  // namespace vostrell::maps
