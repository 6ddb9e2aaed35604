#include "app/map_view_input.h"

#include <QWheelEvent>

#include "view/gl/glyph_atlas.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

session::PointerButton ButtonOf(Qt::MouseButton button) {
  if (button == Qt::LeftButton) return session::PointerButton::Left;
  return button == Qt::MiddleButton ? session::PointerButton::Middle : session::PointerButton::Right;
}

}  // namespace

QWidget* MakeMapView(QWidget* parent, session::MapSession& session,
                     std::function<void(const session::Effects&)> apply, view::SceneViewer*& viewer) {
  viewer = nullptr;
  if (!view::SceneViewer::Supported()) {
    // Without GL (tests on the offscreen platform) a plain widget holds the client area.
    auto* plain = new QWidget(parent);
    plain->setAutoFillBackground(true);
    return plain;
  }
  // The viewer only reads the scene (its renderer takes it const); its constructor asks for it
  // without const.
  viewer = new view::SceneViewer(const_cast<view::Scene&>(session.Scene()), parent);
  viewer->onMouseDown = [&session, apply](Qt::MouseButton button, int x, int y) {
    apply(session.PointerDown(static_cast<float>(x), static_cast<float>(y), ButtonOf(button)));
  };
  viewer->onMouseMove = [&session, apply](int x, int y) {
    apply(session.PointerMove(static_cast<float>(x), static_cast<float>(y)));
  };
  viewer->onMouseUp = [&session](Qt::MouseButton, int, int) { session.PointerUp(); };
  viewer->onDoubleClick = [&session, apply] { apply(session.DoubleClick()); };
  viewer->onMouseLeave = [&session, apply] { apply(session.PointerLeave()); };
  viewer->SetWindowPicture([&session] { return session.ToolsDrawing(); });
  // Labels are measured in the font they are drawn in.
  session.SetLabelMetrics(view::GlyphAtlas::Shared().Metrics());
  return viewer;
}

session::Effects WheelZoom::Turn(const QWheelEvent& event, session::MapSession& session) {
  int delta = event.angleDelta().y();
  if (delta == 0 && (event.modifiers() & Qt::AltModifier)) delta = event.angleDelta().x();
  remainder_ += delta;
  session::Effects effects;
  while (remainder_ >= 120) {
    remainder_ -= 120;
    effects.Merge(session.ZoomIn());
  }
  while (remainder_ <= -120) {
    remainder_ += 120;
    effects.Merge(session.ZoomOut());
  }
  return effects;
}

}  // namespace vostrell::app
