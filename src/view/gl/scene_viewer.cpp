#include "view/gl/scene_viewer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>

namespace vostrell::view {

SceneViewer::SceneViewer(Scene& scene, QWidget* parent) : QOpenGLWidget(parent), scene_(scene) {
  // Hover texts need moves without a pressed button.
  setMouseTracking(true);
}

SceneViewer::~SceneViewer() {
  // The base class destroys the context after this object is gone: its signal must not reach us.
  if (context()) disconnect(context(), nullptr, this, nullptr);
  ReleaseGl();
}

bool SceneViewer::Supported() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void SceneViewer::SetWindowPicture(WindowPictureSource source) {
  renderer_.WindowPicture().SetSource(std::move(source));
  update();
}

void SceneViewer::SetIconTextureMode(telemetry::TextureMode mode) {
  renderer_.SetTextureMode(mode);
  update();
}

void SceneViewer::ReleaseGl() {
  if (!renderer_.Initialized() || !context()) return;
  makeCurrent();
  renderer_.Release();
  doneCurrent();
}

void SceneViewer::initializeGL() {
  // A reparented widget gets a new context: free the old objects while theirs is still current.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SceneViewer::ReleaseGl,
          Qt::UniqueConnection);
  renderer_.Initialize();
}

void SceneViewer::paintGL() { renderer_.Render(scene_, width(), height(), devicePixelRatioF()); }

void SceneViewer::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (onMouseDown) onMouseDown(event->button(), p.x(), p.y());
}

void SceneViewer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (onMouseMove) onMouseMove(p.x(), p.y());
}

void SceneViewer::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (onMouseUp) onMouseUp(event->button(), p.x(), p.y());
}

void SceneViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only a left-button double-click lays a waypoint.
  if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
  mousePressEvent(event);
}

void SceneViewer::leaveEvent(QEvent* event) {
  QOpenGLWidget::leaveEvent(event);
  if (onMouseLeave) onMouseLeave();
}

}  // namespace vostrell::view
