// The picture in window pixels (origin top-left, y down) that the session lays out for each frame:
// the controller tools, the unit labels and the scale bar, as rings, strokes, dots, texts and text
// panels on a filled box in five levels, and a darkening of the map. The renderer draws each level at its
// step of the drawing order (gl/scene_renderer.cpp): the darkening over the map layers, then one level over
// the map layers and below everything that moves (range and threat rings, the reference point), one over the
// route line and below the icons (trails), the units' labels over the icons and the route, the scale bar over
// the scene and the hover text, and one over everything (measuring, position readout, data watch, the threat
// warning).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "view/scene.h"
#include "view/text_layout.h"

namespace vostrell::view {

// TopLeft and BottomRight name the box's corner at the panel's point. BesideLineEnd keeps the box
// whole inside the view next to a line's end, the panel's point, or where the line leaves the view.
enum class PanelAnchor { TopLeft, BottomRight, BesideLineEnd };

struct ToolsPicture {
  // A circle line of `width` pixels centred on the circle of `radius` around (cx, cy).
  struct Ring {
    float cx = 0, cy = 0, radius = 0;
    float width = 1;
    Colour colour;
    bool operator==(const Ring&) const = default;
  };
  struct Stroke {
    std::vector<std::pair<float, float>> points;
    float width = 1;
    Colour colour;
  };
  // A square of `size` pixels centred on (x, y) (a trail's dot): many per frame, so kept flat.
  struct Dot {
    float x = 0, y = 0, size = 1;
    Colour colour;
  };
  // A text whose first line's top-left corner is at (x, y); carriage returns break lines.
  struct Text {
    float x = 0, y = 0;
    std::u16string text;
    Colour colour;
  };
  // Text lines on a box that reaches `padding` pixels beyond them; (x, y) is the box's corner
  // named by the anchor, or the end of the line from (lineX, lineY) the box labels. A box colour
  // with zero alpha draws no box.
  struct Panel {
    float x = 0, y = 0;
    PanelAnchor anchor = PanelAnchor::TopLeft;
    std::u16string text;
    Colour textColour;
    Colour boxColour;
    float padding = 3;
    float lineX = 0, lineY = 0;  // BesideLineEnd: where the line starts
  };
  // Drawn in this order: rings, then strokes, then dots, then panels, then texts.
  struct Level {
    std::vector<Ring> rings;
    std::vector<Stroke> strokes;
    std::vector<Dot> dots;
    std::vector<Panel> panels;
    std::vector<Text> texts;
    bool Empty() const {
      return rings.empty() && strokes.empty() && dots.empty() && panels.empty() && texts.empty();
    }
  };
  Level underRoute;
  // Over the route line and below the icons (trails).
  Level underIcons;
  // The labels of the units and their leader lines: over the icons, the route line and its labels,
  // below the hover text.
  Level unitLabels;
  // The scale label, the unit count and the scale bar (ScaleBarPicture).
  Level scaleBar;
  Level onTop;
  // How much the map layers and the background are darkened: 0 none, up to 1 black.
  float mapDim = 0;
  // Whether no tool draws anything: the scale bar, there in every frame, does not count.
  bool Empty() const {
    return underRoute.Empty() && underIcons.Empty() && unitLabels.Empty() && onTop.Empty() && mapDim <= 0;
  }
};

// The scale bar in the view's bottom-left corner: the scale label ("<number> km", the view's scale
// written as ScaleText does), the frame's unit count ("NObjects: n") and the bar, a 2-pixel line
// with ticks up at both ends, 100 pixels long; all black.
ToolsPicture::Level ScaleBarPicture(float viewScale, int unitCount, float viewHeight);

// The width of the widest line of a text in the map font (pen advances of the drawn characters).
float TextWidth(std::u16string_view text, const GlyphMetrics& metrics);

// Where a panel's box lies and where its text starts, in window pixels.
struct PanelPlacement {
  float left = 0, top = 0, right = 0, bottom = 0;
  float textX = 0, textY = 0;
  bool operator==(const PanelPlacement&) const = default;
};
// The view's size (window pixels) places a BesideLineEnd panel; the other anchors ignore it.
PanelPlacement PlacePanel(const ToolsPicture::Panel& panel, const GlyphMetrics& metrics, float viewWidth,
                          float viewHeight);

}  // namespace vostrell::view
