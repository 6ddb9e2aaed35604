// Frame times of the scene renderer at the map view's size (813 x 613): a full map (one million
// terrain quad corners, 1001 moving icons, 5000 labels) against an empty scene, and zoom steps
// with and without the terrain, and the full map under the threat rings of a busy air picture. The map layers
// go through their offscreen copy unless VOSTRELL_MAP_CACHE=0. Needs a display: run under xvfb-run -a.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "telemetry/material_library.h"
#include "view/gl/scene_renderer.h"
#include "view/scene.h"

namespace {

using vostrell::bench::Fixed;
using vostrell::view::Colour;
using vostrell::view::ObjectKind;
using vostrell::view::Scene;
using vostrell::view::SceneObject;
using vostrell::view::SceneRenderer;
using vostrell::view::Vec3;

constexpr int kViewWidth = 813;
constexpr int kViewHeight = 613;
constexpr int kTerrainCorners = 1'000'000;
constexpr int kIcons = 1001;
constexpr int kLabels = 5000;
constexpr int kFrames = 40;

// A terrain of square cells over the map area, each cell in one of the five layers by a smooth
// height field, so every mesh holds large connected areas as a real map does. The map area is
// a few times the view, as at the default zoom.
void BuildTerrain(Scene& scene, float mapWidth, float mapHeight) {
  SceneObject* meshes[] = {&scene.lowlandMesh, &scene.uplandMesh, &scene.mountainMesh, &scene.waterMesh,
                           &scene.cityMesh};
  const Colour colours[] = {{0.14f, 0.56f, 0.14f, 1},
                            {1, 0.3f, 0.15f, 1},
                            {1, 1, 1, 1},
                            {0.07f, 0.53f, 1, 1},
                            {0.5f, 0.5f, 0.5f, 1}};
  const float depths[] = {0.011f, 0.013f, 0.015f, 0.012f, 0.014f};
  const int quads = kTerrainCorners / 4;
  const int columns = static_cast<int>(std::sqrt(quads * mapWidth / mapHeight));
  const int rows = quads / columns;
  const float cellW = mapWidth / static_cast<float>(columns), cellH = mapHeight / static_cast<float>(rows);
  for (int m = 0; m < 5; ++m) meshes[m]->SetMeshColour(colours[m]);
  int made = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const float x = static_cast<float>(c) * cellW, y = static_cast<float>(r) * cellH;
      const float h = std::sin(x * 0.011f) + std::cos(y * 0.013f) + 0.5f * std::sin((x + y) * 0.031f);
      const int m = std::clamp(static_cast<int>((h + 2.5f) / 5.0f * 5.0f), 0, 4);
      const float z = depths[m];
      meshes[m]->AddVertex({x, y, z});
      meshes[m]->AddVertex({x + cellW, y, z});
      meshes[m]->AddVertex({x + cellW, y + cellH, z});
      meshes[m]->AddVertex({x, y + cellH, z});
      ++made;
    }
  }
  // Fill up to exactly the corner count with cells stacked on the last row.
  for (; made < quads; ++made) {
    const float x = static_cast<float>(made % columns) * cellW;
    scene.lowlandMesh.AddVertex({x, 0, 0.011f});
    scene.lowlandMesh.AddVertex({x + cellW, 0, 0.011f});
    scene.lowlandMesh.AddVertex({x + cellW, cellH, 0.011f});
    scene.lowlandMesh.AddVertex({x, cellH, 0.011f});
  }
}

void BuildLabels(Scene& scene, float mapWidth, float mapHeight, std::mt19937& random) {
  std::uniform_real_distribution<float> px(0, mapWidth), py(0, mapHeight), size(1.0f, 1.3f);
  const std::u16string names[] = {u"Kutaisi", u"Батуми",     u"Sukhumi",
                                  u"Гудаута", u"Nellis AFB", u"Tonopah Test Range"};
  scene.mapLabels.ReserveChildren(kLabels);
  for (int i = 0; i < kLabels; ++i) {
    SceneObject& label = scene.mapLabels.AddChild(ObjectKind::FlatText);
    label.SetPosition({px(random), py(random), 0.03f});
    const float s = size(random);
    label.SetScale(s, s);
    label.SetText(names[static_cast<std::size_t>(i) % std::size(names)]);
  }
}

