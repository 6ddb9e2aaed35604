// The page in a real headless Chromium against the real window on the bundled Caucasus terrain,
// with frames sent over real UDP: the key, the map's pixels against the window's, units in their
// colours at their places, pan and zoom by real input events, following the own aircraft and the
// position readout.
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "chromium_driver.h"
#include "view/gl/scene_viewer.h"
#include "web_test_support.h"

namespace vostrell::web {
namespace {

using vostrell::testing::Chromium;
using vostrell::testing::EqualShare;
using vostrell::testing::ProcessFor;
using vostrell::testing::ProcessUntil;
using vostrell::testing::ScratchFolder;
using vostrell::testing::WebWindow;

// Three units near Batumi: own at scene (445, 165), red at (545, 215), blue at (345, 265) at the
// scale a load ends on.
const std::vector<std::string> kUnits = {"0;-300;45;600;1;1;1;", "1;-250;90;700;1;1;1;",
                                         "2;-200;180;500;1;1;1;"};
const std::vector<std::string> kMoved = {"0;-290;45;620;1;1;1;", "1;-240;90;720;1;1;1;",
                                         "2;-190;180;520;1;1;1;"};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!view::SceneViewer::Supported()) GTEST_SKIP() << "the window's map needs a display with GL";
    if (Chromium::Executable().isEmpty()) GTEST_SKIP() << "Debian's chromium is not installed";
    window = std::make_unique<WebWindow>(folder, ExtraSettings());
    ASSERT_TRUE(window->form) << "the window did not come up";
    ASSERT_TRUE(window->Web()) << "the web view did not start";
    viewer = window->form->Viewer();
    width = viewer->width();
    height = viewer->height();
    std::string error;
    ASSERT_TRUE(browser.Start(width, height, error)) << error;
  }
  // Settings sections after the web view's.
  virtual std::string ExtraSettings() const { return {}; }
  void TearDown() override {
    if (window && window->Web()) {
      EXPECT_TRUE(browser.Exceptions().isEmpty()) << browser.Exceptions().join("\n").toStdString();
    }
  }

  QJsonObject Status() { return browser.Evaluate(QStringLiteral("window.vostrell.status()")).toObject(); }
  // Waits until the page shows the map with every tile it needs drawn.
  bool Settled() {
    int quiet = 0;
    return ProcessUntil(
        [&] {
          const QJsonObject s = Status();
          const bool done = s.value(QStringLiteral("connected")).toBool() &&
                            !s.value(QStringLiteral("step")).isNull() &&
                            s.value(QStringLiteral("tilesPending")).toInt(-1) == 0;
          quiet = done ? quiet + 1 : 0;
          ProcessFor(30);
          return quiet >= 3;
        },
        30000);
  }
  bool OpenPage() { return browser.Navigate(window->Url()) && Settled(); }
  QImage Page() { return browser.Screenshot(); }
  QImage Window() { return viewer->RenderToImage().convertToFormat(QImage::Format_RGB32); }
  // What differs on purpose: the scale bar and count (bottom left) and the page's buttons.
  std::vector<QRect> Overlays() {
    const QJsonObject bar =
        browser
            .Evaluate(
                QStringLiteral("(() => { const r = document.getElementById('bar').getBoundingClientRect();"
                               " return {x: r.left, y: r.top, w: r.width, h: r.height}; })()"))
            .toObject();
    return {QRect(0, height - 34, 260, 34),
            QRect(static_cast<int>(bar.value(QStringLiteral("x")).toDouble()) - 2,
                  static_cast<int>(bar.value(QStringLiteral("y")).toDouble()) - 2,
                  static_cast<int>(bar.value(QStringLiteral("w")).toDouble()) + 4,
                  static_cast<int>(bar.value(QStringLiteral("h")).toDouble()) + 4)};
  }
  QPointF ScreenOf(double xKm, double yKm) {
    const QJsonObject p =
        browser
            .Evaluate(
                QStringLiteral("window.vostrell.screenOf(%1, %2)").arg(xKm, 0, 'g', 17).arg(yKm, 0, 'g', 17))
            .toObject();
    return {p.value(QStringLiteral("x")).toDouble(), p.value(QStringLiteral("y")).toDouble()};
  }
  QPointF ButtonCentre(const char* id) {
    const QJsonObject r =
        browser
            .Evaluate(QStringLiteral("(() => { const r = document.getElementById('%1')"
                                     ".getBoundingClientRect(); return {x: r.left + r.width / 2,"
                                     " y: r.top + r.height / 2}; })()")
                          .arg(QLatin1String(id)))
            .toObject();
    return {r.value(QStringLiteral("x")).toDouble(), r.value(QStringLiteral("y")).toDouble()};
  }
  void Click(QPointF p) {
    browser.Mouse("mouseMoved", p.x(), p.y());
    browser.Mouse("mousePressed", p.x(), p.y(), "left", 1, 0, 1);
    browser.Mouse("mouseReleased", p.x(), p.y(), "left", 0, 0, 1);
  }
  // The window's pixels are drawn anew and the page has heard of the window's new view (the web view
  // tells its clients on the next turn of the event loop, and a busy machine can take a while).
  void WindowViewChanged() {
    viewer->update();
    const session::ViewPlacement at = window->Session().Placement();
    const bool heard = ProcessUntil(
        [&] {
          const QJsonObject w = Status().value(QStringLiteral("window")).toObject();
          const auto near = [](double a, double b) {
            return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
          };
          return !w.isEmpty() && near(w.value(QStringLiteral("cameraX")).toDouble(), at.cameraX) &&
                 near(w.value(QStringLiteral("cameraY")).toDouble(), at.cameraY) &&
                 near(w.value(QStringLiteral("scale")).toDouble(), at.viewScale);
        },
        10000);
    ASSERT_TRUE(heard) << "the page did not hear of the window's view";
    ProcessFor(50);
  }
  bool PageHasFrame(int units) {
    return ProcessUntil([&] { return Status().value(QStringLiteral("units")).toInt() == units; }, 5000);
  }
  // The page has painted the web view's newest frame.
  bool PageDrewNewest() {
    const auto newest = static_cast<int>(window->Web()->FrameSequence());
    return ProcessUntil(
        [&] {
          return browser
              .Evaluate(QStringLiteral("window.vostrell.paints.some(p => p.sequence === %1)").arg(newest))
              .toBool();
        },
        5000);
  }

  ScratchFolder folder{"browser"};
  std::unique_ptr<WebWindow> window;
  view::SceneViewer* viewer = nullptr;
  int width = 0, height = 0;
  Chromium browser;
};

