/*
 * Shows a replay's state and turns mouse and key input into signals. SetState copies the new state
 * into the bar, and the track reads that same copy through a pointer, so both draw from one
 * source. On the track, pixels become milliseconds through TimeAt and milliseconds become pixels
 * through XOf; a plain drag ends in seekRequested, which the bar passes on, and a Shift drag ends
 * in selectionChanged, which switches the export button. Except for the handle during a drag, a
 * request changes nothing on show: the new position, speed or direction appears when the owner
 * calls SetState again.
 */
#include "app/timeline_bar.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cmath>

namespace vostrell::app {
namespace {

// Ascending, with the same order as the entries of the speed box, whose index is used directly on
// this array. All values must be above zero because SpeedIndex takes their logarithm.
constexpr std::array<double, 9> kSpeeds = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 64};
constexpr int kMaxBookmarkChars = 64;
const QColor kSpanColour(70, 70, 70);
const QColor kPlayedColour(140, 140, 140);
// Partly transparent, so the span and the played part stay visible under it.
const QColor kSelectionColour(60, 110, 200, 140);
const QColor kTerrainMarkColour(60, 180, 80);
const QColor kBookmarkMarkColour(230, 180, 40);
const QColor kHandleColour(240, 240, 240);

QString Text(const base::Text16& text, base::Language language) {
  const std::u16string_view s = text.Pick(language);
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// Finds the nearest entry by ratio, not by difference: 3 lies 0.58 doublings from 2 and 0.42 from
// 4, so it gives the index of 4. The floor of 1e-9 keeps the logarithm finite for zero or a
// negative speed, which end at index 0. On a tie the slower entry stays.
int SpeedIndex(double speed) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(kSpeeds.size()); ++i)
    if (std::abs(std::log2(kSpeeds[i]) - std::log2(std::max(speed, 1e-9))) <
        std::abs(std::log2(kSpeeds[best]) - std::log2(std::max(speed, 1e-9))))
      best = i;
  return best;
}

// Whole seconds, with the fraction dropped: 3725900 ms is 3725 s and reads 1:02:05. Negative times
// read 0:00:00, and hours are neither padded nor wrapped at 24.
QString Clock(qint64 ms) {
  const qint64 s = std::max<qint64>(ms, 0) / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QPushButton* Button(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  // The bar takes the keys: a focused button would take the space bar as its own click.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

// ---- the track ----

TimelineTrack::TimelineTrack(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ReplayTrack"));
  setMinimumHeight(20);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
}

// Keeps the pointer, not a copy, so the state must stay at its address while the track uses it.
// Null is allowed and draws as a recording of length 0.
void TimelineTrack::SetState(const TimelineState* state) {
  state_ = state;
  update();
}

// Maps 0 to the left margin and the duration to the right one. At a width of 416 the span is 400,
// so 2500 ms of 10000 lands on 8 + 100 = 108. Times outside the recording are clamped to its ends,
// and without a duration everything sits at the left margin, which also avoids a division by zero.
int TimelineTrack::XOf(qint64 timeMs) const {
  const qint64 duration = state_ ? state_->durationMs : 0;
  const int span = std::max(1, width() - 2 * kMargin);
  if (duration <= 0) return kMargin;
  const double share = std::clamp(static_cast<double>(timeMs) / static_cast<double>(duration), 0.0, 1.0);
  return kMargin + static_cast<int>(std::lround(share * span));
}

// The inverse of XOf, to the nearest millisecond: with the same width and duration, x 108 gives
// 0.25 of 10000, so 2500. A pixel can stand for many milliseconds, so a time does not always
// survive the way there and back. Positions in the margins or outside the widget give the start or
// the end.
qint64 TimelineTrack::TimeAt(int x) const {
  const qint64 duration = state_ ? state_->durationMs : 0;
  const int span = std::max(1, width() - 2 * kMargin);
  const double share = std::clamp(static_cast<double>(x - kMargin) / span, 0.0, 1.0);
  return static_cast<qint64>(std::llround(share * static_cast<double>(duration)));
}

void TimelineTrack::SetHandle(qint64 timeMs) {
  if (drag_ == Drag::Handle) return;  // the user's drag leads until it ends
  handleMs_ = timeMs;
  update();
}

void TimelineTrack::ClearSelection() {
  selectFrom_ = selectTo_ = 0;
  // The bar listens to this and disables the export button, since 0 to 0 is empty.
  emit selectionChanged(0, 0);
  update();
}

void TimelineTrack::DragTo(int x) {
  const qint64 t = TimeAt(x);
  // The drag may go to either side of the anchor, so the ends are put in order here: an anchor at
  // 5000 dragged to 3000 selects 3000 to 5000.
  if (drag_ == Drag::Selection) {
    selectFrom_ = std::min(selectAnchor_, t);
    selectTo_ = std::max(selectAnchor_, t);
    emit selectionChanged(selectFrom_, selectTo_);
  } else if (drag_ == Drag::Handle && t != handleMs_) {
    // Reached only when the time differs, so moves within one pixel and a release where the last
    // move ended do not repeat the same seek.
    handleMs_ = t;
    emit seekRequested(t);
  }
  update();
}

void TimelineTrack::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = event->position().toPoint().x();
  if (event->modifiers() & Qt::ShiftModifier) {
    // DragTo below then runs with the anchor's own time, so a Shift press replaces the old
    // selection with an empty one until the mouse moves.
    drag_ = Drag::Selection;
    selectAnchor_ = TimeAt(x);
  } else {
    drag_ = Drag::Handle;
    handleMs_ = -1;  // a press on the handle's own time asks for it too
  }
  DragTo(x);
}

void TimelineTrack::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ != Drag::None) DragTo(event->position().toPoint().x());
}

