/*
 * Builds the real main window on scratch folders and checks how it starts, listens for telemetry,
 * loads maps and closes. The files are written before the window is constructed, because the
 * constructor already reads the settings, binds the UDP listener and reports its errors. A
 * MessageBoxWatcher has to exist before any box is raised: it answers and keeps the box, while a
 * box without a watcher fails the test. Resizes and datagrams come in through the event loop, so
 * tests poll with ProcessEventsUntil. An accepted close stops the listener and writes the
 * settings, so the file is read back after it.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QFrame>
#include <QSpinBox>
#include <cstring>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/main_window.h"
#include "app_test_support.h"
#include "telemetry/udp_socket.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

constexpr const char* kSettings = "vostrell.ini";

// The text ends inside its section with a comment line, so a caller can append further keys of
// that section as well as a new section header.
std::string SettingsText(int port) {
  return "[Program setup]\r\nPort=" + std::to_string(port) +
         "\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=2\r\nIcons_width0=16\r\nIcons_scale=1\r\n; keep me\r\n";
}

// A QCloseEvent starts out accepted, so false means the window refused it. sendEvent delivers at
// once, which makes the answer ready on return. Unlike QWidget::close, sending the event does not
// itself hide the widget.
bool TryClose(MainWindow& form) {
  QCloseEvent close;
  QApplication::sendEvent(&form, &close);
  return close.isAccepted();
}

TEST(MainWindowStartup, NormalStartListensReadsAndWritesTheSettings) {
  ScratchFolder folder("startup-normal");
  // An empty type file is enough to get through start-up; only a missing one stops it.
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  folder.WriteFile(kSettings, SettingsText(0) + "[Other]\r\nx=1\r\n");
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / kSettings});
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_TRUE(form.SettingsRead());
  EXPECT_TRUE(form.Listener().Active());
  EXPECT_NE(form.Listener().BoundPort(), 0);  // port 0: the system chose one
  EXPECT_EQ(form.Session().CurrentSettings().iconBaseSize, 16);
  EXPECT_EQ(form.windowTitle(), "Vostrell");
  EXPECT_EQ(form.width(), 813);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  // QIcon does not scale a pixmap up, so this size shows that the icon holds an image of at least
  // 128 pixels.
  EXPECT_EQ(form.windowIcon().pixmap(128, 128).size(), QSize(128, 128));
  EXPECT_TRUE(form.NetSetupPanel()->isHidden());
  EXPECT_EQ(form.NetSetupPanel()->geometry(), QRect(0, 0, 201, 89));
  EXPECT_EQ(form.PortField()->geometry(), QRect(40, 16, 121, 22));

  form.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.FirstResizeDone(); }));
  // The outer height counts the frame, which is known once the window is shown.
  EXPECT_TRUE(ProcessEventsUntil([&] { return form.frameGeometry().height() == 613; }))
      << form.frameGeometry().height();

  // The file says Lang=0, so finding Lang=1 after the close shows that the session's value was
  // written and not the old text kept.
  session::Settings changed = form.Session().CurrentSettings();
  changed.uiLanguage = 1;
  form.Session().ApplySettings(changed);
  EXPECT_TRUE(TryClose(form));
  EXPECT_FALSE(form.Listener().Active());
  const std::string written = folder.ReadFile(kSettings);
  EXPECT_NE(written.find("Lang=1\r\n"), std::string::npos);
  // The searched text spans the comment, the foreign section and its key, so it also fails if the
  // rewrite moves them apart or puts something between them.
  EXPECT_NE(written.find("; keep me\r\n[Other]\r\nx=1\r\n"), std::string::npos);
}

TEST(MainWindowStartup, AStoredReferenceOutsideTheMapAreaIsNamedOnStandardOutputAndKept) {
  ScratchFolder folder("startup-reference-outside");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  folder.WriteFile(kSettings, SettingsText(0) + "[Tools]\r\nReferenceCaucasus=999999,999999\r\n");
  MessageBoxWatcher boxes;
  ::testing::internal::CaptureStdout();
  // Held by pointer so that the window is built between the two capture calls and still lives for
  // the checks after them.
  auto form = std::make_unique<MainWindow>(MainWindow::Options{folder.Path() / kSettings});
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  // The value is refused in memory although the file has one; index 0 is the Caucasus entry.
  EXPECT_FALSE(form->Session().CurrentSettings().tools.reference[0]);
  std::size_t lines = 0;
  // Counts each occurrence of the key by searching on from one past the last hit, so a warning
  // printed twice gives 2.
  for (std::size_t at = output.find("ReferenceCaucasus"); at != std::string::npos;
       at = output.find("ReferenceCaucasus", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << output;
  EXPECT_NE(output.find("ReferenceCaucasus=999999,999999 lies outside the map area of Caucasus"),
            std::string::npos)
      << output;
  EXPECT_TRUE(TryClose(*form));
  // The session holds no reference at this point, so a write made from its values alone would lose
  // this line.
  EXPECT_NE(folder.ReadFile(kSettings).find("\r\nReferenceCaucasus=999999,999999\r\n"), std::string::npos)
      << folder.ReadFile(kSettings);
}

TEST(MainWindowStartup, MissingTypeFileStopsStartUpAndLeavesTheSettingsFileAlone) {
  ScratchFolder folder("startup-notypes");
  // The second, oddly spaced Lang key gives the exact comparison at the end something to catch if
  // the close rewrites the file.
  const std::string original = SettingsText(6025) + "Lang = 1 \r\n";
  folder.WriteFile(kSettings, original);
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / kSettings});
  ASSERT_EQ(boxes.texts, QStringList{"The specified file was not found"});
  EXPECT_FALSE(form.SettingsRead());
  EXPECT_FALSE(form.Listener().Active());
  // The file's port of 6025 must not show up here: without the type file none of its settings are
  // applied.
  EXPECT_EQ(form.Session().CurrentSettings(), session::Settings{});
  // A failed start counts as ended too, and the window can still be closed.
  EXPECT_TRUE(form.StartupEnded());
  EXPECT_TRUE(TryClose(form));
  EXPECT_EQ(folder.ReadFile(kSettings), original);
}

TEST(MainWindowStartup, PortInUseRunsWithoutTelemetryAndStillWritesTheSettings) {
  ScratchFolder folder("startup-busyport");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  telemetry::UdpSocket squatter;
  std::string error;
  // Port 0 lets the system pick a free port, which then goes into the settings. The clash is
  // certain without relying on a fixed number, as long as this socket outlives the window's start.
  ASSERT_EQ(squatter.Bind(0, error), telemetry::BindResult::Ok);
  folder.WriteFile(kSettings, SettingsText(squatter.LocalPort()));
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / kSettings});
  ASSERT_EQ(boxes.texts, QStringList{"Could not bind socket. Address and port are already in use."});
  EXPECT_TRUE(form.SettingsRead());
  EXPECT_FALSE(form.Listener().Active());
  session::Settings changed = form.Session().CurrentSettings();
  // The view filter is stored under the key Mark, which starts as 0 in the file.
  changed.viewFilter = 3;
  form.Session().ApplySettings(changed);
  EXPECT_TRUE(TryClose(form));
  EXPECT_NE(folder.ReadFile(kSettings).find("Mark=3\r\n"), std::string::npos);
}

// The start-up of the busy-port case without a watcher: its bind error box is one no test expects.
std::filesystem::path unexpectedBoxSettings;
// The window is a local, so it starts and is destroyed within the call. The path above has to be
// set first.
void StartWithoutAWatcher() { MainWindow form({unexpectedBoxSettings}); }

TEST(MainWindowStartup, AnUnexpectedMessageBoxFailsTheTestWithItsTextInsteadOfWaiting) {
  ScratchFolder folder("startup-unexpectedbox");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  telemetry::UdpSocket squatter;
  std::string error;
  ASSERT_EQ(squatter.Bind(0, error), telemetry::BindResult::Ok);
  folder.WriteFile(kSettings, SettingsText(squatter.LocalPort()));
  unexpectedBoxSettings = folder.Path() / kSettings;
  // Passes only if exactly one non-fatal failure with this text is raised, so a second unexpected
  // box would fail it. The watcher is declared after it for this reason: with one alive the box
  // would be kept and no failure raised.
  EXPECT_NONFATAL_FAILURE(StartWithoutAWatcher(),
                          "Could not bind socket. Address and port are already in use.");
  // Once a test expects boxes, the same box is answered and kept instead.
  MessageBoxWatcher boxes;
  StartWithoutAWatcher();
  EXPECT_EQ(boxes.texts, QStringList{"Could not bind socket. Address and port are already in use."});
}

TEST(MainWindowStartup, FailedSettingsWriteKeepsTheWindowOpenAndEachCloseTriesAgain) {
  ScratchFolder folder("startup-nowrite");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  const auto blocked = folder.Path() / "blocked.ini";
  // A folder in the file's place cannot be opened for writing, whatever rights the test runs with.
  std::filesystem::create_directories(blocked);
  MessageBoxWatcher boxes;
  MainWindow form({blocked});
  form.show();
  ASSERT_TRUE(form.Listener().Active());
  const auto port = form.Listener().BoundPort();
  EXPECT_FALSE(TryClose(form));
  EXPECT_FALSE(TryClose(form));
  const QString expected = QString::fromStdString("Unable to write to " + blocked.string());
  // The empty terrain folder also fails the map load of each resize; only the close errors count here.
  EXPECT_EQ(boxes.texts.filter("Unable to write"), (QStringList{expected, expected}));
  EXPECT_TRUE(form.isVisible());
  // The window that stays open listens again on its port and still assembles frames.
  ASSERT_TRUE(form.Listener().Active());
  EXPECT_EQ(form.Listener().BoundPort(), port);
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, port));
  // 14 is the length of the text without its terminating null: seven fields of one digit and a
  // semicolon.
  sender.Send("1;1;2;3;1;1;1;", 14);
  EXPECT_TRUE(ProcessEventsUntil([&] { return form.Session().Frame().frameUnitCount == 1; }));
}

TEST(MainWindowStartup, AFailedFirstLoadShowsOneBoxPerResizeTheWindowGets) {
  ScratchFolder folder("startup-failedload");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // Map=0 selects a terrain to load, unlike the Map=2 of the other tests, so the first resize
  // already tries a load and fails.
  folder.WriteFile(kSettings, "[Program setup]\nPort=0\nMap=0\n");  // the Caucasus folder is empty
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / kSettings});
  int resizes = 0;
  // The number of resizes depends on the platform, so they are counted and compared with the
  // boxes. The filter sees an event before the window does, and returning false passes it on, so
  // the window still handles it.
  struct ResizeCounter : QObject {
    int* count;
    const MainWindow* form;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize && form->StartupEnded()) ++*count;
      return false;
    }
  } counter;
  counter.count = &resizes;
  counter.form = &form;
  form.installEventFilter(&counter);
  form.show();
  // Let the first showing, its resize and the fallback for platforms without one all run.
  for (int i = 0; i < 30; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_GE(resizes, 1);
  EXPECT_EQ(boxes.texts.filter("Cannot open file").size(), resizes) << boxes.texts.join("|").toStdString();
  EXPECT_FALSE(form.FirstResizeDone());
  // Each further resize tries the load again, once.
  form.resize(form.width() + 20, form.height());
  ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.texts.filter("Cannot open file").size() == resizes; }));
  // The wait above ends as soon as the counts agree; these extra rounds give a surplus box time to
  // appear before the second comparison.
  for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(boxes.texts.filter("Cannot open file").size(), resizes);
  // Without this the comparison would also hold if the explicit resize had never reached the
  // window.
  EXPECT_GE(resizes, 2);
}

#ifndef _WIN32
TEST(MainWindowStartup, ACloseDuringAMapLoadRunsWhenTheLoadEnds) {
  ScratchFolder folder("startup-closeload");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // Map=2 keeps the first resize from loading; with the Caucasus selected it would wait on the
  // pipe before the timer is set.
  folder.WriteFile(kSettings, "[Program setup]\nPort=0\nMap=2\nLang=0\n");
  // A pipe stands for a slow map file: the load waits on it until the test has asked to close.
  const auto polygons = folder.Path() / "QEL_CAUCASUS" / "allpolygons.dat";
  ASSERT_EQ(::mkfifo(polygons.c_str(), 0600), 0);
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / kSettings});
  form.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.FirstResizeDone(); }));
  // Starts as true, so the check below fails if the timer's code never ran.
  bool closeAccepted = true;
  std::thread writer;
  // RunCommand returns only when the load ends, so this fires inside it, while the load keeps
  // handling events.
  QTimer::singleShot(50, [&] {
    // The window button during the load: refused for now, but kept.
    session::Settings changed = form.Session().CurrentSettings();
    changed.viewFilter = 3;
    form.Session().ApplySettings(changed);
    closeAccepted = TryClose(form);
    // Opening a pipe for writing blocks until a reader has it open, so it gets a thread of its
    // own. Closing it with nothing written gives the load an end of file, and the load can finish.
    writer = std::thread([&] { std::ofstream(polygons, std::ios::binary) << ""; });
  });
  form.RunCommand(session::MenuCommand::SelectCaucasusMap);
  // The thread is assigned in the timer's code, so it can be joined only because that code ran
  // during the load.
  writer.join();
  EXPECT_FALSE(closeAccepted);
  // No second close is sent: the refused one is carried out later and hides the window.
  EXPECT_TRUE(ProcessEventsUntil([&] { return !form.isVisible(); }));
  EXPECT_NE(folder.ReadFile(kSettings).find("Mark=3"), std::string::npos);
  EXPECT_FALSE(form.Listener().Active());
}
#endif

TEST(MainWindowStartup, ThePortFieldUsesTheFixedNumberFormatInAnyLocale) {
  const QLocale previous;
  // A locale with its own digits and minus sign.
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  ScratchFolder folder("startup-portlocale");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // Port 0 (any free port): the field's text needs no listener on a port of its own, and 0 differs
  // from the field's first value, so the text shows the settings reached the field.
  folder.WriteFile(kSettings, "[Program setup]\nPort=0\nMap=2\n");
  MainWindow form({folder.Path() / kSettings});
  // Put back straight after construction, so the texts below depend on what the field took on
  // while the other locale was the default, and later tests do not inherit it.
  QLocale::setDefault(previous);
  EXPECT_EQ(form.PortField()->text(), "0");
  form.RunCommand(session::MenuCommand::ShowNetSetup);
  // The stored port is the low 16 bits of the value: 7025 fits as it is, and -5 becomes 65536 - 5
  // = 65531.
  for (const auto& [value, text, stored] : {std::tuple{7025, "7025", 7025}, {-5, "-5", 65531}}) {
    form.PortField()->setValue(value);
    EXPECT_EQ(form.PortField()->text(), text);
    form.ApplyNetSetup();
    EXPECT_EQ(form.Session().CurrentSettings().udpPort, stored);
  }
}

TEST(MainWindowStartup, TelemetryFromAnotherSocketIsAssembledInOrder) {
  ScratchFolder folder("startup-telemetry");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  MainWindow form({folder.Path() / kSettings});
  ASSERT_TRUE(form.Listener().Active());
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form.Listener().BoundPort()));
  // Three of the four count: "broken" is dropped without disturbing its neighbours. The second has
  // a decimal comma in its fourth field, -30,25, which must be read as -30.25.
  for (const char* t : {"0;100;90;200;1;1;1;", "1;120.5;45;-30,25;2;1;6;", "broken", "2;1;2;3;4;5;6;"})
    sender.Send(t, std::strlen(t));
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Session().Frame().frameUnitCount == 3; }));
  EXPECT_DOUBLE_EQ(form.Session().Frame().frameUnits[1].sceneX, -30.25);
  // A lone asterisk ends the frame, and the count of assembled units falls back to 0.
  sender.Send("*", 1);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Session().Frame().frameUnitCount == 0; }));
}

TEST(MainWindowStartup, ResetButtonTakesTheLow16BitsOfThePortField) {
  ScratchFolder folder("startup-reset");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  MainWindow form({folder.Path() / kSettings});
  const auto boundPort = form.Listener().BoundPort();
  form.RunCommand(session::MenuCommand::ShowNetSetup);
  EXPECT_FALSE(form.NetSetupPanel()->isHidden());
  // 70000 - 65536 = 4464, the value expected in the settings.
  form.PortField()->setValue(70000);
  form.ApplyNetSetup();
  EXPECT_EQ(form.Session().CurrentSettings().udpPort, 4464);
  EXPECT_TRUE(form.NetSetupPanel()->isHidden());
  EXPECT_EQ(form.Listener().BoundPort(), boundPort);  // the listener keeps its port
}

TEST(MainWindowStartup, BringToFrontRestoresAMinimisedWindow) {
  ScratchFolder folder("startup-front");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  folder.WriteFile(kSettings, SettingsText(0));  // Map=2: no map load
  MessageBoxWatcher boxes;
  MainWindow form({folder.Path() / kSettings});
  form.showMinimized();
  // The window system may minimise later than the call, and restoring before that would prove
  // nothing.
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.isMinimized(); }));
  form.BringToFront();
  EXPECT_FALSE(form.isMinimized());
}

}  // namespace
}  // namespace vostrell::app
