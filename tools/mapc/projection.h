// Geographic longitude/latitude to the simulation's map frame (kilometres east and north) and
// back, through a PROJ transverse Mercator pipeline taken from the recipe.
#pragma once

#include <string>
#include <vector>

struct pj_ctx;
struct PJconsts;

namespace vostrell::mapc {

struct LonLat {
  double lon = 0;  // degrees east
  double lat = 0;  // degrees north
};

struct MapPoint {
  double x = 0;  // km east
  double y = 0;  // km north
};

class Projection {
 public:
  // `definition` is a PROJ operation such as "+proj=tmerc +lon_0=33 ..."; throws
  // std::runtime_error with PROJ's reason when it is not one.
  explicit Projection(const std::string& definition);
  ~Projection();
  Projection(const Projection&) = delete;
  Projection& operator=(const Projection&) = delete;

  // Non-finite results (a point the projection cannot take) come back as NaN.
  MapPoint Forward(LonLat p) const;
  LonLat Inverse(MapPoint p) const;
  // Degrees from true north to the frame's grid north at a point (positive east of the central
  // meridian in the northern hemisphere); NaN where PROJ cannot tell.
  double MeridianConvergence(LonLat p) const;
  // In place, for the many cell centres of an area raster: x/y in km become lon/lat in degrees.
  void InverseMany(std::vector<double>& xLon, std::vector<double>& yLat) const;

 private:
  pj_ctx* context_ = nullptr;
  PJconsts* operation_ = nullptr;
};

}  // namespace vostrell::mapc
