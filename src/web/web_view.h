// The live web view: serves the page, the map's tiles, the icon pictures and a WebSocket of frames
// to browsers on the network, fed by the map session as one of its observers. Everything it
// shows is taken from what the session publishes and from the session's const accessors; the
// tiles are drawn by the window's own renderer on a thread of their own.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session/session_observer.h"
#include "telemetry/datagram.h"
#include "view/scene.h"
#include "view/unit_picture.h"
#include "web/frame_message.h"
#include "web/http_request.h"
#include "web/scale_ladder.h"
#include "web/tile_cache.h"
#include "web/web_server.h"
#include "web/web_settings.h"

class QWebSocket;
class QTimer;

namespace vostrell::web {

class TileRenderer;

class WebView : public QObject, public session::SessionObserver {
  Q_OBJECT
 public:
  explicit WebView(WebSettings settings, QObject* parent = nullptr);
  ~WebView() override;

  // Listens on the settings' port (0: any free port, then the same one on a later start); false with
  // the reason in `error`.
  bool Start(QString& error);
  void Stop();
  bool Running() const;
  std::uint16_t Port() const;
  const WebSettings& Settings() const { return settings_; }
  // Every address a browser can open the page at, with the key: this machine's non-loopback
  // IPv4 addresses first, then 127.0.0.1.
  QStringList Addresses() const;

  // ---- session observer ----
  // With a web filter of its own ([Web] Show) the web view places the frames it takes in itself,
  // by the window's own placement rule, so it can show units the window's filter hides.
  void DatagramTaken(const session::MapSession& session, std::string_view text,
                     std::chrono::steady_clock::time_point arrival) override;
  void FrameCompleted(const session::MapSession& session, const session::CompletedFrame& frame) override;
  void UnitsCleared(const session::MapSession& session) override;
  void MapLoaded(const session::MapSession& session, maps::Terrain terrain,
                 const session::TerrainFiles& files) override;
  void ViewChanged(const session::MapSession& session, const session::ViewPlacement& placement) override;
  void SettingsChanged(const session::MapSession& session) override;
  void ToolsChanged(const session::MapSession& session) override;

  // ---- for tests and measurements ----
  const WebServer& Server() const { return *server_; }
  std::uint64_t TilesDrawn() const { return tilesDrawn_; }
  // The number of the newest frame message (each frame, "quit" and map load sends one).
  std::uint32_t FrameSequence() const { return sequence_; }
  std::size_t TileCacheBytes() const { return cache_.Bytes(); }
  const ScaleLadder& Ladder() const { return ladder_; }
  // The state message the page gets (JSON), and its airfield markers (x, y in map km with the
  // terrain's offset, text1 and text2 in the window's language).
  QJsonObject StateMessage() const;
  static QJsonArray MarkersOf(const QJsonObject& state);
  // The labels message the page gets (JSON) before the frame it belongs to, whenever it differs
  // from the last one sent: the labels level, each frame unit's label lines (in the frame's unit
  // order, keyed by track), the hidden counter's text and the threat warning's text (empty: none).
  QJsonObject LabelsMessage() const;

 private:
  using Respond = std::function<void(HttpResponse)>;

  void Handle(const RequestHead& head, Respond respond);
  bool UpgradeAllowed(const RequestHead& head) const;
  void ServeTile(const RequestHead& head, Respond respond);
  HttpResponse IconSheet(maps::Terrain terrain);
  void TileDrawn(quint64 id, const QByteArray& png);
  void ClientConnected(QWebSocket* client);
  void ClientMessage(QWebSocket* client, const QString& message);
  QString Readout(const QJsonObject& request) const;
  void StateChanged();
  void SendFrame();
  void SendLabels();
  int Filter() const;
  int LanguageNow() const;

  WebSettings settings_;
  std::unique_ptr<WebServer> server_;
  std::unique_ptr<TileRenderer> tiles_;
  const session::MapSession* session_ = nullptr;
  std::uint16_t lastPort_ = 0;

  // The map as the last load left it.
  std::uint32_t generation_ = 0;
  std::optional<maps::Terrain> terrain_;
  std::int16_t offsetX_ = 0, offsetY_ = 0;
  ScaleLadder ladder_;
  session::ViewPlacement windowView_;
  // The phases tiles may be asked for, per step: those the window has had there, newest last.
  std::map<int, std::list<std::pair<std::uint32_t, std::uint32_t>>> phases_;
  struct MarkerInfo {
    double xKm = 0, yKm = 0;  // with the terrain's offset
    QString text1[2], text2[2];
  };
  std::vector<MarkerInfo> markers_;

  // Tiles: drawn ones and those being drawn, with who waits for them.
  TileCache cache_;
  std::map<TileKey, std::vector<Respond>> drawing_;
  std::map<std::uint64_t, TileKey> jobs_;
  std::uint64_t nextJob_ = 1;
  std::uint64_t tilesDrawn_ = 0;
  std::array<QByteArray, 2> iconSheets_;

  // Frames.
  std::vector<WireUnit> wire_;
  std::string encoded_;
  QByteArray lastFrame_;
  std::uint32_t sequence_ = 0;
  std::vector<session::ShownUnit> shown_;         // the latest frame's units, for their labels
  QString lastLabels_;                            // the labels message as last sent
  std::optional<std::pair<double, double>> own_;  // the latest frame's own unit, map km
  // The frames placed by the web filter: records at scale 1, so positions are map km with the
  // terrain's offset.
  std::unique_ptr<view::Scene> filterScene_;
  view::UnitPool filterPool_;
  telemetry::FrameAssembly filterFrame_;
  QTimer* stateTimer_ = nullptr;
};

}  // namespace vostrell::web
