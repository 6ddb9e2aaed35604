/*
 * Wraps one PROJ operation and the context it lives in, and converts units at the border: degrees
 * and kilometres outside, radians and metres inside. The constructor either leaves both handles
 * ready or releases what it made and throws, so the other methods use the operation without
 * checking it. Points that cannot be converted yield NaN in both coordinates.
 */
#include "projection.h"

#include <proj.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vostrell::mapc {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// PROJ reports a failed conversion as HUGE_VAL, which isfinite rejects; finite values from 1e30 up
// count as failures too.
bool Usable(double v) { return std::isfinite(v) && std::abs(v) < 1e30; }

}  // namespace

Projection::Projection(const std::string& definition) {
  context_ = proj_context_create();
  // The pipeline needs no grids or database lookups; keep PROJ from reaching for the network.
  proj_context_set_enable_network(context_, 0);
  proj_log_level(context_, PJ_LOG_NONE);
  operation_ = proj_create(context_, definition.c_str());
  if (!operation_) {
    // The reason is copied before the context goes. The destructor does not run when a constructor
    // throws, so the context is released here by hand.
    const std::string reason = proj_context_errno_string(context_, proj_context_errno(context_));
    proj_context_destroy(context_);
    throw std::runtime_error("projection '" + definition + "' is not usable: " + reason);
  }
  // proj_create also accepts coordinate system definitions, but those cannot be run as a
  // conversion.
  if (proj_is_crs(operation_)) {
    proj_destroy(operation_);
    proj_context_destroy(context_);
    throw std::runtime_error("projection '" + definition +
                             "' describes a coordinate system, not an operation (drop +type=crs)");
  }
}

Projection::~Projection() {
  // The operation goes first because it was created in the context.
  proj_destroy(operation_);
  proj_context_destroy(context_);
}

MapPoint Projection::Forward(LonLat p) const {
  PJ_COORD c = proj_coord(proj_torad(p.lon), proj_torad(p.lat), 0, 0);
  c = proj_trans(operation_, PJ_FWD, c);
  if (!Usable(c.xy.x) || !Usable(c.xy.y)) return {kNaN, kNaN};
  return {c.xy.x / 1000.0, c.xy.y / 1000.0};
}

LonLat Projection::Inverse(MapPoint p) const {
  PJ_COORD c = proj_coord(p.x * 1000.0, p.y * 1000.0, 0, 0);
  c = proj_trans(operation_, PJ_INV, c);
  if (!Usable(c.lp.lam) || !Usable(c.lp.phi)) return {kNaN, kNaN};
  return {proj_todeg(c.lp.lam), proj_todeg(c.lp.phi)};
}

double Projection::MeridianConvergence(LonLat p) const {
  const PJ_FACTORS f = proj_factors(operation_, proj_coord(proj_torad(p.lon), proj_torad(p.lat), 0, 0));
  if (proj_errno(operation_) != 0) {
    proj_errno_reset(operation_);
    return kNaN;
  }
  return proj_todeg(f.meridian_convergence);
}

void Projection::InverseMany(std::vector<double>& xLon, std::vector<double>& yLat) const {
  // Stops at the shorter of the two vectors; both inputs are read before either is overwritten.
  for (std::size_t i = 0; i < xLon.size() && i < yLat.size(); ++i) {
    const LonLat ll = Inverse({xLon[i], yLat[i]});
    xLon[i] = ll.lon;
    yLat[i] = ll.lat;
  }
}

}  // namespace vostrell::mapc
