// Draws square tiles of the map (areas, lines, labels and airfield markers) with the window's own
// renderer into an offscreen framebuffer, on a thread of its own with a GL context of its own, from
// a scene of its own built from the same terrain bytes as the window's. A tile is the picture the
// window would show with its bottom-left corner at the tile's camera.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "maps/terrain_profile.h"
#include "web/scale_ladder.h"

class QOffscreenSurface;

namespace vostrell::web {

inline constexpr int kTileSize = 256;

// What one tile shows.
struct TileJob {
  std::uint64_t id = 0;          // handed back with the picture
  std::uint32_t generation = 0;  // the map load it belongs to
  ScaleState scale;
  int language = 0;                 // 0 English, 1 Russian
  double cameraX = 0, cameraY = 0;  // the scene point at the tile's bottom-left corner
};

// The terrain bytes a map load read, copied for the renderer's thread.
struct TerrainBytes {
  maps::Terrain terrain = maps::Terrain::Caucasus;
  std::array<std::string, 3> mapBytes;
  std::array<bool, 3> mapRead{};  // false: that file failed, and the load stopped there
  std::optional<std::string> markerBytes;
  int buildLanguage = 0;  // the interface language the window built its labels in
  float buildScale = 1;   // the scale the window's markers were placed at
  std::uint32_t generation = 0;
};

class TileWorker;

class TileRenderer : public QObject {
  Q_OBJECT
 public:
  // Needs a QGuiApplication; made on its thread.
  explicit TileRenderer(QObject* parent = nullptr);
  ~TileRenderer() override;

  // Replaces the terrain; jobs of older generations are dropped.
  void LoadTerrain(TerrainBytes bytes);
  void Render(const TileJob& job);
  // False when no GL context of 3.3 could be made: tiles then come empty.
  bool Usable() const;

 signals:
  // A PNG picture of kTileSize square, or empty when the tile could not be drawn.
  void TileReady(quint64 id, QByteArray png);

 private:
  std::unique_ptr<QOffscreenSurface> surface_;
  QThread thread_;
  TileWorker* worker_ = nullptr;
};

}  // namespace vostrell::web
