#include "recording/player.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "telemetry/datagram.h"

namespace vostrell::recording {
namespace {

using telemetry::DatagramKind;

DatagramKind KindOf(const Event& event) { return telemetry::ClassifyDatagram(event.text); }

bool IsUnitRecord(const Event& event) {
  return event.kind == Event::Kind::Datagram && KindOf(event) == DatagramKind::UnitRecord;
}

// Keyframes kept beyond a rebuild's window on either side, so that the next rebuild of a reverse
// play or a nearby seek finds its window decoded already.
constexpr std::size_t kKeyframeSlack = 16;

}  // namespace

Player::Player(RecordingReader& reader, ReplayTarget& target)
    : reader_(reader), target_(target), cursor_(reader) {
  state_.durationMs = reader_.DurationMs();
  Rebuild(0);
}

void Player::Play() {
  if (state_.playing) return;
  if (!state_.reverse && state_.positionMs >= state_.durationMs)
    Rebuild(0);
  else if (state_.reverse && state_.positionMs == 0)
    Rebuild(state_.durationMs);
  state_.playing = true;
  fractionMs_ = 0;
}

void Player::Pause() { state_.playing = false; }

void Player::Toggle() {
  if (state_.playing)
    Pause();
  else
    Play();
}

void Player::SetSpeed(double speed) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < kSpeeds.size(); ++i)
    if (std::abs(std::log2(kSpeeds[i]) - std::log2(std::max(speed, 1e-9))) <
        std::abs(std::log2(kSpeeds[best]) - std::log2(std::max(speed, 1e-9))))
      best = i;
  state_.speedIndex = best;
  state_.speed = kSpeeds[best];
}

void Player::Faster() {
  if (state_.speedIndex + 1 < kSpeeds.size()) SetSpeed(kSpeeds[state_.speedIndex + 1]);
}

void Player::Slower() {
  if (state_.speedIndex > 0) SetSpeed(kSpeeds[state_.speedIndex - 1]);
}

void Player::Reverse() { SetReverse(!state_.reverse); }

void Player::SetReverse(bool reverse) {
  state_.reverse = reverse;
  fractionMs_ = 0;
}

void Player::SeekTo(std::uint64_t timeMs) {
  lastMove_ = {};
  const std::uint64_t from = state_.positionMs;
  timeMs = std::min(timeMs, state_.durationMs);
  Rebuild(timeMs);
  lastMove_.moved = timeMs != from;
  lastMove_.rebuilt = true;
  if (timeMs > from)
    CollectBookmarks(from, timeMs, false, lastMove_);
  else
    CollectBookmarks(timeMs, from, true, lastMove_);
}

bool Player::StepFrame(int direction) {
  Pause();
  lastMove_ = {};
  const std::uint64_t from = state_.positionMs;
  if (direction > 0) {
    const std::optional<Event> end = NextFrameEnd(from);
    if (!end) return false;
    if (aheadOfPosition_) Rebuild(from);
    ForwardTo(end->timeMs, lastMove_);
    CollectBookmarks(from, end->timeMs, false, lastMove_);
  } else if (direction < 0) {
    const std::optional<std::uint64_t> shown = FrameEndAtOrBefore(from);
    if (!shown || *shown == 0) return false;
    const std::optional<std::uint64_t> before = FrameEndAtOrBefore(*shown - 1);
    if (!before) return false;
    Rebuild(*before);
    lastMove_.rebuilt = true;
    CollectBookmarks(*before, from, true, lastMove_);
  } else {
    return false;
  }
  lastMove_.moved = state_.positionMs != from;
  return true;
}

