// The replay's timeline bar along the bottom of the map: play and pause, speed, reverse, frame
// steps, a handle to drag for seeking, the recording's UTC and elapsed time, marks of terrain
// loads and bookmarks, bookmarking, a selection to export, and the way back to the live picture.
// It only asks (signals) and shows what it is told (SetState); the window decides.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "base/interface_texts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vostrell::app {

struct TimelineBookmark {
  qint64 timeMs = 0;
  QString text;
  bool operator==(const TimelineBookmark&) const = default;
};

// What the bar shows: the replay's state and the recording's marks.
struct TimelineState {
  qint64 durationMs = 0;
  qint64 positionMs = 0;
  qint64 startUtcMs = 0;  // the recording's start, milliseconds since 1970-01-01 UTC
  bool playing = false;
  bool reverse = false;
  double speed = 1;
  std::vector<qint64> terrainLoadsMs;
  std::vector<TimelineBookmark> bookmarks;  // in time order
  bool operator==(const TimelineState&) const = default;
};

// The strip with the marks, the selection and the handle. A press or drag moves the handle and
// asks for a seek; a drag with Shift held selects a span instead.
class TimelineTrack : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 8;  // pixels left and right of the span, for the handle

  explicit TimelineTrack(QWidget* parent = nullptr);
  void SetState(const TimelineState* state);
  // The x of a time and the time at an x, in this widget's pixels.
  int XOf(qint64 timeMs) const;
  qint64 TimeAt(int x) const;
  qint64 HandleTimeMs() const { return handleMs_; }
  void SetHandle(qint64 timeMs);
  // An empty selection has from == to.
  qint64 SelectionFromMs() const { return selectFrom_; }
  qint64 SelectionToMs() const { return selectTo_; }
  void ClearSelection();
  QSize sizeHint() const override { return {400, 24}; }

 signals:
  void seekRequested(qint64 timeMs);
  void selectionChanged(qint64 fromMs, qint64 toMs);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void DragTo(int x);

  const TimelineState* state_ = nullptr;
  qint64 handleMs_ = 0;
  qint64 selectAnchor_ = 0, selectFrom_ = 0, selectTo_ = 0;
  enum class Drag { None, Handle, Selection } drag_ = Drag::None;
};

class TimelineBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kShiftStepMs = 1'000;     // Shift with an arrow
  static constexpr qint64 kControlStepMs = 10'000;  // Ctrl with an arrow

  explicit TimelineBar(QWidget* parent = nullptr);
  void SetState(const TimelineState& state);
  const TimelineState& State() const { return state_; }
  void SetLanguage(base::Language language);

  // The keys of the replay (space, arrows, [ and ], B); true when the key was one of them. The
  // window passes the map's keys here while it replays.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  // Opens the bookmark text field (the button and B do this).
  void AskBookmark();

  TimelineTrack* Track() const { return track_; }
  // "HH:MM:SS UTC" of the position and "H:MM:SS / H:MM:SS" elapsed and in all.
  QString UtcText() const;
  QString ElapsedText() const;
  // "0.25×" ... "64×".
  static QString SpeedText(double speed);

 signals:
  void playToggled();
  void seekRequested(qint64 timeMs);
  void speedChanged(double speed);
  void reverseToggled();
  void stepRequested(int direction);
  void bookmarkRequested(const QString& text);
  void exportRequested(qint64 fromMs, qint64 toMs);
  void liveRequested();

 protected:
  void keyPressEvent(QKeyEvent*) override;

 private:
  void RetranslateAndRefresh();
  void StepSpeed(int direction);
  void FinishBookmark(bool keep);
  void Seek(qint64 timeMs);

  TimelineState state_;
  base::Language language_ = base::Language::English;
  QPushButton* reverse_;
  QPushButton* stepBack_;
  QPushButton* play_;
  QPushButton* stepForward_;
  QComboBox* speed_;
  TimelineTrack* track_;
  QLabel* utc_;
  QLabel* elapsed_;
  QPushButton* bookmark_;
  QLineEdit* bookmarkText_;
  QComboBox* bookmarks_;
  QPushButton* export_;
  QPushButton* live_;
};

}  // namespace vostrell::app
