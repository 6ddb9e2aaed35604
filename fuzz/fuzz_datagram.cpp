// Datagram handling through the map session, as the window drives it: the input's first byte picks
// the view filter, tracking and a zoom level; the rest is a stream of datagrams separated by 0xFF
// bytes (records into the frame, "*" places the icons and moves the route, "quit" resets).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "session/map_session.h"
#include "telemetry/udp_listener.h"

namespace {

using vostrell::session::MapSession;

// One session with a loaded (empty) terrain, so the icon pool exists; each run starts from a reset.
MapSession& Session() {
  static MapSession* session = [] {
    auto* s = new MapSession;
    s->SetViewSize(813, 590);
    std::ostringstream diagnostics;
    s->LoadTerrain(vostrell::maps::Terrain::Caucasus, {}, diagnostics);
    return s;
  }();
  return *session;
}

bool Finite(const vostrell::view::Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrell;
  MapSession& session = Session();
  session.OnDatagram("quit");
  session.PlaceCamera(0, 0);
  const std::uint8_t control = size > 0 ? data[0] : 0;
  session::Settings settings = session.CurrentSettings();
  settings.viewFilter = control & 3;
  settings.trackOwn = (control >> 2) & 1;
  session.ApplySettings(settings);
  const int zoomSteps = (control >> 3) - 16;  // -16 .. 15
  for (int i = 0; i < std::abs(zoomSteps); ++i) zoomSteps > 0 ? session.ZoomIn() : session.ZoomOut();

  telemetry::DatagramBatch batch;
  const char* p = reinterpret_cast<const char*>(data);
  std::size_t start = size > 0 ? 1 : 0;
  for (std::size_t i = start; i <= size; ++i) {
    if (i == size || data[i] == 0xFF) {
      batch.Append(p + start, i - start);
      start = i + 1;
    }
  }
  for (std::size_t i = 0; i < batch.Count(); ++i) {
    const std::string_view text = batch.At(i);
    for (char c : text)
      if (static_cast<unsigned char>(c) > 0x7F) std::abort();
    // A double-click now and then lays waypoints for the route update of the next frame.
    if (i % 7 == 3) session.DoubleClick();
    session.OnDatagram(text);
    if (session.Frame().frameUnitCount != session.Frame().frameUnits.size()) std::abort();
  }
  // Whatever came in, every shown icon, the camera and the route stay finite.
  for (const auto* icon : session.UnitIcons().sprites)
    if (icon->Visible() && !Finite(icon->Position())) std::abort();
  if (!Finite(session.Scene().camera.Position())) std::abort();
  for (const auto& node : session.Scene().routeLine.Nodes())
    if (!Finite(node)) std::abort();

  for (int i = 0; i < std::abs(zoomSteps); ++i) zoomSteps > 0 ? session.ZoomOut() : session.ZoomIn();
  return 0;
}
