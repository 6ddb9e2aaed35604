#include "session/trails.h"

#include <algorithm>

namespace vostrell::session {

void TrailStore::Trail::Push(const Dot& dot) {
  if (count_ == ring_.size()) DropOldest();
  ring_[(head_ + count_) % ring_.size()] = dot;
  ++count_;
}

void TrailStore::Trail::Resize(std::size_t capacity) {
  const std::size_t keep = std::min(count_, capacity);
  std::vector<Dot> ring(capacity);
  for (std::size_t i = 0; i < keep; ++i) ring[i] = At(count_ - keep + i);
  ring_.swap(ring);
  head_ = 0;
  count_ = keep;
}

void TrailStore::SetDuration(int seconds) {
  duration_ = std::clamp(seconds, 0, kMaxDurationSeconds);
  if (duration_ == 0) {
    Clear();
    return;
  }
  for (Trail& trail : trails_)
    if (trail.ring_.size() != static_cast<std::size_t>(duration_))
      trail.Resize(static_cast<std::size_t>(duration_));
}

void TrailStore::Clear() {
  trails_.clear();
  index_.clear();
}

float TrailStore::Fade(double age) const {
  if (duration_ <= 0) return 0;
  return static_cast<float>(std::clamp(1.0 - age / duration_, 0.0, 1.0));
}

const TrailStore::Trail* TrailStore::Find(TrackId id) const {
  const auto it = index_.find(id);
  return it == index_.end() ? nullptr : &trails_[it->second];
}

std::size_t TrailStore::DotCount() const {
  std::size_t n = 0;
  for (const Trail& trail : trails_) n += trail.Count();
  return n;
}

void TrailStore::Remove(std::size_t index) {
  index_.erase(trails_[index].id_);
  if (index + 1 != trails_.size()) {
    trails_[index] = std::move(trails_.back());
    index_[trails_[index].id_] = index;
  }
  trails_.pop_back();
}

// Frees room for new trails: the trails that went longest without a frame naming them go, an eighth
// of the cap at once so that a stream of new tracks does not pay a search per track. Trails named by
// the frame at `now` stay. Returns whether there is room.
bool TrailStore::MakeRoom(double now) {
  if (trails_.size() < kMaxTrails) return true;
  scratch_.clear();
  for (std::size_t i = 0; i < trails_.size(); ++i)
    if (trails_[i].lastNamed_ < now) scratch_.push_back(i);
  if (scratch_.empty()) return false;
  const std::size_t evict = std::min(scratch_.size(), std::max<std::size_t>(1, kMaxTrails / 8));
  auto staler = [this](std::size_t a, std::size_t b) {
    return trails_[a].lastNamed_ < trails_[b].lastNamed_ ||
           (trails_[a].lastNamed_ == trails_[b].lastNamed_ && a < b);
  };
  std::nth_element(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(evict - 1),
                   scratch_.end(), staler);
  scratch_.resize(evict);
  // Remove from the back so that the swaps of Remove do not move a trail still to be removed.
  std::sort(scratch_.begin(), scratch_.end(), std::greater<>());
  for (std::size_t index : scratch_) Remove(index);
  return true;
}

void TrailStore::AddFrame(std::span<const Position> positions, double now) {
  if (duration_ == 0) return;
  for (const Position& p : positions) {
    if (p.id == kNoTrack) continue;
    auto it = index_.find(p.id);
    if (it == index_.end()) {
      if (!MakeRoom(now)) continue;
      Trail trail;
      trail.id_ = p.id;
      trail.coalitionColour_ = p.coalitionColour;
      trail.ring_.resize(static_cast<std::size_t>(duration_));
      it = index_.emplace(p.id, trails_.size()).first;
      trails_.push_back(std::move(trail));
    }
    Trail& trail = trails_[it->second];
    trail.lastNamed_ = now;
    if (trail.count_ == 0 || now - trail.Newest().time >= kDotIntervalSeconds)
      trail.Push({p.xKm, p.yKm, now});
  }
  Age(now);
}

void TrailStore::Age(double now) {
  for (std::size_t i = trails_.size(); i-- > 0;) {
    Trail& trail = trails_[i];
    while (trail.count_ > 0 && now - trail.At(0).time >= duration_) trail.DropOldest();
    if (trail.count_ == 0) Remove(i);
  }
}

}  // namespace vostrell::session
