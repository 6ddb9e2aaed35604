// The map view widget: paints the scene it is given and the picture in window pixels with
// SceneRenderer, and hands mouse input to handlers the window sets.
#pragma once

#include <QImage>
#include <QOpenGLWidget>

#include <functional>

#include "view/gl/scene_renderer.h"

namespace vostrell::view {

class SceneViewer : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit SceneViewer(Scene& scene, QWidget* parent = nullptr);
  ~SceneViewer() override;

  // False where a QOpenGLWidget cannot work (the "offscreen" and "minimal" platforms, where a
  // shown one crashes in Qt 6.4) or before a QGuiApplication exists: create no viewer then.
  static bool Supported();

  Scene& GetScene() { return scene_; }
  // The picture in window pixels of each frame (the tools and the scale bar); an empty source
  // draws none.
  void SetWindowPicture(WindowPictureSource source);
  void SetIconTextureMode(telemetry::TextureMode mode);
  const SceneRenderer& Renderer() const { return renderer_; }
  // Draws the map layers through the renderer's offscreen copy or directly (the same picture).
  void SetMapLayerCache(bool on) { renderer_.SetMapLayerCache(on); }

  // The current picture: paints a frame and reads it back (exact pixels, also under Xvfb).
  QImage RenderToImage() { return grabFramebuffer(); }

  // Input, in window pixels (origin top-left). A left-button double click calls onDoubleClick;
  // the second press of any double click also goes to onMouseDown, so presses and releases pair.
  std::function<void(Qt::MouseButton button, int x, int y)> onMouseDown;
  std::function<void(int x, int y)> onMouseMove;
  std::function<void(Qt::MouseButton button, int x, int y)> onMouseUp;
  std::function<void()> onDoubleClick;
  // The pointer has left the view.
  std::function<void()> onMouseLeave;

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ReleaseGl();

  Scene& scene_;
  SceneRenderer renderer_;
};

}  // namespace vostrell::view
