// Place labels: which places get a label (population classes), the texts in English and, where
// the terrain shows two languages, Russian, and a placement that keeps labels from covering one
// another at the default zoom (labels scale with the zoom, so no overlap appears later either).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "maps/map_format.h"
#include "projection.h"
#include "recipe.h"

namespace vostrell::mapc {

struct LabelClass {
  std::int64_t minPopulation = 0;
  double size = 10;
  int kindEnglish = 0;
  std::optional<int> kindRussian;  // set: the place is written twice, once per language
};

struct LabelRules {
  std::vector<LabelClass> classes;  // any order; the highest class a place reaches applies
  double scale = 0.1;               // the viewer's size factor: glyph height = 11 px x size x scale
  std::map<int, double> kindScale;  // further factor of some kinds
  double offset = 0;                // km between a place and the start of its text
  bool declutter = true;
};

// A label to place: position of the place, texts, and its rank (higher ranks are placed first).
struct LabelRequest {
  MapPoint at;
  double size = 10;
  int kindEnglish = 0;
  std::optional<int> kindRussian;
  std::u16string english;
  std::u16string russian;
  double rank = 0;
};

// A square the labels should avoid if they can (airfield markers), centre and half edge in km.
struct SoftObstacle {
  MapPoint centre;
  double halfSize = 12.5;
};

// The text the viewer can draw: characters outside its glyph range (U+0020..U+044F) are not.
bool Drawable(const std::u16string& text);

// The label records, in rank order, English before Russian. Dropped labels are counted in
// `dropped` when given.
std::vector<maps::LabelRecord> PlaceLabels(std::vector<LabelRequest> requests, const LabelRules& rules,
                                           const std::vector<SoftObstacle>& obstacles,
                                           std::size_t* dropped = nullptr);

}  // namespace vostrell::mapc