TEST_F(BrowserTest, WithoutTheKeyThereIsNothingButForbidden) {
  for (const QString& key : {QString(), QStringLiteral("0123"), QStringLiteral("x").repeated(32)}) {
    ASSERT_TRUE(browser.Navigate(window->Url(key)));
    EXPECT_EQ(browser.Evaluate(QStringLiteral("document.body.innerText.trim()")).toString(),
              QStringLiteral("Forbidden"));
    EXPECT_FALSE(browser.Evaluate(QStringLiteral("!!document.getElementById('map')")).toBool());
  }
}

// The pixel check: the page and the window at the same scale and centre.
TEST_F(BrowserTest, TheMapIsTheWindowsPixelForPixelAtEveryScaleAndCentre) {
  ASSERT_TRUE(OpenPage());
  struct Move {
    const char* name;
    int zoomSteps;   // window zoom steps (in > 0)
    int panX, panY;  // then a pan of the window by dragging, in pixels
  };
  const Move moves[] = {{"zoomed in twice", 2, 0, 0},
                        {"as loaded", 0, 0, 0},
                        {"panned", 0, -137, 61},
                        {"zoomed in again", 1, 0, 0},
                        {"zoomed out four", -4, 33, -20}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    for (int i = 0; i < m.zoomSteps; ++i) window->form->RunCommand(session::MenuCommand::ZoomIn);
    for (int i = 0; i > m.zoomSteps; --i) window->form->RunCommand(session::MenuCommand::ZoomOut);
    if (m.panX != 0 || m.panY != 0) {
      session::MapSession& s = window->Session();
      s.PointerDown(400, 300);
      s.PointerMove(static_cast<float>(400 + m.panX), static_cast<float>(300 + m.panY));
      s.PointerUp();
    }
    ASSERT_NO_FATAL_FAILURE(WindowViewChanged());
    browser.Evaluate(QStringLiteral("window.vostrell.centreOnWindow()"));
    ASSERT_TRUE(Settled());
    const QImage page = Page(), shown = Window();
    ASSERT_EQ(page.size(), shown.size());
    QImage difference;
    const double share = EqualShare(page, shown, 8, Overlays(), &difference);
    EXPECT_GE(share, 0.99) << share;
    std::printf("%s: %.4f of the map's pixels equal within 8\n", m.name, share);
    if (share < 0.99) {
      page.save(QDir::temp().filePath(QStringLiteral("vostrell-web-page.png")));
      shown.save(QDir::temp().filePath(QStringLiteral("vostrell-web-window.png")));
      difference.save(QDir::temp().filePath(QStringLiteral("vostrell-web-difference.png")));
    }
  }
}

