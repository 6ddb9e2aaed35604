// The debrief in the real window under a display: a recording opened through the menu's file
// dialog, played, paused, its handle dragged (seeks coalesced to one per tick), reversed and
// bookmarked; the picture after a seek against the picture played through to the same moment;
// icon pixels at known times; RECORD recording live traffic (on through a replay) and stopping
// with its one message on a full disk or a folder it may not write. Skipped without GL.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/debrief_control.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "recording/recording_edit.h"
#include "recording/recording_reader.h"
#include "telemetry/udp_socket.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

using recording::Event;
using recording::RecordedTerrain;
using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

constexpr std::uint64_t kQuitMs = 100'000;
constexpr std::uint64_t kLengthMs = 240'000;

// The own unit flies east over the fixture's sea, 0.25 km a second from map east 500 (scene x 345)
// at north -165 (scene y 300); a red unit flies west from east 640 at north -185 and a blue one
// stands at east 545, north -145. Scene = map + (-155, 465) on the fixture terrain at scale 1.
double OwnEast(std::uint64_t ms) { return 500 + 0.25 * static_cast<double>(ms) / 1000; }

std::string Num(double v) { return std::to_string(v); }

// Four minutes at 10 frames a second with arrival jitter, a "quit" at 100 s and frames again from
// 101 s; a terrain load of Caucasus first.
std::filesystem::path WriteFlight(const std::filesystem::path& file) {
  recording::RecordingBuilder builder(file, 1'800'000'000'000);
  builder.Add({Event::Kind::TerrainLoad, 0, {}, RecordedTerrain::Caucasus});
  auto datagram = [&](std::uint64_t t, std::string text) {
    builder.Add({Event::Kind::Datagram, t, std::move(text), RecordedTerrain::Caucasus});
  };
  for (std::uint64_t t = 0; t < kLengthMs; t += 100) {
    if (t >= kQuitMs && t < kQuitMs + 1000) {
      if (t == kQuitMs) datagram(t, "quit");
      continue;
    }
    const std::uint64_t at = t + (t / 100 * 37) % 23;
    const double s = static_cast<double>(t) / 1000;
    datagram(at, "0;-165;" + Num(90) + ";" + Num(OwnEast(t)) + ";1;1;1;");
    datagram(at, "1;-185;270;" + Num(640 - 0.2 * s) + ";9;4;2;");
    datagram(at + 1, "2;-145;0;545;7;7;7;");
    datagram(at + 2, "*");
  }
  builder.Finish();
  return file;
}

// What the session shows: visible icons (exact), the unit list's rows without their track
// numbers (exact), and per trail its coalition, dot count and newest and oldest dot.
struct Picture {
  struct Icon {
    float x, y, rotation;
    int material;
    bool operator==(const Icon&) const = default;
  };
  struct Trail {
    std::uint32_t coalition;
    std::size_t dots;
    session::TrailStore::Dot newest, oldest;
  };
  std::vector<Icon> icons;
  std::vector<session::UnitListRow> rows;
  std::vector<Trail> trails;
};

Picture Take(const session::MapSession& session) {
  Picture p;
  for (const view::SceneObject* sprite : session.UnitIcons().sprites)
    if (sprite->Visible())
      p.icons.push_back({sprite->Position().x, sprite->Position().y, sprite->Rotation(), sprite->Material()});
  p.rows = session.UnitList();
  for (auto& row : p.rows) row.track = session::kNoTrack;
  for (const auto& trail : session.Trails().Trails())
    if (trail.Count() > 0)
      p.trails.push_back({trail.CoalitionColour(), trail.Count(), trail.Newest(), trail.At(0)});
  std::sort(p.trails.begin(), p.trails.end(),
            [](const auto& a, const auto& b) { return a.coalition < b.coalition; });
  return p;
}

