// The replay's timeline bar with real mouse and key events: each control asks with the right
// values, the handle stands where the time says, marks stand at their times, the texts follow the
// language and the bookmark field takes a text.
#include "app/timeline_bar.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace vostrell::app {
namespace {

constexpr qint64 kStartUtcMs = 1'800'000'000'000;  // 2027-01-15 08:00:00 UTC

// A paused ten-minute recording that stands at 2:30, a quarter of the way. The terrain loads, the
// bookmarks and the position lie well apart, so that their marks do not cover each other on the
// track. Many expected values below follow from these times, so changing one here means working
// them out again.
TimelineState Recording() {
  TimelineState s;
  s.durationMs = 600'000;
  s.positionMs = 150'000;
  s.startUtcMs = kStartUtcMs;
  s.speed = 1;
  s.terrainLoadsMs = {0, 300'000};
  s.bookmarks = {{60'000, QStringLiteral("merge")}, {450'000, QStringLiteral("splash")}};
  return s;
}

class TimelineBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The wide bar makes one pixel of the track stand for little time, which keeps the tolerances
    // of the mouse tests small.
    bar.resize(1600, 40);
    bar.SetState(Recording());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.setFocus();
  }
  // Finds a control by type and object name, so the object names are part of what these tests rely
  // on: renaming one in the bar breaks them.
  template <class T>
  T* Child(const char* name) {
    T* w = bar.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  TimelineBar bar;
};

TEST_F(TimelineBarTest, ButtonsAskWithTheirValues) {
  // The bar does not play anything itself; it emits signals, and the spies record each one with
  // its arguments.
  QSignalSpy play(&bar, &TimelineBar::playToggled), reverse(&bar, &TimelineBar::reverseToggled),
      step(&bar, &TimelineBar::stepRequested), live(&bar, &TimelineBar::liveRequested);
  QTest::mouseClick(Child<QPushButton>("ReplayPlay"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>("ReplayReverse"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>("ReplayFrameBack"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>("ReplayFrameForward"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>("ReplayLive"), Qt::LeftButton);
  EXPECT_EQ(play.count(), 1);
  EXPECT_EQ(reverse.count(), 1);
  ASSERT_EQ(step.count(), 2);
  EXPECT_EQ(step[0][0].toInt(), -1);
  EXPECT_EQ(step[1][0].toInt(), +1);
  EXPECT_EQ(live.count(), 1);
  // The reverse button shows the state it is told, not its click.
  EXPECT_FALSE(Child<QPushButton>("ReplayReverse")->isChecked());
  TimelineState s = Recording();
  s.reverse = true;
  s.playing = true;
  // Only SetState changes what the buttons show. The owner has to feed the new state back after
  // each request, or the bar goes on showing the old one.
  bar.SetState(s);
  EXPECT_TRUE(Child<QPushButton>("ReplayReverse")->isChecked());
  EXPECT_EQ(Child<QPushButton>("ReplayPlay")->text(), QStringLiteral("PAUSE"));
}

TEST_F(TimelineBarTest, KeysAskForPlayStepsSecondsSpeedsAndBookmarks) {
  QSignalSpy play(&bar, &TimelineBar::playToggled), step(&bar, &TimelineBar::stepRequested),
      seek(&bar, &TimelineBar::seekRequested), speed(&bar, &TimelineBar::speedChanged),
      bookmark(&bar, &TimelineBar::bookmarkRequested);
  // An empty value stands for a signal without an argument; for those only the count is checked.
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QSignalSpy* spy;
    QVariant value;
  };
  // No state is fed back between the keys, so each one starts again from 2:30 and speed 1. Shift
  // steps one second (150000 - 1000 = 149000) and Control ten (150000 + 10000 = 160000). The
  // brackets double and halve the speed, and "[" gives 0.5 because the 2 asked for just before was
  // never confirmed.
  const std::vector<Key> keys = {
      {Qt::Key_Space, Qt::NoModifier, &play, {}},
      {Qt::Key_Left, Qt::NoModifier, &step, -1},
      {Qt::Key_Right, Qt::NoModifier, &step, +1},
      {Qt::Key_Left, Qt::ShiftModifier, &seek, qint64{149'000}},
      {Qt::Key_Right, Qt::ControlModifier, &seek, qint64{160'000}},
      {Qt::Key_BracketRight, Qt::NoModifier, &speed, 2.0},
      {Qt::Key_BracketLeft, Qt::NoModifier, &speed, 0.5},
  };
  for (const Key& k : keys) {
    const int before = k.spy->count();
    QTest::keyClick(&bar, k.key, k.modifiers);
    ASSERT_EQ(k.spy->count(), before + 1) << k.key;
    if (k.value.isValid()) {
      EXPECT_EQ(k.spy->last()[0], k.value) << k.key;
    }
  }
  EXPECT_EQ(play.count(), 1);
  // At the slowest and fastest speeds [ and ] ask nothing more.
  TimelineState s = Recording();
  s.speed = 64;
  bar.SetState(s);
  const int speeds = speed.count();
  QTest::keyClick(&bar, Qt::Key_BracketRight);
  EXPECT_EQ(speed.count(), speeds);
  EXPECT_EQ(Child<QComboBox>("ReplaySpeed")->currentText(), QStringLiteral("64×"));
  // Seconds stop at the ends.
  s.positionMs = 500;
  bar.SetState(s);
  // 500 - 1000 would be -500, before the start.
  QTest::keyClick(&bar, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(seek.last()[0].toLongLong(), 0);

  // B opens the field; Enter adds the text, Escape drops it.
  QTest::keyClick(&bar, Qt::Key_B);
  QLineEdit* field = Child<QLineEdit>("ReplayBookmarkText");
  ASSERT_TRUE(field->isVisible());
  QTest::keyClicks(field, QStringLiteral("SAM launch"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(bookmark.count(), 1);
  EXPECT_EQ(bookmark[0][0].toString(), QStringLiteral("SAM launch"));
  EXPECT_FALSE(field->isVisible());
  // The button opens the same field as the B key, so both ways in are covered.
  QTest::mouseClick(Child<QPushButton>("ReplayBookmark"), Qt::LeftButton);
  ASSERT_TRUE(field->isVisible());
  QTest::keyClicks(field, QStringLiteral("dropped"));
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(field->isVisible());
  EXPECT_EQ(bookmark.count(), 1);
  // The keys work again once the field is closed, and space was text while it was open.
  EXPECT_EQ(play.count(), 1);
  QTest::keyClick(&bar, Qt::Key_Space);
  EXPECT_EQ(play.count(), 2);
}

TEST_F(TimelineBarTest, HandleStandsAtTheTimeAndDraggingSeeks) {
  TimelineTrack* track = bar.Track();
  // The margin is left free on both sides: time 0 lies at kMargin and the end at kMargin + span.
  // At 150000 of 600000 the handle stands a quarter of the span to the right of the margin.
  const int span = track->width() - 2 * TimelineTrack::kMargin;
  ASSERT_GT(span, 300);
  // The handle at known times.
  for (qint64 t : {qint64{0}, qint64{150'000}, qint64{300'000}, qint64{600'000}}) {
    TimelineState s = Recording();
    s.positionMs = t;
    bar.SetState(s);
    EXPECT_EQ(track->HandleTimeMs(), t);
    EXPECT_EQ(track->XOf(t),
              TimelineTrack::kMargin + static_cast<int>(std::lround(double(t) / 600'000 * span)));
  }
  // Pressing at a quarter seeks there; dragging on seeks along; the position fed during the drag
  // does not pull the handle back.
  QSignalSpy seek(&bar, &TimelineBar::seekRequested);
  const int y = track->height() / 2;
  const int quarter = track->XOf(150'000);
  QTest::mousePress(track, Qt::LeftButton, Qt::NoModifier, {quarter, y});
  ASSERT_EQ(seek.count(), 1);
  // One pixel covers 600000 / span milliseconds, and a mouse position cannot be finer than that.
  // With a span of 300 it would be 2000 ms.
  EXPECT_NEAR(seek[0][0].toLongLong(), 150'000, 600'000 / span);
  // Built by hand so that the event carries the left button as held, which makes the move a drag.
  // The button argument itself is NoButton, since a move presses nothing.
  QMouseEvent move(QEvent::MouseMove, QPointF(track->XOf(450'000), y),
                   track->mapToGlobal(QPointF(track->XOf(450'000), y)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(track, &move);
  TimelineState s = Recording();
  s.positionMs = 10;
  bar.SetState(s);
  EXPECT_NEAR(track->HandleTimeMs(), 450'000, 600'000 / span);
  QTest::mouseRelease(track, Qt::LeftButton, Qt::NoModifier, {track->XOf(450'000), y});
  EXPECT_NEAR(seek.last()[0].toLongLong(), 450'000, 600'000 / span);
  // The same state that was ignored during the drag now moves the handle, because the release
  // hands it back to the fed time.
  bar.SetState(s);
  EXPECT_EQ(track->HandleTimeMs(), 10);
  // Past the ends clamps.
  QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, {track->width() - 1, y});
  EXPECT_EQ(seek.last()[0].toLongLong(), 600'000);
}

TEST_F(TimelineBarTest, ShiftDragSelectsASpanToExport) {
  TimelineTrack* track = bar.Track();
  QPushButton* exportButton = Child<QPushButton>("ReplayExport");
  EXPECT_FALSE(exportButton->isEnabled());
  QSignalSpy seek(&bar, &TimelineBar::seekRequested), exported(&bar, &TimelineBar::exportRequested);
  const int y = track->height() / 2;
  // Dragged from right to left on purpose: the export must still name the earlier time first. No
  // move event is sent, so the release alone has to set the other end.
  QTest::mousePress(track, Qt::LeftButton, Qt::ShiftModifier, {track->XOf(400'000), y});
  QTest::mouseRelease(track, Qt::LeftButton, Qt::ShiftModifier, {track->XOf(100'000), y});
  EXPECT_EQ(seek.count(), 0);  // a selection seeks nowhere
  ASSERT_TRUE(exportButton->isEnabled());
  QTest::mouseClick(exportButton, Qt::LeftButton);
  ASSERT_EQ(exported.count(), 1);
  const qint64 tolerance = 600'000 / (track->width() - 2 * TimelineTrack::kMargin);
  EXPECT_NEAR(exported[0][0].toLongLong(), 100'000, tolerance);
  EXPECT_NEAR(exported[0][1].toLongLong(), 400'000, tolerance);
  // Escape drops the selection.
  QTest::keyClick(&bar, Qt::Key_Escape);
  EXPECT_FALSE(exportButton->isEnabled());
}

TEST_F(TimelineBarTest, MarksTimesBookmarkListAndLanguage) {
  TimelineTrack* track = bar.Track();
  // The image has the size of the track, so XOf gives the pixel column directly and the colours
  // can be read without grabbing the screen.
  QImage picture(track->size(), QImage::Format_ARGB32);
  picture.fill(Qt::black);
  track->render(&picture);
  auto colourAt = [&](qint64 t, int y) { return QColor(picture.pixel(track->XOf(t), y)); };
  // One pixel inside each edge, where only the mark of that half should show.
  const int top = 1, bottom = track->height() - 2;
  // Terrain loads in the upper half, bookmarks in the lower, nothing where there is neither.
  EXPECT_EQ(colourAt(300'000, top), QColor(60, 180, 80));
  EXPECT_EQ(colourAt(60'000, bottom), QColor(230, 180, 40));
  EXPECT_EQ(colourAt(450'000, bottom), QColor(230, 180, 40));
  EXPECT_NE(colourAt(450'000, top), QColor(60, 180, 80));
  // 200000 has no mark of either kind, so this catches a track painted in the bookmark colour all
  // along.
  EXPECT_NE(colourAt(200'000, bottom), QColor(230, 180, 40));
  EXPECT_EQ(colourAt(150'000, top), QColor(240, 240, 240));  // the handle

  // 08:00:00 UTC at the start, 2:30 in.
  EXPECT_EQ(Child<QLabel>("ReplayUtc")->text(), QStringLiteral("08:02:30 UTC"));
  EXPECT_EQ(Child<QLabel>("ReplayElapsed")->text(), QStringLiteral("0:02:30 / 0:10:00"));

  // The list jumps to a bookmark.
  QSignalSpy seek(&bar, &TimelineBar::seekRequested);
  QComboBox* list = Child<QComboBox>("ReplayBookmarks");
  ASSERT_EQ(list->count(), 2);
  // 450000 ms is 450 seconds, or 7:30.
  EXPECT_EQ(list->itemText(1), QStringLiteral("0:07:30  splash"));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  // Two Down keys end on the second entry whether the first entry or none was current before. The
  // number of seeks can differ between these cases, so only the last one is compared.
  ASSERT_GE(seek.count(), 1);
  EXPECT_EQ(seek.last()[0].toLongLong(), 450'000);

  bar.SetLanguage(base::Language::Russian);
  EXPECT_EQ(Child<QPushButton>("ReplayLive")->text(), QStringLiteral("ЭФИР"));
  // The recording is paused, so the button carries the word for play; the language switch has to
  // keep to the current state.
  EXPECT_EQ(Child<QPushButton>("ReplayPlay")->text(), QStringLiteral("ПУСК"));
  bar.SetLanguage(base::Language::English);
  EXPECT_EQ(Child<QPushButton>("ReplayLive")->text(), QStringLiteral("LIVE"));
}

}  // namespace
}  // namespace vostrell::app