TEST_F(BrowserTest, UnitsShowInTheirColoursMoveWithTheNextFrameAndGoWithQuit) {
  ASSERT_TRUE(OpenPage());
  const QImage empty = Page();
  ASSERT_TRUE(window->SendFrame(kUnits));
  ASSERT_TRUE(PageHasFrame(3));
  ASSERT_TRUE(PageDrewNewest());
  ProcessFor(200);
  const QImage withUnits = Page();
  const QImage shown = Window();
  ASSERT_EQ(window->Units().size(), 3u);
  // Around each unit the page shows an icon where the window shows it, in the window's colours: the
  // pixels that differ from the bare map lie about the same point, with about the same mean colour.
  const auto check = [&](const QImage& page, const QImage& windowShot,
                         const std::vector<session::ShownUnit>& units, bool present) {
    for (const session::ShownUnit& u : units) {
      const QPointF at = ScreenOf(u.xKm, u.yKm);
      const QRect box(static_cast<int>(at.x()) - 10, static_cast<int>(at.y()) - 10, 21, 21);
      struct Sum {
        int n = 0;
        double x = 0, y = 0, r = 0, g = 0, b = 0;
        void Add(int px, int py, QRgb c) {
          ++n;
          x += px, y += py, r += qRed(c), g += qGreen(c), b += qBlue(c);
        }
      } onPage, inWindow;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
          const QRgb p = page.pixel(x, y), e = empty.pixel(x, y), w = windowShot.pixel(x, y);
          if (p != e) onPage.Add(x, y, p);
          if (w != e) inWindow.Add(x, y, w);
        }
      SCOPED_TRACE(u.coalitionColour);
      if (!present) {
        EXPECT_EQ(onPage.n, 0);
        continue;
      }
      ASSERT_GT(onPage.n, 30);
      ASSERT_GT(inWindow.n, 30);
      EXPECT_NEAR(onPage.x / onPage.n, inWindow.x / inWindow.n, 1.5);
      EXPECT_NEAR(onPage.y / onPage.n, inWindow.y / inWindow.n, 1.5);
      EXPECT_NEAR(onPage.r / onPage.n, inWindow.r / inWindow.n, 24);
      EXPECT_NEAR(onPage.g / onPage.n, inWindow.g / inWindow.n, 24);
      EXPECT_NEAR(onPage.b / onPage.n, inWindow.b / inWindow.n, 24);
      EXPECT_NEAR(onPage.n, inWindow.n, inWindow.n / 4.0);
    }
  };
  check(withUnits, shown, window->Units(), true);
  const std::vector<session::ShownUnit> before = window->Units();
  // The next frame moves them: the old places show the bare map again.
  ASSERT_TRUE(window->SendFrame(kMoved));
  ASSERT_TRUE(PageHasFrame(3));
  ASSERT_TRUE(PageDrewNewest());
  ProcessFor(200);
  const QImage moved = Page();
  check(moved, shown, before, false);
  check(moved, Window(), window->Units(), true);
  moved.save(QString::fromStdString((std::filesystem::path(VOSTRELL_BINARY_DIR) / "web.png").string()));
  // "quit" hides them all.
  window->SendQuit();
  ASSERT_TRUE(PageHasFrame(0));
  ASSERT_TRUE(PageDrewNewest());
  ProcessFor(200);
  check(Page(), Window(), window->Units(), false);
}

