#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>

#include "app/menu_bar.h"
#include "app/net_setup_panel.h"
#include "app/platform.h"
#include "app/unit_list_panel.h"
#include "app/web_view_control.h"
#include "app/window_icon.h"
#include "base/user_error.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

const QEvent::Type kTelemetryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr int kClientWidth = 813;
constexpr int kFirstClientHeight = 415;  // the client height until start-up sets the outer height
constexpr int kOuterHeight = 613;
constexpr int kDataWatchIntervalMs = 250;  // the warning's seconds count on time
constexpr int kUnitListIntervalMs = 250;   // the unit list follows the frames 4 times a second

session::PointerButton ButtonOf(Qt::MouseButton button) {
  if (button == Qt::LeftButton) return session::PointerButton::Left;
  return button == Qt::MiddleButton ? session::PointerButton::Middle : session::PointerButton::Right;
}

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

std::filesystem::path DefaultSettingsFile() { return session::SettingsPathFor(platform::ExecutablePath()); }

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      listener_([this] { QCoreApplication::postEvent(this, new QEvent(kTelemetryEvent)); }) {
  instance_ = this;
  BuildWidgets();
  Start();
  // A close asked for during start-up (a signal while a message box was up) runs with the event loop.
  if (closeGate_.Pending()) RunPendingCloseLater();
}

MainWindow::~MainWindow() {
  if (instance_ == this) instance_ = nullptr;
  listener_.Deactivate();
}

void MainWindow::BuildWidgets() {
  setWindowTitle(Utf8(session::MapSession::kCaption));
  setWindowIcon(QIcon(QPixmap::fromImage(DrawWindowIcon())));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setAttribute(Qt::WA_DeleteOnClose, false);

  if (view::SceneViewer::Supported()) {
    viewer_ = new view::SceneViewer(session_.scene, this);
    viewer_->SetOverlay([this](view::OverlayPainter& p) { DrawOverlay(p); });
    viewer_->onMouseDown = [this](Qt::MouseButton button, int x, int y) {
      Apply(Session().PointerDown(static_cast<float>(x), static_cast<float>(y), ButtonOf(button)));
    };
    viewer_->onMouseMove = [this](int x, int y) {
      Apply(Session().PointerMove(static_cast<float>(x), static_cast<float>(y)));
    };
    viewer_->onMouseUp = [this](Qt::MouseButton, int, int) { Session().PointerUp(); };
    viewer_->onDoubleClick = [this] { Apply(Session().DoubleClick()); };
    viewer_->onMouseLeave = [this] { Apply(Session().PointerLeave()); };
    viewer_->SetTools([this] { return Session().ToolsDrawing(); });
    viewArea_ = viewer_;
  } else {
    // Without GL (tests on the offscreen platform) a plain widget holds the client area.
    viewArea_ = new QWidget(this);
    viewArea_->setAutoFillBackground(true);
  }
  viewArea_->setMouseTracking(true);
  setCentralWidget(viewArea_);
  dataWatchTimer_ = new QTimer(this);
  dataWatchTimer_->setInterval(kDataWatchIntervalMs);
  connect(dataWatchTimer_, &QTimer::timeout, this, [this] { WatchData(); });

  unitList_ = new UnitListPanel(
      this, [this](const session::UnitListRow& row) { Apply(Session().CentreOnUnit(row)); },
      [this] { RunCommand(session::MenuCommand::ToggleUnitList); });
  addDockWidget(Qt::RightDockWidgetArea, unitList_);
  unitList_->hide();
  unitListTimer_ = new QTimer(this);
  unitListTimer_->setInterval(kUnitListIntervalMs);
  connect(unitListTimer_, &QTimer::timeout, this, [this] {
    if (unitListStale_) RefreshUnitList();
  });

  webView_ = new WebViewControl(this, session_, options_.settingsFile);
  menu_ = new MenuBar(menuBar(), [this](session::MenuCommand command) { RunCommand(command); });
  SyncMenu();

  netSetupPanel_ = new app::NetSetupPanel(viewArea_, [this] { ApplyNetSetup(); });
  portField_ = netSetupPanel_->PortField();

  resize(kClientWidth, kFirstClientHeight + menuBar()->sizeHint().height());
}

