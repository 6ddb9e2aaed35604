// Which of a frame's rings (view/tools_picture.h) can be drawn once into a kept picture under
// everything that moves and copied from it on the frames after, and which are drawn each frame.
// A ring that has stayed the same for a while is kept; the rest are drawn over the kept picture.
// Drawing the kept rings first changes nothing as long as no ring drawn later in the list's own
// order would have been covered by it: rings of one colour give the same pixels in either order,
// and rings whose bands share no pixel do too. Plain C++, in window pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "view/tools_picture.h"

namespace vostrell::view {

// The ring as the ring layer draws it: its centre on the nearest pixel's centre and a whole radius,
// so a unit that moves a little every frame draws the same ring until it has moved into the next
// pixel, and a ring of one pixel's width lies symmetric about its centre.
ToolsPicture::Ring SnappedRing(const ToolsPicture::Ring& ring);

// Whether drawing `a` and `b` in one order can give other pixels than in the other: their colours
// differ and their bands (as the ring layer covers them) may share a pixel.
bool DrawingOrderMatters(const ToolsPicture::Ring& a, const ToolsPicture::Ring& b);

// The box in window pixels that a ring may light: its band as the ring layer covers it.
struct RingArea {
  float left = 0, top = 0, right = 0, bottom = 0;
};
RingArea AreaOf(const ToolsPicture::Ring& ring);

// The rings that one list holds and the other does not (a ring listed twice counts twice), into `out`.
void RingsNotInBoth(std::span<const ToolsPicture::Ring> a, std::span<const ToolsPicture::Ring> b,
                    std::vector<ToolsPicture::Ring>& out);

class RingKeeper {
 public:
  using Ring = ToolsPicture::Ring;
  // A ring is kept once it has been in this many frames in a row: a unit that moves on by a pixel
  // in fewer frames keeps its ring drawn over the backdrop.
  static constexpr std::uint64_t kSettleFrames = 8;

  struct Plan {
    // Make the kept picture again from the rings marked kept (it cannot serve this frame).
    bool remake = false;
    std::vector<char> kept;  // per ring of the frame: in the kept picture (1) or drawn over it (0)
    std::size_t keptCount = 0;
  };

  struct RingHash {
    std::size_t operator()(const Ring& ring) const;
  };

  // Plans one frame's rings (snapped, in drawing order). `pictureServes` says whether the kept
  // picture made at the last remake still lies under this view (the same map, place and darkening).
  const Plan& Next(std::span<const Ring> rings, bool pictureServes);
  // The kept picture is gone (it could not be made, or the rings were drawn without it).
  void Forget() { keptRings_.clear(); }

 private:
  // Marks the rings that have settled, as far as the drawing order allows; how many.
  std::size_t PlanSettled(std::span<const Ring> rings);
  // Marks the rings of the frame that the kept picture holds; false when one of its rings is missing.
  bool MatchKept(std::span<const Ring> rings);
  // Unmarks each kept ring that a ring drawn over the kept picture and before it in the list's
  // order would have been covered by; true when none had to be.
  bool KeepOrder(std::span<const Ring> rings);

  Plan plan_;
  std::vector<Ring> keptRings_;  // what the kept picture shows, in drawing order
  std::unordered_map<Ring, std::uint64_t, RingHash> firstFrame_, nextFirstFrame_;
  std::unordered_map<Ring, std::size_t, RingHash> wanted_;
  std::vector<std::size_t> drawnOver_;
  std::vector<char> held_;
  std::uint64_t frame_ = 0;
  std::uint64_t madeAt_ = 0;  // the frame the kept picture was last planned
};

}  // namespace vostrell::view
