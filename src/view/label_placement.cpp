#include "view/label_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vostrell::view {

namespace {

bool Finite(const LabelBox& b) {
  return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height);
}

// The point of `box` nearest to (px, py).
void Nearest(const LabelBox& box, float px, float py, float& x, float& y) {
  x = std::clamp(px, box.x, box.Right());
  y = std::clamp(py, box.y, box.Bottom());
}

}  // namespace

LabelBox LabelPlacer::PlaceBox(const LabelBox& icon, float width, float height, int place) {
  const int ring = place / kLabelSlotsPerRing;
  const auto slot = static_cast<LabelSlot>(place % kLabelSlotsPerRing);
  const float out = kGap + static_cast<float>(ring) * kRingStep;
  const float left = icon.x - out, right = icon.Right() + out;
  const float top = icon.y - out, bottom = icon.Bottom() + out;
  const float cx = icon.x + icon.width / 2, cy = icon.y + icon.height / 2;
  switch (slot) {
    case LabelSlot::Right: return {right, cy - height / 2, width, height};
    case LabelSlot::UpperRight: return {right, top - height, width, height};
    case LabelSlot::LowerRight: return {right, bottom, width, height};
    case LabelSlot::Left: return {left - width, cy - height / 2, width, height};
    case LabelSlot::UpperLeft: return {left - width, top - height, width, height};
    case LabelSlot::LowerLeft: return {left - width, bottom, width, height};
    case LabelSlot::Above: return {cx - width / 2, top - height, width, height};
    case LabelSlot::Below: return {cx - width / 2, bottom, width, height};
  }
  return {right, cy - height / 2, width, height};
}

void LabelPlacer::Clear() {
  memory_.clear();
  result_ = {};
  hadCall_ = false;
  lastNow_ = 0;
}

bool LabelPlacer::Inside(const LabelBox& box) const {
  return box.x >= 0 && box.y >= 0 && box.Right() <= static_cast<float>(width_) &&
         box.Bottom() <= static_cast<float>(height_);
}

void LabelPlacer::GridBegin(int width, int height) {
  columns_ = std::max(1, static_cast<int>(std::ceil(static_cast<float>(width) / kCell)));
  rows_ = std::max(1, static_cast<int>(std::ceil(static_cast<float>(height) / kCell)));
  const auto count = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  if (cells_.size() < count) cells_.resize(count);
  for (std::size_t i = 0; i < count; ++i) cells_[i].clear();
  boxes_.clear();
}

// The cells a box covers, clamped to the grid; false when it lies wholly outside the view.
static bool CellRange(const LabelBox& box, float cell, int columns, int rows, int& c0, int& c1, int& r0,
                      int& r1) {
  if (box.Right() <= 0 || box.Bottom() <= 0) return false;
  const float maxX = static_cast<float>(columns) * cell, maxY = static_cast<float>(rows) * cell;
  if (box.x >= maxX || box.y >= maxY) return false;
  c0 = std::clamp(static_cast<int>(std::floor(box.x / cell)), 0, columns - 1);
  c1 = std::clamp(static_cast<int>(std::floor(box.Right() / cell)), 0, columns - 1);
  r0 = std::clamp(static_cast<int>(std::floor(box.y / cell)), 0, rows - 1);
  r1 = std::clamp(static_cast<int>(std::floor(box.Bottom() / cell)), 0, rows - 1);
  return true;
}

void LabelPlacer::GridAdd(const LabelBox& box) {
  int c0, c1, r0, r1;
  if (!Finite(box) || box.width <= 0 || box.height <= 0) return;
  if (!CellRange(box, kCell, columns_, rows_, c0, c1, r0, r1)) return;
  const auto index = static_cast<std::uint32_t>(boxes_.size());
  boxes_.push_back(box);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) cells_[static_cast<std::size_t>(r * columns_ + c)].push_back(index);
}

bool LabelPlacer::GridFree(const LabelBox& box) const {
  int c0, c1, r0, r1;
  if (!CellRange(box, kCell, columns_, rows_, c0, c1, r0, r1)) return true;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      for (const std::uint32_t i : cells_[static_cast<std::size_t>(r * columns_ + c)])
        if (boxes_[i].Overlaps(box)) return false;
  return true;
}

std::size_t LabelPlacer::GridCount(const LabelBox& box) const {
  int c0, c1, r0, r1;
  if (!CellRange(box, kCell, columns_, rows_, c0, c1, r0, r1)) return 0;
  // A box in several cells is met in each of them: count it in its first cell the box covers.
  std::size_t count = 0;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      for (const std::uint32_t i : cells_[static_cast<std::size_t>(r * columns_ + c)]) {
        const LabelBox& other = boxes_[i];
        if (!other.Overlaps(box)) continue;
        const int firstColumn =
            std::max(c0, std::clamp(static_cast<int>(std::floor(other.x / kCell)), 0, columns_ - 1));
        const int firstRow =
            std::max(r0, std::clamp(static_cast<int>(std::floor(other.y / kCell)), 0, rows_ - 1));
        count += c == firstColumn && r == firstRow;
      }
  return count;
}

