// Plays a recording back into a picture: play and pause, speeds from a quarter to 64 times, reverse
// play, frame steps and seeks. A seek rebuilds the picture from keyframes, the trails of the last
// three minutes included, so that it matches the picture played through to that moment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "recording/recording_reader.h"
#include "recording/recording_types.h"

namespace vostrell::recording {

// What a replay draws into: the session in replay. Calls come in the order a live session would
// take them in; times are milliseconds since the recording started.
class ReplayTarget {
 public:
  virtual ~ReplayTarget() = default;
  // Forget the picture: icons, tracks, trails, the route, the frame under assembly. The loaded map
  // may stay; LoadTerrain follows at once when the recording has a terrain at that moment.
  virtual void ResetPicture() = 0;
  // A terrain load, as the recording's terrain load or the terrain of a rebuilt moment. A target
  // that has this terrain loaded already may keep the map and only clear the tracks and trails, as
  // a load does.
  virtual void LoadTerrain(RecordedTerrain terrain) = 0;
  // A datagram at its arrival time: a unit record, an end of frame or "quit".
  virtual void TakeDatagram(std::string_view text, std::int64_t timeMs) = 0;
  // A rebuild's frames come between these two: of the frames completed in between only the last
  // is seen, so a target may keep the others to what the trails and tracks need and show the last
  // one at EndRebuild. EndRebuild comes even when the rebuild fails part way, and never throws.
  virtual void BeginRebuild() {}
  virtual void EndRebuild() {}
};

// Not thread-safe; the reader and the target must outlive the player and serve no one else while
// it plays.
class Player {
 public:
  // The speeds offered, slowest first.
  static constexpr std::array<double, 9> kSpeeds = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 64};
  // How far back a seek rebuilds the trails: the longest trail time the picture offers.
  static constexpr std::uint64_t kTrailRebuildMs = 180'000;

  // Rebuilds the picture at the recording's start (every event at time 0 applied), paused, at 1x,
  // forward. Throws RecordingError for a damaged chunk, as every operation below may.
  Player(RecordingReader& reader, ReplayTarget& target);

  struct State {
    std::uint64_t positionMs = 0;  // every event at or before it has been applied
    std::uint64_t durationMs = 0;
    bool playing = false;
    bool reverse = false;
    double speed = 1;
    std::size_t speedIndex = 2;  // into kSpeeds
    bool operator==(const State&) const = default;
  };
  const State& GetState() const { return state_; }
  std::uint64_t PositionMs() const { return state_.positionMs; }

  // Play at the end going forward (or at the start in reverse) starts again from the other end.
  void Play();
  void Pause();
  void Toggle();
  // The nearest of kSpeeds.
  void SetSpeed(double speed);
  void Faster();
  void Slower();
  // Turns the direction of play around; SetReverse sets it.
  void Reverse();
  void SetReverse(bool reverse);

  // Pauses, then moves to the next (+1) or previous (-1) end of frame: the next "*" that completes a
  // frame, or the one before the frame shown. Returns false where there is none (position kept).
  bool StepFrame(int direction);
  // Rebuilds the picture at `timeMs` (clamped to the recording), keeping play or pause.
  void SeekTo(std::uint64_t timeMs);

  // What an Advance or another move did.
  struct Progress {
    bool moved = false;                     // the position changed
    bool rebuilt = false;                   // the picture was reset and rebuilt (a seek, a reverse step)
    std::size_t events = 0;                 // events fed in order (without a rebuild's)
    bool reachedEnd = false;                // play stopped at the end (or the start in reverse)
    std::vector<Bookmark> bookmarksPassed;  // in the order they were passed
    std::vector<TerrainMark> terrainLoads;  // fed in forward play
  };
  // Moves the replay on by `wallMs` milliseconds of wall clock at the current speed and direction:
  // forward play feeds the events in between in order; reverse play rebuilds the picture at the
  // frame shown at the new position, once the position falls before the frame shown. Nothing while
  // paused.
  Progress Advance(double wallMs);
  // The movement of the last SeekTo or StepFrame.
  const Progress& LastMove() const { return lastMove_; }

  // Times of the end of frame shown at `timeMs` (the last completing "*" at or before it), if any.
  std::optional<std::uint64_t> FrameEndAtOrBefore(std::uint64_t timeMs);

  // How many keyframes the last rebuild fed for the trails (for tests and measurements).
  std::size_t LastRebuildKeyframes() const { return lastRebuildKeyframes_; }

 private:
  void Rebuild(std::uint64_t timeMs);
  void FeedLastFrame(const PictureState& state, std::int64_t timeMs);
  void Feed(const Event& event, Progress& progress);
  void ForwardTo(std::uint64_t timeMs, Progress& progress);
  void CollectBookmarks(std::uint64_t fromExclusive, std::uint64_t toInclusive, bool reverse,
                        Progress& progress) const;
  std::optional<Event> NextFrameEnd(std::uint64_t afterMs);

  RecordingReader& reader_;
  ReplayTarget& target_;
  EventCursor cursor_;  // Next gives the first event after the position
  State state_;
  double fractionMs_ = 0;  // play time not yet a whole millisecond
  Progress lastMove_;
  // While a rebuild runs, what the target holds since the reset: its terrain, and the frame it
  // was last given (pointing into a keyframe, not copied: a rebuild passes 180 of them).
  std::optional<RecordedTerrain> fedTerrain_;
  const std::vector<std::string>* fedFrame_ = &kNoFrame;
  std::vector<std::string> loadFrame_;  // the frame of a load's chunk, where fedFrame_ points then
  static inline const std::vector<std::string> kNoFrame;
  // The target holds unit records past the position (reverse play stepped back within a frame
  // under assembly): forward play rebuilds first.
  bool aheadOfPosition_ = false;
  std::map<std::size_t, Keyframe> keyframes_;  // keyframes of the recent rebuilds' windows
  std::size_t lastRebuildKeyframes_ = 0;
};

}  // namespace vostrell::recording
