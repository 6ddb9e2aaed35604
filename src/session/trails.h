// Trails of tracked units: per track one dot per second of its past positions for a chosen time,
// each dot fading with its age. Memory stays bounded whatever the input: a trail holds at most the
// chosen time's dots, and at most kMaxTrails trails exist. Plain C++; positions in map units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "session/tracker.h"

namespace vostrell::session {

class TrailStore {
 public:
  // The trail times the menu offers are 30, 60 and 180 seconds (0 off); anything up to this is kept.
  static constexpr int kMaxDurationSeconds = 180;
  // Trails at most. The picture shows at most 1001 units at once (the own unit and 1000 others);
  // twice that leaves room for the fading trails of units that left while as many new ones came.
  // At 180 dots of 24 bytes that is under 9 MB.
  static constexpr std::size_t kMaxTrails = 2048;
  // A trail gains a dot when its newest dot is at least this old.
  static constexpr double kDotIntervalSeconds = 1.0;

  // One tracked unit of a frame.
  struct Position {
    TrackId id = kNoTrack;
    std::uint32_t coalitionColour = 0;
    double xKm = 0, yKm = 0;
  };
  struct Dot {
    double xKm = 0, yKm = 0;
    double time = 0;  // seconds, the frame time it was laid at
  };

  class Trail {
   public:
    TrackId Id() const { return id_; }
    std::uint32_t CoalitionColour() const { return coalitionColour_; }
    std::size_t Count() const { return count_; }
    // Dot i, oldest first.
    const Dot& At(std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
    const Dot& Newest() const { return At(count_ - 1); }

   private:
    friend class TrailStore;
    void Push(const Dot& dot);
    void DropOldest() {
      head_ = (head_ + 1) % ring_.size();
      --count_;
    }
    void Resize(std::size_t capacity);

    TrackId id_ = kNoTrack;
    std::uint32_t coalitionColour_ = 0;
    std::vector<Dot> ring_;  // capacity: the trail time's dots
    std::size_t head_ = 0, count_ = 0;
    double lastNamed_ = 0;  // time of the last frame that named the track
  };

  // Seconds of trail kept (clamped to 0..kMaxDurationSeconds); 0 turns trails off and drops them all.
  // A shorter time drops the oldest dots at once.
  void SetDuration(int seconds);
  int Duration() const { return duration_; }

  // Takes a frame's tracked units at frame time `now`: a unit's trail gains a dot at its position
  // when its newest dot is at least a second old; dots older than the trail time go, and so do
  // trails left without dots. Units without a track (kNoTrack) leave no trail. When kMaxTrails
  // trails exist, a new track takes the place of the trails that went longest without a frame
  // naming them; a frame naming more tracks than that leaves the rest without trails.
  void AddFrame(std::span<const Position> positions, double now);
  // Drops the dots that have grown older than the trail time (AddFrame does this too).
  void Age(double now);
  // Forgets every trail ("quit", a map load).
  void Clear();

  // How visible a dot of this age is: 1 when new, falling evenly to 0 at the trail time.
  float Fade(double age) const;

  std::span<const Trail> Trails() const { return trails_; }
  const Trail* Find(TrackId id) const;
  std::size_t DotCount() const;

 private:
  void Remove(std::size_t index);
  bool MakeRoom(double now);

  int duration_ = 0;
  std::vector<Trail> trails_;
  std::unordered_map<TrackId, std::size_t> index_;
  std::vector<std::size_t> scratch_;
};

}  // namespace vostrell::session
