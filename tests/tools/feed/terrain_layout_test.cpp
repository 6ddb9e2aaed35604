// Where the demo units gather on each terrain, and which terrain the viewer's settings name.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "feed/feed_test_support.h"
#include "feed/terrain_layout.h"

namespace vostrell::feed {
namespace {

namespace fs = std::filesystem;

// Ground boxes on land and sea boxes on water of the bundled maps, all inside the view; red and
// blue apart.
TEST(Layout, BoxesFitTheBundledMaps) {
  for (const Terrain terrain : {Terrain::Caucasus, Terrain::Nttr}) {
    SCOPED_TRACE(TerrainName(terrain));
    const TerrainLayout& layout = LayoutOf(terrain);
    const TerrainCells cells(terrain);
    for (const SideLayout* side : {&layout.red, &layout.blue}) {
      for (const Box* box : {&side->air, &side->heli, &side->ground, &side->sea}) {
        EXPECT_TRUE(layout.region.Contains({box->west, box->south}));
        EXPECT_TRUE(layout.region.Contains({box->east, box->north}));
      }
      for (double e = side->sea.west; e <= side->sea.east; e += 0.1)
        for (double n = side->sea.south; n <= side->sea.north; n += 0.1)
          ASSERT_TRUE(cells.Water({e, n})) << e << " " << n;
      for (double e = side->ground.west; e <= side->ground.east; e += 0.5)
        for (double n = side->ground.south; n <= side->ground.north; n += 0.5)
          ASSERT_FALSE(cells.Water({e, n})) << e << " " << n;
    }
    EXPECT_GT(Distance(layout.red.ground.Centre(), layout.blue.ground.Centre()), 60);
  }
}

TEST(Layout, TerrainFromTheViewersSettings) {
  const std::pair<const char*, Terrain> cases[] = {
      {"[Program setup]\nPort=6025\nMap=1\n", Terrain::Nttr},
      {"[Program setup]\r\nMap=0\r\n", Terrain::Caucasus},
      {"[program SETUP]\n map = 1 \n", Terrain::Nttr},
      {"[Program setup]\nMap=257\n", Terrain::Nttr},  // the viewer keeps the low byte
      {"[Program setup]\nMap=2\n", Terrain::Caucasus},
      {"[Program setup]\nMap=nttr\n", Terrain::Caucasus},
      {"[Other]\nMap=1\n", Terrain::Caucasus},
      {"", Terrain::Caucasus},
  };
  for (const auto& [text, terrain] : cases) EXPECT_EQ(TerrainFromSettings(text), terrain) << text;
}

}  // namespace
}  // namespace vostrell::feed
