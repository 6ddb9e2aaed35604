// Area cells merged into quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "area_raster.h"

namespace vostrell::mapc {
namespace {

namespace fs = std::filesystem;

// Each case fills a small grid, passes it to MergeCells and compares the quads it returns with a
// list worked out by hand. Cells of class 0 yield no quad. Equality is exact, which works because
// the corners are whole numbers.
TEST(AreaRaster, MergesEqualCellsIntoRowRunsAndRunsIntoTallerQuads) {
  struct Case {
    const char* name;
    int columns, rows;
    std::vector<CellClass> classes;  // row by row from the bottom
    // Kinds from the bottom up: a listed kind also covers cells of the kinds after it. With {1,
    // 2}, the bottom row 1 2 2 0 gives kind 1 columns 0 to 3 and kind 2 columns 1 to 3.
    std::vector<int> stack;
    std::vector<Quad> expected;  // in cells (cell size 1, origin 0)
  } cases[] = {
      {"one block", 3, 2, {0, 1, 1, /**/ 0, 1, 1}, {}, {{1, 1, 0, 3, 2}}},
      {"stacked kinds cover the kinds above them",
       4,
       3,
       {1, 2, 2, 0, /**/ 1, 2, 2, 2, /**/ 1, 1, 0, 2},
       {1, 2},
       {{1, 0, 0, 3, 1},
        {1, 0, 1, 4, 2},
        {1, 0, 2, 2, 3},
        {1, 3, 2, 4, 3},
        {2, 1, 0, 3, 1},
        {2, 1, 1, 4, 2},
        {2, 3, 2, 4, 3}}},
      {"unstacked kinds stay apart",
       3,
       1,
       {1, 2, 1},
       {},
       {{1, 0, 0, 1, 1}, {1, 2, 0, 3, 1}, {2, 1, 0, 2, 1}}},
      {"nothing", 2, 2, {0, 0, 0, 0}, {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellGrid grid;
    grid.columns = c.columns;
    grid.rows = c.rows;
    grid.classes = c.classes;
    // Sorted tuples make the comparison independent of output order, yet a duplicate quad still
    // fails.
    auto key = [](const Quad& q) { return std::make_tuple(q.kind, q.x0, q.y0, q.x1, q.y1); };
    auto got = MergeCells(grid, c.stack);
    std::vector<std::tuple<int, double, double, double, double>> gotKeys, expectedKeys;
    for (const auto& q : got) gotKeys.push_back(key(q));
    for (const auto& q : c.expected) expectedKeys.push_back(key(q));
    std::sort(gotKeys.begin(), gotKeys.end());
    std::sort(expectedKeys.begin(), expectedKeys.end());
    EXPECT_EQ(gotKeys, expectedKeys);
  }
}

}  // namespace
}  // namespace vostrell::mapc