void TimelineTrack::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::None || event->button() != Qt::LeftButton) return;
  // The last position must be applied before the drag is reset, because DragTo chooses what to do
  // by drag_.
  DragTo(event->position().toPoint().x());
  drag_ = Drag::None;
}

// Later fills cover earlier ones, so the handle comes last to stay on top. Terrain marks take the
// upper half and bookmarks the lower half, which keeps both visible at the same time.
void TimelineTrack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int mid = height() / 2;
  const int left = XOf(0), right = XOf(state_ ? state_->durationMs : 0);
  p.fillRect(QRect(left, mid - 3, std::max(1, right - left), 6), kSpanColour);
  p.fillRect(QRect(left, mid - 3, XOf(handleMs_) - left, 6), kPlayedColour);
  if (selectTo_ > selectFrom_)
    p.fillRect(QRect(XOf(selectFrom_), 1, XOf(selectTo_) - XOf(selectFrom_), height() - 2), kSelectionColour);
  if (state_) {
    for (qint64 t : state_->terrainLoadsMs) p.fillRect(QRect(XOf(t) - 1, 0, 3, mid), kTerrainMarkColour);
    for (const TimelineBookmark& b : state_->bookmarks)
      p.fillRect(QRect(XOf(b.timeMs) - 1, mid, 3, height() - mid), kBookmarkMarkColour);
  }
  const int hx = XOf(handleMs_);
  // Three pixels either side of the centre, which fits inside kMargin even at the ends of the
  // span.
  p.fillRect(QRect(hx - 3, 0, 7, height()), kHandleColour);
}

// ---- the bar ----