TEST_F(BrowserTest, DragPansAndTheWheelZoomsInTheWindowsSteps) {
  ASSERT_TRUE(OpenPage());
  const QJsonObject before = Status();
  const QImage first = Page();
  browser.Drag(400, 300, 300, 250);
  ASSERT_TRUE(Settled());
  const QJsonObject after = Status();
  EXPECT_EQ(after.value(QStringLiteral("ox")).toInt(), before.value(QStringLiteral("ox")).toInt() + 100);
  EXPECT_EQ(after.value(QStringLiteral("oy")).toInt(), before.value(QStringLiteral("oy")).toInt() - 50);
  // The map moved by whole pixels: the same pixels, shifted.
  const QImage panned = Page();
  long same = 0, counted = 0;
  for (int y = 60; y < height - 100; ++y)
    for (int x = 0; x < width - 300; ++x) {
      ++counted;
      same += panned.pixel(x, y) == first.pixel(x + 100, y + 50);
    }
  EXPECT_GE(static_cast<double>(same) / static_cast<double>(counted), 0.999);
  const int step = after.value(QStringLiteral("step")).toInt();
  browser.Mouse("mouseWheel", 400, 300, "none", 0, -120);
  ASSERT_TRUE(ProcessUntil([&] { return Status().value(QStringLiteral("step")).toInt() == step + 1; }, 3000));
  browser.Mouse("mouseWheel", 400, 300, "none", 0, 120);
  browser.Mouse("mouseWheel", 400, 300, "none", 0, 120);
  ASSERT_TRUE(ProcessUntil([&] { return Status().value(QStringLiteral("step")).toInt() == step - 1; }, 3000));
  ASSERT_TRUE(Settled());
  // One step out of the window's own: the same picture as the window after one ZoomOut.
  window->form->RunCommand(session::MenuCommand::ZoomOut);
  ASSERT_NO_FATAL_FAILURE(WindowViewChanged());
  browser.Evaluate(QStringLiteral("window.vostrell.centreOnWindow()"));
  ASSERT_TRUE(Settled());
  EXPECT_GE(EqualShare(Page(), Window(), 8, Overlays()), 0.99);
}

TEST_F(BrowserTest, FollowKeepsTheOwnAircraftInTheMiddle) {
  ASSERT_TRUE(OpenPage());
  Click(ButtonCentre("follow"));
  ASSERT_TRUE(ProcessUntil([&] { return Status().value(QStringLiteral("follow")).toBool(); }, 3000));
  for (const auto& frame : {kUnits, kMoved}) {
    ASSERT_TRUE(window->SendFrame(frame));
    const session::ShownUnit own = window->Units().front();
    ASSERT_EQ(own.coalitionColour, 0xFFFFFFu);
    ASSERT_TRUE(ProcessUntil(
        [&] {
          const QPointF at = ScreenOf(own.xKm, own.yKm);
          return std::abs(at.x() - width / 2.0) <= 1 && std::abs(at.y() - height / 2.0) <= 1;
        },
        3000));
  }
  // A drag leaves follow.
  browser.Drag(200, 200, 260, 230);
  EXPECT_FALSE(Status().value(QStringLiteral("follow")).toBool());
}

