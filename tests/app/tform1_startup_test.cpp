/*
 * Runs the main window from construction to close with real settings files and UDP sockets. The
 * constructor looks for the type file, reads the settings and opens the listener, so a test must
 * fill its folder, and create the message box watcher if it uses one, before it builds the form.
 * An accepted close writes the settings back, unless start-up stopped before they were read, and a
 * failed write refuses the close. Several tests change a value in memory and then look for it in
 * the file after closing.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QFrame>
#include <cstring>
#include <QSpinBox>

#include "app/tform1.h"
#include "app_test_support.h"
#include "telemetry/udp_socket.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

constexpr const char* kSettings = "vostrell.ini";

// Map=2 names no terrain, so showing the window does not try to load map files that these folders
// lack. The last line is a comment that a settings write has to keep.
std::string SettingsText(int port) {
  return "[Program setup]\r\nPort=" + std::to_string(port) +
         "\r\nLang=0\r\nMark=0\r\nSled=0\r\nMap=2\r\nIcons_width0=16\r\nIcons_scale=1\r\n; keep me\r\n";
}

// Sends the event directly instead of calling close(), so the window is not hidden even when it
// accepts. The result tells only whether the form agreed, and a test can ask more than once.
bool TryClose(TForm1& form) {
  QCloseEvent close;
  QApplication::sendEvent(&form, &close);
  return close.isAccepted();
}

TEST(TForm1Startup, NormalStartListensReadsAndWritesTheSettings) {
  ScratchFolder folder("startup-normal");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  folder.WriteFile(kSettings, SettingsText(0) + "[Other]\r\nx=1\r\n");
  MessageBoxWatcher boxes;
  TForm1 form({folder.Path() / kSettings});
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_TRUE(form.SettingsRead());
  EXPECT_TRUE(form.IdUDPServer1.Active());
  EXPECT_NE(form.IdUDPServer1.BoundPort(), 0);  // port 0: the system chose one
  EXPECT_EQ(form.settings.IconBaseSize, 16);
  EXPECT_EQ(form.windowTitle(), "Vostrell");
  EXPECT_EQ(form.width(), 813);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.windowIcon().pixmap(128, 128).size(), QSize(128, 128));
  EXPECT_TRUE(form.Panel1->isHidden());
  EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 201, 89));
  EXPECT_EQ(form.SpinEdit1->geometry(), QRect(40, 16, 121, 22));

  form.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.StartupDone; }));
  // The outer height counts the frame, which is known once the window is shown.
  EXPECT_TRUE(ProcessEventsUntil([&] { return form.frameGeometry().height() == 613; }))
      << form.frameGeometry().height();

  // Changed only in memory, so the new Lang value in the file must come from the close.
  form.settings.UiLanguage = 1;
  EXPECT_TRUE(TryClose(form));
  EXPECT_FALSE(form.IdUDPServer1.Active());
  const std::string written = folder.ReadFile(kSettings);
  EXPECT_NE(written.find("Lang=1\r\n"), std::string::npos);
  EXPECT_NE(written.find("; keep me\r\n[Other]\r\nx=1\r\n"), std::string::npos);
}

TEST(TForm1Startup, MissingTypeFileStopsStartUpAndLeavesTheSettingsFileAlone) {
  ScratchFolder folder("startup-notypes");
  // The spaces around "=" and at the line end would not survive a rewrite of this key, and the
  // non-zero port would show in the settings if the file had been read.
  const std::string original = SettingsText(6025) + "Lang = 1 \r\n";
  folder.WriteFile(kSettings, original);
  MessageBoxWatcher boxes;
  TForm1 form({folder.Path() / kSettings});
  ASSERT_EQ(boxes.texts, QStringList{"The specified file was not found"});
  EXPECT_FALSE(form.SettingsRead());
  EXPECT_FALSE(form.IdUDPServer1.Active());
  EXPECT_EQ(form.settings, Settings{});
  EXPECT_TRUE(form.StartupEnded());
  EXPECT_TRUE(TryClose(form));
  EXPECT_EQ(folder.ReadFile(kSettings), original);
}

TEST(TForm1Startup, PortInUseRunsWithoutTelemetryAndStillWritesTheSettings) {
  ScratchFolder folder("startup-busyport");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // The system picks a free port for this socket, so the test relies on no fixed number. The
  // socket has to stay open until the form has tried to bind.
  telemetry::UdpSocket squatter;
  std::string error;
  ASSERT_EQ(squatter.Bind(0, error), telemetry::BindResult::Ok);
  folder.WriteFile(kSettings, SettingsText(squatter.LocalPort()));
  MessageBoxWatcher boxes;
  TForm1 form({folder.Path() / kSettings});
  ASSERT_EQ(boxes.texts, QStringList{"Could not bind socket. Address and port are already in use."});
  EXPECT_TRUE(form.SettingsRead());
  EXPECT_FALSE(form.IdUDPServer1.Active());
  form.settings.ViewFilter = 3;
  EXPECT_TRUE(TryClose(form));
  EXPECT_NE(folder.ReadFile(kSettings).find("Mark=3\r\n"), std::string::npos);
}

TEST(TForm1Startup, FailedSettingsWriteKeepsTheWindowOpenAndEachCloseTriesAgain) {
  ScratchFolder folder("startup-nowrite");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  const auto blocked = folder.Path() / "blocked.ini";
  // A folder at the settings path makes each write fail in the same way.
  std::filesystem::create_directories(blocked);
  MessageBoxWatcher boxes;
  TForm1 form({blocked});
  form.show();
  EXPECT_FALSE(TryClose(form));
  EXPECT_FALSE(TryClose(form));
  const QString expected = QString::fromStdString("Unable to write to " + blocked.string());
  // The empty terrain folder also fails the map load of each resize; only the close errors count here.
  EXPECT_EQ(boxes.texts.filter("Unable to write"), (QStringList{expected, expected}));
  // The refused close has already stopped the listener, although the window stays open.
  EXPECT_FALSE(form.IdUDPServer1.Active());
  EXPECT_TRUE(form.isVisible());
}

TEST(TForm1Startup, TelemetryFromAnotherSocketIsAssembledInOrder) {
  ScratchFolder folder("startup-telemetry");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  // There is no settings file here, so the port is 0 and the system chooses one; the sender has to
  // ask BoundPort for it.
  TForm1 form({folder.Path() / kSettings});
  ASSERT_TRUE(form.IdUDPServer1.Active());
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form.IdUDPServer1.BoundPort()));
  // Three of the four texts count as units: "broken" is dropped without ending the frame. The
  // decimal comma in "-30,25" is read like a point, and this fourth field ends up in xs as -30.25.
  for (const char* t : {"0;100;90;200;1;1;1;", "1;120.5;45;-30,25;2;1;6;", "broken", "2;1;2;3;4;5;6;"})
    sender.Send(t, std::strlen(t));
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Frame.FrameUnitCount == 3; }));
  EXPECT_DOUBLE_EQ(form.Frame.FrameUnits[1].xs, -30.25);
  // The "*" closes the frame, and the unit count returns to 0 for the next one.
  sender.Send("*", 1);
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Frame.FrameUnitCount == 0; }));
}

TEST(TForm1Startup, ResetButtonTakesTheLow16BitsOfThePortField) {
  ScratchFolder folder("startup-reset");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  TForm1 form({folder.Path() / kSettings});
  const auto boundPort = form.IdUDPServer1.BoundPort();
  form.N4Click();
  EXPECT_FALSE(form.Panel1->isHidden());
  // The field accepts more than a port can hold; 70000 - 65536 leaves 4464.
  form.SpinEdit1->setValue(70000);
  form.Button1Click();
  EXPECT_EQ(form.settings.UdpPort, 4464);
  EXPECT_TRUE(form.Panel1->isHidden());
  EXPECT_EQ(form.IdUDPServer1.BoundPort(), boundPort);  // the listener keeps its port
}

TEST(TForm1Startup, BringToFrontRestoresAMinimisedWindow) {
  ScratchFolder folder("startup-front");
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  folder.WriteFile(kSettings, SettingsText(0));  // Map=2: no map load
  MessageBoxWatcher boxes;
  TForm1 form({folder.Path() / kSettings});
  form.showMinimized();
  // The window system may minimise the window some time after the call, so the test waits for the
  // state before it asks to restore it.
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.isMinimized(); }));
  form.BringToFront();
  EXPECT_FALSE(form.isMinimized());
}

}  // namespace
}  // namespace vostrell::app
