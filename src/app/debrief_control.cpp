#include "app/debrief_control.h"

#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "recording/recording_edit.h"
#include "recording/recording_file.h"
#include "session/roles.h"
#include "telemetry/datagram.h"

namespace vostrell::app {
namespace {

// Twice per redraw of a 60 Hz display: a tick that comes just after a redraw began still finds the
// next one (redraws asked for in between are one).
constexpr int kTickMs = 8;
constexpr int kBarRefreshMs = 100;
constexpr int kRecorderWatchMs = 250;  // how soon a stopped recording is told
constexpr std::string_view kQuit = "quit";
// From this speed on, a tick spans many frames of the recording: only the frames a redraw can show
// and the trails' dot a second go to the session.
constexpr double kThinningSpeed = 8;

QString Utf16(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

QString Text(const base::Text16& text, base::Language language) { return Utf16(text.Pick(language)); }

std::filesystem::path PathOf(const QString& name) { return std::filesystem::path(name.toStdU16String()); }

}  // namespace

DebriefControl::DebriefControl(QWidget* mapView, session::MapSession& session, std::filesystem::path folder,
                               Hooks hooks, std::uint64_t minFreeBytes)
    : mapView_(mapView),
      session_(session),
      folder_(std::move(folder)),
      hooks_(std::move(hooks)),
      minFreeBytes_(minFreeBytes),
      recorderWatch_(new QTimer(this)),
      tick_(new QTimer(this)),
      bar_(new TimelineBar(mapView)) {
  session_.AddObserver(this);
  recorderWatch_->setInterval(kRecorderWatchMs);
  connect(recorderWatch_, &QTimer::timeout, this, [this] { CheckRecorder(); });
  tick_->setInterval(kTickMs);
  tick_->setTimerType(Qt::PreciseTimer);
  connect(tick_, &QTimer::timeout, this, [this] { Tick(); });

  bar_->hide();
  connect(bar_, &TimelineBar::playToggled, this, [this] {
    PlayerDoes([this] { player_->Toggle(); });
    sinceTick_.restart();
  });
  connect(bar_, &TimelineBar::seekRequested, this, [this](qint64 t) { Seek(static_cast<std::uint64_t>(t)); });
  connect(bar_, &TimelineBar::speedChanged, this,
          [this](double s) { PlayerDoes([&] { player_->SetSpeed(s); }); });
  connect(bar_, &TimelineBar::reverseToggled, this, [this] { PlayerDoes([this] { player_->Reverse(); }); });
  connect(bar_, &TimelineBar::stepRequested, this, [this](int direction) {
    pendingSeek_.reset();
    PlayerDoes([&] { player_->StepFrame(direction); });
  });
  connect(bar_, &TimelineBar::bookmarkRequested, this, &DebriefControl::AddBookmark);
  connect(bar_, &TimelineBar::exportRequested, this, [this](qint64 from, qint64 to) {
    const base::Language language = session::TextLanguageOf(session_.CurrentSettings().uiLanguage);
    const QString name = QFileDialog::getSaveFileName(
        mapView_, Text(base::texts::kExportRecordingTitle, language),
        QString::fromStdU16String(
            (folder_ / ("export" + std::string(recording::kRecordingExtension))).u16string()),
        Text(base::texts::kRecordingFiles, language));
    if (!name.isEmpty())
      ExportTo(static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to), PathOf(name));
  });
  connect(bar_, &TimelineBar::liveRequested, this, &DebriefControl::GoLive);
  mapView_->installEventFilter(this);
  if (QWidget* window = mapView_->window(); window != mapView_) window->installEventFilter(this);
}

DebriefControl::~DebriefControl() {
  session_.RemoveObserver(this);
  player_.reset();
  if (recorder_) recorder_->Close();
}

// ---- recording ----

std::uint64_t DebriefControl::RecorderMs(TimePoint at) const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - recorderStart_).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void DebriefControl::SyncRecording() {
  const session::ToolSettings& tools = session_.CurrentSettings().tools;
  if (tools.record == (recorder_ != nullptr)) return;
  if (!tools.record) {
    recorder_->Close();
    recorder_.reset();
    recorderWatch_->stop();
  } else {
    recording::RecorderOptions options;
    options.keepBytes = static_cast<std::uint64_t>(tools.recordKeepMB) << 20;
    options.minFreeBytes = minFreeBytes_;
    recorderStart_ = hooks_.now();
    recorder_ = std::make_unique<recording::Recorder>(folder_, options);
    // A recording started on a loaded map begins with it, so that its replay shows the map.
    if (liveTerrain_) recorder_->TerrainLoaded(0, static_cast<recording::RecordedTerrain>(*liveTerrain_));
    recorderWatch_->start();
  }
  // Turning RECORD off or on again takes back a line about an earlier stop. The session is not
  // called from within its own notification.
  QTimer::singleShot(0, this, [this] { hooks_.apply(session_.SetNotice(std::nullopt)); });
}