TEST_F(BrowserTest, TheReadoutAtAPointIsTheWindowsPositionReadout) {
  ASSERT_TRUE(OpenPage());
  ASSERT_TRUE(window->SendFrame(kUnits));
  ASSERT_TRUE(PageHasFrame(3));
  window->form->RunCommand(session::MenuCommand::TogglePosition);
  struct Point {
    int x, y;
  };
  for (const Point p : {Point{300, 200}, Point{612, 377}, Point{40, 500}}) {
    SCOPED_TRACE(p.x);
    browser.Mouse("mouseMoved", p.x, p.y);
    window->Session().PointerMove(static_cast<float>(p.x), static_cast<float>(p.y));
    QString expected = QString::fromStdU16String(window->Session().PositionReadout());
    expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(
        ProcessUntil([&] { return Status().value(QStringLiteral("readout")).toString() == expected; }, 3000))
        << Status().value(QStringLiteral("readout")).toString().toStdString() << " vs "
        << expected.toStdString();
  }
}

TEST_F(BrowserTest, NoDataWhenFramesStopAndConnectionLostWhileTheServerIsAway) {
  ASSERT_TRUE(OpenPage());
  ASSERT_TRUE(window->SendFrame(kUnits));
  ASSERT_TRUE(PageHasFrame(3));
  EXPECT_EQ(Status().value(QStringLiteral("noData")).toString(), QString());
  // No frame for more than three seconds: the page counts the seconds.
  EXPECT_TRUE(ProcessUntil(
      [&] { return Status().value(QStringLiteral("noData")).toString() == QStringLiteral("NO DATA 3 s"); },
      6000))
      << Status().value(QStringLiteral("noData")).toString().toStdString();
  ASSERT_TRUE(window->SendFrame(kMoved));
  EXPECT_TRUE(
      ProcessUntil([&] { return Status().value(QStringLiteral("noData")).toString().isEmpty(); }, 3000));
  // The program goes away and comes back on the same port: the page says so, and reconnects.
  web::WebView* web = window->Web();
  web->Stop();
  EXPECT_TRUE(ProcessUntil([&] { return Status().value(QStringLiteral("lost")).toBool(); }, 5000));
  EXPECT_FALSE(Status().value(QStringLiteral("connected")).toBool());
  QString error;
  ASSERT_TRUE(web->Start(error)) << error.toStdString();
  EXPECT_TRUE(ProcessUntil(
      [&] {
        const QJsonObject s = Status();
        return s.value(QStringLiteral("connected")).toBool() && !s.value(QStringLiteral("lost")).toBool();
      },
      10000));
  // The frames come again.
  ASSERT_TRUE(window->SendFrame(kUnits));
  EXPECT_TRUE(PageHasFrame(3));
}

TEST_F(BrowserTest, AirfieldTextsOnHover) {
  ASSERT_TRUE(OpenPage());
  const QJsonArray markers = web::WebView::MarkersOf(window->Web()->StateMessage());
  ASSERT_GT(markers.size(), 5);
  int checked = 0;
  for (const QJsonValue& value : markers) {
    const QJsonObject m = value.toObject();
    const QPointF at =
        ScreenOf(m.value(QStringLiteral("x")).toDouble(), m.value(QStringLiteral("y")).toDouble());
    if (at.x() < 20 || at.y() < 60 || at.x() > width - 20 || at.y() > height - 40) continue;
    const QString title = m.value(QStringLiteral("text1")).toString();
    if (title.isEmpty()) continue;
    browser.Mouse("mouseMoved", at.x(), at.y());
    EXPECT_TRUE(ProcessUntil(
        [&] { return Status().value(QStringLiteral("marker")).toString().startsWith(title); }, 3000))
        << title.toStdString();
    if (++checked == 3) break;
  }
  EXPECT_EQ(checked, 3);
  // Away from every marker there is no text.
  browser.Mouse("mouseMoved", 5, 70);
  EXPECT_TRUE(
      ProcessUntil([&] { return Status().value(QStringLiteral("marker")).toString().isEmpty(); }, 3000));
}

