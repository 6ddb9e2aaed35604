// The unit labels and the threat warning in the real window over real UDP: a formation's labels on
// screen as separate boxes where the session placed them (none merged into another: no overlap),
// the warning's red text in the first picture after the frame that enters a hostile ring and gone
// beyond its margin, the tone started once per entry, and the side dialog's answer. Skipped where GL
// cannot run (no display).
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/threat_alert.h"
#include "app_test_support.h"
#include "telemetry/udp_socket.h"
#include "view/gl/scene_viewer.h"
#include "view/tools_picture.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

// The labels' pale box (255, 255, 240) over the fixture's sea (17, 136, 255).
bool IsLabelBox(QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 225 && c.blue() < 250; }
bool IsRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

struct PixelBox {
  int left, top, right, bottom;  // inclusive
  int pixels;
};

// The connected areas of label-box pixels, four-neighbour, larger than a few pixels.
std::vector<PixelBox> BoxesOn(const QImage& img) {
  const int w = img.width(), h = img.height();
  std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
  std::vector<PixelBox> boxes;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (seen[static_cast<std::size_t>(y * w + x)] || !IsLabelBox(img.pixelColor(x, y))) continue;
      PixelBox box{x, y, x, y, 0};
      stack.push_back({x, y});
      seen[static_cast<std::size_t>(y * w + x)] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++box.pixels;
        box.left = std::min(box.left, px);
        box.right = std::max(box.right, px);
        box.top = std::min(box.top, py);
        box.bottom = std::max(box.bottom, py);
        for (const auto& [nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[static_cast<std::size_t>(ny * w + nx)]) continue;
          if (!IsLabelBox(img.pixelColor(nx, ny))) continue;
          seen[static_cast<std::size_t>(ny * w + nx)] = 1;
          stack.push_back({nx, ny});
        }
      }
      if (box.pixels > 30) boxes.push_back(box);
    }
  return boxes;
}

class LabelsWindowTest : public ::testing::Test {
 protected:
  void Open(const std::string& tools) {
    if (!view::SceneViewer::Supported()) GTEST_SKIP() << "no display for GL";
    folder.WriteFile("QEL_NTTR/unit_types.txt",
                     "9 4 2 samA sam 40km Medium-range missile launcher\n9 1 1 aviaA air - Fighter\n");
    form = vostrell::testing::OpenOnFixtureTerrains(folder, "[Tools]\n" + tools);
    ASSERT_TRUE(form);
    viewer = form->Viewer();
    ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort()));
    QObject::connect(form.get(), &MainWindow::FrameCompleted, [this] { ++frames; });
  }
  void Send(const std::vector<std::string>& records) {
    frames = 0;
    for (const std::string& r : records) sender.Send(r.data(), r.size());
    sender.Send("*", 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return frames > 0; }));
  }
  // A record at map (east, north) of the Caucasus fixture: scene (east - 155, north + 465).
  static std::string Unit(char coalition, double east, double north, const char* type) {
    char text[96];
    std::snprintf(text, sizeof text, "%c;%.3f;0;%.3f;%s;", coalition, north, east, type);
    return text;
  }

  ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  MessageBoxWatcher boxes;
  std::unique_ptr<MainWindow> form;
  view::SceneViewer* viewer = nullptr;
  telemetry::UdpSocket sender;
  int frames = 0;
};

