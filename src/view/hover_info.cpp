/*
 * Chooses from the picked object and the text's current visibility what a pointer move does to the
 * info text, then fills and places that text in the scene.
 */
#include "view/hover_info.h"

namespace vostrell::view {

Inspection Inspect(const Scene& scene, const SceneObject* picked) {
  if (!picked || picked->Parent() != &scene.iconSprites) return {InfoAction::Hide, 0};
  const long index = picked->IndexInParent();
  // Children 0..1000 are unit icons; markers follow from 1001 on.
  if (index > 1000 && !scene.hoverText.Visible()) return {InfoAction::Show, static_cast<int>(index - 1000)};
  // Unit icons end here, and so do markers while the text is already visible.
  return {InfoAction::Keep, 0};
}

std::u16string InfoText(const std::u16string& line1, const std::u16string& line2) {
  return line1 + u"\n\r" + line2;
}

void ShowInfoText(Scene& scene, std::u16string text, float x, float y, float viewerHeight) {
  const Vec3 cam = scene.camera.Position();
  SceneObject& info = scene.hoverText;
  info.SetText(std::move(text));
  // Scene y runs upward, so window y is flipped.
  info.SetXY(cam.x + x + 15, cam.y + (viewerHeight - y - 15));
  info.SetVisible(true);
}

}  // namespace vostrell::view
