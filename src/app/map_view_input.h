// The map view's input: the view widget (the GL viewer, or a plain stand-in where GL cannot run)
// with its pointer events turned into session operations, and the wheel's notches into zoom steps.
#pragma once

#include <QWidget>
#include <functional>

#include "session/map_session.h"

class QWheelEvent;

namespace vostrell::view {
class SceneViewer;
}  // namespace vostrell::view

namespace vostrell::app {

// The view widget under `parent`; `viewer` is set to it where GL runs, to null elsewhere. Every
// pointer operation's effects go to `apply`.
QWidget* MakeMapView(QWidget* parent, session::MapSession& session,
                     std::function<void(const session::Effects&)> apply, view::SceneViewer*& viewer);

// One zoom step per wheel notch (120 units); finer wheels add up to whole notches. With Alt held
// some platforms turn the wheel into a horizontal one: it zooms all the same.
class WheelZoom {
 public:
  session::Effects Turn(const QWheelEvent& event, session::MapSession& session);

 private:
  int remainder_ = 0;
};

}  // namespace vostrell::app
