// The unit list as a dock of the main window: its showing and hiding (the window widens by the
// docked list's width and gives it back), and the hand-over of the session's rows at most four
// times a second while frames come in.
#pragma once

#include <QObject>
#include <functional>

#include "session/map_session.h"

class QMainWindow;
class QTimer;

namespace vostrell::app {

class UnitListPanel;

class UnitListDock : public QObject {
 public:
  // `centre` runs when a row is chosen, `closed` when the panel's own close button is used.
  UnitListDock(QMainWindow* window, const session::MapSession& session,
               std::function<void(const session::UnitListRow&)> centre, std::function<void()> closed);

  UnitListPanel* Panel() const { return panel_; }
  bool Shown() const;
  // Shows the list (rows first, so the columns fit the rows it opens with) or hides it.
  void SetShown(bool shown);
  // The session's rows may have changed: the next hand-over takes them.
  void MarkStale();
  // The rows go to the panel now (units that are gone must not stay to centre the view on).
  void Refresh();
  // `selected` runs with the track of the row that becomes the current one (kNoTrack: none).
  void OnSelection(std::function<void(session::TrackId)> selected);

 private:
  void Widen();
  void GiveBackWidth();

  QMainWindow* window_;
  const session::MapSession& session_;
  UnitListPanel* panel_ = nullptr;
  QTimer* timer_ = nullptr;  // hands the rows to the list at most 4 times a second
  bool stale_ = false;       // the session's rows changed since the last hand-over
  int widened_ = 0;          // the width the window gained when the docked list opened
};

}  // namespace vostrell::app