void DebriefControl::CheckRecorder() {
  if (!recorder_) return;
  const std::optional<std::string> message = recorder_->TakeStopMessage();
  if (!message) return;
  std::printf("Vostrell: %s\n", message->c_str());
  std::fflush(stdout);
  // The recorder's reason follows the window's own words for the stop.
  std::string_view reason = *message;
  if (constexpr std::string_view prefix = "Recording stopped: "; reason.starts_with(prefix))
    reason.remove_prefix(prefix.size());
  const base::Language language = session::TextLanguageOf(session_.CurrentSettings().uiLanguage);
  std::u16string line(base::texts::kRecordingStopped.Pick(language));
  line += QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())).toStdU16String();
  hooks_.apply(session_.SetNotice(std::move(line)));
  recorderWatch_->stop();
}

void DebriefControl::TakeLive(std::string_view text, TimePoint arrival) {
  if (!Replaying()) {
    hooks_.apply(session_.TakeDatagram(text, arrival));  // the recorder hears it as an observer
  } else if (recorder_) {
    recorder_->Append(RecorderMs(arrival), text);
  }
}

void DebriefControl::DatagramTaken(const session::MapSession&, std::string_view text, TimePoint arrival) {
  if (recorder_ && !Replaying()) recorder_->Append(RecorderMs(arrival), text);
}

void DebriefControl::MapLoaded(const session::MapSession&, maps::Terrain terrain,
                               const session::TerrainFiles&) {
  shownTerrain_ = terrain;
  if (Replaying()) return;
  liveTerrain_ = terrain;
  if (recorder_)
    recorder_->TerrainLoaded(RecorderMs(hooks_.now()), static_cast<recording::RecordedTerrain>(terrain));
}

void DebriefControl::SettingsChanged(const session::MapSession& session) {
  SyncRecording();
  bar_->SetLanguage(session::TextLanguageOf(session.CurrentSettings().uiLanguage));
}

// ---- replay ----

void DebriefControl::ChooseRecording() {
  const base::Language language = session::TextLanguageOf(session_.CurrentSettings().uiLanguage);
  const QString name = QFileDialog::getOpenFileName(
      mapView_, Text(base::texts::kOpenRecordingTitle, language),
      QString::fromStdU16String(folder_.u16string()), Text(base::texts::kRecordingFiles, language));
  if (!name.isEmpty()) OpenRecording(PathOf(name));
}

bool DebriefControl::OpenRecording(const std::filesystem::path& file) {
  std::unique_ptr<recording::RecordingReader> reader;
  try {
    reader = std::make_unique<recording::RecordingReader>(file);
  } catch (const recording::RecordingError& e) {
    hooks_.showError(QString::fromUtf8(e.what()));
    return false;
  }
  if (!reader->Warning().empty()) {
    std::printf("Vostrell: %s\n", reader->Warning().c_str());
    std::fflush(stdout);
  }
  player_.reset();
  reader_ = std::move(reader);
  bookmarks_.clear();
  for (const recording::Bookmark& b : reader_->Bookmarks())
    bookmarks_.push_back({static_cast<qint64>(b.timeMs), QString::fromStdString(b.text)});
  replayBase_ = hooks_.now();
  pendingSeek_.reset();
  replaying_ = true;
  inPlayer_ = true;
  try {
    // The player rebuilds the recording's first moment into the session at once.
    recording::ReplayTarget& target = *this;
    player_ = std::make_unique<recording::Player>(*reader_, target);
  } catch (const recording::RecordingError& e) {
    inPlayer_ = false;
    reader_.reset();
    GoLive();
    hooks_.showError(QString::fromUtf8(e.what()));
    return false;
  }
  inPlayer_ = false;
  hooks_.apply(std::exchange(pending_, {}));
  ShowBar();
  sinceTick_.restart();
  tick_->start();
  return true;
}