session::MapSession& MainWindow::Session() {
  session_.SetViewSize(viewArea_->width(), viewArea_->height());
  return session_;
}

QFrame* MainWindow::NetSetupPanel() const { return netSetupPanel_; }

QAction* MainWindow::Item(std::string_view name) const { return menu_->Item(name); }

void MainWindow::SyncMenu() {
  menu_->Sync(session_);
  webView_->SyncMark(Item("WebViewItem"));
  // The clock of the data watch runs while the watch is on.
  if (session_.settings.tools.dataWatch != dataWatchTimer_->isActive()) {
    if (session_.settings.tools.dataWatch) {
      dataWatchTimer_->start();
    } else {
      dataWatchTimer_->stop();
    }
  }
  // The unit list shows while it is on; a command may have changed its rows (the view filter) or
  // its language.
  const bool listOn = session_.settings.tools.unitList;
  if (listOn == unitList_->isHidden()) {
    if (listOn) {
      RefreshUnitList();  // first, so the columns fit the rows it opens with
      ShowUnitList();
      unitListTimer_->start();
    } else {
      HideUnitList();
      unitListTimer_->stop();
    }
  } else if (listOn) {
    unitListStale_ = true;
  }
}

void MainWindow::ShowUnitList() {
  if (unitList_->isFloating()) {
    unitList_->show();
    return;
  }
  // Docked, the list opens beside the map: the window widens by the list's width (the dock's
  // separator included) as far as the screen has room, so the map keeps its size, and moves left
  // where it would cross the screen's right edge.
  const int listWidth = unitList_->FittingWidth();
  const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
  const QSize size = this->size();
  int grow = listWidth + separator;
  if (const QScreen* shown = screen()) {
    const QRect room = shown->availableGeometry();
    const QRect frame = frameGeometry();
    grow = std::clamp(room.width() - frame.width(), 0, grow);
    const int overRight = frame.right() + grow - room.right();
    if (overRight > 0) move(std::max(room.left(), frame.left() - overRight), frame.top());
  }
  unitList_->show();
  resize(size.width() + grow, size.height());
  resizeDocks({unitList_}, {listWidth}, Qt::Horizontal);
  unitListWidened_ = grow;
}

void MainWindow::HideUnitList() {
  // The window gives back the width it gained for the list, if the list is still docked.
  const bool docked = !unitList_->isFloating();
  unitList_->hide();
  if (docked && unitListWidened_ > 0) resize(std::max(width() - unitListWidened_, minimumWidth()), height());
  unitListWidened_ = 0;
}

void MainWindow::RefreshUnitList() {
  unitListStale_ = false;
  session::MapSession& session = Session();
  unitList_->SetRows(session.UnitList(), session::TextLanguageOf(session_.settings.UiLanguage),
                     session.UnitListTotal());
}

void MainWindow::WatchData() { Apply(session_.Tick(Now())); }

session::Clock::time_point MainWindow::Now() const {
  return options_.clock ? options_.clock() : session::Clock::now();
}

