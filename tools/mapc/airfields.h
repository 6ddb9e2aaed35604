// Airfield markers: a hand-kept list says which airfields a terrain shows and what they are
// called; positions, elevations and runways come from the airport extracts (or, for airfields
// the sources lack, from the list row itself). The result is the text of AFB.ini.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "extracts.h"
#include "projection.h"

namespace vostrell::mapc {

struct Marker {
  MapPoint at;
  int rotation = 0;  // degrees, counter-clockwise: minus the runway's heading in the map frame
  std::string line1Russian, line2Russian, line1English, line2English;
};

// Reads the list ("ident | code | English name | Russian name | key=value ...", keys lat, lon,
// elev_m, rwy, hdg, len_m) and builds one marker per row. Throws InputError naming the list's
// file and line for a bad row or an ident the extracts do not hold (unless the row gives lat/lon).
std::vector<Marker> BuildMarkers(const std::filesystem::path& listFile, const std::vector<Airport>& airports,
                                 const std::vector<Runway>& runways, const Projection& projection);

// The heading of a direction in the map frame, degrees clockwise from the frame's north (grid
// north differs from true north away from the central meridian).
double GridHeading(const Projection& projection, LonLat at, double trueHeading);

// The AFB.ini text, written by the same encoder the viewer's marker tests use.
std::string MarkerFileText(const std::vector<Marker>& markers);

}  // namespace vostrell::mapc