TimelineBar::TimelineBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ReplayTimeline"));
  setFocusPolicy(Qt::StrongFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  reverse_ = Button(this, "ReplayReverse");
  reverse_->setCheckable(true);
  stepBack_ = Button(this, "ReplayFrameBack");
  play_ = Button(this, "ReplayPlay");
  stepForward_ = Button(this, "ReplayFrameForward");
  speed_ = new QComboBox(this);
  speed_->setObjectName(QStringLiteral("ReplaySpeed"));
  speed_->setFocusPolicy(Qt::NoFocus);
  for (double s : kSpeeds) speed_->addItem(SpeedText(s), s);
  speed_->setCurrentIndex(SpeedIndex(1));
  track_ = new TimelineTrack(this);
  // Points at the bar's own member, so assigning to state_ updates what the track draws without
  // another call.
  track_->SetState(&state_);
  utc_ = new QLabel(this);
  utc_->setObjectName(QStringLiteral("ReplayUtc"));
  elapsed_ = new QLabel(this);
  elapsed_->setObjectName(QStringLiteral("ReplayElapsed"));
  bookmark_ = Button(this, "ReplayBookmark");
  bookmarkText_ = new QLineEdit(this);
  bookmarkText_->setObjectName(QStringLiteral("ReplayBookmarkText"));
  bookmarkText_->setMaxLength(kMaxBookmarkChars);
  bookmarkText_->hide();
  bookmarks_ = new QComboBox(this);
  bookmarks_->setObjectName(QStringLiteral("ReplayBookmarks"));
  bookmarks_->setFocusPolicy(Qt::NoFocus);
  export_ = Button(this, "ReplayExport");
  export_->setEnabled(false);
  live_ = Button(this, "ReplayLive");
  for (QWidget* w : std::initializer_list<QWidget*>{reverse_, stepBack_, play_, stepForward_, speed_})
    row->addWidget(w);
  row->addWidget(track_, 1);
  for (QWidget* w :
       std::initializer_list<QWidget*>{utc_, elapsed_, bookmark_, bookmarkText_, bookmarks_, export_, live_})
    row->addWidget(w);

  connect(play_, &QPushButton::clicked, this, &TimelineBar::playToggled);
  connect(reverse_, &QPushButton::clicked, this, [this] {
    reverse_->setChecked(state_.reverse);  // checked by the state, not by the click
    emit reverseToggled();
  });
  connect(stepBack_, &QPushButton::clicked, this, [this] { emit stepRequested(-1); });
  connect(stepForward_, &QPushButton::clicked, this, [this] { emit stepRequested(+1); });
  // activated comes from the user's choice only. Setting the index in RetranslateAndRefresh does
  // not fire it, so showing a speed never asks for one.
  connect(speed_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) emit speedChanged(kSpeeds[static_cast<std::size_t>(index)]);
  });
  connect(track_, &TimelineTrack::seekRequested, this, &TimelineBar::seekRequested);
  connect(track_, &TimelineTrack::selectionChanged, this,
          [this](qint64 from, qint64 to) { export_->setEnabled(to > from); });
  connect(export_, &QPushButton::clicked, this, [this] {
    if (track_->SelectionToMs() > track_->SelectionFromMs())
      emit exportRequested(track_->SelectionFromMs(), track_->SelectionToMs());
  });
  connect(bookmark_, &QPushButton::clicked, this, &TimelineBar::AskBookmark);
  connect(bookmarkText_, &QLineEdit::returnPressed, this, [this] { FinishBookmark(true); });
  connect(bookmarks_, &QComboBox::activated, this, [this](int index) {
    // The box is filled in the order of state_.bookmarks, so its index is also the bookmark's
    // index.
    if (index >= 0 && static_cast<std::size_t>(index) < state_.bookmarks.size())
      Seek(state_.bookmarks[static_cast<std::size_t>(index)].timeMs);
  });
  connect(live_, &QPushButton::clicked, this, &TimelineBar::liveRequested);
  RetranslateAndRefresh();
}

QString TimelineBar::SpeedText(double speed) {
  return QString::number(speed) + Text(base::texts::kReplaySpeedSign, base::Language::English);
}

void TimelineBar::SetLanguage(base::Language language) {
  language_ = language;
  RetranslateAndRefresh();
}

void TimelineBar::SetState(const TimelineState& state) {
  // Compared before state_ is overwritten. Refilling the box only on a real change keeps its
  // current entry from being reset at each position update.
  const bool bookmarksChanged = state.bookmarks != state_.bookmarks;
  state_ = state;
  track_->SetHandle(state_.positionMs);
  if (bookmarksChanged) {
    bookmarks_->clear();
    for (const TimelineBookmark& b : state_.bookmarks)
      bookmarks_->addItem(Clock(b.timeMs) + QStringLiteral("  ") + b.text);
  }
  RetranslateAndRefresh();
}

