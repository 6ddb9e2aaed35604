// The window's debrief: RECORD's recorder on the session's observer path, and the replay of a
// recording into the session (its one frame entry) with the timeline bar along the bottom of the
// map. While a replay owns the session, live datagrams go to the recorder alone.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/timeline_bar.h"
#include "recording/player.h"
#include "recording/recorder.h"
#include "recording/recording_reader.h"
#include "session/map_session.h"

class QTimer;

namespace vostrell::app {

// Fast play's frames: of the frames completed within one step of play, the first a second after the
// last one fed (the trails' dot a second, as a seek's rebuild lays them) goes to the session as it
// comes, the newest is held until the step ends; the frame under assembly waits with it.
class FrameThinning {
 public:
  static constexpr std::int64_t kDotMs = 1000;
  using FeedFunction = std::function<void(std::string_view text, std::int64_t timeMs)>;
  void Take(std::string_view text, std::int64_t timeMs, const FeedFunction& feed);
  // The held frame, if any.
  void FeedHeld(const FeedFunction& feed);
  // The held frame and the records under assembly: play goes on without thinning.
  void Release(const FeedFunction& feed);
  // A reset, a "quit" or a terrain load: what was held is no longer to be shown.
  void Clear();

 private:
  std::vector<std::pair<std::string, std::int64_t>> held_, assembling_;
  std::optional<std::int64_t> lastFedMs_;
};

class DebriefControl : public QObject, private session::SessionObserver, private recording::ReplayTarget {
  Q_OBJECT
 public:
  using TimePoint = session::Clock::time_point;
  // What the control needs of the window.
  struct Hooks {
    std::function<void(const session::Effects&)> apply;  // does what the session's effects say
    std::function<bool(maps::Terrain)> loadMap;          // the window's load (files read on a worker thread)
    std::function<TimePoint()> now;                      // the window's clock
    std::function<void(const QString&)> showError;       // a message box
  };
  // `mapView` carries the timeline bar; the recordings go into `folder`. The recorder stops when
  // less than `minFreeBytes` is free on the folder's disk.
  DebriefControl(QWidget* mapView, session::MapSession& session, std::filesystem::path folder, Hooks hooks,
                 std::uint64_t minFreeBytes = recording::RecorderOptions{}.minFreeBytes);
  ~DebriefControl() override;

  // A datagram from the telemetry inbox: into the session, or while replaying to the recorder.
  void TakeLive(std::string_view text, TimePoint arrival);
  // The running recorder (RECORD on and started), else null.
  recording::Recorder* ActiveRecorder() const { return recorder_.get(); }
  // Looks for a stop of the recorder now (a timer does it four times a second).
  void CheckRecorder();

  // OPEN RECORDING...: a file dialog, then OpenRecording.
  void ChooseRecording();
  // Switches the window to replay `file`, paused at its start; false (with a message box) for a
  // file that is no recording or is damaged.
  bool OpenRecording(const std::filesystem::path& file);
  bool Replaying() const { return replaying_; }
  // LIVE: the replay ends and live frames are drawn again on a reset picture.
  void GoLive();
  // The time the session's tools count in: the replay's position while replaying, else `live`.
  TimePoint SessionNow(TimePoint live) const;

  TimelineBar* Bar() const { return bar_; }
  recording::Player* ReplayPlayer() const { return player_.get(); }
  // A seek the next tick applies; seeks asked for before it are dropped (a drag asks at every move).
  void Seek(std::uint64_t timeMs) { pendingSeek_ = timeMs; }
  // Applies the pending seek and moves play on by the wall time since the last tick.
  void Tick();
  // A bookmark at the replay's position, into the recording (the recorder's, when it is the file
  // being recorded).
  void AddBookmark(const QString& text);
  // Writes the recording's span as a new recording; false (with a message box) where it failed.
  bool ExportTo(std::uint64_t fromMs, std::uint64_t toMs, const std::filesystem::path& file);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // SessionObserver
  void DatagramTaken(const session::MapSession&, std::string_view text, TimePoint arrival) override;
  void MapLoaded(const session::MapSession&, maps::Terrain terrain, const session::TerrainFiles&) override;
  void SettingsChanged(const session::MapSession&) override;
  // ReplayTarget
  void ResetPicture() override;
  void LoadTerrain(recording::RecordedTerrain terrain) override;
  void TakeDatagram(std::string_view text, std::int64_t timeMs) override;
  void BeginRebuild() override;
  void EndRebuild() override;

  void Feed(std::string_view text, std::int64_t timeMs);
  void SyncRecording();
  std::uint64_t RecorderMs(TimePoint at) const;
  // Runs a player operation with the window's redraw once at its end; a damaged chunk ends replay.
  template <class Operation>
  void PlayerDoes(Operation operation);
  void ShowBar();
  void UpdateBar();
  void PlaceBar();
  void ClearPicture(TimePoint at);

  QWidget* mapView_;
  session::MapSession& session_;
  std::filesystem::path folder_;
  Hooks hooks_;
  std::uint64_t minFreeBytes_;

  std::unique_ptr<recording::Recorder> recorder_;
  TimePoint recorderStart_{};
  QTimer* recorderWatch_;

  std::optional<maps::Terrain> shownTerrain_;  // what the session has loaded
  std::optional<maps::Terrain> liveTerrain_;   // what the live picture had loaded

  std::unique_ptr<recording::RecordingReader> reader_;
  std::unique_ptr<recording::Player> player_;
  std::vector<TimelineBookmark> bookmarks_;
  TimePoint replayBase_{};  // the session's time of the recording's start
  session::Effects pending_;
  bool replaying_ = false;  // the replay owns the session (from before its first rebuild)
  bool inPlayer_ = false;
  bool thinning_ = false;  // forward play fast enough to thin its frames
  FrameThinning thinned_;
  std::optional<std::uint64_t> pendingSeek_;
  QElapsedTimer sinceTick_;
  QElapsedTimer barShown_;  // since the bar was last told the state
  QTimer* tick_;
  TimelineBar* bar_;
};

}  // namespace vostrell::app