void MainWindow::Start() {
  QLocale::setDefault(QLocale::c());  // "." in every number shown or read
  BringToFront();
  platform::SetDesktopOwner(this);
  SetOuterHeight(kOuterHeight);
  const std::filesystem::path& file = options_.settingsFile;
  const session::StartupResult result = session::RunStartup(
      session_, {.loadUnitTypes =
                     [&] {
                       LoadUnitTypeTable(session_.unitTypes, telemetry::UnitTypeFilePath());
                       // Names and ranges are optional: without them there are no threat rings.
                       std::string message;
                       session_.unitNames =
                           telemetry::UnitTypeNames::Load(telemetry::UnitTypeNames::FilePath(), message);
                       if (!message.empty()) std::cout << message << std::endl;
                     },
                 .readSettings =
                     [&] {
                       session::RemoveStraySettingsTemporaries(file);
                       std::optional<std::string> senders;
                       session::Settings s = session::ReadSettings(file, &senders, &std::cout);
                       if (senders) {
                         telemetry::SenderFilter filter;
                         filter.SetAllowed(*senders);
                         listener_.SetSenderFilter(filter);
                       }
                       return s;
                     },
                 .openListener =
                     [&](std::uint16_t port) {
                       portField_->setValue(port);
                       listener_.Activate(port);
                       std::printf(
                           "Vostrell: telemetry on UDP port %u, receive buffer %d bytes (asked for %d)\n",
                           static_cast<unsigned>(listener_.BoundPort()), listener_.GrantedReceiveBuffer(),
                           telemetry::UdpListener::kReceiveBufferRequest);
                       std::fflush(stdout);
                     }});
  settingsRead_ = result.settingsRead;
  if (settingsRead_) webView_->StartFromSettings();
  SyncMenu();
  if (result.error) ShowError(QString::fromStdString(*result.error));
  startupEnded_ = true;
  closeGate_.SetStartupEnded();
}

void MainWindow::FirstResize() {
  if (!startupEnded_ || firstResizeDone_ || loading_ || closeGate_.Pending()) return;
  if (const auto terrain = session_.StartupTerrain()) {
    if (!LoadMap(*terrain)) return;  // the next resize tries again
  }
  if (const auto command = session_.StartupIconCommand()) RunCommand(*command);
  firstResizeDone_ = true;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (startupEnded_) resizeHandled_ = true;
  FirstResize();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame is known once the window is shown; the outer height includes it.
  if (outerHeight_ > 0 && frameGeometry().height() != outerHeight_) {
    QTimer::singleShot(0, this, [this] { SetOuterHeight(outerHeight_); });
  }
  // A platform that delivers no resize at the first showing must still get the first-resize work;
  // where a resize did come, it has done that work (or shown its error) already.
  QTimer::singleShot(0, this, [this] {
    if (!resizeHandled_) FirstResize();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!closeGate_.Request(false)) return;  // runs when the load or the message box has ended
  closeGate_.Started();
  const session::CloseResult result = session::RunClose(
      settingsRead_, closeGate_.BySignal(),
      {.stopListener =
           [this] {
             const bool was = listener_.Active();
             if (was) listener_.Deactivate();
             return was;
           },
       .writeSettings = [this] { session::WriteSettings(options_.settingsFile, session_.settings); },
       .restartListener =
           [this, port = listener_.BoundPort()] {
             try {
               listener_.Activate(port);
             } catch (const base::UserError& e) {
               std::fprintf(stderr, "Vostrell: %s\n", e.what());
             }
           }});
  switch (result.outcome) {
    case session::CloseOutcome::Close: event->accept(); break;
    case session::CloseOutcome::StayOpen: ShowError(QString::fromStdString(result.error)); break;
    case session::CloseOutcome::EndWithError:
      std::fprintf(stderr, "Vostrell: %s\n", result.error.c_str());
      std::fflush(stderr);
      QCoreApplication::exit(1);
      break;
  }
}

void MainWindow::CloseBySignal() {
  const bool now = closeGate_.Request(true);
  if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(QDialog::Rejected);
  if (now) RunPendingCloseLater();
}

void MainWindow::RunPendingCloseLater() {
  QTimer::singleShot(0, this, [this] {
    if (closeGate_.Due()) close();
  });
}

void MainWindow::SetOuterHeight(int height) {
  outerHeight_ = height;
  const int frameExtra = frameGeometry().height() - geometry().height();
  resize(width(), height - frameExtra);
}

void MainWindow::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void MainWindow::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, Utf8(session::MapSession::kCaption), text, QMessageBox::Ok, this);
  closeGate_.BoxOpened();
  box.exec();
  closeGate_.BoxClosed();
  if (closeGate_.Due()) RunPendingCloseLater();
}