void BuildIcons(Scene& scene, std::mt19937& random) {
  scene.iconSprites.ReserveChildren(kIcons);
  for (int i = 0; i < kIcons; ++i) {
    SceneObject& icon = scene.iconSprites.AddChild(ObjectKind::Sprite);
    icon.SetSize(24, 24);
    icon.SetMaterial(i % vostrell::telemetry::kMaterialCount);
    icon.SetRotation(static_cast<float>(random() % 360));
  }
}

// A telemetry picture: every icon moves somewhere in the view.
void MoveIcons(Scene& scene, std::mt19937& random) {
  const Vec3& cam = scene.camera.Position();
  std::uniform_real_distribution<float> px(cam.x, cam.x + kViewWidth), py(cam.y, cam.y + kViewHeight);
  for (std::size_t i = 0; i < scene.iconSprites.ChildCount(); ++i)
    scene.iconSprites.Child(i).SetPosition({px(random), py(random), 0.205f});
}

// A zoom step as the window makes it: the map layers take the new view scale and the camera
// keeps the view's centre on the same map point.
void Zoom(Scene& scene, float from, float to) {
  for (SceneObject* layer : {&scene.lowlandMesh, &scene.uplandMesh, &scene.mountainMesh, &scene.waterMesh,
                             &scene.cityMesh, &scene.mapLines, &scene.mapLabels, &scene.routeLine})
    layer->SetScale(to, to);
  const Vec3 cam = scene.camera.Position();
  const float cx = (cam.x + kViewWidth / 2.0f) / from, cy = (cam.y + kViewHeight / 2.0f) / from;
  scene.camera.SetPosition({cx * to - kViewWidth / 2.0f, cy * to - kViewHeight / 2.0f, cam.z});
  for (std::size_t i = 0; i < scene.iconSprites.ChildCount(); ++i) {
    SceneObject& icon = scene.iconSprites.Child(i);
    icon.SetXY(icon.Position().x / from * to, icon.Position().y / from * to);
  }
}

// Threat rings as the soak's busy air picture makes them at the default zoom: 437 one-pixel opaque
// rings in the coalitions' colours, centred in the view, most of a few pixels (guns), some tens
// of 12 to 45 pixels and 49 of 100 and 150 pixels (long-range sites).
vostrell::view::ToolsPicture ThreatRings() {
  constexpr std::pair<float, int> kRadii[] = {{0, 10},  {1, 27},  {2, 49},  {3, 40},   {4, 75},
                                              {5, 38},  {7, 17},  {12, 18}, {15, 42},  {20, 17},
                                              {24, 21}, {40, 18}, {45, 16}, {100, 16}, {150, 33}};
  std::mt19937 random(777);
  std::uniform_real_distribution<float> px(0, kViewWidth), py(0, kViewHeight);
  vostrell::view::ToolsPicture picture;
  for (const auto& [radius, count] : kRadii)
    for (int i = 0; i < count; ++i) {
      const Colour colour = random() % 2 ? Colour{1, 0, 0, 1} : Colour{0, 0, 1, 1};
      picture.underRoute.rings.push_back({px(random), py(random), radius, 1, colour});
    }
  return picture;
}

struct Timing {
  double mean = 0, median = 0, best = 0;
};