void DebriefControl::ShowBar() {
  bar_->SetLanguage(session::TextLanguageOf(session_.CurrentSettings().uiLanguage));
  UpdateBar();
  PlaceBar();
  bar_->show();
  bar_->raise();
  bar_->setFocus();
}

void DebriefControl::PlaceBar() {
  const int height = bar_->sizeHint().height();
  bar_->setGeometry(0, mapView_->height() - height, mapView_->width(), height);
}

void DebriefControl::UpdateBar() {
  if (!player_) return;
  const recording::Player::State& s = player_->GetState();
  TimelineState state;
  state.durationMs = static_cast<qint64>(s.durationMs);
  state.positionMs = static_cast<qint64>(s.positionMs);
  state.startUtcMs = reader_->StartUtcMs();
  state.playing = s.playing;
  state.reverse = s.reverse;
  state.speed = s.speed;
  for (const recording::TerrainMark& m : reader_->TerrainLoads())
    state.terrainLoadsMs.push_back(static_cast<qint64>(m.timeMs));
  state.bookmarks = bookmarks_;
  const TimelineState& shown = bar_->State();
  if (state == shown) return;
  // Over the map's GL view every repaint of the bar costs a composition of the whole window: while
  // play only moves the position, the bar follows ten times a second.
  TimelineState movedOnly = shown;
  movedOnly.positionMs = state.positionMs;
  if (state.playing && state == movedOnly && barShown_.isValid() && barShown_.elapsed() < kBarRefreshMs)
    return;
  barShown_.start();
  bar_->SetState(state);
}

void DebriefControl::GoLive() {
  tick_->stop();
  bar_->hide();
  pendingSeek_.reset();
  pending_ = {};
  // Cleared while the replay still owns the session: the reset is no live datagram to record.
  ClearPicture(hooks_.now());
  player_.reset();
  reader_.reset();
  replaying_ = false;
  if (liveTerrain_ && shownTerrain_ != liveTerrain_) hooks_.loadMap(*liveTerrain_);
  mapView_->setFocus();
}

DebriefControl::TimePoint DebriefControl::SessionNow(TimePoint live) const {
  if (!player_) return live;
  return replayBase_ + std::chrono::milliseconds(player_->PositionMs());
}

template <class Operation>
void DebriefControl::PlayerDoes(Operation operation) {
  if (!player_ || inPlayer_) return;
  inPlayer_ = true;
  try {
    operation();
  } catch (const recording::RecordingError& e) {
    inPlayer_ = false;
    GoLive();
    hooks_.showError(QString::fromUtf8(e.what()));
    return;
  }
  inPlayer_ = false;
  hooks_.apply(std::exchange(pending_, {}));
  UpdateBar();
}

void DebriefControl::Tick() {
  // A map load inside a player step runs the event loop: the tick that comes then waits.
  if (!player_ || inPlayer_) return;
  const double wallMs = static_cast<double>(sinceTick_.restart());
  PlayerDoes([&] {
    if (const auto seek = std::exchange(pendingSeek_, std::nullopt)) player_->SeekTo(*seek);
    const recording::Player::State& state = player_->GetState();
    thinning_ = state.playing && !state.reverse && state.speed >= kThinningSpeed;
    player_->Advance(wallMs);
    thinning_ = false;
    // The newest complete frame is what this redraw shows.
    thinned_.FeedHeld([this](std::string_view t, std::int64_t ms) { Feed(t, ms); });
  });
}

void DebriefControl::AddBookmark(const QString& text) {
  if (!player_) return;
  const std::uint64_t at = player_->PositionMs();
  const std::string utf8 = recording::ShortBookmarkText(text.toStdString());
  std::error_code ec;
  const bool beingRecorded = recorder_ && recorder_->Recording() &&
                             std::filesystem::equivalent(recorder_->File(), reader_->File(), ec);
  try {
    if (beingRecorded) {
      recorder_->AddBookmark(at, utf8);
    } else {
      recording::AddBookmarkToFile(reader_->File(), at, utf8);
    }
  } catch (const recording::RecordingError& e) {
    hooks_.showError(QString::fromUtf8(e.what()));
    return;
  }
  const TimelineBookmark added{static_cast<qint64>(at), QString::fromStdString(utf8)};
  bookmarks_.insert(std::upper_bound(bookmarks_.begin(), bookmarks_.end(), added,
                                     [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; }),
                    added);
  UpdateBar();
}

