#include "labels.h"

#include <algorithm>

namespace vostrell::mapc {
namespace {

// The viewer's font is 11 px high at size factor 1; an average glyph of its face (Tahoma) is a
// little over half as wide as high, Cyrillic somewhat wider. The estimate errs on the wide side.
constexpr double kFontPixels = 11.0;
constexpr double kGlyphWidth = 0.62;
constexpr double kGap = 1.0;  // km kept free between two labels

struct Rect {
  double x0, y0, x1, y1;
  bool Overlaps(const Rect& o) const {
    return x0 < o.x1 + kGap && o.x0 < x1 + kGap && y0 < o.y1 + kGap && o.y0 < y1 + kGap;
  }
};

}  // namespace

bool Drawable(const std::u16string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x20 && c <= 0x44F; });
}

std::vector<maps::LabelRecord> PlaceLabels(std::vector<LabelRequest> requests, const LabelRules& rules,
                                           const std::vector<SoftObstacle>& obstacles, std::size_t* dropped) {
  std::stable_sort(requests.begin(), requests.end(),
                   [](const LabelRequest& a, const LabelRequest& b) { return a.rank > b.rank; });
  std::vector<Rect> taken;
  std::vector<Rect> soft;
  for (const auto& o : obstacles) {
    soft.push_back(
        {o.centre.x - o.halfSize, o.centre.y - o.halfSize, o.centre.x + o.halfSize, o.centre.y + o.halfSize});
  }
  std::vector<maps::LabelRecord> out;
  std::size_t droppedCount = 0;
  for (const LabelRequest& r : requests) {
    const auto scaleOf = [&](int kind) {
      const auto it = rules.kindScale.find(kind);
      return it == rules.kindScale.end() ? 1.0 : it->second;
    };
    double height = kFontPixels * r.size * rules.scale * scaleOf(r.kindEnglish);
    if (r.kindRussian)
      height = std::max(height, kFontPixels * r.size * rules.scale * scaleOf(*r.kindRussian));
    const std::size_t chars = std::max(r.english.size(), r.kindRussian ? r.russian.size() : 0);
    const double width = kGlyphWidth * height * static_cast<double>(chars);

    // Text starts at x and is centred on y: right of the place, left of it, above, below.
    const MapPoint starts[4] = {{r.at.x + rules.offset, r.at.y},
                                {r.at.x - rules.offset - width, r.at.y},
                                {r.at.x - width / 2, r.at.y + height},
                                {r.at.x - width / 2, r.at.y - height}};
    std::optional<MapPoint> chosen;
    std::optional<MapPoint> fallback;  // free of labels, but over a marker
    for (const MapPoint& s : starts) {
      const Rect box{s.x, s.y - height / 2, s.x + width, s.y + height / 2};
      if (!rules.declutter) {
        chosen = s;
        break;
      }
      if (std::any_of(taken.begin(), taken.end(), [&](const Rect& t) { return t.Overlaps(box); })) continue;
      if (std::any_of(soft.begin(), soft.end(), [&](const Rect& t) { return t.Overlaps(box); })) {
        if (!fallback) fallback = s;
        continue;
      }
      chosen = s;
      break;
    }
    if (!chosen) chosen = fallback;
    if (!chosen) {
      ++droppedCount;
      continue;
    }
    taken.push_back({chosen->x, chosen->y - height / 2, chosen->x + width, chosen->y + height / 2});
    out.push_back({r.size, chosen->x, chosen->y, static_cast<double>(r.kindEnglish), r.english});
    if (r.kindRussian) {
      out.push_back({r.size, chosen->x, chosen->y, static_cast<double>(*r.kindRussian), r.russian});
    }
  }
  if (dropped) *dropped = droppedCount;
  return out;
}

}  // namespace vostrell::mapc
