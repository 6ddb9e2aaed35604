// Pixel tests of the scene's geometry: background, where meshes land for a camera and a scale,
// which depth wins, line widths in pixels, and what a zoom uploads.
#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "viewer_fixture.h"

namespace vostrell::view::testing {
namespace {

using SceneViewerTest = ViewerTest;

TEST_F(SceneViewerTest, ClearsToTheBackground) {
  for (const maps::Rgb8 c : {maps::Rgb8{17, 136, 255}, maps::Rgb8{0, 0, 0}, maps::Rgb8{255, 254, 1}}) {
    scene.SetBackground(c);
    const QImage image = Render();
    for (const QPoint p :
         {QPoint(0, 0), QPoint(kWidth - 1, 0), QPoint(kWidth / 2, kHeight / 2), QPoint(0, kHeight - 1)})
      EXPECT_TRUE(PixelNear(image, p.x(), p.y(), QColor(c.r, c.g, c.b), 0));
  }
}

struct QuadCase {
  const char* name;
  Vec3 camera;
  float x0, y0, x1, y1;  // scene units
};

void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.name; }

class MeshPlacementTest : public ViewerTest, public ::testing::WithParamInterface<QuadCase> {};

// A quad covers exactly the pixels whose centres lie inside (sx - cam.x, H - (sy - cam.y)).
TEST_P(MeshPlacementTest, QuadCoversItsWindowRectangle) {
  const QuadCase& c = GetParam();
  scene.camera.SetPosition(c.camera);
  scene.uplandMesh.SetMeshColour({1, 0.5f, 0, 1});
  AddQuad(scene.uplandMesh, c.x0, c.y0, c.x1, c.y1, 0.5f);
  const QImage image = Render();
  const QColor orange(255, 128, 0);
  const int left = static_cast<int>(c.x0 - c.camera.x), right = static_cast<int>(c.x1 - c.camera.x) - 1;
  const int top = kHeight - static_cast<int>(c.y1 - c.camera.y),
            bottom = kHeight - static_cast<int>(c.y0 - c.camera.y) - 1;
  for (const QPoint p : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)})
    EXPECT_TRUE(PixelNear(image, p.x(), p.y(), orange)) << "corner";
  for (const QPoint p :
       {QPoint(left - 1, top), QPoint(right + 1, bottom), QPoint(left, top - 1), QPoint(right, bottom + 1)})
    EXPECT_TRUE(PixelNear(image, p.x(), p.y(), kBackground)) << "outside";
}

INSTANTIATE_TEST_SUITE_P(Cameras, MeshPlacementTest,
                         ::testing::Values(QuadCase{"Origin", {0, 0, 1}, 10, 20, 50, 60},
                                           QuadCase{"CameraRight", {30, 0, 1}, 40, 20, 90, 30},
                                           QuadCase{"CameraUp", {0, 100, 1}, 10, 110, 20, 180},
                                           QuadCase{
                                               "CameraNegative", {-500, -300, 1}, -490, -290, -400, -200}),
                         [](const auto& info) { return std::string(info.param.name); });

// A zoom changes the layer's scale only: the map point moves to scale * point, and the vertices
// stay on the GPU.
TEST_F(SceneViewerTest, ScaleMovesMapPointWithoutUpload) {
  scene.lowlandMesh.SetMeshColour({0, 1, 0, 1});
  AddQuad(scene.lowlandMesh, 20, 15, 22, 17, 0.1f);  // map point (21, 16)
  Render();
  const auto uploads = viewer->Renderer().Stats().meshUploads;
  for (const float scale : {1.0f, 2.0f, 3.5f, 0.5f}) {
    scene.lowlandMesh.SetScale(scale, scale);
    scene.camera.SetPosition({5, 7, 1});
    const QImage image = Render();
    const QPoint p = WindowPixel(21 * scale, 16 * scale);
    EXPECT_TRUE(PixelNear(image, p.x(), p.y(), QColor(0, 255, 0))) << "scale " << scale;
    const QPoint away = WindowPixel(21 * scale + 4, 16 * scale);
    EXPECT_TRUE(PixelNear(image, away.x(), away.y(), kBackground)) << "scale " << scale;
  }
  EXPECT_EQ(viewer->Renderer().Stats().meshUploads, uploads);
  AddQuad(scene.lowlandMesh, 0, 0, 1, 1, 0.1f);
  Render();
  EXPECT_EQ(viewer->Renderer().Stats().meshUploads, uploads + 1);
}