TEST_F(LabelsWindowTest, AFormationsLabelsShowOnScreenWithoutOverlap) {
  Open("Labels=1\n");
  // The own unit over the sea at scene (400, 300) and four fighters 20 pixels apart beside it.
  std::vector<std::string> records = {Unit('0', 555, -165, "1;1;1")};
  for (int k = 1; k <= 4; ++k) records.push_back(Unit('1', 555 - 20.0 * k, -165 + (k % 2) * 20.0, "9;1;1"));
  Send(records);
  const view::ToolsPicture picture = form->Session().ToolsDrawing();
  const std::size_t labels = picture.unitLabels.texts.size();
  ASSERT_EQ(labels, 5u);
  const std::vector<PixelBox> onScreen = BoxesOn(viewer->RenderToImage());
  // Every label is one box of its own: two that overlapped would show as one area.
  ASSERT_EQ(onScreen.size(), labels);
  for (const view::ToolsPicture::Text& text : picture.unitLabels.texts) {
    // The box around the text's first pixel, one to one.
    const int x = static_cast<int>(text.x), y = static_cast<int>(text.y);
    const auto found = std::find_if(onScreen.begin(), onScreen.end(), [&](const PixelBox& b) {
      return b.left <= x && x <= b.right && b.top <= y && y <= b.bottom;
    });
    ASSERT_NE(found, onScreen.end()) << x << ", " << y;
    EXPECT_NEAR(found->left, x - 2, 1);
    EXPECT_NEAR(found->top, y - 2, 1);
  }
  for (std::size_t i = 0; i < onScreen.size(); ++i)
    for (std::size_t j = i + 1; j < onScreen.size(); ++j) {
      const PixelBox& a = onScreen[i];
      const PixelBox& b = onScreen[j];
      EXPECT_TRUE(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
    }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(LabelsWindowTest, TheWarningsRedTextComesWithTheFrameThatEntersTheRing) {
  Open("ThreatWarning=1\nSide=red\nThreatSound=1\n");
  ASSERT_TRUE(form->Item("ThreatWarningItem")->isChecked());
  const int w = viewer->width();
  // Red pixels along the view's top in its middle half, where the warning's text runs.
  auto redAtTop = [&] {
    const QImage img = viewer->RenderToImage();
    int red = 0;
    for (int x = w / 4; x < 3 * w / 4; ++x)
      for (int y = 5; y < 24; ++y) red += IsRed(img.pixelColor(x, y));
    return red;
  };
  // A blue launcher at map (555, -165) with a 40 km ring; the own unit flies in along its radius.
  auto at = [&](double distance) {
    Send({Unit('0', 555 - distance, -165, "1;1;1"), Unit('2', 555, -165, "9;4;2")});
  };
  at(45);
  EXPECT_EQ(redAtTop(), 0);
  at(39.5);
  EXPECT_GT(redAtTop(), 20);
  EXPECT_EQ(form->Sound()->Plays(), 1);
  at(40.5);  // inside the margin: still warned, no second tone
  EXPECT_GT(redAtTop(), 20);
  EXPECT_EQ(form->Sound()->Plays(), 1);
  at(41);
  EXPECT_EQ(redAtTop(), 0);
  at(30);
  EXPECT_GT(redAtTop(), 20);
  EXPECT_EQ(form->Sound()->Plays(), 2);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(LabelsWindowTest, TurningTheWarningOnWithoutASideAsksOnceAndKeepsTheAnswer) {
  Open("");
  // The test's answer: BLUE, clicked before the box would be closed without one.
  vostrell::testing::MessageBoxSink clickBlue = [&](const QString& text) {
    boxes.texts.append(text);
    QMetaObject::invokeMethod(
        qApp,
        [] {
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (auto* blue = box->findChild<QPushButton*>(kSideBlueButton)) blue->click();
        },
        Qt::QueuedConnection);
  };
  vostrell::testing::MessageBoxSink* watcher = vostrell::testing::ExpectedMessageBoxes();
  vostrell::testing::ExpectedMessageBoxes() = &clickBlue;
  form->RunCommand(session::MenuCommand::ToggleThreatWarning);
  vostrell::testing::ExpectedMessageBoxes() = watcher;
  EXPECT_EQ(boxes.texts, QStringList{"WHICH COALITION DOES YOUR AIRCRAFT FLY WITH?"});
  EXPECT_EQ(form->Session().CurrentSettings().tools.side, session::OwnSide::Blue);
  EXPECT_TRUE(form->Item("ThreatWarningItem")->isChecked());
  // Off and on again: no question.
  form->RunCommand(session::MenuCommand::ToggleThreatWarning);
  form->RunCommand(session::MenuCommand::ToggleThreatWarning);
  EXPECT_EQ(boxes.texts.size(), 1);
  // The close keeps the side with the other tools.
  form->close();
  const std::string ini = folder.ReadFile("vostrell.ini");
  EXPECT_NE(ini.find("\nThreatWarning=1\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\nSide=blue\n"), std::string::npos) << ini;
}

}  // namespace
}  // namespace vostrell::app