// Runs prepare + one frame + glFinish kFrames times (after a frame that uploads everything).
Timing Measure(SceneRenderer& renderer, QOpenGLFunctions& gl, Scene& scene,
               const std::function<void()>& prepare) {
  prepare();
  renderer.Render(scene, kViewWidth, kViewHeight, 1.0);
  gl.glFinish();
  std::vector<double> ms;
  for (int i = 0; i < kFrames; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    renderer.Render(scene, kViewWidth, kViewHeight, 1.0);
    gl.glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  Timing t;
  for (double v : ms) t.mean += v / static_cast<double>(ms.size());
  std::sort(ms.begin(), ms.end());
  t.median = ms[ms.size() / 2];
  t.best = ms.front();
  return t;
}

void Print(const char* what, const Timing& t) {
  std::printf("  %-44s median %8s ms   mean %8s ms   best %8s ms\n", what, Fixed(t.median).c_str(),
              Fixed(t.mean).c_str(), Fixed(t.best).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
    std::fprintf(stderr, "render_bench needs a display with OpenGL: run it under xvfb-run -a\n");
    return 1;
  }
  QOpenGLContext context;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.create() || !context.makeCurrent(&surface)) {
    std::fprintf(stderr, "render_bench: no OpenGL context\n");
    return 1;
  }
  QOpenGLFramebufferObject target(kViewWidth, kViewHeight, QOpenGLFramebufferObject::CombinedDepthStencil);
  target.bind();
  QOpenGLFunctions& gl = *context.functions();
  std::printf("OpenGL: %s, %s\n", reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(gl.glGetString(GL_VERSION)));

  SceneRenderer renderer;
  renderer.Initialize();
  std::mt19937 random(1234);
  // The map spans about 2.5 x 2.5 views; the camera looks at its middle.
  const float mapWidth = 2000, mapHeight = 1500;
  auto centre = [&](Scene& scene) {
    scene.camera.SetPosition({(mapWidth - kViewWidth) / 2, (mapHeight - kViewHeight) / 2, 1});
  };

  Scene empty;
  empty.SetBackground({17, 136, 255});
  Scene full;
  full.SetBackground({17, 136, 255});
  BuildTerrain(full, mapWidth, mapHeight);
  BuildLabels(full, mapWidth, mapHeight, random);
  BuildIcons(full, random);
  centre(full);
  Scene noTerrain;  // the same map without terrain, for the zoom step
  noTerrain.SetBackground({17, 136, 255});
  BuildLabels(noTerrain, mapWidth, mapHeight, random);
  BuildIcons(noTerrain, random);
  centre(noTerrain);

  // The first frame of the full map uploads the terrain, the labels and the icons.
  MoveIcons(full, random);
  auto start = std::chrono::steady_clock::now();
  renderer.Render(full, kViewWidth, kViewHeight, 1.0);
  gl.glFinish();
  const double firstFrame =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  const Timing emptyRedraw = Measure(renderer, gl, empty, [] {});
  const Timing fullRedraw = Measure(renderer, gl, full, [&] { MoveIcons(full, random); });

  // From here on both maps carry the same icons at the same places, so they differ only in terrain.
  for (Scene* scene : {&full, &noTerrain}) {
    std::mt19937 places(4321);
    MoveIcons(*scene, places);
  }

  // Wheel zoom steps in and out between scale 1 and 1.25 around the view's centre.
  int step = 0;
  auto zoomStep = [&](Scene& scene, float a, float b) {
    return [&, s = &scene, a, b] {
      Zoom(*s, step % 2 ? b : a, step % 2 ? a : b);
      ++step;
    };
  };
  const auto uploadsBefore = renderer.Stats().meshUploads;
  const Timing fullZoom = Measure(renderer, gl, full, zoomStep(full, 1.0f, 1.25f));
  const auto zoomUploads = renderer.Stats().meshUploads - uploadsBefore;
  if (step % 2) Zoom(full, 1.25f, 1.0f);
  step = 0;
  const Timing emptyZoom = Measure(renderer, gl, noTerrain, zoomStep(noTerrain, 1.0f, 1.25f));
  if (step % 2) Zoom(noTerrain, 1.25f, 1.0f);
  // The same zoom steps with the map layers always drawn directly: what a step's own frame costs
  // when it has to draw the map layers' offscreen picture anew, against not having one.
  const bool cacheOn = renderer.MapLayerCacheOn();
  renderer.SetMapLayerCache(false);
  step = 0;
  const Timing fullZoomDirect = Measure(renderer, gl, full, zoomStep(full, 1.0f, 1.25f));
  if (step % 2) Zoom(full, 1.25f, 1.0f);
  renderer.SetMapLayerCache(cacheOn);
  // The redraws between zoom steps (telemetry, hover, pans): the step's own frame is drawn first,
  // untimed, and the next redraw is timed.
  auto zoomThenDraw = [&](Scene& scene, float a, float b) {
    return [&, s = &scene, step = zoomStep(scene, a, b)] {
      step();
      renderer.Render(*s, kViewWidth, kViewHeight, 1.0);
      gl.glFinish();
    };
  };
  step = 0;
  const Timing fullAfterZoom = Measure(renderer, gl, full, zoomThenDraw(full, 1.0f, 1.25f));
  if (step % 2) Zoom(full, 1.25f, 1.0f);
  step = 0;
  const Timing emptyAfterZoom = Measure(renderer, gl, noTerrain, zoomThenDraw(noTerrain, 1.0f, 1.25f));
  if (step % 2) Zoom(noTerrain, 1.25f, 1.0f);

  // Zoomed out so far that the whole map is in view (nothing left out by the cells).
  Zoom(full, 1.0f, 0.4f);
  Zoom(noTerrain, 1.0f, 0.4f);
  const Timing fullOut = Measure(renderer, gl, full, [] {});
  const Timing emptyOut = Measure(renderer, gl, noTerrain, [] {});

  // The full map again, with and without the threat rings over it.
  Zoom(full, 0.4f, 1.0f);
  const Timing fullPlain = Measure(renderer, gl, full, [] {});
  renderer.WindowPicture().SetSource([rings = ThreatRings()] { return rings; });
  const Timing fullRings = Measure(renderer, gl, full, [] {});
  renderer.WindowPicture().SetSource({});

  std::printf("Frame %d x %d, %d frames each; terrain %d quad corners, %d icons, %d labels\n", kViewWidth,
              kViewHeight, kFrames, kTerrainCorners, kIcons, kLabels);
  std::printf("  %-44s %8s ms\n", "first frame of the full map (uploads)", Fixed(firstFrame).c_str());
  Print("redraw, empty scene", emptyRedraw);
  Print("redraw, full map (icons moved)", fullRedraw);
  Print("zoom step 1 <-> 1.25, map without terrain", emptyZoom);
  Print("zoom step 1 <-> 1.25, full map", fullZoom);
  Print("zoom step, full map, map drawn directly", fullZoomDirect);
  Print("redraw after a zoom step, without terrain", emptyAfterZoom);
  Print("redraw after a zoom step, full map", fullAfterZoom);
  Print("whole map in view (0.4), without terrain", emptyOut);
  Print("whole map in view (0.4), full map", fullOut);
  Print("full map without threat rings", fullPlain);
  Print("full map under 437 threat rings", fullRings);
  std::printf("  %-44s %8s\n", "ratio full / empty redraw (median)",
              Fixed(fullRedraw.median / emptyRedraw.median).c_str());
  std::printf("  %-44s %8s\n", "ratio zoom step full / without terrain",
              Fixed(fullZoom.median / emptyZoom.median).c_str());
  std::printf("  %-44s %8s\n", "ratio redraw after zoom full / w/o terrain",
              Fixed(fullAfterZoom.median / emptyAfterZoom.median).c_str());
  std::printf("  %-44s %8s\n", "ratio whole map full / without terrain",
              Fixed(fullOut.median / emptyOut.median).c_str());
  std::printf("  %-44s %8s\n", "ratio threat rings / without (median)",
              Fixed(fullRings.median / fullPlain.median).c_str());
  std::printf("  %-44s %8llu\n", "terrain uploads during the zoom steps",
              static_cast<unsigned long long>(zoomUploads));
  // The figure lines, each "name: value", for scripts that collect the results.
  std::printf("redraw ratio full/empty: %s\n", Fixed(fullRedraw.median / emptyRedraw.median, 3).c_str());
  std::printf("whole-map ratio full/without-terrain: %s\n",
              Fixed(fullOut.median / emptyOut.median, 3).c_str());
  std::printf("zoom ratio full/without-terrain: %s\n",
              Fixed(fullAfterZoom.median / emptyAfterZoom.median, 3).c_str());
  std::printf("zoom step cache-miss ratio to direct redraw: %s\n",
              Fixed(fullZoom.median / fullZoomDirect.median, 3).c_str());
  std::printf("threat rings ratio to without: %s\n", Fixed(fullRings.median / fullPlain.median, 3).c_str());
  std::printf("map layer cache: %s\n", cacheOn ? "on" : "off");
  target.release();
  renderer.Release();
  context.doneCurrent();
  return 0;
}
