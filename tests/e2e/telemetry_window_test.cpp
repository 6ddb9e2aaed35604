// The real program under a display, fed by the telemetry sender in its own process over loopback:
// screenshots show the own, a red and a blue icon at their places in their colours, and nothing
// after "quit".
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdlib>

#include "e2e_support.h"

namespace vostrell::testing {
namespace {

struct Counts {
  int own = 0, red = 0, blue = 0;
};

// Counts pixels of each coalition colour in a box of `half` pixels around a point.
Counts CountColours(const QImage& img, int cx, int cy, int half) {
  Counts c;
  for (int x = cx - half; x <= cx + half; ++x) {
    for (int y = cy - half; y <= cy + half; ++y) {
      const QColor p = img.pixelColor(x, y);
      if (p.red() > 170 && p.green() > 170 && p.blue() > 170) ++c.own;
      if (p.red() > 150 && p.green() < 80 && p.blue() < 80) ++c.red;
      if (p.red() < 60 && p.green() > 170 && p.blue() > 170) ++c.blue;
    }
  }
  return c;
}

// The whole of `display`, where the program's window is the only one.
QImage Screenshot(const OwnDisplay& display, const std::filesystem::path& file) {
  QProcess p;
  p.setProcessEnvironment(display.Environment());
  p.start("import", {"-window", "root", QString::fromStdString(file.string())});
  const bool done = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return done ? QImage(QString::fromStdString(file.string())) : QImage();
}

// The visible top-level window named exactly "Vostrell" on `display`: x, y, width, height.
bool WindowGeometry(const OwnDisplay& display, int& x, int& y, int& w, int& h) {
  QProcess p;
  p.setProcessEnvironment(display.Environment());
  p.start("xdotool", {"search", "--onlyvisible", "--name", "^Vostrell$", "getwindowgeometry", "--shell"});
  if (!p.waitForFinished(5000)) return false;
  const QString out = QString::fromLatin1(p.readAllStandardOutput());
  auto value = [&](const char* key) {
    const int at = out.lastIndexOf(QString(key) + "=");
    return at < 0 ? -1 : out.mid(at + static_cast<int>(std::strlen(key)) + 1).section('\n', 0, 0).toInt();
  };
  x = value("X");
  y = value("Y");
  w = value("WIDTH");
  h = value("HEIGHT");
  return w > 100 && h > 100;
}

TEST(TelemetryWindow, IconsFromAnotherProcessShowInCoalitionColoursAndQuitHidesThem) {
  if (!qEnvironmentVariableIsSet("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  // A display of its own: windows of tests beside this one can neither cover the screenshots nor
  // be taken for the program's window.
  const OwnDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  const auto root =
      std::filesystem::temp_directory_path() / ("vostrell-e2e-telemetry-" + std::to_string(ProcessId()));
  std::filesystem::remove_all(root);
  ProgramCopy copy = CopyProgram(root);
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"}) {
    std::filesystem::remove_all(copy.workDir / t);
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain" / t,
                                              copy.workDir / t);
  }
  std::ofstream(copy.SettingsFile())
      << "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=24\nIcons_scale=1\n";
  QProcess program;
  Start(program, copy.executable, copy.workDir, display.Environment());
  const int port = WaitForListening(program);
  ASSERT_GT(port, 0);

  // Over open sea west of the coast: own at map (east 250, north -250), red 80 km east of it, blue
  // 80 km south; on the Caucasus terrain scene x = east - 155, y = north + 465.
  const std::filesystem::path frames = root / "frames.txt";
  std::ofstream(frames)
      << "0\t0;-250;0;250;1;1;1;\n0\t1;-250;90;330;1;1;1;\n0\t2;-330;180;250;1;1;1;\n0\t*\n";
  const std::filesystem::path reset = root / "reset.txt";
  std::ofstream(reset) << "0\tquit\n";
  auto send = [&](const std::filesystem::path& file) {
    QProcess feed;
    feed.start(
        QString::fromStdString((std::filesystem::path(VOSTRELL_BINARY_DIR) / "vostrell-feed").string()),
        {"--port", QString::number(port), "--replay", QString::fromStdString(file.string()), "--quiet"});
    ASSERT_TRUE(feed.waitForFinished(10000));
    ASSERT_EQ(feed.exitCode(), 0) << feed.readAllStandardError().toStdString();
  };

  int wx = 0, wy = 0, ww = 0, wh = 0;
  QElapsedTimer t;
  t.start();
  while (!WindowGeometry(display, wx, wy, ww, wh) && t.elapsed() < 10000) QThread::msleep(100);
  ASSERT_GT(ww, 100);
  // Without a window manager the window has no frame: the view's bottom edge is the window's.
  auto at = [&](float sx, float sy) {
    return std::pair<int, int>{wx + static_cast<int>(sx), wy + wh - static_cast<int>(sy)};
  };
  const auto [ox, oy] = at(95, 215);
  const auto [rx, ry] = at(175, 215);
  const auto [bx, by] = at(95, 135);
  // The frame is sent again until a screenshot shows it (the map load of the first showing may
  // still be running under a slow build), for at most 20 seconds.
  Counts own, red, blue;
  t.restart();
  do {
    send(frames);
    QThread::msleep(300);
    const QImage shown = Screenshot(display, root / "shown.png");
    ASSERT_FALSE(shown.isNull());
    own = CountColours(shown, ox, oy, 12);
    red = CountColours(shown, rx, ry, 12);
    blue = CountColours(shown, bx, by, 12);
  } while ((own.own <= 20 || red.red <= 20 || blue.blue <= 20) && t.elapsed() < 20000);
  EXPECT_GT(own.own, 20);
  EXPECT_EQ(own.red + own.blue, 0);
  EXPECT_GT(red.red, 20);
  EXPECT_EQ(red.own + red.blue, 0);
  EXPECT_GT(blue.blue, 20);
  EXPECT_EQ(blue.own + blue.red, 0);

  send(reset);
  int left = 0;
  t.restart();
  do {
    QThread::msleep(300);
    const QImage hidden = Screenshot(display, root / "hidden.png");
    left = 0;
    for (const auto& [x, y] : {std::pair{ox, oy}, {rx, ry}, {bx, by}}) {
      const Counts c = CountColours(hidden, x, y, 12);
      left += c.own + c.red + c.blue;
    }
  } while (left > 0 && t.elapsed() < 10000);
  EXPECT_EQ(left, 0);

  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vostrell::testing
