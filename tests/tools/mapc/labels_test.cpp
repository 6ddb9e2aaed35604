// Label placement: labels that would overlap move or are dropped.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "labels.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

// Requests are placed from the highest rank down, whatever their order in the list, so a later
// label has to give way to those already placed. The first choice starts offset to the right of
// the point; the mirrored place on the left starts at -2 - 20.46 = -22.46 for a point at 0.
TEST(Labels, PlacementMovesOrDropsLabelsThatWouldOverlap) {
  LabelRules rules;
  rules.scale = 0.1;
  rules.offset = 2;
  // A size-10 label is 11 km high at the default zoom; "Abc" is about 20 km wide.
  auto request = [](double x, double y, double rank) {
    LabelRequest r;
    r.at = {x, y};
    r.size = 10;
    r.english = u"Abc";
    r.rank = rank;
    return r;
  };
  struct Case {
    const char* name;
    std::vector<LabelRequest> requests;
    std::vector<SoftObstacle> obstacles;
    // In the dropped case the last label would span 3 to 23.46 on the right, hitting the label at
    // 2, or -21.46 to -1 on the left, hitting the one at -28.
    std::vector<MapPoint> expectedStarts;  // in rank order
  } cases[] = {
      {"apart", {request(0, 0, 2), request(0, 100, 1)}, {}, {{2, 0}, {2, 100}}},
      {"the lower rank moves to the left",
       {request(0, 0, 1), request(10, 0, 2)},
       {},
       {{12, 0}, {-2 - 0.62 * 11 * 3, 0}}},
      {"no free place: dropped",
       {request(0, 0, 5), request(-30, 0, 4), request(0, 13, 3), request(0, -13, 2), request(1, 0, 1)},
       {},
       {{2, 0}, {-28, 0}, {2, 13}, {2, -13}}},
      {"a marker is avoided when a free side exists",
       {request(0, 0, 1)},
       {{{20, 0}, 12.5}},
       {{-2 - 0.62 * 11 * 3, 0}}},
      {"a marker never costs a label", {request(0, 0, 1)}, {{{0, 0}, 40}}, {{2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t dropped = 0;
    const auto records = PlaceLabels(c.requests, rules, c.obstacles, &dropped);
    // Has to stop the case on a mismatch, since the loop indexes both lists together.
    ASSERT_EQ(records.size(), c.expectedStarts.size());
    EXPECT_EQ(dropped, c.requests.size() - c.expectedStarts.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_NEAR(records[i].x, c.expectedStarts[i].x, 1e-9) << i;
      EXPECT_NEAR(records[i].y, c.expectedStarts[i].y, 1e-9) << i;
    }
  }
}

}  // namespace
}  // namespace vostrell::mapc
