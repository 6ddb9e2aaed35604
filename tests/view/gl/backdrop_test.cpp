// The backdrop that keeps settled rings with the map copy gives the pixels of drawing every ring
// over the map directly, whichever rings it keeps, moves or gives up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "view/ring_keeping.h"
#include "view/tools_picture.h"
#include "viewer_fixture.h"

namespace vostrell::view {
namespace {

using testing::ViewerTest;

class Backdrop : public ViewerTest {
 protected:
  // The picture drawn with the map copy and the backdrop, and drawn directly.
  std::pair<QImage, QImage> RenderBothWays(const ToolsPicture& picture) {
    Render();
    viewer->SetWindowPicture([picture] { return picture; });
    viewer->SetMapLayerCache(true);
    const std::uint64_t madeBefore = viewer->Renderer().Stats().backdropRedraws;
    const std::uint64_t patchedBefore = viewer->Renderer().Stats().backdropPatches;
    QImage kept = Render();
    keptRings = viewer->Renderer().Stats().ringsKept;
    remade = viewer->Renderer().Stats().backdropRedraws > madeBefore;
    patched = viewer->Renderer().Stats().backdropPatches > patchedBefore;
    viewer->SetMapLayerCache(false);
    QImage direct = Render();
    viewer->SetMapLayerCache(true);
    return {kept, direct};
  }
  // A ground of two areas, so the rings lie over more than one colour.
  void AddGround() {
    scene.lowlandMesh.SetMeshColour({0.2f, 0.6f, 0.2f, 1});
    AddQuad(scene.lowlandMesh, 0, 0, 120, 150, 0.1f);
  }
  std::size_t keptRings = 0;
  bool remade = false;   // the last drawing with the backdrop made it anew
  bool patched = false;  // or drew parts of it anew
};

TEST_F(Backdrop, KeptRingsGiveThePixelsOfRingsDrawnDirectly) {
  AddGround();
  const Colour red{1, 0, 0, 1}, blue{0, 0, 1, 1}, magenta{1, 0, 1, 0.45f};
  ToolsPicture picture;
  auto& rings = picture.underRoute.rings;
  rings = {{50.3f, 60.6f, 30.2f, 1, red}, {80, 70, 35, 1, blue},     {150, 40, 12.7f, 1, red},
           {100, 75, 60, 1, magenta},     {100, 75, 90, 1, magenta}, {20, 130, 4, 1, blue}};
  picture.underRoute.texts.push_back({5, 5, u"10 km", {0, 0, 0, 1}});
  picture.mapDim = 0.25f;
  bool wholeListKept = false;
  const auto settle = [&] {
    for (std::uint64_t i = 0; i < RingKeeper::kSettleFrames; ++i) RenderBothWays(picture);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool someKept, remade, patched;
  } steps[] = {
      {"rings not settled yet", [] {}, false, false, false},
      {"settled", settle, true, false, false},
      {"unchanged", [] {}, true, false, false},
      {"a ring moves within its pixel", [&] { rings[1].cx += 0.3f; }, true, false, false},
      {"a ring moves into the next pixel", [&] { rings[1].cx += 1.0f; }, true, false, true},
      // It takes the rings it crosses in other colours out of the backdrop, the wide magenta ones
      // too, which cover most of the view: the backdrop is made anew whole.
      {"a red ring moves over others", [&] { rings[0].cy += 5; }, true, true, false},
      {"a small ring moves", [&] { rings[5].cx += 2; }, true, false, true},
      {"a ring comes",
       [&] {
         rings.push_back({60, 30, 20, 1, blue});
       },
       true, false, false},
      {"the darkening changes", [&] { picture.mapDim = 0.5f; }, true, true, false},
      {"every ring settled again",
       [&] {
         settle();
         wholeListKept = true;
       },
       true, false, false},
      {"most rings move",
       [&] {
         for (auto& r : rings) r.cy += 2;
       },
       false, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const auto [kept, direct] = RenderBothWays(picture);
    EXPECT_EQ(kept, direct);
    EXPECT_EQ(keptRings > 0, step.someKept) << keptRings << " rings kept";
    EXPECT_EQ(remade, step.remade);
    EXPECT_EQ(patched, step.patched);
    if (wholeListKept) {
      EXPECT_EQ(keptRings, rings.size());
    }
    wholeListKept = false;
  }
}

TEST_F(Backdrop, APanMovesTheRingsAndThePictureIsKeptAgainOnceTheySettle) {
  AddGround();
  ToolsPicture picture;
  picture.underRoute.rings = {{60, 60, 25, 1, {1, 0, 0, 1}}, {110, 80, 40, 1, {0, 0, 1, 1}}};
  for (std::uint64_t i = 0; i <= RingKeeper::kSettleFrames; ++i) RenderBothWays(picture);
  EXPECT_EQ(keptRings, 2u);
  scene.camera.SetPosition({7, -3, scene.camera.Position().z});
  for (auto& ring : picture.underRoute.rings) ring.cx -= 7, ring.cy -= 3;
  auto [kept, direct] = RenderBothWays(picture);
  EXPECT_EQ(kept, direct);
  EXPECT_EQ(keptRings, 0u) << "moved rings settle again";
  for (std::uint64_t i = 0; i <= RingKeeper::kSettleFrames; ++i)
    std::tie(kept, direct) = RenderBothWays(picture);
  EXPECT_EQ(kept, direct);
  EXPECT_EQ(keptRings, 2u);
}

}  // namespace
}  // namespace vostrell::view
