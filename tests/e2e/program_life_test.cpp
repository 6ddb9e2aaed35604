// The real program's start and close as a user meets them: started from folders with non-ASCII
// names, ended by a signal while a message box is up, ended by a signal when its settings cannot be
// written, and killed at any moment of a close.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <random>

#include "e2e_support.h"
#include "telemetry/udp_socket.h"

namespace vostrell::testing {
namespace {

using ProgramLife = ProgramFolderTest;

bool HasDisplay() { return qEnvironmentVariableIsSet("DISPLAY"); }

// The visible windows of a process (its main window, its message boxes) on the display of `env`.
QStringList VisibleWindows(const QProcess& p,
                           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess x;
  x.setProcessEnvironment(env);
  x.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(p.processId())});
  if (!x.waitForFinished(5000)) return {};
  return QString::fromLatin1(x.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Waits until the process shows exactly `count` windows; false when it does not within the time.
bool WaitForWindows(const QProcess& p, int count,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    if (VisibleWindows(p, env).size() == count) return true;
    QThread::msleep(100);
  }
  return false;
}

void LinkBundledTerrains(const ProgramCopy& copy) {
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"}) {
    std::filesystem::remove_all(copy.workDir / t);
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain" / t,
                                              copy.workDir / t);
  }
}

int Terminate(QProcess& p) {
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  if (!p.waitForFinished(15000)) return -1000;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST_F(ProgramLife, StartsFromAFolderWithCyrillicAndAccentedLettersAndKeepsItsSettings) {
  if (!HasDisplay()) GTEST_SKIP() << "needs a display (xvfb-run) to see the map";
  const auto folder = root / std::filesystem::path(u8"карта é") / std::filesystem::path(u8"Иван");
  ProgramCopy copy = CopyProgram(folder);
  LinkBundledTerrains(copy);
  std::ofstream(copy.SettingsFile()) << "[Program setup]\nPort=0\nLang=1\nMap=0\nIcons_width0=24\n";
  // A display of its own, where no window of a test beside this one covers the program's.
  const OwnDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  QProcess program;
  Start(program, copy.executable, copy.workDir, display.Environment());
  ASSERT_GT(WaitForListening(program), 0) << program.readAllStandardError().toStdString();
  // The map loads: one window and no error box, and its view shows the Caucasus sea. The first
  // drawing may still be under way, so the screenshot is taken again until it shows the sea, for
  // at most 15 seconds.
  ASSERT_TRUE(WaitForWindows(program, 1, display.Environment()));
  const auto shot = root / "shot.png";
  int sea = 0;
  QElapsedTimer t;
  t.start();
  while (sea <= 100 && t.elapsed() < 15000) {
    QThread::msleep(300);
    const QStringList windows = VisibleWindows(program, display.Environment());
    ASSERT_EQ(windows.size(), 1) << "an error box is up";
    QProcess grab;
    grab.setProcessEnvironment(display.Environment());
    grab.start("import", {"-window", windows[0], QString::fromStdString(shot.string())});
    if (!grab.waitForFinished(10000) || grab.exitCode() != 0) continue;
    const QImage image(QString::fromStdString(shot.string()));
    sea = 0;
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4) sea += image.pixelColor(x, y) == QColor(17, 136, 255);
  }
  EXPECT_GT(sea, 100);

  EXPECT_EQ(Terminate(program), 0) << program.readAllStandardError().toStdString();
  const std::string written = ReadText(copy.SettingsFile());
  for (const char* line : {"Lang=1", "Icons_width0=24", "Icons_scale=", "Mark=0", "Map=0"})
    EXPECT_NE(written.find(line), std::string::npos) << line << " in " << written;
}

TEST_F(ProgramLife, ASignalWhileTheBindErrorIsUpClosesTheBoxAndWritesTheSettings) {
  telemetry::UdpSocket squatter;
  std::string error;
  ASSERT_EQ(squatter.Bind(0, error), telemetry::BindResult::Ok);
  ProgramCopy copy = CopyProgram(root / "busy");
  const std::string original =
      "[Program setup]\nPort=" + std::to_string(squatter.LocalPort()) + "\nLang=1\nMap=2\n";
  std::ofstream(copy.SettingsFile()) << original;
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    std::ofstream(copy.SettingsFile()) << original;
    QProcess program;
    Start(program, copy.executable, copy.workDir);
    ASSERT_TRUE(program.waitForStarted());
    if (HasDisplay()) {
      ASSERT_TRUE(WaitForWindows(program, 1)) << "the bind error box";
    } else {
      QThread::msleep(1000);
    }
    ::kill(static_cast<pid_t>(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const std::string written = ReadText(copy.SettingsFile());
    EXPECT_NE(written.find("Icons_scale=0"), std::string::npos) << written;
    EXPECT_NE(written.find("Lang=1"), std::string::npos) << written;
  }
}

TEST_F(ProgramLife, ASignalCloseThatCannotWriteTheSettingsEndsWithTheErrorOnStandardError) {
  ProgramCopy copy = CopyProgram(root / "nowrite");
  // A folder where the settings file should be: read as empty, never written. Map 0 with empty
  // terrain folders also puts a load error box up first.
  std::filesystem::remove(copy.SettingsFile());
  std::filesystem::create_directories(copy.SettingsFile());
  QProcess program;
  Start(program, copy.executable, copy.workDir);
  ASSERT_GT(WaitForListening(program), 0);
  if (HasDisplay()) {
    // The load error box comes up while the window is being shown.
    ASSERT_TRUE(WaitForWindows(program, 1)) << "the load error box";
  } else {
    QThread::msleep(1000);
  }
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(15000)) << "the close waits on a box";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(program.exitCode(), 0);
  const std::string err = program.readAllStandardError().toStdString();
  EXPECT_NE(err.find("Unable to write to " + copy.SettingsFile().string()), std::string::npos) << err;
}

#ifndef _WIN32
TEST_F(ProgramLife, AKillAtAnyMomentOfACloseLeavesAWholeSettingsFileAndNoDebris) {
  ProgramCopy copy = CopyProgram(root / "kill");
  const std::string original = "[Program setup]\nPort=0\nMap=2\nLang=1\n; a comment to keep\n";
  std::ofstream(copy.SettingsFile()) << original;
  std::mt19937 random(7);
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    QProcess program;
    Start(program, copy.executable, copy.workDir);
    ASSERT_GT(WaitForListening(program), 0);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // From at once to well after the close has begun.
    QThread::usleep(std::uniform_int_distribution<unsigned>(0, 20000)(random));
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(15000));
    const std::string now = ReadText(copy.SettingsFile());
    const bool old = now == original;
    const bool whole = now.find("Icons_scale=0") != std::string::npos &&
                       now.find("; a comment to keep") != std::string::npos;
    EXPECT_TRUE(old || whole) << now;
  }
  // Whatever a kill left beside the file, a normal start and close leaves only the settings file.
  QProcess program;
  Start(program, copy.executable, copy.workDir);
  ASSERT_GT(WaitForListening(program), 0);
  EXPECT_EQ(Terminate(program), 0);
  for (const auto& entry : std::filesystem::directory_iterator(copy.executable.parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "vostrell" || name == "vostrell.ini" || name == "run") << name;
  }
}
#endif

}  // namespace
}  // namespace vostrell::testing