bool DebriefControl::ExportTo(std::uint64_t fromMs, std::uint64_t toMs, const std::filesystem::path& file) {
  if (!reader_) return false;
  try {
    recording::ExportSpan(*reader_, fromMs, toMs, file);
  } catch (const recording::RecordingError& e) {
    hooks_.showError(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

bool DebriefControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mapView_ && event->type() == QEvent::Resize) PlaceBar();
  // The map's keys are the replay's while it runs (the bar's own keys reach it directly).
  if (Replaying() && event->type() == QEvent::KeyPress && watched != bar_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (bar_->HandleKey(key->key(), key->modifiers())) return true;
  }
  return QObject::eventFilter(watched, event);
}

// ---- the session as the replay's target ----

void DebriefControl::ClearPicture(TimePoint at) {
  // "quit" hides every icon, clears the route and the frame under assembly, and the tracks and
  // trails with them: the picture a replay starts from.
  pending_.Merge(session_.TakeDatagram(kQuit, at));
  hooks_.apply(std::exchange(pending_, {}));
}

void DebriefControl::ResetPicture() {
  thinned_.Clear();
  pending_.Merge(session_.TakeDatagram(kQuit, replayBase_));
}

void DebriefControl::LoadTerrain(recording::RecordedTerrain terrain) {
  const auto wanted = static_cast<maps::Terrain>(terrain);
  thinned_.Clear();  // a load drops the frames before it
  if (shownTerrain_ == wanted) {
    // The same map: what a load does to the units, without reading the map again.
    pending_.Merge(session_.TakeDatagram(kQuit, replayBase_));
    return;
  }
  hooks_.apply(std::exchange(pending_, {}));
  hooks_.loadMap(wanted);
}

void DebriefControl::BeginRebuild() { session_.BeginRebuild(); }

void DebriefControl::EndRebuild() { pending_.Merge(session_.EndRebuild()); }

void DebriefControl::TakeDatagram(std::string_view text, std::int64_t timeMs) {
  if (thinning_) {
    thinned_.Take(text, timeMs, [this](std::string_view t, std::int64_t ms) { Feed(t, ms); });
    return;
  }
  // Records held back by fast play belong before what comes now.
  thinned_.Release([this](std::string_view t, std::int64_t ms) { Feed(t, ms); });
  Feed(text, timeMs);
}

void DebriefControl::Feed(std::string_view text, std::int64_t timeMs) {
  pending_.Merge(session_.TakeDatagram(text, replayBase_ + std::chrono::milliseconds(timeMs)));
}

// ---- fast play's frames ----

void FrameThinning::Take(std::string_view text, std::int64_t timeMs, const FeedFunction& feed) {
  switch (telemetry::ClassifyDatagram(text)) {
    case telemetry::DatagramKind::UnitRecord: assembling_.push_back({std::string(text), timeMs}); return;
    case telemetry::DatagramKind::EndOfFrame:
      if (assembling_.empty()) return;  // completes nothing
      assembling_.push_back({std::string(text), timeMs});
      held_.swap(assembling_);
      assembling_.clear();
      // A frame a second goes in as it comes, so the trails gain their dot a second.
      if (!lastFedMs_ || timeMs - *lastFedMs_ >= kDotMs) FeedHeld(feed);
      return;
    case telemetry::DatagramKind::Reset:
      Clear();
      feed(text, timeMs);
      return;
  }
}

void FrameThinning::FeedHeld(const FeedFunction& feed) {
  if (held_.empty()) return;
  for (const auto& [text, ms] : held_) feed(text, ms);
  lastFedMs_ = held_.back().second;
  held_.clear();
}

void FrameThinning::Release(const FeedFunction& feed) {
  FeedHeld(feed);
  for (const auto& [text, ms] : assembling_) feed(text, ms);
  assembling_.clear();
}

void FrameThinning::Clear() {
  held_.clear();
  assembling_.clear();
  lastFedMs_.reset();
}

}  // namespace vostrell::app