TEST_F(SceneViewerTest, ZoomOfLinesAndLabelsUploadsNothing) {
  SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
  line.SetPosition({0, 0, 0.01f});
  line.AddNode({10, 10, 0});
  line.AddNode({50, 10, 0});
  SceneObject& label = scene.mapLabels.AddChild(ObjectKind::FlatText);
  label.SetText(u"Label");
  label.SetPosition({10, 40, 0.03f});
  Render();
  const auto before = viewer->Renderer().Stats();
  scene.mapLines.SetScale(2, 2);
  scene.mapLabels.SetScale(2, 2);
  Render();
  EXPECT_EQ(viewer->Renderer().Stats().lineUploads, before.lineUploads);
  EXPECT_EQ(viewer->Renderer().Stats().textUploads, before.textUploads);
  label.SetVisible(false);  // a language switch
  Render();
  EXPECT_EQ(viewer->Renderer().Stats().textUploads, before.textUploads + 1);
}

struct DepthCase {
  const char* name;
  float firstZ, secondZ;  // lowlandMesh (earlier in scene order), uplandMesh (later)
  bool firstVisible;      // the overlap shows lowlandMesh
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class DepthOrderTest : public ViewerTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthOrderTest, LargerDepthCovers) {
  const DepthCase& c = GetParam();
  scene.lowlandMesh.SetMeshColour({1, 0, 0, 1});
  scene.uplandMesh.SetMeshColour({0, 0, 1, 1});
  AddQuad(scene.lowlandMesh, 10, 10, 60, 60, c.firstZ);
  AddQuad(scene.uplandMesh, 40, 40, 90, 90, c.secondZ);
  const QImage image = Render();
  const QPoint overlap = WindowPixel(50, 50);
  EXPECT_TRUE(
      PixelNear(image, overlap.x(), overlap.y(), c.firstVisible ? QColor(255, 0, 0) : QColor(0, 0, 255)));
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthOrderTest,
                         ::testing::Values(DepthCase{"EarlierInFront", 0.5f, 0.2f, true},
                                           DepthCase{"LaterInFront", 0.2f, 0.5f, false},
                                           DepthCase{"EqualLaterWins", 0.3f, 0.3f, false},
                                           DepthCase{"NearTopOfRange", 1.99f, 1.98f, true},
                                           DepthCase{"BeyondRangeNotDrawn", 0.1f, 2.5f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mesh's own depth and the parent chain add up: a mesh moved up by its position covers.
TEST_F(SceneViewerTest, ObjectDepthAddsToVertexDepth) {
  scene.lowlandMesh.SetMeshColour({1, 0, 0, 1});
  scene.mountainMesh.SetMeshColour({0, 0, 1, 1});
  AddQuad(scene.lowlandMesh, 10, 10, 60, 60, 0.5f);
  AddQuad(scene.mountainMesh, 10, 10, 60, 60, 0.1f);
  scene.lowlandMesh.SetPosition({0, 0, 0.3f});   // 0.8 in front of 0.1
  scene.mountainMesh.SetPosition({0, 0, 0.8f});  // 0.9 in front of 0.8
  const QImage image = Render();
  const QPoint p = WindowPixel(30, 30);
  EXPECT_TRUE(PixelNear(image, p.x(), p.y(), QColor(0, 0, 255)));
}

// A large terrain is drawn by cells; whatever part of it the camera shows, every pixel must
// still come out right, and the cells out of view must stay undrawn.
TEST_F(SceneViewerTest, LargeTerrainCorrectFromEveryCamera) {
  constexpr int kCells = 96;
  constexpr float kCell = 10;
  scene.lowlandMesh.SetMeshColour({1, 0, 0, 1});
  scene.uplandMesh.SetMeshColour({0, 0, 1, 1});
  for (int row = 0; row < kCells; ++row)
    for (int col = 0; col < kCells; ++col)
      AddQuad((row + col) % 2 ? scene.uplandMesh : scene.lowlandMesh, col * kCell, row * kCell,
              (col + 1) * kCell, (row + 1) * kCell, 0.1f);
  const std::uint64_t total = kCells * kCells;
  for (const Vec3 camera : {Vec3{0, 0, 1}, Vec3{-95, -72, 1}, Vec3{433, 281, 1}, Vec3{850, 880, 1},
                            Vec3{2000, 0, 1}, Vec3{2000.25f, 3.5f, 1}}) {
    scene.camera.SetPosition(camera);
    // Drawn directly first, which sends only the cells in view, then through the map layers'
    // offscreen copy (which draws a margin around the view too): both must be right.
    Render();
    viewer->SetMapLayerCache(false);
    const QImage image = Render();
    const std::uint64_t drawnDirectly = viewer->Renderer().Stats().quadsDrawn;
    viewer->SetMapLayerCache(true);
    EXPECT_EQ(Render(), image) << "camera " << camera.x << ", " << camera.y;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const float sx = camera.x + x + 0.5f, sy = camera.y + kHeight - y - 0.5f;
        QColor want = kBackground;
        if (sx >= 0 && sy >= 0 && sx < kCells * kCell && sy < kCells * kCell) {
          const int col = static_cast<int>(sx / kCell), row = static_cast<int>(sy / kCell);
          want = (row + col) % 2 ? QColor(0, 0, 255) : QColor(255, 0, 0);
        }
        if (!PixelNear(image, x, y, want) && ++wrong <= 3)
          ADD_FAILURE() << PixelNear(image, x, y, want).message() << " camera " << camera.x << ", "
                        << camera.y;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(drawnDirectly, total / 4) << "camera " << camera.x << ", " << camera.y;
  }
  scene.lowlandMesh.SetScale(0.1f, 0.1f);  // zoomed out: everything in view
  scene.uplandMesh.SetScale(0.1f, 0.1f);
  scene.camera.SetPosition({0, 0, 1});
  viewer->SetMapLayerCache(false);
  Render();
  EXPECT_EQ(viewer->Renderer().Stats().quadsDrawn, total);
}

TEST_F(SceneViewerTest, LineWidthIsInPixelsAtAnyZoom) {
  SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
  line.SetPosition({0, 0, 0.01f});
  line.SetLineColour({1, 1, 0, 1});
  line.SetLineWidth(3);
  line.SetAntialiased(false);
  line.AddNode({5, 20.5f, 0});  // a horizontal line through the middle of a pixel row at scale 1
  line.AddNode({25, 20.5f, 0});
  for (const float scale : {1.0f, 2.0f, 4.0f}) {
    scene.mapLines.SetScale(scale, scale);
    const QImage image = Render();
    const QRect ink = InkBounds(image, image.rect());
    EXPECT_EQ(ink.height(), 3) << "scale " << scale;
    // Square caps: the line reaches half its width past each end.
    EXPECT_NEAR(ink.width(), 20 * scale + 3, 1) << "scale " << scale;
    const QPoint mid = WindowPixel(15 * scale, 20.5f * scale);
    EXPECT_TRUE(PixelNear(image, mid.x(), mid.y(), QColor(255, 255, 0))) << "scale " << scale;
  }
}

// A wide line whose nodes lie just outside the view still shows the part of its width that
// reaches in.
TEST_F(SceneViewerTest, WideLineJustOutsideReachesIn) {
  SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
  line.SetLineColour({0, 1, 0, 1});
  line.SetLineWidth(10);
  line.AddNode({20, -3, 0});  // 3 px below the bottom edge: rows 148..149 of the window are inside
  line.AddNode({120, -3, 0});
  const QImage image = Render();
  EXPECT_TRUE(PixelNear(image, 70, kHeight - 1, QColor(0, 255, 0)));
  EXPECT_TRUE(PixelNear(image, 70, kHeight - 2, QColor(0, 255, 0)));
  EXPECT_TRUE(PixelNear(image, 70, kHeight - 3, kBackground));
}

TEST_F(SceneViewerTest, RouteUsesItsOwnScaleAndAntialiasedFeather) {
  scene.routeLine.SetLineColour({1, 0, 1, 1});
  scene.routeLine.SetLineWidth(1);
  scene.routeLine.SetNode(0, {10, 30.25f, 0.5f});
  scene.routeLine.AddNode({40, 30.25f, 0.5f});
  scene.routeLine.SetScale(2, 2);
  const QImage image = Render();
  const QPoint mid = WindowPixel(50, 60.5f);
  EXPECT_TRUE(PixelNear(image, mid.x(), mid.y(), QColor(255, 0, 255)));
  // The one-pixel line lies on a pixel row; the feather leaves its neighbours untouched.
  EXPECT_TRUE(PixelNear(image, mid.x(), mid.y() - 1, kBackground));
  EXPECT_TRUE(PixelNear(image, mid.x(), mid.y() + 1, kBackground));
}

TEST_F(SceneViewerTest, HiddenLayersAreNotDrawn) {
  scene.lowlandMesh.SetMeshColour({1, 0, 0, 1});
  AddQuad(scene.lowlandMesh, 10, 10, 60, 60, 0.1f);
  SceneObject& line = scene.mapLines.AddChild(ObjectKind::Lines);
  line.SetLineWidth(4);
  line.AddNode({100, 100, 0});
  line.AddNode({150, 100, 0});
  scene.lowlandMesh.SetVisible(false);
  line.SetVisible(false);
  EXPECT_TRUE(InkBounds(Render(), QRect(0, 0, kWidth, kHeight)).isNull());
  line.SetVisible(true);
  scene.mapLines.SetVisible(false);
  EXPECT_TRUE(InkBounds(Render(), QRect(0, 0, kWidth, kHeight)).isNull());
  scene.mapLines.SetVisible(true);
  EXPECT_FALSE(InkBounds(Render(), QRect(0, 0, kWidth, kHeight)).isNull());
}

// The window gets every press, move and release in window pixels; a left-button double click
// reports itself, and the second press of every double click still arrives as a press.
TEST_F(SceneViewerTest, ForwardsMouseInput) {
  Render();
  std::vector<std::string> calls;
  auto text = [](const char* what, int button, int x, int y) {
    return std::string(what) + " " + std::to_string(button) + " " + std::to_string(x) + " " +
           std::to_string(y);
  };
  viewer->onMouseDown = [&](Qt::MouseButton b, int x, int y) { calls.push_back(text("down", b, x, y)); };
  viewer->onMouseMove = [&](int x, int y) { calls.push_back(text("move", 0, x, y)); };
  viewer->onMouseUp = [&](Qt::MouseButton b, int x, int y) { calls.push_back(text("up", b, x, y)); };
  viewer->onDoubleClick = [&] { calls.push_back("double"); };
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, viewer->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.get(), &event);
  };
  send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {15, 25}, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, {15, 25}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {15, 25}, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, {3, 4}, Qt::RightButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, {3, 4}, Qt::RightButton, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, {3, 4}, Qt::RightButton, Qt::RightButton);
  const int left = Qt::LeftButton, right = Qt::RightButton;
  EXPECT_EQ(calls, (std::vector<std::string>{text("down", left, 10, 20), text("move", 0, 15, 25),
                                             text("up", left, 15, 25), "double", text("down", left, 15, 25),
                                             text("up", left, 15, 25), text("down", right, 3, 4),
                                             text("up", right, 3, 4), text("down", right, 3, 4)}));
}

}  // namespace
}  // namespace vostrell::view::testing