// The unit labels and the threat warning on the page: the window's texts beside the page's icons,
// placed by the window's rule, and the warning in the first picture of the frame that enters a ring.
class BrowserLabelsTest : public BrowserTest {
 protected:
  std::string ExtraSettings() const override { return "[Tools]\nLabels=1\nThreatWarning=1\nSide=red\n"; }
  // A record at map (east, north).
  static std::string Unit(char coalition, double east, double north, const char* type) {
    char text[96];
    std::snprintf(text, sizeof text, "%c;%.3f;0;%.3f;%s;", coalition, north, east, type);
    return text;
  }
  QJsonObject Labels() { return browser.Evaluate(QStringLiteral("window.vostrell.labels()")).toObject(); }
  // Waits until the page has drawn the web view's newest frame.
};

// The labels' pale box (255, 255, 240).
bool IsLabelBox(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 230 && qBlue(c) < 250; }

TEST_F(BrowserLabelsTest, TheTypeTextsStandBesideTheIconsWithoutOverlap) {
  ASSERT_TRUE(OpenPage());
  const QImage empty = Page();
  // The own fighter and a red one 40 km east: the own label's first place (right) would cover the
  // red icon.
  ASSERT_TRUE(window->SendFrame(
      {Unit('0', 600, -300, "1;1;1"), Unit('1', 640, -300, "1;1;1"), Unit('1', 560, -330, "9;4;2")}));
  ASSERT_TRUE(PageHasFrame(3));
  ASSERT_TRUE(PageDrewNewest());
  ProcessFor(200);
  // The window's own label texts for the same frame.
  QStringList expected;
  for (const auto& t : window->Session().ToolsDrawing().unitLabels.texts)
    expected << QString::fromStdU16String(t.text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  expected.sort();
  ASSERT_EQ(expected.size(), 3);
  EXPECT_TRUE(expected.contains(QStringLiteral("Air-superiority fighter, twin engine")));
  EXPECT_TRUE(expected.contains(QStringLiteral("Medium-range missile launcher")));
  const QJsonObject report = Labels();
  const QJsonArray drawn = report.value(QStringLiteral("drawn")).toArray();
  const QJsonArray icons = report.value(QStringLiteral("icons")).toArray();
  QStringList onPage;
  for (const QJsonValue& v : drawn) onPage << v.toObject().value(QStringLiteral("text")).toString();
  onPage.sort();
  EXPECT_EQ(onPage, expected);
  EXPECT_EQ(report.value(QStringLiteral("hidden")).toString(), QString());
  ASSERT_EQ(icons.size(), 3);
  const auto box = [](const QJsonObject& b) {
    return QRectF(b.value(QStringLiteral("x")).toDouble(), b.value(QStringLiteral("y")).toDouble(),
                  b.value(QStringLiteral("w")).toDouble(), b.value(QStringLiteral("h")).toDouble());
  };
  // Each label beside an icon (the innermost ring touches it), none over another label or an icon.
  for (int a = 0; a < drawn.size(); ++a) {
    const QRectF la = box(drawn[a].toObject().value(QStringLiteral("box")).toObject());
    for (int b = a + 1; b < drawn.size(); ++b)
      EXPECT_FALSE(la.intersects(box(drawn[b].toObject().value(QStringLiteral("box")).toObject())));
    bool beside = false;
    for (const QJsonValue& i : icons) {
      const QRectF icon = box(i.toObject());
      EXPECT_FALSE(la.intersects(icon));
      beside = beside || la.intersects(icon.adjusted(-4, -4, 4, 4));
    }
    EXPECT_TRUE(beside) << drawn[a].toObject().value(QStringLiteral("text")).toString().toStdString();
  }
  // The pixels: every drawn label is an area of box pixels of its own, where the bare map had none
  // (two that overlapped would show as one area).
  const QImage page = Page();
  std::vector<char> mark(static_cast<std::size_t>(page.width() * page.height()), 0);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      mark[static_cast<std::size_t>(y * page.width() + x)] =
          IsLabelBox(page.pixel(x, y)) && page.pixel(x, y) != empty.pixel(x, y);
  std::vector<QRect> areas;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      if (!mark[static_cast<std::size_t>(y * page.width() + x)]) continue;
      QRect area(x, y, 1, 1);
      int pixels = 0;
      std::vector<std::pair<int, int>> stack{{x, y}};
      mark[static_cast<std::size_t>(y * page.width() + x)] = 0;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++pixels;
        area = area.united(QRect(px, py, 1, 1));
        for (const auto& [nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
          if (nx < 0 || ny < 0 || nx >= page.width() || ny >= page.height()) continue;
          char& m = mark[static_cast<std::size_t>(ny * page.width() + nx)];
          if (!m) continue;
          m = 0;
          stack.push_back({nx, ny});
        }
      }
      if (pixels > 30) areas.push_back(area);
    }
  ASSERT_EQ(areas.size(), static_cast<std::size_t>(drawn.size()));
  for (const QJsonValue& v : drawn) {
    const QRectF b = box(v.toObject().value(QStringLiteral("box")).toObject());
    const auto inside = std::count_if(areas.begin(), areas.end(), [&](const QRect& area) {
      return std::abs(area.left() - b.left()) <= 1.5 && std::abs(area.top() - b.top()) <= 1.5 &&
             std::abs(area.right() + 1 - b.right()) <= 1.5 && std::abs(area.bottom() + 1 - b.bottom()) <= 1.5;
    });
    EXPECT_EQ(inside, 1) << v.toObject().value(QStringLiteral("text")).toString().toStdString();
  }
  // Labels off in the window: none on the page.
  window->form->RunCommand(session::MenuCommand::LabelsOff);
  ASSERT_TRUE(
      ProcessUntil([&] { return Labels().value(QStringLiteral("drawn")).toArray().isEmpty(); }, 3000));
}

