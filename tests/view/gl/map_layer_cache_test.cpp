// When the map layers' offscreen picture can serve a view: the decisions that need no GL.
#include "view/gl/map_layer_cache.h"

#include <gtest/gtest.h>

#include <optional>

#include "view/scene.h"

namespace vostrell::view {
namespace {

// Checks two steps without drawing anything: PlanFor works out the camera and size for a picture
// with a margin on every side, or gives nothing, and Lookup tells where a later view lies in that
// picture. FinishDrawing links them: it hands the cache the key and origin that later lookups are
// measured against. The tests call it straight after PlanFor, so no GL context is needed. The
// expected offsets hold only for a margin of 128 scene units.
constexpr int kMargin = MapLayerCache::kMargin;

TEST(MapLayerCachePlan, DrawsFromTheCameraMovedByTheMarginWhenThatFitsWholePixels) {
  const Scene scene;
  struct Case {
    const char* what;
    int width, height;
    double devicePixelRatio;
    float cameraX, cameraY;
    // Whether PlanFor gives an origin. At ratio 1.5 a width of 814 makes 1221 framebuffer pixels,
    // but 813 makes 1219.5; at ratio 1.1 the view fits (891 by 671), but the margin makes 140.8.
    bool cached;
  };
  const Case cases[] = {
      {"plain view", 813, 613, 1, 10, -20, true},
      {"fractional camera", 813, 613, 1, 10.25f, -20.75f, true},
      {"double-density screen", 813, 613, 2, 10.25f, 3, true},
      {"pixel ratio 1.5, sizes fit", 814, 614, 1.5, 0, 0, true},
      {"pixel ratio 1.5, odd width", 813, 614, 1.5, 0, 0, false},
      {"pixel ratio 1.1: margin not whole", 810, 610, 1.1, 0, 0, false},
      // Far out, a float cannot hold the camera moved by the margin exactly (odd beyond 2^24).
      {"camera beyond float precision", 813, 613, 1, -16777215.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MapLayerCache::Key key{.scene = &scene,
                                 .viewWidth = c.width,
                                 .viewHeight = c.height,
                                 .devicePixelRatio = c.devicePixelRatio};
    const auto origin = MapLayerCache::PlanFor(key, c.cameraX, c.cameraY);
    ASSERT_EQ(origin.has_value(), c.cached);
    // A refused plan has no origin to compare.
    if (!origin) continue;
    EXPECT_EQ(origin->cameraX, c.cameraX - kMargin);
    EXPECT_EQ(origin->cameraY, c.cameraY - kMargin);
    // The size stays in the key's units, whatever the pixel ratio: 813 becomes 1069 at ratio 2 as
    // well.
    EXPECT_EQ(origin->width, c.width + 2 * kMargin);
    EXPECT_EQ(origin->height, c.height + 2 * kMargin);
  }
}

TEST(MapLayerCacheLookup, ServesWholePixelPansWithinTheMarginOfTheSameKey) {
  const Scene scene, otherScene;
  const MapLayerCache::Key key{.scene = &scene,
                               .content = 7,
                               .background = 2,
                               .viewWidth = 400,
                               .viewHeight = 300,
                               .devicePixelRatio = 1};
  MapLayerCache cache;
  EXPECT_FALSE(cache.Lookup(key, 0.5f, 0.5f)) << "nothing drawn yet";
  const auto origin = MapLayerCache::PlanFor(key, 0.5f, 0.5f);
  ASSERT_TRUE(origin);
  // From here on lookups can succeed; they are measured from the camera (0.5, 0.5).
  cache.FinishDrawing(key, *origin);

  struct Case {
    const char* what;
    MapLayerCache::Key key;
    float cameraX, cameraY;
    // The view's place in the picture, margin plus pan: a camera at 37.5 has moved 37 from 0.5,
    // giving 128 + 37 = 165. Empty where the picture cannot serve the view.
    std::optional<std::pair<int, int>> offset;
  };
  // Each of these keys differs from the drawn one in a single field, so a miss at the unmoved
  // camera can come only from that field.
  MapLayerCache::Key changed = key;
  changed.content = 8;
  MapLayerCache::Key resized = key;
  resized.viewWidth = 401;
  MapLayerCache::Key otherBackground = key;
  otherBackground.background = 3;
  MapLayerCache::Key elsewhere = key;
  elsewhere.scene = &otherScene;
  const Case cases[] = {
      {"the camera it was drawn for", key, 0.5f, 0.5f, std::pair{kMargin, kMargin}},
      {"whole-pixel pan", key, 37.5f, -20.5f, std::pair{kMargin + 37, kMargin - 21}},
      {"to the margin's far edges", key, 128.5f, 128.5f, std::pair{2 * kMargin, 2 * kMargin}},
      {"to the margin's near edges", key, -127.5f, -127.5f, std::pair{0, 0}},
      {"one pixel past the margin", key, 129.5f, 0.5f, std::nullopt},
      {"one pixel past the margin, down", key, 0.5f, -128.5f, std::nullopt},
      {"half-pixel pan", key, 1.0f, 0.5f, std::nullopt},
      {"a map layer changed", changed, 0.5f, 0.5f, std::nullopt},
      {"view resized", resized, 0.5f, 0.5f, std::nullopt},
      {"background changed", otherBackground, 0.5f, 0.5f, std::nullopt},
      {"another scene", elsewhere, 0.5f, 0.5f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto offset = cache.Lookup(c.key, c.cameraX, c.cameraY);
    ASSERT_EQ(offset.has_value(), c.offset.has_value());
    if (offset) {
      // The assertion above makes c.offset hold a value here too.
      EXPECT_EQ(std::pair(offset->x, offset->y), *c.offset);
    }
  }
}

TEST(MapLayerCacheLookup, CountsPansInFramebufferPixelsOnDenseScreens) {
  const Scene scene;
  const MapLayerCache::Key key{.scene = &scene, .viewWidth = 400, .viewHeight = 300, .devicePixelRatio = 2};
  MapLayerCache cache;
  const auto origin = MapLayerCache::PlanFor(key, 0, 0);
  ASSERT_TRUE(origin);
  cache.FinishDrawing(key, *origin);
  // Half a scene unit is one framebuffer pixel there.
  const auto offset = cache.Lookup(key, 0.5f, -3);
  ASSERT_TRUE(offset);
  // The margin is 256 framebuffer pixels at ratio 2, and the pan adds 0.5 * 2 = 1 across and -3 *
  // 2 = -6 down.
  EXPECT_EQ(offset->x, 2 * kMargin + 1);
  EXPECT_EQ(offset->y, 2 * kMargin - 6);
  // A quarter unit is half a framebuffer pixel, which no whole offset can express.
  EXPECT_FALSE(cache.Lookup(key, 0.25f, 0));
}

}  // namespace
}  // namespace vostrell::view
