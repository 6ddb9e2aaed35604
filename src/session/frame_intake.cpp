#include "session/frame_intake.h"

#include <algorithm>
#include <utility>

namespace vostrell::session {

bool FrameIntake::AnyIconShown() const {
  for (const view::SceneObject* sprite : icons_.sprites)
    if (sprite->Visible()) return true;
  return false;
}

std::span<const telemetry::UnitRecord> FrameIntake::Records() const {
  return {frame_.frameUnits.data(), std::min<std::size_t>(frame_.frameUnitCount, frame_.frameUnits.size())};
}

bool FrameIntake::PlaceFrame(view::Scene& scene, std::uint8_t viewFilter,
                             const telemetry::UnitTypeTable& types, float viewScale, bool centre, int width,
                             int height) {
  if (!icons_.Exists()) return false;
  view::UpdateUnitPicture(frame_.frameUnits, viewFilter, types, icons_);
  const view::SceneObject& own = *icons_.sprites[view::kOwnSlot];
  view::AdvanceRoute(scene, route_, own, viewScale);
  if (centre) view::CentreOnOwnUnit(scene, own, width, height);
  return true;
}

void FrameIntake::EndFrameUnplaced(std::uint8_t viewFilter) {
  if (icons_.Exists() && frame_.frameUnitCount > 0) {
    const auto& units = frame_.frameUnits;
    const auto own = std::find_if(units.rbegin(), units.rend(),
                                  [](const auto& u) { return u.coalitionColour == telemetry::kOwnColour; });
    if (own != units.rend()) {
      unplacedOwn_ = *own;
      unplacedOwnViewFilter_ = viewFilter;
      unplacedOwnHidden_ = false;
    }
  }
  EndFrame(viewFilter);
}

void FrameIntake::PlaceUnplaced(view::Scene& scene, const telemetry::UnitTypeTable& types, float viewScale,
                                bool placeFrame, bool centre, int width, int height) {
  if (!icons_.Exists()) return;
  // A frame without its own unit leaves the own icon as an earlier frame placed it, and a "quit"
  // hides it where it stands: the view centres on it and the route follows it all the same.
  if (const auto own = std::exchange(unplacedOwn_, std::nullopt)) {
    view::UpdateUnitPicture({&*own, 1}, unplacedOwnViewFilter_, types, icons_);
    if (unplacedOwnHidden_) icons_.sprites[view::kOwnSlot]->SetVisible(false);
  }
  const view::SceneObject& ownIcon = *icons_.sprites[view::kOwnSlot];
  if (placeFrame) {
    view::UpdateUnitPicture(placed_, placedViewFilter_, types, icons_);
    view::AdvanceRoute(scene, route_, ownIcon, viewScale);
  }
  if (centre) view::CentreOnOwnUnit(scene, ownIcon, width, height);
}

void FrameIntake::EndFrame(std::uint8_t viewFilter) {
  if (icons_.Exists() && frame_.frameUnitCount > 0) {
    placed_.swap(frame_.frameUnits);
    placedViewFilter_ = viewFilter;
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
      if (it->coalitionColour == telemetry::kOwnColour) {
        ownIconUnit_ = *it;
        break;
      }
    }
  }
  frame_.Clear();
}

void FrameIntake::Reset(view::Scene& scene) {
  view::HideAllUnits(icons_);
  unplacedOwnHidden_ = true;
  frame_.frameUnitCount = 0;
  view::ClearRoute(scene, route_);
  DropPlaced();
  frame_.Clear();
}

void FrameIntake::DropPlaced() {
  placed_.clear();
  ownIconUnit_.reset();
}

// The icons of the frame they show, placed at the present scale by the frame's own placement rule
// (slots, materials, rotations and the view filter the frame was placed with), so that they land
// where the same frame arriving now would put them. The route and tracking wait for the next frame.
void FrameIntake::PlaceAnew(const telemetry::PositionContext& context,
                            const telemetry::UnitTypeTable& types) {
  if (!icons_.Exists()) return;
  if (ownIconUnit_) {
    telemetry::UnitRecord own = *ownIconUnit_;
    if (telemetry::PlaceRecordAt(own, context))
      icons_.sprites[view::kOwnSlot]->SetXY(static_cast<float>(own.sceneX), static_cast<float>(own.sceneY));
  }
  if (placed_.empty()) return;
  replaced_.clear();
  for (telemetry::UnitRecord unit : placed_)
    if (telemetry::PlaceRecordAt(unit, context)) replaced_.push_back(unit);
  view::UpdateUnitPicture(replaced_, placedViewFilter_, types, icons_);
}

}  // namespace vostrell::session