TEST_F(BrowserLabelsTest, TheWarningComesWithTheFrameThatEntersTheRing) {
  ASSERT_TRUE(OpenPage());
  const int w = width;
  auto redAtTop = [&] {
    const QImage img = Page();
    int red = 0;
    for (int x = w / 4; x < 3 * w / 4; ++x)
      for (int y = 5; y < 24; ++y) {
        const QRgb c = img.pixel(x, y);
        red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
      }
    return red;
  };
  // A blue launcher with a 40 km ring; the own fighter flies in along its radius.
  struct Step {
    double distance;
    bool warned;
  };
  for (const Step step :
       {Step{45, false}, Step{39.5, true}, Step{40.5, true}, Step{41, false}, Step{30, true}}) {
    SCOPED_TRACE(step.distance);
    ASSERT_TRUE(
        window->SendFrame({Unit('0', 700 - step.distance, -300, "1;1;1"), Unit('2', 700, -300, "9;4;2")}));
    const session::ThreatWarning& threat = window->Session().Threat();
    ASSERT_EQ(threat.active, step.warned);
    ASSERT_TRUE(PageDrewNewest());
    // The first picture of that frame already shows the warning's text (or none).
    const QString first =
        browser
            .Evaluate(QStringLiteral("window.vostrell.paints.find(p => p.sequence === %1).threat")
                          .arg(window->Web()->FrameSequence()))
            .toString();
    EXPECT_EQ(first, step.warned ? QString::fromStdU16String(threat.text) : QString());
    if (step.warned) {
      EXPECT_TRUE(first.startsWith(QStringLiteral("THREAT  Medium-range missile launcher")))
          << first.toStdString();
      EXPECT_GT(redAtTop(), 20);
    } else {
      EXPECT_EQ(redAtTop(), 0);
    }
  }
}

}  // namespace
}  // namespace vostrell::web
