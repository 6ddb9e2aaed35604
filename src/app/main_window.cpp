#include "app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <climits>
#include <cstdio>
#include <future>
#include <iostream>

#include "app/platform.h"
#include "app/window_icon.h"
#include "base/user_error.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

const QEvent::Type kTelemetryEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr int kClientWidth = 813;
constexpr int kFirstClientHeight = 415;  // the client height until start-up sets the outer height
constexpr int kOuterHeight = 613;

// The items whose check mark the session keeps.
constexpr const char* kMarkedItems[] = {"EN1", "RU1", "N5", "N6", "N7", "N8", "N10", "x11", "x21", "x31", "N16", "N17"};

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
    viewer_->onMouseDown = [this](Qt::MouseButton, int x, int y) {
      Session().PointerDown(static_cast<float>(x), static_cast<float>(y));
    };
    viewer_->onMouseMove = [this](int x, int y) {
      Apply(Session().PointerMove(static_cast<float>(x), static_cast<float>(y)));
    };
    viewer_->onMouseUp = [this](Qt::MouseButton, int, int) { Session().PointerUp(); };
    viewer_->onDoubleClick = [this] { Apply(Session().DoubleClick()); };
    viewArea_ = viewer_;
  } else {
    // Without GL (tests on the offscreen platform) a plain widget holds the client area.
    viewArea_ = new QWidget(this);
    viewArea_->setAutoFillBackground(true);
  }
  viewArea_->setMouseTracking(true);
  setCentralWidget(viewArea_);
  BuildMenu();

  netSetupPanel_ = new QFrame(viewArea_);
  netSetupPanel_->setObjectName(QStringLiteral("Panel1"));
  netSetupPanel_->setFrameShape(QFrame::Panel);
  netSetupPanel_->setFrameShadow(QFrame::Raised);
  netSetupPanel_->setAutoFillBackground(true);
  // The panel lies over the map view: presses, drags and double-clicks on it stay with the panel.
  netSetupPanel_->setAttribute(Qt::WA_NoMousePropagation, true);
  netSetupPanel_->setGeometry(0, 0, 201, 89);
  QFont panelFont(QStringLiteral("Tahoma"));
  panelFont.setPixelSize(11);
  netSetupPanel_->setFont(panelFont);
  portField_ = new QSpinBox(netSetupPanel_);
  portField_->setObjectName(QStringLiteral("SpinEdit1"));
  // The field exists before start-up fixes the number format: give it the fixed one now, so it
  // never shows the user's own digits or minus sign.
  portField_->setLocale(QLocale::c());
  portField_->setGeometry(40, 16, 121, 22);
  portField_->setRange(INT_MIN, INT_MAX);  // the field itself has no limits
  portField_->setSingleStep(1);
  portField_->setValue(6025);
  resetButton_ = new QPushButton(QStringLiteral("RESET"), netSetupPanel_);
  resetButton_->setObjectName(QStringLiteral("Button1"));
  resetButton_->setGeometry(40, 44, 121, 25);
  connect(resetButton_, &QPushButton::clicked, this, [this] { ApplyNetSetup(); });
  netSetupPanel_->hide();

  resize(kClientWidth, kFirstClientHeight + menuBar()->sizeHint().height());
}

void MainWindow::BuildMenu() {
  std::map<std::string_view, QMenu*> menus;
  for (const session::MenuItemDef& def : session::kMenuTree) {
    QMenu* parentMenu = def.parent.empty() ? nullptr : menus.at(def.parent);
    QAction* action = nullptr;
    if (def.kind == session::MenuKind::Submenu) {
      QMenu* menu = parentMenu ? parentMenu->addMenu(Utf8(def.initialCaption)) : menuBar()->addMenu(Utf8(def.initialCaption));
      menus[def.name] = menu;
      action = menu->menuAction();
    } else if (def.kind == session::MenuKind::Separator) {
      action = parentMenu->addSeparator();
    } else {
      action = parentMenu ? parentMenu->addAction(Utf8(def.initialCaption)) : menuBar()->addAction(Utf8(def.initialCaption));
      connect(action, &QAction::triggered, this, [this, command = def.command] { RunCommand(command); });
    }
    action->setObjectName(Utf8(def.name));
    // No item has a shortcut or an accelerator letter.
    action->setShortcut(QKeySequence());
    action->setIconVisibleInMenu(false);
    items_[std::string(def.name)] = action;
  }
  for (const char* name : kMarkedItems) Item(name)->setCheckable(true);
  // TRACK shows a radio-style bullet when on: a one-item group that may be empty.
  auto* trackGroup = new QActionGroup(this);
  trackGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  trackGroup->addAction(Item("N10"));
  SyncMenu();
}

session::MapSession& MainWindow::Session() {
  session_.SetViewSize(viewArea_->width(), viewArea_->height());
  return session_;
}

QAction* MainWindow::Item(std::string_view name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void MainWindow::SyncMenu() {
  // A click toggles a checkable item behind the session's back: every mark is set from the session.
  for (const char* name : kMarkedItems) {
    const session::MenuMark mark = session_.MarkOf(name);
    QAction* a = Item(name);
    a->setChecked(mark.marked);
    QFont f = a->font();
    f.setBold(mark.isDefault);
    a->setFont(f);
  }
  if (const auto language = session_.CaptionLanguage()) {
    for (const session::CaptionPair& c : session::kCaptionSets)
      Item(c.name)->setText(Utf8(*language == 0 ? c.english : c.russian));
  }
}

void MainWindow::Start() {
  QLocale::setDefault(QLocale::c());  // "." in every number shown or read
  BringToFront();
  platform::SetDesktopOwner(this);
  SetOuterHeight(kOuterHeight);
  const std::filesystem::path& file = options_.settingsFile;
  const session::StartupResult result = session::RunStartup(
      session_, {.loadUnitTypes = [&] { LoadUnitTypeTable(session_.unitTypes, telemetry::UnitTypeFilePath()); },
                 .readSettings =
                     [&] {
                       session::RemoveStraySettingsTemporaries(file);
                       std::optional<std::string> senders;
                       session::Settings s = session::ReadSettings(file, &senders);
                       settingsRead_ = true;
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
                       std::printf("Vostrell: telemetry on UDP port %u, receive buffer %d bytes (asked for %d)\n",
                                   static_cast<unsigned>(listener_.BoundPort()), listener_.GrantedReceiveBuffer(),
                                   telemetry::UdpListener::kReceiveBufferRequest);
                       std::fflush(stdout);
                     }});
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
  const session::CloseResult result =
      session::RunClose(settingsRead_, closeGate_.BySignal(),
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
    case session::CloseOutcome::Close:
      event->accept();
      break;
    case session::CloseOutcome::StayOpen:
      ShowError(QString::fromStdString(result.error));
      break;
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
  if (effects.frameCompleted) emit FrameCompleted();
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