// Exact where the rebuild feeds the very frame played; the trails within the rule of the
// replay's rebuild (recording/player.h): a dot per keyframe instead of per first frame a second
// on, so counts within two and the newest and oldest dots within the dot interval (plus the
// keyframes' spacing for the oldest).
void ExpectSame(const Picture& played, const Picture& sought) {
  EXPECT_EQ(played.icons, sought.icons);
  EXPECT_EQ(played.rows, sought.rows);
  ASSERT_EQ(played.trails.size(), sought.trails.size());
  for (std::size_t i = 0; i < played.trails.size(); ++i) {
    SCOPED_TRACE("trail " + std::to_string(i));
    const auto& a = played.trails[i];
    const auto& b = sought.trails[i];
    EXPECT_EQ(a.coalition, b.coalition);
    EXPECT_LE(std::abs(static_cast<long>(a.dots) - static_cast<long>(b.dots)), 2);
    EXPECT_LT(std::abs(a.newest.time - b.newest.time), 1.0);
    EXPECT_LT(std::abs(a.oldest.time - b.oldest.time), 1.2);
    EXPECT_LT(std::abs(a.newest.xKm - b.newest.xKm), 0.3);
  }
}

bool IsSea(QColor c) {
  return std::abs(c.red() - 17) < 25 && std::abs(c.green() - 136) < 25 && std::abs(c.blue() - 255) < 25;
}

// Pixels other than the sea in the square of `half` pixels around a point.
int NotSea(const QImage& img, int cx, int cy, int half) {
  int n = 0;
  for (int x = cx - half; x <= cx + half; ++x)
    for (int y = cy - half; y <= cy + half; ++y) n += !IsSea(img.pixelColor(x, y));
  return n;
}

class DebriefWindowTest : public ::testing::Test {
 protected:
  void Open(const std::string& tools, std::uint64_t minFreeBytes = std::uint64_t{500} << 20) {
    if (!view::SceneViewer::Supported()) GTEST_SKIP() << "no display for GL";
    folder.WriteFile("QEL_NTTR/techniks.dat", "");
    folder.WriteFile("vostrell.ini", std::string(vostrell::testing::kTestSetup) + "[Tools]\n" + tools);
    vostrell::testing::WriteTerrains(folder);
    MainWindow::Options options{folder.Path() / "vostrell.ini"};
    options.recordMinFreeBytes = minFreeBytes;
    form = std::make_unique<MainWindow>(options);
    form->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->FirstResizeDone() && form->Viewer()->isValid(); }));
    QObject::connect(form.get(), &MainWindow::FrameCompleted, [this] { ++frames; });
  }
  DebriefControl& Debrief() { return form->Debrief(); }
  void SeekNow(std::uint64_t t) {
    Debrief().Seek(t);
    Debrief().Tick();
    ASSERT_EQ(Debrief().ReplayPlayer()->PositionMs(), t);
  }
  // Played through from the start in steps of 50 ms of wall clock at 64x.
  void PlayTo(std::uint64_t t) {
    SeekNow(0);
    recording::Player& player = *Debrief().ReplayPlayer();
    player.SetSpeed(64);
    player.Play();
    while (player.PositionMs() + 64 * 50 < t) player.Advance(50);
    player.Advance(static_cast<double>(t - player.PositionMs()) / 64);
    player.Pause();
    ASSERT_EQ(player.PositionMs(), t);
  }
  void SendLiveFrame(telemetry::UdpSocket& sender, double east) {
    const int before = frames;
    const std::string own = "0;-165;0;" + Num(east) + ";1;1;1;";
    for (const std::string& t : {own, std::string("*")}) sender.Send(t.data(), t.size());
    ASSERT_TRUE(ProcessEventsUntil([&] { return frames > before; }));
  }
  std::filesystem::path Recordings() { return folder.Path() / "recordings"; }
  std::vector<std::filesystem::path> RecordingFiles() {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(Recordings()))
      for (const auto& entry : std::filesystem::directory_iterator(Recordings()))
        files.push_back(entry.path());
    return files;
  }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MessageBoxWatcher boxes;
  std::unique_ptr<MainWindow> form;
  int frames = 0;
};

