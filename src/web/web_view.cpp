/*
 * Serves the map session to browser pages. The session's callbacks are turned into state and label
 * messages in JSON and binary unit frames, which go to all WebSocket clients, and the newest
 * labels and frame are kept for clients that connect later. Over HTTP, requests with the right key
 * get the page, the icon sheet or map tiles; a tile comes from the cache or from a renderer job
 * that answers later. Loading a map raises the generation number, which ties tile requests, jobs
 * and cache entries to that map, and the callbacks also record which scales and camera phases a
 * tile may be asked for.
 */
#include "web/web_view.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTimer>
#include <QWebSocket>

#include <array>
#include <cmath>
#include <cstring>

#include "base/interface_texts.h"
#include "base/text_encoding.h"
#include "geo/geodesy.h"
#include "session/map_session.h"
#include "session/roles.h"
#include "session/tools.h"
#include "session/unit_labels.h"
#include "view/unit_picture.h"
#include "view/zoom.h"
#include "web/icon_sheet.h"
#include "web/tile_renderer.h"

namespace vostrell::web {
namespace {

// The tile cache holds about this many bytes of PNG pictures.
constexpr std::size_t kTileCacheBytes = 64u << 20;
// How many camera phases are remembered for one zoom step; when one more comes, the one unused for
// longest is dropped.
constexpr std::size_t kPhasesPerStep = 16;
// Tiles are asked for within this many tiles of the map's origin on each side.
constexpr int kTileReach = 1 << 14;

// A float's exact bits, so that a phase can be compared exactly and can travel through a tile
// request as an integer: 1.0f becomes 1065353216 (0x3F800000), and FromBits turns it back without
// rounding.
std::uint32_t Bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromBits(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

QString Text(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Reads a whole decimal number with an optional minus sign: "-42" gives -42, while a missing
// value, "", "-" and "12a" give nothing. At most 12 characters are taken, so `value` cannot
// overflow.
std::optional<long long> IntegerParameter(const RequestHead& head, std::string_view name) {
  const auto text = head.Parameter(name);
  if (!text || text->empty() || text->size() > 12) return std::nullopt;
  long long value = 0;
  std::size_t i = 0;
  const bool negative = (*text)[0] == '-';
  if (negative) i = 1;
  if (i == text->size()) return std::nullopt;
  for (; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The Origin a browser sends names the address it opened the page at, which is what it sends as
// Host: a page of any other site has another Origin.
bool OriginMatchesHost(std::string_view origin, std::string_view host) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (origin.substr(0, scheme.size()) == scheme) {
      std::string a(origin.substr(scheme.size())), b(host);
      for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return !a.empty() && a == b;
    }
  }
  return false;
}

// Whether a unit of `colour` is hostile to the own aircraft, as the window's labels judge it: the
// other side, or either side while the own side is not known.
bool Hostile(std::uint32_t colour, session::OwnSide side) {
  // With a known side only the opposite colour is hostile; a colour that is neither red nor blue
  // is never hostile.
  switch (side) {
    case session::OwnSide::Red: return colour == telemetry::kBlueColour;
    case session::OwnSide::Blue: return colour == telemetry::kRedColour;
    case session::OwnSide::Unset: break;
  }
  return colour == telemetry::kRedColour || colour == telemetry::kBlueColour;
}

HttpResponse Forbidden() { return {403, "text/plain; charset=utf-8", "Forbidden\n", "no-store"}; }
HttpResponse NotFound() { return {404, "text/plain; charset=utf-8", "Not Found\n", "no-store"}; }

}  // namespace

}  // namespace vostrell::web

// The page's resource lives in this static library: it is registered by hand.
static void RegisterPageResource() { Q_INIT_RESOURCE(web_page); }

namespace vostrell::web {

WebView::WebView(WebSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), cache_(kTileCacheBytes) {
  RegisterPageResource();
  server_ = std::make_unique<WebServer>(
      [this](const RequestHead& head, Respond respond) { Handle(head, std::move(respond)); },
      [this](const RequestHead& head) { return UpgradeAllowed(head); });
  telemetry::SenderFilter clients;
  // Without a "Clients" entry the filter stays as it is default-constructed.
  if (settings_.clients) clients.SetAllowed(*settings_.clients);
  server_->SetAllowedClients(clients);
  connect(server_.get(), &WebServer::ClientConnected, this, &WebView::ClientConnected);
  connect(server_.get(), &WebServer::ClientMessage, this, &WebView::ClientMessage);
  stateTimer_ = new QTimer(this);
  stateTimer_->setSingleShot(true);
  // A single shot with no delay fires once control is back in the event loop, so several
  // StateChanged calls made in one go send a single message. The message is built when the timer
  // fires and therefore carries the newest values.
  stateTimer_->setInterval(0);
  connect(stateTimer_, &QTimer::timeout, this, [this] {
    server_->BroadcastText(QString::fromUtf8(QJsonDocument(StateMessage()).toJson(QJsonDocument::Compact)));
  });
}

WebView::~WebView() { Stop(); }

// The renderer is made on the first start and kept through later stops. `lastPort_` changes only
// after a successful Listen, so a failed start does not lose the earlier port.
bool WebView::Start(QString& error) {
  if (!tiles_) {
    tiles_ = std::make_unique<TileRenderer>();
    connect(tiles_.get(), &TileRenderer::TileReady, this, &WebView::TileDrawn);
  }
  // Started again, it keeps the port it had, so open pages find it when they reconnect.
  const std::uint16_t port = settings_.port != 0 ? settings_.port : lastPort_;
  if (!server_->Listen(port, error)) return false;
  lastPort_ = server_->Port();
  return true;
}

void WebView::Stop() { server_->Close(); }

bool WebView::Running() const { return server_->Port() != 0; }

std::uint16_t WebView::Port() const { return server_->Port(); }

// One link, key included, for each IPv4 address of this machine that ClientAllowed accepts without
// the extra networks from the settings. The loopback link is added last and unconditionally, so
// the list is never empty.
QStringList WebView::Addresses() const {
  QStringList out;
  const QString tail = QStringLiteral(":%1/?key=%2").arg(Port()).arg(QString::fromStdString(settings_.key));
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback()) continue;
    if (!ClientAllowed(address, telemetry::SenderFilter())) continue;
    out << QStringLiteral("http://") + address.toString() + tail;
  }
  out << QStringLiteral("http://127.0.0.1") + tail;
  return out;
}

// The web view's own filter wins; otherwise the window's current one holds, or 0 while no session
// has called yet.
int WebView::Filter() const {
  if (settings_.show) return *settings_.show;
  return session_ ? session_->CurrentSettings().viewFilter : 0;
}

int WebView::LanguageNow() const {
  return session_ ? static_cast<int>(session::TextLanguageOf(session_->CurrentSettings().uiLanguage)) : 0;
}

// ---- observer ----

void WebView::FrameCompleted(const session::MapSession& session, const session::CompletedFrame& frame) {
  session_ = &session;
  own_.reset();
  for (const session::ShownUnit& unit : frame.units)
    if (CoalitionOf(unit.coalitionColour) == Coalition::Own) {
      // Taking the offsets off gives map kilometres, the coordinates in which LabelsMessage
      // measures distances and Readout works out bearings. The first own unit in the frame counts,
      // and with none `own_` stays empty.
      own_ = {unit.xKm - offsetX_, unit.yKm - offsetY_};
      break;
    }
  // With a filter of its own the web view has placed the frame already (DatagramTaken); its units
  // are not the window's, so only the warning goes with them.
  shown_.clear();
  if (!settings_.show) shown_.assign(frame.units.begin(), frame.units.end());
  SendLabels();
  if (settings_.show) return;
  wire_.clear();
  for (const session::ShownUnit& unit : frame.units) wire_.push_back(ToWire(unit));
  SendFrame();
}

// Used only when the web view has its own filter. Unit records gather in `filterFrame_` until the
// end-of-frame datagram, which turns them into one wire frame; a reset throws away what has
// gathered. Nothing is done until MapLoaded has made the sprite pool.
void WebView::DatagramTaken(const session::MapSession& session, std::string_view text,
                            std::chrono::steady_clock::time_point) {
  if (!settings_.show || !filterPool_.Exists()) return;
  session_ = &session;
  switch (telemetry::ClassifyDatagram(text)) {
    case telemetry::DatagramKind::UnitRecord:
      // The scale of 1 keeps sprite positions in kilometres, so they can be copied straight into
      // `xKm` and `yKm` below.
      filterFrame_.AddUnitDatagram(text, {offsetX_, offsetY_, 1.0f});
      return;
    case telemetry::DatagramKind::Reset: filterFrame_.Clear(); return;
    case telemetry::DatagramKind::EndOfFrame: break;
  }
  // An end of frame with no units sends nothing, so the pages keep the picture they have.
  if (filterFrame_.frameUnitCount == 0 || filterFrame_.frameUnits.empty()) {
    filterFrame_.Clear();
    return;
  }
  const auto filter = static_cast<std::uint8_t>(*settings_.show);
  view::UpdateUnitPicture(filterFrame_.frameUnits, filter, session.UnitTypes(), filterPool_);
  // The window's own slot rule says which record each slot shows (the own unit first).
  std::array<Coalition, view::kUnitSlots> coalitions{};
  // Slots that no record of this frame fills keep this value.
  coalitions.fill(Coalition::Other);
  view::ForEachIconSlot(std::span<const telemetry::UnitRecord>(filterFrame_.frameUnits), filter,
                        [&](std::size_t index, std::size_t slot) {
                          coalitions[slot] = CoalitionOf(filterFrame_.frameUnits[index].coalitionColour);
                        });
  // An own unit of an earlier frame stays where it was, as in the window.
  coalitions[view::kOwnSlot] = Coalition::Own;
  wire_.clear();
  for (std::size_t slot = 0; slot < view::kUnitSlots; ++slot) {
    const view::SceneObject& sprite = *filterPool_.sprites[slot];
    // Hidden sprites are slots without a unit to show and do not go to the pages.
    if (!sprite.Visible()) continue;
    session::ShownUnit unit;
    unit.xKm = sprite.Position().x;
    unit.yKm = sprite.Position().y;
    unit.material = sprite.Material();
    unit.rotation = sprite.Rotation();
    WireUnit wire = ToWire(unit);
    // The unit built here has no coalition colour set, so what ToWire derives from it is replaced
    // by the slot's own entry.
    wire.coalition = coalitions[slot];
    wire_.push_back(wire);
  }
  filterFrame_.Clear();
  SendFrame();
}

// Sends empty labels and an empty frame, so that pages drop their units at once and do not wait
// for the next frame. The filter's sprites are hidden as well, or the next DatagramTaken could
// send old ones again.
void WebView::UnitsCleared(const session::MapSession& session) {
  session_ = &session;
  if (filterPool_.Exists()) view::HideAllUnits(filterPool_);
  wire_.clear();
  own_.reset();
  shown_.clear();
  SendLabels();
  SendFrame();
}

// Encodes `wire_` under the next sequence number; empty frames are numbered too. The QByteArray
// constructor copies the bytes, so `encoded_` can be reused for the next frame while `lastFrame_`
// stays whole for clients that connect later.
void WebView::SendFrame() {
  EncodeFrame(++sequence_, wire_, encoded_);
  lastFrame_ = QByteArray(encoded_.data(), static_cast<qsizetype>(encoded_.size()));
  server_->BroadcastFrame(lastFrame_);
}

// Starts afresh for a new map: terrain and offsets are taken over, the renderer gets its bytes,
// and scales, phases, tiles, markers and units of the earlier map are dropped. Pages learn of it
// through the labels, the frame and the state message.
void WebView::MapLoaded(const session::MapSession& session, maps::Terrain terrain,
                        const session::TerrainFiles& files) {
  session_ = &session;
  // From here on ServeTile turns down requests that carry the old number, and TileDrawn does not
  // cache tiles still being drawn for the old map.
  ++generation_;
  terrain_ = terrain;
  offsetX_ = session.LoadedMap().mapOffsetX;
  offsetY_ = session.LoadedMap().mapOffsetY;
  TerrainBytes bytes;
  bytes.terrain = terrain;
  bytes.mapBytes = files.mapBytes;
  for (std::size_t i = 0; i < 3; ++i) bytes.mapRead[i] = !files.mapErrors[i];
  bytes.markerBytes = files.markerBytes;
  bytes.buildLanguage = static_cast<int>(session::TextLanguageOf(session.CurrentSettings().uiLanguage));
  bytes.buildScale = session.ViewScale();
  bytes.generation = generation_;
  if (tiles_) tiles_->LoadTerrain(std::move(bytes));
  if (settings_.show) {
    filterScene_ = std::make_unique<view::Scene>();
    // Made with scale 1, the same as the placement DatagramTaken gives its unit records.
    view::MakeUnitPool(*filterScene_, filterPool_, 1);
    filterFrame_.Clear();
  }
  const ScaleState loaded = CaptureScale(session.Scene(), session.Markers(), session.ViewScale());
  const view::Vec3 camera = session.Scene().camera.Position();
  ladder_.Reset(loaded, camera.x, camera.y);
  phases_.clear();
  // The camera's phase at loading is the first one that tiles of step 0 may use; ViewChanged adds
  // the others.
  phases_[0].push_back({Bits(PhaseOf(camera.x)), Bits(PhaseOf(camera.y))});
  // The generation in each key already rules out hits on old tiles; clearing gives their memory
  // back.
  cache_.Clear();
  markers_.clear();
  for (std::size_t slot = 0; slot < session.Markers().markerCount; ++slot) {
    const view::SceneObject* sprite = session.Markers().markerSprites[slot];
    if (!sprite) continue;
    MarkerInfo info;
    // Marker sprites stand in scene units, which are kilometres times the view scale: a sprite at
    // 50 with a scale of 2 is at 25 km.
    info.xKm = sprite->Position().x / static_cast<double>(session.ViewScale());
    info.yKm = sprite->Position().y / static_cast<double>(session.ViewScale());
    // The sprite's name carries its marker number ("metki<k>").
    const std::string& name = sprite->Name();
    std::size_t number = 0;
    // Starts after the five letters of "metki": "metki12" gives 1, then 1 * 10 + 2 = 12. A name
    // with no digit there gives 0.
    for (std::size_t i = 5; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
      number = number * 10 + static_cast<std::size_t>(name[i] - '0');
    // A number beyond the title table leaves the texts empty, but the marker is still listed at
    // its place.
    if (number < session.Markers().markerTitles.size()) {
      for (std::size_t lang = 0; lang < 2; ++lang) {
        info.text1[lang] = Text(session.Markers().markerTitles[number][lang]);
        info.text2[lang] = Text(session.Markers().markerDetails[number][lang]);
      }
    }
    markers_.push_back(info);
  }
  windowView_ = {camera.x, camera.y, session.ViewScale(), session.ViewWidth(), session.ViewHeight(),
                 offsetX_, offsetY_};
  wire_.clear();
  own_.reset();
  shown_.clear();
  SendLabels();
  SendFrame();
  // The state goes out from the timer, so clients receive the emptied labels and frame before it.
  StateChanged();
}

void WebView::ViewChanged(const session::MapSession& session, const session::ViewPlacement& placement) {
  session_ = &session;
  // No map has been loaded, so there is no scale to relate this view to.
  if (ladder_.Empty()) return;
  const int step = ladder_.Observe(CaptureScale(session.Scene(), session.Markers(), placement.viewScale),
                                   placement.cameraX, placement.cameraY);
  auto& phases = phases_[step];
  const std::pair<std::uint32_t, std::uint32_t> phase{Bits(PhaseOf(placement.cameraX)),
                                                      Bits(PhaseOf(placement.cameraY))};
  // Taking the phase out and adding it at the end keeps the list in order of use without
  // duplicates. StateMessage reads the newest from the back, and the limit drops the oldest from
  // the front.
  phases.remove(phase);
  phases.push_back(phase);
  if (phases.size() > kPhasesPerStep) phases.pop_front();
  windowView_ = placement;
  StateChanged();
}

void WebView::SettingsChanged(const session::MapSession& session) {
  session_ = &session;
  StateChanged();
  // The labels level, the language or the own side changed what the labels say.
  SendLabels();
}

void WebView::ToolsChanged(const session::MapSession& session) {
  session_ = &session;
  SendLabels();
}

// Called after every event that might change the labels, but a message equal to the last one is
// not sent again. The text is kept also because ClientConnected hands it to new clients.
void WebView::SendLabels() {
  const QString message = QString::fromUtf8(QJsonDocument(LabelsMessage()).toJson(QJsonDocument::Compact));
  if (message == lastLabels_) return;
  lastLabels_ = message;
  server_->BroadcastText(message);
}

// Builds the whole label message from the units of the last frame. Before a map is loaded it still
// has all its fields, with level 0, no units and empty texts, so pages can treat it like any
// other.
QJsonObject WebView::LabelsMessage() const {
  QJsonObject out;
  out[QStringLiteral("type")] = QStringLiteral("labels");
  int level = 0;
  QJsonArray units;
  QString threat;
  QString hidden;
  if (session_ && terrain_) {
    const session::Settings& settings = session_->CurrentSettings();
    const auto language = session::TextLanguageOf(settings.uiLanguage);
    const maps::MapFrame& frame = maps::ProfileOf(*terrain_).frame;
    const session::ToolSettings& tools = settings.tools;
    level = static_cast<int>(session::LabelLevelFromSetting(tools.labels));
    // The page puts the count in where the number stands.
    hidden = Text(session::HiddenLabelsText(12345, language))
                 .replace(QStringLiteral("12345"), QStringLiteral("%1"));
    if (level != 0) {
      const auto& reference = tools.reference[static_cast<std::size_t>(*terrain_)];
      const telemetry::UnitTypeNames& names = session_->UnitNames();
      const session::TrackId selected = session_->SelectedUnit();
      for (const session::ShownUnit& unit : shown_) {
        // The offsets come off here as they did for `own_`, so that the two positions can be
        // compared further down.
        const session::UnitLabelInput input{
            unit.type,
            {unit.xKm - offsetX_, unit.yKm - offsetY_},
            session::LabelVelocityOf(session_->UnitTracker().Find(unit.track))};
        QJsonArray lines;
        for (const std::u16string& line :
             session::UnitLabelLines(session::LabelLevelFromSetting(tools.labels), input, names, frame,
                                     reference, tools.ringsUnit, language))
          lines.append(Text(line));
        QJsonObject entry;
        entry[QStringLiteral("key")] = QString::number(unit.track);
        entry[QStringLiteral("lines")] = lines;
        // The threat class of the window's priorities: a hostile unit whose ring holds the own aircraft.
        if (own_ && Hostile(unit.coalitionColour, tools.side)) {
          const double range = names.RangeKm(unit.type);
          // A unit 30 km away in x and 20 km in y is about 36.1 km from the own aircraft, so a
          // range of 40 km marks it as a threat. A range of 0 or less never does.
          if (range > 0 &&
              std::hypot(input.position.x - own_->first, input.position.y - own_->second) <= range)
            entry[QStringLiteral("threat")] = true;
        }
        if (selected != session::kNoTrack && unit.track == selected) entry[QStringLiteral("selected")] = true;
        units.append(entry);
      }
    }
    // Outside the level check on purpose of order: the warning goes out even when labels are
    // switched off.
    if (session_->Threat().active) threat = Text(session_->Threat().text);
  }
  out[QStringLiteral("level")] = level;
  out[QStringLiteral("units")] = units;
  out[QStringLiteral("hidden")] = hidden;
  out[QStringLiteral("threat")] = threat;
  return out;
}

void WebView::StateChanged() {
  // A timer already running will send the newest state anyway, so it is not started again.
  if (!stateTimer_->isActive()) stateTimer_->start();
}

// Describes the map to a page: offsets, the window's view, the zoom steps with what a tile request
// needs, the markers and some texts in the current language.
QJsonObject WebView::StateMessage() const {
  QJsonObject state;
  state[QStringLiteral("type")] = QStringLiteral("state");
  state[QStringLiteral("generation")] = static_cast<qint64>(generation_);
  state[QStringLiteral("loaded")] = terrain_.has_value();
  // Before a map is loaded the message ends here, with only its type, the generation and `loaded`
  // as false.
  if (!terrain_) return state;
  const int language = LanguageNow();
  state[QStringLiteral("terrain")] = static_cast<int>(*terrain_);
  state[QStringLiteral("language")] = language;
  state[QStringLiteral("offsetX")] = offsetX_;
  state[QStringLiteral("offsetY")] = offsetY_;
  state[QStringLiteral("windowStep")] = ladder_.WindowStep();
  QJsonObject window;
  window[QStringLiteral("cameraX")] = static_cast<double>(windowView_.cameraX);
  window[QStringLiteral("cameraY")] = static_cast<double>(windowView_.cameraY);
  window[QStringLiteral("width")] = windowView_.width;
  window[QStringLiteral("height")] = windowView_.height;
  state[QStringLiteral("window")] = window;
  QJsonArray steps;
  for (int step = kLowestStep; step <= kHighestStep; ++step) {
    const auto at = ladder_.At(step);
    // Steps for which the ladder holds no scale are left out; ServeTile would answer 404 for them.
    if (!at) continue;
    QJsonObject entry;
    entry[QStringLiteral("step")] = step;
    entry[QStringLiteral("scale")] = static_cast<double>(at->viewScale);
    entry[QStringLiteral("fingerprint")] = QString::number(at->Fingerprint(), 16);
    entry[QStringLiteral("scaleText")] = QString::fromStdString(view::ScaleText(at->viewScale) + " km");
    const auto phases = phases_.find(step);
    // The phase used last at this step, or zero bits when none is known, which ServeTile accepts
    // at every step that has a scale.
    const auto phase = phases != phases_.end() && !phases->second.empty()
                           ? phases->second.back()
                           : std::pair<std::uint32_t, std::uint32_t>{0, 0};
    entry[QStringLiteral("phaseX")] = static_cast<double>(FromBits(phase.first));
    entry[QStringLiteral("phaseY")] = static_cast<double>(FromBits(phase.second));
    // ServeTile compares phases bit for bit, so the bits go along as integers beside the readable
    // values: a phase of 0.5 is sent as 1056964608 (0x3F000000).
    entry[QStringLiteral("phaseBitsX")] = static_cast<qint64>(phase.first);
    entry[QStringLiteral("phaseBitsY")] = static_cast<qint64>(phase.second);
    steps.append(entry);
  }
  state[QStringLiteral("steps")] = steps;
  QJsonArray markers;
  for (const MarkerInfo& m : markers_) {
    QJsonObject entry;
    entry[QStringLiteral("x")] = m.xKm;
    entry[QStringLiteral("y")] = m.yKm;
    entry[QStringLiteral("text1")] = m.text1[language];
    entry[QStringLiteral("text2")] = m.text2[language];
    markers.append(entry);
  }
  state[QStringLiteral("markers")] = markers;
  const base::Language lang = static_cast<base::Language>(language);
  state[QStringLiteral("noData")] = Text(base::texts::kNoData.Pick(lang));
  state[QStringLiteral("seconds")] = Text(base::texts::kSeconds.Pick(lang));
  if (session_) {
    state[QStringLiteral("iconEdge")] = static_cast<double>(
        view::IconEdge(session_->CurrentSettings().iconScale, session_->CurrentSettings().iconBaseSize));
    state[QStringLiteral("position")] = session_->CurrentSettings().tools.position;
  }
  state[QStringLiteral("filter")] = Filter();
  return state;
}

QJsonArray WebView::MarkersOf(const QJsonObject& state) {
  return state.value(QStringLiteral("markers")).toArray();
}

// ---- HTTP ----

bool WebView::UpgradeAllowed(const RequestHead& head) const {
  if (head.path != "/socket") return false;
  const auto key = head.Parameter("key");
  // The key is needed here as well as in Handle, and an Origin that matches does not stand in for
  // it.
  if (!key || !KeyMatches(settings_.key, *key)) return false;
  // Browsers always send an Origin; other clients (with the key) send none.
  const auto origin = head.Field("origin");
  if (!origin) return true;
  const auto host = head.Field("host");
  // An Origin without a Host to compare it with is refused.
  return host && OriginMatchesHost(*origin, *host);
}

// The key is checked before the path, so without it known and unknown paths alike get 403. Each
// branch answers once; for a tile `respond` is handed on, since the answer may come only after
// drawing.
void WebView::Handle(const RequestHead& head, Respond respond) {
  const auto key = head.Parameter("key");
  if (!key || !KeyMatches(settings_.key, *key)) {
    respond(Forbidden());
    return;
  }
  if (head.path == "/" || head.path == "/index.html") {
    QFile page(QStringLiteral(":/web/index.html"));
    if (!page.open(QIODevice::ReadOnly)) {
      respond(NotFound());
      return;
    }
    respond({200, "text/html; charset=utf-8", page.readAll(), "no-store"});
  } else if (head.path == "/icons.png") {
    // Only 1 chooses Nttr; a missing, unreadable or other number gives Caucasus.
    const auto terrain = IntegerParameter(head, "terrain").value_or(0);
    respond(IconSheet(terrain == 1 ? maps::Terrain::Nttr : maps::Terrain::Caucasus));
  } else if (head.path == "/tile.png") {
    ServeTile(head, std::move(respond));
  } else {
    respond(NotFound());
  }
}

HttpResponse WebView::IconSheet(maps::Terrain terrain) {
  QByteArray& sheet = iconSheets_[static_cast<std::size_t>(terrain)];
  // Drawn at the first request for a terrain and kept. An empty result is not taken as done, so
  // the next request tries again.
  if (sheet.isEmpty()) sheet = IconSheetPng(terrain);
  return {200, "image/png", sheet, "private, max-age=3600"};
}

// Checks every parameter, then answers from the cache if it can. Otherwise the request joins those
// waiting for the same tile, and TileDrawn answers them together.
void WebView::ServeTile(const RequestHead& head, Respond respond) {
  const auto generation = IntegerParameter(head, "g");
  const auto step = IntegerParameter(head, "s");
  const auto language = IntegerParameter(head, "l");
  const auto phaseX = IntegerParameter(head, "px");
  const auto phaseY = IntegerParameter(head, "py");
  const auto i = IntegerParameter(head, "i");
  const auto j = IntegerParameter(head, "j");
  // The limits on step, `i` and `j` are tested on the wide integers, before the casts to int
  // below.
  if (!generation || !step || !language || !phaseX || !phaseY || !i || !j || *generation != generation_ ||
      !terrain_ || (*language != 0 && *language != 1) || std::llabs(*i) > kTileReach ||
      std::llabs(*j) > kTileReach || *step < kLowestStep || *step > kHighestStep) {
    respond(NotFound());
    return;
  }
  const auto state = ladder_.At(static_cast<int>(*step));
  if (!state) {
    respond(NotFound());
    return;
  }
  // Only phases the window has had at that step (or none): the cache cannot be filled with others.
  const std::pair<std::uint32_t, std::uint32_t> phase{static_cast<std::uint32_t>(*phaseX),
                                                      static_cast<std::uint32_t>(*phaseY)};
  const auto known = phases_.find(static_cast<int>(*step));
  const bool allowed = (phase.first == 0 && phase.second == 0) ||
                       (known != phases_.end() &&
                        std::find(known->second.begin(), known->second.end(), phase) != known->second.end());
  if (!allowed) {
    respond(NotFound());
    return;
  }
  // The scale's fingerprint is part of the key, so a tile drawn for an earlier state of the same
  // step is not found once the fingerprint differs.
  const TileKey key{generation_,  state->Fingerprint(), static_cast<int>(*language), phase.first,
                    phase.second, static_cast<int>(*i), static_cast<int>(*j)};
  if (const QByteArray* kept = cache_.Find(key)) {
    respond({200, "image/png", *kept, "private, max-age=86400"});
    return;
  }
  auto& waiting = drawing_[key];
  waiting.push_back(std::move(respond));
  // Only the first request for a tile starts a job; a second one that comes while it is being
  // drawn just waits in the list.
  if (waiting.size() > 1) return;
  TileJob job;
  job.id = nextJob_++;
  job.generation = generation_;
  job.scale = *state;
  job.language = static_cast<int>(*language);
  // The tile's camera lies a whole number of tiles from the phase: with `i` = 3 it is the phase
  // plus three tile widths. Neighbouring tiles of one phase thus join without a gap.
  job.cameraX = static_cast<double>(FromBits(phase.first)) + static_cast<double>(*i) * kTileSize;
  job.cameraY = static_cast<double>(FromBits(phase.second)) + static_cast<double>(*j) * kTileSize;
  // Entered before Render is called, because TileDrawn ignores ids it does not find here.
  jobs_[job.id] = key;
  tiles_->Render(job);
}

// Ends a job: finds its tile by the id, answers all requests waiting for it and caches the picture
// if it belongs to the current map.
void WebView::TileDrawn(quint64 id, const QByteArray& png) {
  const auto job = jobs_.find(id);
  if (job == jobs_.end()) return;
  const TileKey key = job->second;
  jobs_.erase(job);
  const auto waiting = drawing_.find(key);
  if (waiting == drawing_.end()) return;
  // The list is moved out and its entry erased before anyone is answered, so a new request for the
  // same tile starts its own job and does not change the list being walked.
  std::vector<Respond> respond = std::move(waiting->second);
  drawing_.erase(waiting);
  // An empty picture means there is no tile: all who wait get 503 and nothing is cached, so a
  // later request has it drawn again.
  if (png.isEmpty()) {
    for (auto& r : respond) r({503, "text/plain; charset=utf-8", "Service Unavailable\n", "no-store"});
    return;
  }
  ++tilesDrawn_;
  // A tile of an earlier map still goes to those who asked for it, but is not kept.
  if (key.generation == generation_) cache_.Insert(key, png);
  for (auto& r : respond) r({200, "image/png", png, "private, max-age=86400"});
}

// ---- WebSocket clients ----

void WebView::ClientConnected(QWebSocket* client) {
  // A new client first gets the state, then the last labels and the last frame, so it can show the
  // present picture without waiting for the next change.
  server_->SendText(client, QString::fromUtf8(QJsonDocument(StateMessage()).toJson(QJsonDocument::Compact)));
  if (!lastLabels_.isEmpty()) server_->SendText(client, lastLabels_);
  if (!lastFrame_.isEmpty()) client->sendBinaryMessage(lastFrame_);
}

// Answers "readout" requests and ignores other types and text that is not a JSON object. The
// request's `id` is sent back so that the page can match the reply to its question; without a
// number there it is 0.
void WebView::ClientMessage(QWebSocket* client, const QString& message) {
  const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
  if (!document.isObject()) return;
  const QJsonObject request = document.object();
  if (request.value(QStringLiteral("type")).toString() != QStringLiteral("readout")) return;
  QJsonObject reply;
  reply[QStringLiteral("type")] = QStringLiteral("readout");
  reply[QStringLiteral("id")] = request.value(QStringLiteral("id")).toDouble();
  reply[QStringLiteral("text")] = Readout(request);
  server_->SendText(client, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

// Text for the point under a page's pointer: position and MGRS reference, then bearing and
// distance from the own aircraft and from the reference point where these are known, so two to
// four lines. Without a map, or at a step with no scale, it is empty.
QString WebView::Readout(const QJsonObject& request) const {
  if (!terrain_ || !session_) return {};
  const auto scale = ladder_.At(request.value(QStringLiteral("step")).toInt(0));
  if (!scale) return {};
  // A missing field, or one that is not a number, counts as 0.
  const auto number = [&](const char* name) { return request.value(QLatin1String(name)).toDouble(0); };
  session::MapView view;
  // Camera and size come from the request, not from `windowView_`, because each page can look at
  // another part of the map than the window does.
  view.cameraX = static_cast<float>(number("cameraX"));
  view.cameraY = static_cast<float>(number("cameraY"));
  view.viewScale = scale->viewScale;
  view.width = static_cast<int>(number("width"));
  view.height = static_cast<int>(number("height"));
  view.offsetX = offsetX_;
  view.offsetY = offsetY_;
  const auto language = static_cast<base::Language>(LanguageNow());
  const maps::MapFrame& frame = maps::ProfileOf(*terrain_).frame;
  // The same lines as the window's POSITION readout.
  const geo::LatLon here = geo::PositionOf(
      frame, view.FromWindow(static_cast<float>(number("x")), static_cast<float>(number("y"))));
  std::u16string text = geo::DegreesMinutesText(here);
  text += u'\n';
  text += base::Utf8ToUtf16(geo::MgrsText(here));
  if (own_) {
    const geo::LatLon from = geo::PositionOf(frame, geo::MapPoint{own_->first, own_->second});
    text += u'\n';
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  const auto& reference = session_->CurrentSettings().tools.reference[static_cast<std::size_t>(*terrain_)];
  if (reference) {
    const geo::LatLon from = geo::PositionOf(frame, *reference);
    text += u'\n';
    text += session::ReferencePrefix(language);
    text += geo::BearingDistanceText(geo::Inverse(from, here), language);
  }
  return Text(text);
}

}  // namespace vostrell::web
