// The unit list panel in the real window under a display: docked, it widens the window by its
// width where the screen has room so the map keeps its size, and narrows the map where it has none;
// it docks at either side and its columns fit their texts; it lists the units of the latest frame
// sent over real UDP, sorts by a header, filters by what is typed, centres the view on a
// double-clicked unit, hands the rows over at most 4 times a second however fast frames come, and
// its close button turns the list off. Skipped where GL cannot run (no display).
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "app/unit_list_panel.h"
#include "app_test_support.h"
#include "telemetry/datagram.h"
#include "telemetry/udp_socket.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

using vostrell::testing::MessageBoxWatcher;
using vostrell::testing::ProcessEventsUntil;
using vostrell::testing::ScratchFolder;

// The shown (sorted and filtered) table as text, one row a line, cells joined by "|".
QStringList Shown(const QTableView& table, int column) {
  QStringList rows;
  for (int r = 0; r < table.model()->rowCount(); ++r)
    rows << table.model()->index(r, column).data().toString();
  return rows;
}

TEST(UnitListWindowTest, PanelWidensTheWindowListsSortsFiltersAndCentres) {
  if (!view::SceneViewer::Supported()) GTEST_SKIP() << "no display for GL";
  ScratchFolder folder("unit-list-window");
  folder.WriteFile("QEL_NTTR/unit_types.txt", "9 4 2 samA sam 40km Medium-range missile launcher\n");
  MessageBoxWatcher boxes;
  const std::unique_ptr<MainWindow> window = vostrell::testing::OpenOnFixtureTerrains(folder);
  ASSERT_TRUE(window);
  MainWindow& form = *window;
  view::SceneViewer& viewer = *form.Viewer();
  UnitListPanel& panel = *form.UnitList();
  EXPECT_TRUE(panel.isHidden());
  EXPECT_FALSE(form.Item("UnitListItem")->isChecked());

  // Showing the docked panel widens the window by the panel's width where the screen has room, so
  // the map keeps its size; closing it gives the width back. Where the screen has no room the
  // window keeps its width and the map gives up the panel's.
  const int screenWidth = form.screen()->availableGeometry().width();
  struct Opening {
    int windowWidth;
    bool room;
  } openings[] = {{400, true}, {screenWidth, false}};
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.windowWidth);
    form.move(form.screen()->availableGeometry().topLeft());
    form.resize(o.windowWidth, form.height());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.frameGeometry().width() == o.windowWidth; }));
    const QSize windowBefore = form.size();
    const int mapBefore = viewer.width();
    form.Item("UnitListItem")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel.isVisible() && panel.width() > 100; }));
    ProcessEventsUntil([] { return false; }, 100);  // the layout settles
    EXPECT_TRUE(form.Item("UnitListItem")->isChecked());
    EXPECT_FALSE(panel.isFloating());
    EXPECT_GE(panel.geometry().left(), viewer.geometry().right());
    EXPECT_EQ(form.height(), windowBefore.height());
    EXPECT_EQ(form.Session().ViewWidth(), viewer.width());
    if (o.room) {
      EXPECT_EQ(viewer.width(), mapBefore);
      EXPECT_GT(form.width(), windowBefore.width() + panel.width() - 1);
      EXPECT_LE(form.width(), windowBefore.width() + panel.width() + 20);  // and the dock's separator
    } else {
      EXPECT_EQ(form.size(), windowBefore);
      EXPECT_LE(viewer.width() + panel.width(), form.width());
      EXPECT_GT(viewer.width() + panel.width(), form.width() - 20);  // the map gave up the panel's width
    }
    if (o.room) {
      form.Item("UnitListItem")->trigger();
      ASSERT_TRUE(ProcessEventsUntil([&] { return panel.isHidden() && form.size() == windowBefore; }));
      EXPECT_EQ(viewer.width(), mapBefore);
    }
  }
  // Every column's header shows whole.
  QTableView& table = *panel.Table();
  for (int c = 0; c < table.model()->columnCount(); ++c) {
    const QString header = table.model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_GE(table.columnWidth(c), table.horizontalHeader()->fontMetrics().horizontalAdvance(header))
        << header.toStdString();
  }
  // Qt's own dock behaviour: the panel floats as a window of its own and docks at either side.
  EXPECT_TRUE(panel.features().testFlag(QDockWidget::DockWidgetFloatable));
  EXPECT_TRUE(panel.features().testFlag(QDockWidget::DockWidgetMovable));
  EXPECT_TRUE(panel.isAreaAllowed(Qt::LeftDockWidgetArea));
  EXPECT_TRUE(panel.isAreaAllowed(Qt::RightDockWidgetArea));
  form.addDockWidget(Qt::LeftDockWidgetArea, &panel);
  panel.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return panel.geometry().right() <= viewer.geometry().left(); }));
  form.addDockWidget(Qt::RightDockWidgetArea, &panel);
  panel.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return panel.geometry().left() >= viewer.geometry().right(); }));
  const QSize windowBefore = form.size();
  const int mapBefore = viewer.width() + panel.width();

  // A frame over real UDP: the own unit, a red launcher 10 km east, a blue unit south-west of it.
  // Scene = map + (-155, 465) on the fixture terrain at scale 1.
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form.Listener().BoundPort()));
  int frames = 0;
  QObject::connect(&form, &MainWindow::FrameCompleted, [&] { ++frames; });
  auto sendFrame = [&](double blueEast) {
    const std::string blue = "2;-185;0;" + std::to_string(blueEast) + ";7;7;7;";
    for (const std::string& t :
         {std::string("0;-165;0;555;1;1;1;"), std::string("1;-165;0;565;9;4;2;"), blue, std::string("*")})
      sender.Send(t.data(), t.size());
  };
  sendFrame(545);
  ASSERT_TRUE(ProcessEventsUntil([&] { return table.model()->rowCount() == 3; }));
  EXPECT_EQ(Shown(table, 0), (QStringList{">I<", "RED", "BLUE"}));
  EXPECT_EQ(Shown(table, 1), (QStringList{"1.1.1", "Medium-range missile launcher", "7.7.7"}));
  // Bearings are true: the grid bearings (red 090°, blue 206.6°) turned by the same meridian
  // convergence.
  const QStringList bearings = Shown(table, 4);
  EXPECT_EQ(bearings[0], "");
  const double red = bearings[1].chopped(1).toDouble(), blue = bearings[2].chopped(1).toDouble();
  EXPECT_NEAR(red - 90, blue - 206.57, 1.01);
  EXPECT_LT(std::abs(red - 90), 10);
  EXPECT_EQ(panel.windowTitle(), "UNIT LIST");

  // Sorting by distance: the own unit (no distance) first, then nearest first; descending reverses.
  table.horizontalHeader()->setSortIndicator(5, Qt::AscendingOrder);
  EXPECT_EQ(Shown(table, 0), (QStringList{">I<", "RED", "BLUE"}));  // 10 km, then 28.3 km
  table.horizontalHeader()->setSortIndicator(5, Qt::DescendingOrder);
  EXPECT_EQ(Shown(table, 0), (QStringList{"BLUE", "RED", ">I<"}));
  table.horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);  // longitude: west to east
  EXPECT_EQ(Shown(table, 0), (QStringList{"BLUE", ">I<", "RED"}));

  // Typing filters; Russian follows the language commands, texts and the filter with it.
  QTest::keyClicks(panel.FilterField(), "missile");
  EXPECT_EQ(Shown(table, 0), (QStringList{"RED"}));
  panel.FilterField()->clear();
  EXPECT_EQ(table.model()->rowCount(), 3);
  form.Item("RU1")->trigger();
  ASSERT_TRUE(ProcessEventsUntil([&] { return panel.windowTitle() == "СПИСОК ОБЪЕКТОВ"; }));
  panel.FilterField()->insert("син");
  ASSERT_TRUE(ProcessEventsUntil([&] { return Shown(table, 0) == QStringList{"СИНИЙ"}; }));

  // A double-click on the blue row centres the view on the blue unit: its icon is in the middle.
  const QRect cell = table.visualRect(table.model()->index(0, 1));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  const view::Vec3 camera = form.Session().Scene().camera.Position();
  EXPECT_NEAR(545 - 155 - camera.x, viewer.width() / 2.0, 0.5);
  EXPECT_NEAR(-185 + 465 - camera.y, viewer.height() / 2.0, 0.5);
  const QImage shot = viewer.RenderToImage();
  const QColor middle = shot.pixelColor(viewer.width() / 2, viewer.height() / 2);
  EXPECT_GT(middle.blue(), middle.red() + 60) << middle.name().toStdString();
  panel.FilterField()->clear();

  // A selected row follows its unit when the sender lists the units in another order.
  auto selectedColour = [&]() -> std::uint32_t {
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    if (rows.size() != 1) return 0;
    const session::UnitListRow* row = panel.Model()->RowAt(panel.Filter()->mapToSource(rows.front()).row());
    return row ? row->coalitionColour : 0;
  };
  for (int r = 0; r < table.model()->rowCount(); ++r)
    if (panel.Model()
            ->RowAt(panel.Filter()->mapToSource(table.model()->index(r, 0)).row())
            ->coalitionColour == telemetry::kRedColour)
      table.selectRow(r);
  ASSERT_EQ(selectedColour(), telemetry::kRedColour);
  for (const char* t : {"0;-165;0;555;1;1;1;", "2;-185;0;545;7;7;7;", "1;-165;0;565;9;4;2;", "*"})
    sender.Send(t, std::strlen(t));
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return panel.Model()->RowAt(1) && panel.Model()->RowAt(1)->coalitionColour == telemetry::kBlueColour;
  }));
  EXPECT_EQ(selectedColour(), telemetry::kRedColour);
  table.clearSelection();

  // Frames at about 60 a second for a second: the rows are handed over at most 4 times a second
  // (a hand-over starts a little before the first frame or ends a little after the last one).
  int handOvers = 0;
  QObject::connect(panel.Model(), &QAbstractItemModel::dataChanged, [&] { ++handOvers; });
  frames = 0;
  QElapsedTimer clock;
  clock.start();
  for (int i = 1; i <= 60; ++i) {
    sendFrame(545 + i * 0.01);
    ProcessEventsUntil([&] { return clock.elapsed() >= i * 1000 / 60; }, 100);
  }
  ASSERT_TRUE(ProcessEventsUntil([&] { return frames >= 55; }));
  const qint64 elapsed = clock.elapsed();
  ProcessEventsUntil([] { return false; }, 300);  // the last hand-over
  EXPECT_GE(handOvers, 2);
  EXPECT_LE(handOvers, 4 * (elapsed + 300) / 1000 + 2) << elapsed << " ms";
  // After the last hand-over the list shows the latest frame: the blue unit 0.6 km further east.
  const std::vector<session::UnitListRow> latest = form.Session().UnitList();
  ASSERT_EQ(latest.size(), 3u);
  ASSERT_EQ(panel.Model()->rowCount(), 3);
  EXPECT_EQ(*panel.Model()->RowAt(2), latest[2]);
  EXPECT_NEAR(latest[2].xKm, 545 + 0.6 - 155, 1e-3);

  // Every cell's text shows whole in its column.
  for (int r = 0; r < table.model()->rowCount(); ++r)
    for (int c = 0; c < table.model()->columnCount(); ++c) {
      const QString text = table.model()->index(r, c).data().toString();
      EXPECT_GE(table.columnWidth(c), table.fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }

  // The panel's close button turns the list off: the item unchecks and the map widens again (the
  // window had no room to widen when the list opened, so it keeps its size).
  panel.close();
  ASSERT_TRUE(ProcessEventsUntil([&] { return panel.isHidden() && viewer.width() >= mapBefore; }));
  EXPECT_FALSE(form.Item("UnitListItem")->isChecked());
  EXPECT_FALSE(form.Session().CurrentSettings().tools.unitList);
  EXPECT_EQ(form.size(), windowBefore);
  form.Item("UnitListItem")->trigger();
  form.close();
  EXPECT_TRUE(session::ReadSettings(folder.Path() / "vostrell.ini").tools.unitList);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// "quit" and a map load empty the panel the moment the window handles them, not at the next
// hand-over or frame, so no row is left to centre the view on a unit that is gone; a frame with more
// units than icons says in the caption how many are shown.
TEST(UnitListWindowTest, QuitAndAMapLoadEmptyThePanelAtOnceAndTheCaptionCountsCutUnits) {
  if (!view::SceneViewer::Supported()) GTEST_SKIP() << "no display for GL";
  ScratchFolder folder("unit-list-quit");
  MessageBoxWatcher boxes;
  const std::unique_ptr<MainWindow> window =
      vostrell::testing::OpenOnFixtureTerrains(folder, "[Tools]\nUnitList=1\n");
  ASSERT_TRUE(window);
  MainWindow& form = *window;
  UnitListPanel& panel = *form.UnitList();
  ASSERT_TRUE(ProcessEventsUntil([&] { return panel.isVisible(); }));
  telemetry::UdpSocket sender;
  ASSERT_TRUE(sender.Connect(telemetry::kLoopbackAddress, form.Listener().BoundPort()));
  auto send = [&](const std::string& text) { sender.Send(text.data(), text.size()); };
  auto sendThree = [&] {
    for (const char* t : {"0;-165;0;555;1;1;1;", "1;-165;0;565;7;7;7;", "2;-185;0;545;7;7;7;", "*"}) send(t);
  };

  struct Case {
    const char* what;
    std::function<void()> clear;
    std::function<bool()> handled;  // the window has handled it
  } cases[] = {
      {"quit", [&] { send("quit"); }, [&] { return form.Session().UnitList().empty(); }},
      {"map load", [&] { form.Item("N17")->trigger(); }, [&] { return form.Session().UnitList().empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sendThree();
    ASSERT_TRUE(ProcessEventsUntil([&] { return panel.Model()->rowCount() == 3; }));
    c.clear();
    ASSERT_TRUE(ProcessEventsUntil(c.handled));
    EXPECT_EQ(panel.Model()->rowCount(), 0);
    EXPECT_EQ(panel.Table()->model()->rowCount(), 0);
  }

  // Own and 1500 red units, sent in parts so loopback keeps them all: the icons, and so the rows,
  // stop at 1000 red units.
  send("0;-165;0;555;1;1;1;");
  for (int i = 0; i < 1500; ++i) {
    send("1;" + std::to_string(-165 - (i / 40) * 0.5) + ";0;" + std::to_string(560 + (i % 40) * 0.5) +
         ";7;7;7;");
    if (i % 100 == 99) ProcessEventsUntil([] { return false; }, 5);
  }
  send("*");
  ASSERT_TRUE(ProcessEventsUntil([&] { return panel.Model()->rowCount() == 1001; }))
      << panel.Model()->rowCount();
  EXPECT_EQ(panel.windowTitle(), "UNIT LIST  1001 of 1501 shown");
  form.Item("RU1")->trigger();
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return panel.windowTitle() == "СПИСОК ОБЪЕКТОВ  1001 из 1501 показано";
  })) << panel.windowTitle().toStdString();
  send("quit");
  ASSERT_TRUE(ProcessEventsUntil([&] { return form.Session().UnitList().empty(); }));
  EXPECT_EQ(panel.Model()->rowCount(), 0);
  EXPECT_EQ(panel.windowTitle(), "СПИСОК ОБЪЕКТОВ");
  form.close();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace vostrell::app
