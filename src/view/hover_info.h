// Object inspection: the info text hoverText shows an airfield marker's two description lines
// next to the pointer, keeps them while the pointer stays over icons or markers, and hides over
// anything else.
#pragma once

#include <string>

#include "view/scene.h"

namespace vostrell::view {

enum class InfoAction { Hide, Show, Keep };

struct Inspection {
  InfoAction action = InfoAction::Hide;
  int markerNumber = 0;  // with Show: child index of the marker under iconSprites minus 1000
};

// What a pointer move over `picked` (nullptr: nothing pickable) does to the info text.
Inspection Inspect(const Scene& scene, const SceneObject* picked);

// The two lines as the info text shows them: a line feed and a carriage return between them (the
// text renderer breaks at the carriage return and skips the line feed).
std::u16string InfoText(const std::u16string& line1, const std::u16string& line2);

// Shows the info text with its top-left corner 15 pixels right of and below window point (x, y).
void ShowInfoText(Scene& scene, std::u16string text, float x, float y, float viewerHeight);

}  // namespace vostrell::view