const LabelPlacement& LabelPlacer::Place(int width, int height, std::span<const LabelBox> icons,
                                         std::span<const LabelRequest> requests, double now) {
  ++call_;
  if (!std::isfinite(now) || (hadCall_ && now < lastNow_)) now = lastNow_;
  hadCall_ = true;
  lastNow_ = now;
  width_ = std::max(0, width);
  height_ = std::max(0, height);

  result_.labels.assign(requests.size(), PlacedLabel{});
  result_.hidden = 0;
  GridBegin(width_, height_);
  for (const LabelBox& icon : icons) GridAdd(icon);

  // The hovered label first, then by class, distance and key (so that equal labels keep one order).
  order_.resize(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const LabelRequest& ra = requests[a];
    const LabelRequest& rb = requests[b];
    if (ra.hovered != rb.hovered) return ra.hovered;
    if (ra.priority != rb.priority) return ra.priority < rb.priority;
    // A distance that is not a number sorts last in its class.
    const double da = std::isnan(ra.distance) ? std::numeric_limits<double>::infinity() : ra.distance;
    const double db = std::isnan(rb.distance) ? std::numeric_limits<double>::infinity() : rb.distance;
    if (da != db) return da < db;
    if (ra.key != rb.key) return ra.key < rb.key;
    return a < b;
  });

  for (const std::uint32_t index : order_) {
    const LabelRequest& request = requests[index];
    PlacedLabel& placed = result_.labels[index];
    placed.key = request.key;
    const bool usable = Finite(request.icon) && std::isfinite(request.width) &&
                        std::isfinite(request.height) && request.width > 0 && request.height > 0;
    auto [found, fresh] = memory_.try_emplace(request.key);
    Memory& memory = found->second;
    if (!fresh && memory.seen == call_) {  // the key's second request in this call
      ++result_.hidden;
      continue;
    }
    memory.seen = call_;
    if (fresh) memory.changedAt = now;
    if (!usable) {
      placed.changed = memory.place != -1;
      placed.forced = placed.changed;
      if (placed.changed) memory.changedAt = now;
      memory.place = -1;
      ++result_.hidden;
      continue;
    }
    auto freeAt = [&](int place) {
      const LabelBox box = PlaceBox(request.icon, request.width, request.height, place);
      return Inside(box) && GridFree(box);
    };
    auto best = [&](int below) {
      for (int place = 0; place < below; ++place)
        if (freeAt(place)) return place;
      return -1;
    };
    const bool settled = fresh || now - memory.changedAt >= kSettleSeconds;
    const int previous = memory.place;
    int place = -1;
    bool forced = false;
    if (previous >= 0 && freeAt(previous)) {
      place = previous;
      // A label out on a leader line comes back nearer once a nearer place is free and it has
      // stayed put long enough.
      if (settled && previous >= kLabelSlotsPerRing) {
        const int nearer = best(previous / kLabelSlotsPerRing * kLabelSlotsPerRing);
        if (nearer >= 0) place = nearer;
      }
    } else if (previous >= 0) {
      place = best(kLabelPlaces);
      forced = true;
    } else if (fresh || settled || request.hovered) {
      place = best(kLabelPlaces);
      // A hidden label that found no place looks again once it has settled anew: in a crowd, the
      // many labels left out do not each try every place in every frame.
      if (place < 0 && !fresh && !request.hovered) memory.changedAt = now;
    }
    if (place < 0 && request.hovered) {
      // The hovered label wins a place in the view even where every place covers something: the
      // one that covers the fewest boxes.
      std::size_t fewest = std::numeric_limits<std::size_t>::max();
      for (int p = 0; p < kLabelPlaces; ++p) {
        const LabelBox box = PlaceBox(request.icon, request.width, request.height, p);
        if (!Inside(box)) continue;
        const std::size_t covered = GridCount(box);
        if (covered < fewest) {
          fewest = covered;
          place = p;
        }
      }
    }

    LabelBox box{};
    if (place >= 0) {
      box = PlaceBox(request.icon, request.width, request.height, place);
    } else if (request.hovered && request.width <= static_cast<float>(width_) &&
               request.height <= static_cast<float>(height_)) {
      // Near a corner where no place fits whole: the nearest place pushed into the view.
      box = PlaceBox(request.icon, request.width, request.height, 0);
      box.x = std::clamp(box.x, 0.0f, static_cast<float>(width_) - box.width);
      box.y = std::clamp(box.y, 0.0f, static_cast<float>(height_) - box.height);
      place = 0;
    }
    if (place >= 0) {
      placed.shown = true;
      placed.place = place;
      placed.box = box;
      GridAdd(box);
      if (place >= kLabelSlotsPerRing) {
        placed.leader = true;
        const float cx = request.icon.x + request.icon.width / 2,
                    cy = request.icon.y + request.icon.height / 2;
        Nearest(box, cx, cy, placed.leaderToX, placed.leaderToY);
        // From where the line leaves the icon square.
        const float dx = placed.leaderToX - cx, dy = placed.leaderToY - cy;
        const float tx =
            dx != 0 ? request.icon.width / 2 / std::abs(dx) : std::numeric_limits<float>::infinity();
        const float ty =
            dy != 0 ? request.icon.height / 2 / std::abs(dy) : std::numeric_limits<float>::infinity();
        const float t = std::min({tx, ty, 1.0f});
        placed.leaderFromX = cx + dx * t;
        placed.leaderFromY = cy + dy * t;
      }
    } else {
      ++result_.hidden;
    }
    if (place != previous) {
      placed.changed = !fresh || place < 0;
      placed.forced = forced;
      memory.changedAt = now;
      memory.place = place;
    }
  }

  // Labels whose units have gone start afresh when they come back.
  std::erase_if(memory_, [&](const auto& entry) { return entry.second.seen != call_; });
  return result_;
}

}  // namespace vostrell::view