TEST_F(DebriefWindowTest, SeekGivesThePicturePlayedThroughForwardAndBackward) {
  Open("Trails=180\nThreats=1\n");
  const auto file = WriteFlight(folder.Path() / "flight.vrec");
  ASSERT_TRUE(Debrief().OpenRecording(file));
  const session::MapSession& session = form->Session();
  // Inside the first three minutes, before and after the quit, mid-frame (records at +0..22 ms,
  // the frame's end two later), three minutes past the quit, and the last frame.
  const std::uint64_t moments[] = {5'000, 60'050, 99'950, 100'500, 130'000, 200'012, 239'905};
  auto check = [&](std::uint64_t t, std::uint64_t from) {
    SCOPED_TRACE("moment " + std::to_string(t) + " sought from " + std::to_string(from));
    PlayTo(t);
    const Picture played = Take(session);
    SeekNow(from);
    SeekNow(t);
    ExpectSame(played, Take(session));
  };
  for (std::uint64_t t : moments) check(t, 0);
  for (auto it = std::rbegin(moments); it != std::rend(moments); ++it) check(*it, kLengthMs - 100);
  // The moments' pictures hold what they should: three icons and three trails in flight, none
  // right after the quit.
  PlayTo(200'012);
  EXPECT_EQ(Take(session).icons.size(), 3u);
  const Picture late = Take(session);
  EXPECT_EQ(late.trails.size(), 3u);
  // A dot a second on the recording's clock since the frames came back at 101 s (a little less:
  // with the arrival jitter the first frame a second on may come 1.1 s after the dot before).
  for (const auto& trail : late.trails) {
    EXPECT_GE(trail.dots, 90u);
    EXPECT_LE(trail.dots, 100u);
    EXPECT_NEAR(trail.newest.time - trail.oldest.time, 99, 1.2);
  }
  SeekNow(100'500);
  EXPECT_TRUE(Take(session).icons.empty());
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(DebriefWindowTest, IconPixelsAtKnownTimes) {
  Open("");
  ASSERT_TRUE(Debrief().OpenRecording(WriteFlight(folder.Path() / "flight.vrec")));
  const int h = form->Viewer()->height();
  const int y = h - 300;
  auto xAt = [](std::uint64_t ms) { return static_cast<int>(std::lround(OwnEast(ms) - 155)); };
  struct Case {
    std::uint64_t shownMs, elsewhereMs;
  } cases[] = {{20'000, 180'000}, {180'000, 20'000}, {60'000, 230'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownMs);
    SeekNow(c.shownMs);
    const QImage img = form->Viewer()->RenderToImage();
    EXPECT_GT(NotSea(img, xAt(c.shownMs), y, 3), 20) << "the own unit's icon at its time";
    EXPECT_EQ(NotSea(img, xAt(c.elsewhereMs), y, 3), 0) << "nothing where it is at another time";
  }
  // After the quit the sea shows where the icon was.
  SeekNow(kQuitMs + 500);
  EXPECT_EQ(NotSea(form->Viewer()->RenderToImage(), xAt(kQuitMs), y, 3), 0);
}

TEST_F(DebriefWindowTest, MenuOpensPlayPauseDragReverseBookmarkAndLive) {
  Open("");
  const auto file = WriteFlight(folder.Path() / "flight.vrec");
  // The menu's file dialog, given the file once it has read its folder. Its show is kept from
  // the test main's answerer, which would cancel it at once.
  struct Chooser : QObject {
    QString file;
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* dialog = qobject_cast<QFileDialog*>(watched);
      if (event->type() != QEvent::Show || !dialog) return false;
      ++shown;
      QPointer<QFileDialog> guard(dialog);
      QTimer::singleShot(300, dialog, [guard, f = file] {
        if (!guard) return;
        if (auto* name = guard->findChild<QLineEdit*>("fileNameEdit")) name->setText(f);
        guard->selectFile(f);
        QMetaObject::invokeMethod(guard, "accept");
      });
      return true;
    }
  } chooser;
  chooser.file = QString::fromStdString(file.string());
  qApp->installEventFilter(&chooser);
  form->Item("OpenRecordingItem")->trigger();
  qApp->removeEventFilter(&chooser);
  EXPECT_EQ(chooser.shown, 1);
  ASSERT_TRUE(Debrief().Replaying());
  TimelineBar* bar = Debrief().Bar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->geometry().bottom(), form->Viewer()->height() - 1);  // along the bottom of the map
  EXPECT_EQ(bar->State().durationMs, static_cast<qint64>(Debrief().ReplayPlayer()->GetState().durationMs));

  // Play at 64x, pause: the position moves, then stands.
  auto* play = bar->findChild<QPushButton*>("ReplayPlay");
  const auto position = [&] { return Debrief().ReplayPlayer()->PositionMs(); };
  QTest::keyClick(bar, Qt::Key_BracketRight);  // 2x
  for (int i = 0; i < 5; ++i) QTest::keyClick(bar, Qt::Key_BracketRight);
  EXPECT_EQ(Debrief().ReplayPlayer()->GetState().speed, 64);
  // Frames reach the window while it plays (fewer per second of the recording on a slow machine,
  // where a tick spans more of it).
  const int framesBeforePlay = frames;
  QTest::mouseClick(play, Qt::LeftButton);
  ASSERT_TRUE(ProcessEventsUntil([&] { return position() > 10'000 && frames > framesBeforePlay + 10; }));
  QTest::mouseClick(play, Qt::LeftButton);
  const std::uint64_t paused = position();
  QTest::qWait(200);
  EXPECT_EQ(position(), paused);

  // A drag of the handle asks for a seek at every move; they are applied once a tick, the newest.
  int rebuilds = 0;
  struct Counter : session::SessionObserver {
    int* n;
    explicit Counter(int* count) : n(count) {}
    void UnitsCleared(const session::MapSession&) override { ++*n; }
  } counter(&rebuilds);
  form->Session().AddObserver(&counter);
  TimelineTrack* track = bar->Track();
  const int y = track->height() / 2;
  auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(x, y), track->mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(track, &event);
  };
  const int x0 = track->XOf(30'000), x1 = track->XOf(150'000);
  const std::uint64_t target = static_cast<std::uint64_t>(track->TimeAt(x1));
  // What one seek there clears on its way (the reset, the map's units, the quit inside the trail
  // window): the whole drag must clear no more.
  SeekNow(30'000);
  rebuilds = 0;
  SeekNow(target);
  const int oneSeek = rebuilds;
  ASSERT_GT(oneSeek, 0);
  SeekNow(30'000);
  rebuilds = 0;
  mouse(QEvent::MouseButtonPress, x0, Qt::LeftButton);
  for (int x = x0; x <= x1; x += 4) mouse(QEvent::MouseMove, x, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, x1, Qt::NoButton);
  ASSERT_TRUE(ProcessEventsUntil([&] { return position() == target; }));
  EXPECT_EQ(rebuilds, oneSeek) << "one rebuild for the whole drag";
  form->Session().RemoveObserver(&counter);
  EXPECT_EQ(bar->State().positionMs, static_cast<qint64>(target));

  // Reverse play goes back.
  QTest::mouseClick(bar->findChild<QPushButton*>("ReplayReverse"), Qt::LeftButton);
  EXPECT_TRUE(Debrief().ReplayPlayer()->GetState().reverse);
  QTest::keyClick(bar, Qt::Key_Space);
  ASSERT_TRUE(ProcessEventsUntil([&] { return position() + 20'000 < target; }));
  QTest::keyClick(bar, Qt::Key_Space);
  EXPECT_FALSE(Debrief().ReplayPlayer()->GetState().playing);

  // B asks for a text; Enter adds the bookmark at the position, into the file, and to the list.
  const std::uint64_t marked = position();
  QTest::keyClick(bar, Qt::Key_B);
  auto* text = bar->findChild<QLineEdit*>("ReplayBookmarkText");
  ASSERT_TRUE(text->isVisible());
  QTest::keyClicks(text, "merge");
  QTest::keyClick(text, Qt::Key_Return);
  ASSERT_EQ(bar->State().bookmarks.size(), 1u);
  EXPECT_EQ(bar->State().bookmarks[0].timeMs, static_cast<qint64>(marked));
  {
    recording::RecordingReader reread(file);
    ASSERT_EQ(reread.Bookmarks().size(), 1u);
    EXPECT_EQ(reread.Bookmarks()[0], (recording::Bookmark{marked, "merge"}));
  }
  // A jump elsewhere and back through the list.
  SeekNow(10'000);
  Debrief().Seek(static_cast<std::uint64_t>(bar->State().bookmarks[0].timeMs));
  ASSERT_TRUE(ProcessEventsUntil([&] { return position() == marked; }));

  // The selection exported: a recording of that span, starting with its picture.
  const auto exported = folder.Path() / "span.vrec";
  ASSERT_TRUE(Debrief().ExportTo(120'000, 150'000, exported));
  {
    recording::RecordingReader span(exported);
    EXPECT_LE(span.DurationMs(), 30'000u);
    EXPECT_GE(span.DurationMs(), 29'000u);
    EXPECT_EQ(span.StartUtcMs(), 1'800'000'000'000 + 120'000);
  }

  // LIVE: the replayed icons go, live frames are drawn again.
  QTest::mouseClick(bar->findChild<QPushButton*>("ReplayLive"), Qt::LeftButton);
  EXPECT_FALSE(Debrief().Replaying());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(form->Session().UnitIcons().sprites[0]->Visible());
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort()));
  SendLiveFrame(sender, 555);
  EXPECT_TRUE(form->Session().UnitIcons().sprites[0]->Visible());
  EXPECT_FLOAT_EQ(form->Session().UnitIcons().sprites[0]->Position().x, 400);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(DebriefWindowTest, RecordRecordsLiveTrafficAlsoWhileReplayingAndTheReplayShowsIt) {
  Open("Record=1\n");
  ASSERT_TRUE(form->Item("RecordItem")->isChecked());
  ASSERT_TRUE(ProcessEventsUntil([&] { return Debrief().ActiveRecorder() != nullptr; }));
  const std::filesystem::path live = Debrief().ActiveRecorder()->File();
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort()));
  SendLiveFrame(sender, 555);
  SendLiveFrame(sender, 556);
  // A replay owns the session: live frames are not drawn but still recorded.
  ASSERT_TRUE(Debrief().OpenRecording(WriteFlight(folder.Path() / "flight.vrec")));
  SeekNow(20'000);
  const Picture replayed = Take(form->Session());
  const std::string whileReplaying = "0;-165;0;600;1;1;1;";
  for (const std::string& t : {whileReplaying, std::string("*")}) sender.Send(t.data(), t.size());
  QTest::qWait(300);
  EXPECT_EQ(Take(form->Session()).icons, replayed.icons);
  Debrief().GoLive();
  // RECORD off closes the recording; it holds the terrain, the live frames and the one sent
  // during the replay, and nothing of the replay.
  form->Item("RecordItem")->trigger();
  EXPECT_FALSE(form->Item("RecordItem")->isChecked());
  EXPECT_EQ(Debrief().ActiveRecorder(), nullptr);
  recording::RecordingReader reader(live);
  std::vector<std::string> texts;
  std::vector<RecordedTerrain> terrains;
  recording::EventCursor cursor(reader);
  Event e;
  while (cursor.Next(e)) {
    if (e.kind == Event::Kind::TerrainLoad)
      terrains.push_back(e.terrain);
    else
      texts.push_back(e.text);
  }
  EXPECT_EQ(terrains, std::vector<RecordedTerrain>{RecordedTerrain::Caucasus});
  EXPECT_EQ(texts, (std::vector<std::string>{"0;-165;0;555.000000;1;1;1;", "*", "0;-165;0;556.000000;1;1;1;",
                                             "*", whileReplaying, "*"}));
  // Replaying it shows the last live frame's icon where the live one was.
  ASSERT_TRUE(Debrief().OpenRecording(live));
  SeekNow(Debrief().ReplayPlayer()->GetState().durationMs);
  ASSERT_TRUE(form->Session().UnitIcons().sprites[0]->Visible());
  EXPECT_FLOAT_EQ(form->Session().UnitIcons().sprites[0]->Position().x, 600 - 155);
  // A bookmark in a recording closed already goes into its file.
  Debrief().AddBookmark("after");
  Debrief().GoLive();
  EXPECT_EQ(recording::RecordingReader(live).Bookmarks().size(), 1u);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(DebriefWindowTest, FilesThatAreNoRecordingGiveOneMessageAndTheLivePictureStays) {
  Open("");
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort()));
  SendLiveFrame(sender, 555);
  const std::string whole = [&] {
    const auto file = WriteFlight(folder.Path() / "flight.vrec");
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text", "0;-165;0;555;1;1;1;\n*\n"}, {"empty", ""}, {"cut in its header", whole.substr(0, 10)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.texts.clear();
    folder.WriteFile("bad.vrec", c.bytes);
    EXPECT_FALSE(Debrief().OpenRecording(folder.Path() / "bad.vrec"));
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_FALSE(Debrief().Replaying());
    EXPECT_FALSE(Debrief().Bar()->isVisible());
    EXPECT_FLOAT_EQ(form->Session().UnitIcons().sprites[0]->Position().x, 400);
    EXPECT_TRUE(form->Session().UnitIcons().sprites[0]->Visible());
  }
  SendLiveFrame(sender, 560);
  EXPECT_FLOAT_EQ(form->Session().UnitIcons().sprites[0]->Position().x, 405);
}

// The window's line and the one line on standard output; the live picture goes on; whatever
// file is left opens.
void ExpectStoppedOnce(MainWindow& form, const std::string& output, const std::string& reason) {
  EXPECT_NE(output.find("Vostrell: Recording stopped: " + reason), std::string::npos) << output;
  EXPECT_EQ(output.find("Recording stopped"), output.rfind("Recording stopped")) << "once: " << output;
  ASSERT_TRUE(form.Session().Notice());
  const std::u16string& notice = *form.Session().Notice();
  EXPECT_EQ(notice.rfind(u"RECORDING STOPPED: ", 0), 0u);
  // In the window's overlay, under the data watch's corner.
  const auto picture = form.Session().ToolsDrawing();
  EXPECT_TRUE(std::any_of(picture.onTop.panels.begin(), picture.onTop.panels.end(),
                          [&](const auto& panel) { return panel.text == notice; }));
}

TEST_F(DebriefWindowTest, FullDiskStopsRecordingWithItsMessageAndTheLivePictureGoesOn) {
  ::testing::internal::CaptureStdout();
  Open("Record=1\n", ~std::uint64_t{0});  // no disk has that much free
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort()));
  SendLiveFrame(sender, 555);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Session().Notice().has_value(); }));
  SendLiveFrame(sender, 560);
  QTest::qWait(600);
  const std::string output = ::testing::internal::GetCapturedStdout();
  ExpectStoppedOnce(*form, output, "less than");
  EXPECT_FLOAT_EQ(form->Session().UnitIcons().sprites[0]->Position().x, 405);
  for (const auto& f : RecordingFiles()) EXPECT_NO_THROW(recording::RecordingReader{f}) << f;
  // RECORD off takes the line back.
  form->Item("RecordItem")->trigger();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Session().Notice(); }));
}

#ifndef _WIN32
// As a user whom permissions bind: the superuser writes through any mode, so a test run by it
// turns RECORD on as "nobody" (the recorder makes its file at once, on this thread).
TEST_F(DebriefWindowTest, ReadOnlyFolderStopsRecordingWithItsMessageAndTheLivePictureGoesOn) {
  Open("");
  std::filesystem::create_directories(Recordings());
  ASSERT_EQ(::chmod(Recordings().c_str(), 0555), 0);
  ::testing::internal::CaptureStdout();
  uid_t nobody = 65534;
  if (const passwd* entry = ::getpwnam("nobody")) nobody = entry->pw_uid;
  const bool asNobody = ::geteuid() == 0;
  if (asNobody) {
    ASSERT_EQ(::seteuid(nobody), 0);
  }
  form->Item("RecordItem")->trigger();
  if (asNobody) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort()));
  SendLiveFrame(sender, 555);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form->Session().Notice().has_value(); }));
  SendLiveFrame(sender, 560);
  QTest::qWait(600);
  const std::string output = ::testing::internal::GetCapturedStdout();
  ExpectStoppedOnce(*form, output, "cannot create ");
  EXPECT_FLOAT_EQ(form->Session().UnitIcons().sprites[0]->Position().x, 405);
  EXPECT_TRUE(RecordingFiles().empty());
  ::chmod(Recordings().c_str(), 0755);
}
#endif

}  // namespace
}  // namespace vostrell::app
