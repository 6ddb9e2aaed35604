// What the window draws over the map, recorded in call order for the renderer to draw after the
// scene: texts and strokes in window pixels.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "view/scene.h"

namespace vostrell::view {

// Coordinates are window pixels (origin top-left, y down). Calls are drawn in the order they were
// made, in front of everything.
class OverlayPainter {
 public:
  OverlayPainter(int width, int height) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A text with the map font, the top-left corner of its first line at (x, y).
  void Text(float x, float y, const std::u16string& text, Colour colour);
  // Straight segments through the points, widthPx pixels wide.
  void Polyline(std::vector<std::pair<float, float>> points, float widthPx, Colour colour);

  struct TextItem {
    float x, y;
    std::u16string text;
    Colour colour;
  };
  struct LineItem {
    std::vector<std::pair<float, float>> points;
    float width;
    Colour colour;
  };
  // The calls in order: a text when isText, else a polyline; index into Texts() or Lines().
  struct Item {
    bool isText;
    std::size_t index;
  };
  const std::vector<Item>& Items() const { return items_; }
  const std::vector<TextItem>& Texts() const { return texts_; }
  const std::vector<LineItem>& Lines() const { return lines_; }

 private:
  int width_, height_;
  std::vector<Item> items_;
  std::vector<TextItem> texts_;
  std::vector<LineItem> lines_;
};

using OverlayCallback = std::function<void(OverlayPainter&)>;

}  // namespace vostrell::view