Player::Progress Player::Advance(double wallMs) {
  Progress progress;
  if (!state_.playing || !(wallMs > 0)) return progress;
  const double span = wallMs * state_.speed + fractionMs_;
  const double whole = std::floor(span);
  fractionMs_ = span - whole;
  const std::uint64_t step =
      whole >= 1e15 ? std::uint64_t{1'000'000'000'000'000} : static_cast<std::uint64_t>(whole);
  const std::uint64_t from = state_.positionMs;
  if (!state_.reverse) {
    if (aheadOfPosition_) {
      Rebuild(from);
      progress.rebuilt = true;
    }
    const std::uint64_t to = std::min(state_.durationMs, from + std::min(step, state_.durationMs));
    ForwardTo(to, progress);
    CollectBookmarks(from, to, false, progress);
    if (to >= state_.durationMs) {
      state_.playing = false;
      progress.reachedEnd = true;
    }
  } else {
    const std::uint64_t to = from > step ? from - step : 0;
    // Walk back over the events in between: unit records of the frame under assembly leave the
    // picture as it is; an end of frame, a "quit" or a terrain load change it, and the picture of
    // the new position is rebuilt.
    bool changes = false;
    Event event;
    while (cursor_.Previous(event)) {
      if (event.timeMs <= to) {
        cursor_.Next(event);
        break;
      }
      if (!IsUnitRecord(event)) changes = true;
    }
    if (changes) {
      Rebuild(to);
      progress.rebuilt = true;
    } else {
      // The target holds the records between `to` and `from` in its frame under assembly; forward
      // play from here first rebuilds, so that they are not taken in twice.
      aheadOfPosition_ = aheadOfPosition_ || to != from;
      state_.positionMs = to;
    }
    CollectBookmarks(to, from, true, progress);
    if (to == 0) {
      state_.playing = false;
      progress.reachedEnd = true;
    }
  }
  progress.moved = state_.positionMs != from;
  return progress;
}

std::optional<std::uint64_t> Player::FrameEndAtOrBefore(std::uint64_t timeMs) {
  if (reader_.Chunks().empty()) return std::nullopt;
  EventCursor cursor(reader_);
  cursor.SeekAfter(timeMs);
  // Walking back: an end of frame completes a frame when a unit record comes before it without an
  // end of frame or "quit" in between.
  std::optional<std::uint64_t> candidate;
  Event event;
  while (cursor.Previous(event)) {
    if (event.kind != Event::Kind::Datagram) continue;
    switch (KindOf(event)) {
      case DatagramKind::UnitRecord:
        if (candidate) return candidate;
        break;
      case DatagramKind::EndOfFrame: candidate = event.timeMs; break;
      case DatagramKind::Reset: candidate.reset(); break;
    }
  }
  return std::nullopt;
}

std::optional<Event> Player::NextFrameEnd(std::uint64_t afterMs) {
  if (reader_.Chunks().empty()) return std::nullopt;
  bool records = !reader_.StateAt(afterMs).assembling.empty();
  EventCursor cursor(reader_);
  cursor.SeekAfter(afterMs);
  Event event;
  while (cursor.Next(event)) {
    if (event.kind != Event::Kind::Datagram) continue;
    switch (KindOf(event)) {
      case DatagramKind::UnitRecord: records = true; break;
      case DatagramKind::EndOfFrame:
        if (records) return event;
        break;
      case DatagramKind::Reset: records = false; break;
    }
  }
  return std::nullopt;
}

void Player::Feed(const Event& event, Progress& progress) {
  if (event.kind == Event::Kind::TerrainLoad) {
    target_.LoadTerrain(event.terrain);
    progress.terrainLoads.push_back({event.timeMs, event.terrain});
  } else {
    target_.TakeDatagram(event.text, static_cast<std::int64_t>(event.timeMs));
  }
  ++progress.events;
}

void Player::ForwardTo(std::uint64_t timeMs, Progress& progress) {
  Event event;
  while (cursor_.Next(event)) {
    if (event.timeMs > timeMs) {
      cursor_.Previous(event);
      break;
    }
    Feed(event, progress);
  }
  state_.positionMs = timeMs;
}

void Player::CollectBookmarks(std::uint64_t fromExclusive, std::uint64_t toInclusive, bool reverse,
                              Progress& progress) const {
  // Forward: the bookmarks in (from, to]; in reverse the position moves from `to` down to `from`,
  // passing those in [from, to), latest first.
  const auto& marks = reader_.Bookmarks();
  if (!reverse) {
    for (const Bookmark& b : marks)
      if (b.timeMs > fromExclusive && b.timeMs <= toInclusive) progress.bookmarksPassed.push_back(b);
  } else {
    for (auto it = marks.rbegin(); it != marks.rend(); ++it)
      if (it->timeMs >= fromExclusive && it->timeMs < toInclusive) progress.bookmarksPassed.push_back(*it);
  }
}

void Player::FeedLastFrame(const PictureState& state, std::int64_t timeMs) {
  for (const std::string& text : state.lastFrame) target_.TakeDatagram(text, timeMs);
  fedFrame_ = &state.lastFrame;
}

void Player::Rebuild(std::uint64_t timeMs) {
  target_.ResetPicture();
  // The frames of the trails' window up to the moment's own are the rebuild's; a damaged chunk
  // ends it as well.
  struct RebuildScope {
    ReplayTarget* target;
    void End() { std::exchange(target, nullptr)->EndRebuild(); }
    ~RebuildScope() {
      if (target) End();
    }
  } rebuild{&target_};
  target_.BeginRebuild();
  fedTerrain_.reset();
  fedFrame_ = &kNoFrame;
  aheadOfPosition_ = false;
  lastRebuildKeyframes_ = 0;
  state_.positionMs = timeMs;
  fractionMs_ = 0;
  const auto& chunks = reader_.Chunks();
  if (chunks.empty()) {
    cursor_.Restart();
    return;
  }
  const std::size_t moment = reader_.ChunkAt(timeMs);
  const std::uint64_t windowStart = timeMs > kTrailRebuildMs ? timeMs - kTrailRebuildMs : 0;
  const auto firstIt =
      std::lower_bound(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(moment), windowStart,
                       [](const ChunkInfo& c, std::uint64_t t) { return c.firstMs < t; });
  const std::size_t first = static_cast<std::size_t>(firstIt - chunks.begin());

  // A keyframe's last frame was completed by the last end of frame of the chunk before: at that
  // chunk's last event when the keyframe has no frame under assembly, a little before otherwise.
  auto frameTime = [&](std::size_t chunk, const Keyframe& keyframe) {
    return static_cast<std::int64_t>(chunk > 0 ? chunks[chunk - 1].lastMs : keyframe.timeMs);
  };
  // Brings the target to a keyframe's terrain and frame: a terrain load as the load did, a "quit"
  // where the frames stopped, and the frame itself unless the target shows that one already (no
  // frame completed in between: no dot either).
  auto takeKeyframe = [&](std::size_t chunk, const Keyframe& keyframe) {
    const PictureState& picture = keyframe.state;
    const std::int64_t at = frameTime(chunk, keyframe);
    if (picture.terrain && picture.terrain != fedTerrain_) {
      // The load cleared the picture. A keyframe still holding the frame the target had before
      // shows the frame from before the load, which a played-through picture no longer shows.
      target_.LoadTerrain(*picture.terrain);
      fedTerrain_ = picture.terrain;
    }
    if (picture.lastFrame.empty()) {
      if (!fedFrame_->empty()) target_.TakeDatagram("quit", at);
      fedFrame_ = &kNoFrame;
    } else if (picture.lastFrame != *fedFrame_) {
      FeedLastFrame(picture, at);
      ++lastRebuildKeyframes_;
    }
  };

  // A terrain load inside the window cleared every trail before it; the rebuild starts at the
  // load, with the events of the load's chunk after it played as they came (up to its last end of
  // frame, so that the next keyframe's frame does not join a frame under assembly).
  std::size_t from = first;
  const auto& loads = reader_.TerrainLoads();
  const auto load =
      std::find_if(loads.rbegin(), loads.rend(), [&](const TerrainMark& m) { return m.timeMs <= timeMs; });
  if (load != loads.rend() && load->timeMs >= windowStart) {
    const std::size_t loadChunk = reader_.ChunkAt(load->timeMs);
    if (loadChunk < moment) {
      const auto chunk = reader_.Chunk(loadChunk);
      const auto& events = chunk->events;
      std::size_t i = 0;
      while (i < events.size() &&
             !(events[i].kind == Event::Kind::TerrainLoad && events[i].timeMs == load->timeMs))
        ++i;
      std::size_t end = i;
      for (std::size_t k = i; k < events.size(); ++k)
        if (events[k].kind == Event::Kind::Datagram && !IsUnitRecord(events[k])) end = k + 1;
      Progress ignored;
      for (std::size_t k = i; k < std::max(end, i + 1) && k < events.size(); ++k) Feed(events[k], ignored);
      fedTerrain_ = load->terrain;
      // The next keyframe holds the chunk's last frame: shown already when it came after the
      // load, cleared by the load when it came before; either way not to be fed again.
      PictureState after = chunk->keyframe.state;
      for (const Event& e : events) after.Apply(e);
      loadFrame_ = std::move(after.lastFrame);
      fedFrame_ = &loadFrame_;
      from = loadChunk + 1;
    }
  }
  // The window's keyframes not kept from an earlier rebuild are decoded together on a few
  // threads; each is fed as soon as it and those before it are there.
  std::vector<std::size_t> missing;
  for (std::size_t c = from; c < moment; ++c)
    if (!keyframes_.contains(c)) missing.push_back(c);
  std::size_t fed = from;
  auto feedKeptUpTo = [&](std::size_t end) {
    for (; fed < end; ++fed) takeKeyframe(fed, keyframes_.at(fed));
  };
  reader_.ForEachKeyframe(missing, [&](std::size_t i, Keyframe&& keyframe) {
    feedKeptUpTo(missing[i]);
    takeKeyframe(fed, keyframes_.emplace(fed, std::move(keyframe)).first->second);
    ++fed;
  });
  feedKeptUpTo(moment);

  RecordingReader::SeekResult seek = reader_.Seek(timeMs);
  takeKeyframe(moment, seek.keyframe);
  rebuild.End();
  for (const std::string& text : seek.keyframe.state.assembling)
    target_.TakeDatagram(text, static_cast<std::int64_t>(seek.keyframe.timeMs));
  Progress ignored;
  for (const Event& event : seek.events) Feed(event, ignored);
  cursor_.SeekAfter(timeMs);
  fedFrame_ = &kNoFrame;

  // Keep the keyframes around this window only.
  const std::size_t low = first > kKeyframeSlack ? first - kKeyframeSlack : 0;
  const std::size_t high = moment + kKeyframeSlack;
  for (auto it = keyframes_.begin(); it != keyframes_.end();)
    it = (it->first < low || it->first > high) ? keyframes_.erase(it) : std::next(it);
}

}  // namespace vostrell::recording