void TimelineBar::RetranslateAndRefresh() {
  using namespace base::texts;
  play_->setText(Text(state_.playing ? kReplayPause : kReplayPlay, language_));
  reverse_->setText(Text(kReplayReverse, language_));
  // Neither setChecked here nor setCurrentIndex below emits the signals the bar listens to, so a
  // refresh cannot loop back as a request. A speed outside the list is shown as its nearest entry.
  reverse_->setChecked(state_.reverse);
  stepBack_->setText(Text(kReplayFrameBack, language_));
  stepForward_->setText(Text(kReplayFrameForward, language_));
  bookmark_->setText(Text(kReplayBookmark, language_));
  bookmarkText_->setPlaceholderText(Text(kReplayBookmarkPrompt, language_));
  bookmarks_->setPlaceholderText(Text(kReplayBookmarks, language_));
  bookmarks_->setEnabled(!state_.bookmarks.empty());
  export_->setText(Text(kReplayExport, language_));
  live_->setText(Text(kReplayLive, language_));
  speed_->setCurrentIndex(SpeedIndex(state_.speed));
  utc_->setText(UtcText());
  elapsed_->setText(ElapsedText());
  track_->update();
}

QString TimelineBar::UtcText() const {
  // Shows the time of day alone: a start at 43200000 ms with a position of 65000 reads 12:01:05,
  // and a recording that runs past midnight goes on from 00:00:00.
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(state_.startUtcMs + state_.positionMs, Qt::UTC);
  return utc.toString(QStringLiteral("HH:mm:ss")) + Text(base::texts::kReplayUtc, language_);
}

QString TimelineBar::ElapsedText() const {
  return Clock(state_.positionMs) + QStringLiteral(" / ") + Clock(state_.durationMs);
}

// Jumps past an end stop there: one second back from 400 ms asks for 0, not -600. The duration
// must not be negative, since std::clamp needs its lower bound at or below the upper.
void TimelineBar::Seek(qint64 timeMs) {
  emit seekRequested(std::clamp<qint64>(timeMs, 0, state_.durationMs));
}

// Steps from the speed last given by SetState, not from the last one requested, so two presses
// before the next SetState ask for the same speed. At 64 a step up is clamped back to 64 and sends
// nothing.
void TimelineBar::StepSpeed(int direction) {
  const int index = std::clamp(SpeedIndex(state_.speed) + direction, 0, static_cast<int>(kSpeeds.size()) - 1);
  if (kSpeeds[static_cast<std::size_t>(index)] != state_.speed)
    emit speedChanged(kSpeeds[static_cast<std::size_t>(index)]);
}

// Asking again while the field is open discards what was typed. No time is stored, as the later
// request carries only the text.
void TimelineBar::AskBookmark() {
  bookmarkText_->clear();
  bookmarkText_->show();
  bookmarkText_->setFocus();
}

void TimelineBar::FinishBookmark(bool keep) {
  const QString text = bookmarkText_->text().trimmed();
  bookmarkText_->hide();
  // Focus returns to the bar so that the replay keys work again after typing.
  setFocus();
  if (keep && !text.isEmpty()) emit bookmarkRequested(text);
}

bool TimelineBar::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool seconds = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
  // Ctrl wins when Shift is held too: from 25000 ms, Right asks for 35000 with Ctrl and for 26000
  // with Shift alone.
  const qint64 stepMs = (modifiers & Qt::ControlModifier) ? kControlStepMs : kShiftStepMs;
  switch (key) {
    case Qt::Key_Space: emit playToggled(); return true;
    case Qt::Key_Left:
      if (seconds)
        Seek(state_.positionMs - stepMs);
      else
        emit stepRequested(-1);
      return true;
    case Qt::Key_Right:
      if (seconds)
        Seek(state_.positionMs + stepMs);
      else
        emit stepRequested(+1);
      return true;
    case Qt::Key_BracketLeft: StepSpeed(-1); return true;
    case Qt::Key_BracketRight: StepSpeed(+1); return true;
    case Qt::Key_B: AskBookmark(); return true;
    case Qt::Key_Escape:
      // Escape counts as handled only when there is a selection to clear; otherwise the caller may
      // use it for something else.
      if (track_->SelectionToMs() > track_->SelectionFromMs()) {
        track_->ClearSelection();
        return true;
      }
      return false;
    default: return false;
  }
}

void TimelineBar::keyPressEvent(QKeyEvent* event) {
  // Keys the bookmark field leaves (Escape among them) come here while it is open.
  if (bookmarkText_->isVisible()) {
    if (event->key() == Qt::Key_Escape) FinishBookmark(false);
    // Other keys stop here too, so a key the field passes on cannot start playback or change the
    // speed.
    return;
  }
  if (!HandleKey(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

}  // namespace vostrell::app