void MainWindow::Apply(const session::Effects& effects) {
  if (effects.redraw && viewer_) viewer_->update();
  if (effects.frameCompleted) {
    unitListStale_ = true;
    emit FrameCompleted();
  }
  // Rows of units that are gone would still centre the view on them: the list empties at once
  // rather than at the next hand-over.
  if (effects.unitsCleared && !unitList_->isHidden()) RefreshUnitList();
  if (effects.error) ShowError(QString::fromStdString(*effects.error));
}

// ---- telemetry ----

void MainWindow::customEvent(QEvent* event) {
  if (event->type() != kTelemetryEvent) {
    QMainWindow::customEvent(event);
    return;
  }
  // A map load handles waiting telemetry when it is done.
  if (loading_) {
    telemetryDeferred_ = true;
  } else {
    DrainTelemetry();
  }
}

void MainWindow::DrainTelemetry() {
  listener_.TakePending(batch_);
  session::MapSession& session = Session();
  session.SetNow(Now());
  for (std::size_t i = 0; i < batch_.Count(); ++i) {
    // A close in progress has stopped the listener: what is left is not handled any more.
    if (!listener_.Active()) break;
    Apply(session.OnDatagram(batch_.At(i)));
  }
}

// ---- commands ----

void MainWindow::RunCommand(session::MenuCommand command) {
  using session::MenuCommand;
  switch (command) {
    case MenuCommand::ShowNetSetup: netSetupPanel_->show(); break;
    case MenuCommand::ToggleWebView: webView_->Toggle(); break;
    case MenuCommand::SelectNttrMap: LoadMap(maps::Terrain::Nttr); break;
    case MenuCommand::SelectCaucasusMap: LoadMap(maps::Terrain::Caucasus); break;
    default: Apply(Session().Run(command)); break;
  }
  SyncMenu();
}

void MainWindow::ApplyNetSetup() {
  // The field holds an integer; a cleared field reads as 0.
  session_.ApplyNetSetup(portField_->cleanText().toStdString());
  netSetupPanel_->hide();
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  // One step per notch (120 units); finer wheels add up to whole notches. With Alt held some
  // platforms turn the wheel into a horizontal one: it zooms all the same.
  int delta = event->angleDelta().y();
  if (delta == 0 && (event->modifiers() & Qt::AltModifier)) delta = event->angleDelta().x();
  wheelRemainder_ += delta;
  while (wheelRemainder_ >= 120) {
    wheelRemainder_ -= 120;
    Apply(session_.ZoomIn());
  }
  while (wheelRemainder_ <= -120) {
    wheelRemainder_ += 120;
    Apply(session_.ZoomOut());
  }
  event->accept();
}

void MainWindow::DrawOverlay(view::OverlayPainter& painter) {
  const float h = static_cast<float>(painter.Height());
  const view::Colour black{0, 0, 0, 1};
  const session::MapSession::Overlay overlay = session_.OverlayTexts();
  painter.Text(30, h - 23, overlay.scaleText, black);
  painter.Text(120, h - 23, overlay.countText, black);
  painter.Polyline({{5, h - 10}, {5, h - 5}, {105, h - 5}, {105, h - 10}}, 2, black);
}

// ---- map loading ----

bool MainWindow::LoadMap(maps::Terrain terrain) {
  setWindowTitle(Utf8(session::MapSession::kLoadingCaption));
  loading_ = true;
  closeGate_.SetLoading(true);
  // Reading a big terrain from disk takes a moment: it runs on a worker thread while the window
  // keeps painting. User input and telemetry wait until the load is over.
  auto reading = std::async(std::launch::async, session::ReadTerrainFiles, terrain);
  while (reading.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  const session::TerrainFiles files = reading.get();
  const session::Effects effects = Session().LoadTerrain(terrain, files, std::cout);
  loading_ = false;
  closeGate_.SetLoading(false);
  SyncMenu();
  setWindowTitle(Utf8(session::MapSession::kCaption));
  Apply(effects);
  if (telemetryDeferred_) {
    telemetryDeferred_ = false;
    QCoreApplication::postEvent(this, new QEvent(kTelemetryEvent));
  }
  if (closeGate_.Due()) RunPendingCloseLater();
  return !effects.error;
}

}  // namespace vostrell::app
