/*
 * Connects Qt's events, the telemetry inbox and the replay control to one map session. Menu
 * commands, wheel turns, timer ticks and terrain loads yield session effects, and Apply turns
 * these into redraws, timer starts, list updates and message boxes. The constructor builds the
 * widgets before it runs start-up, because start-up already fills the port field, opens the
 * listener and applies effects. The window keeps handling events during map loads and message
 * boxes, so closeGate_ tracks both, and a close asked for meanwhile runs later from the event
 * loop. The configured terrain waits for a resize after start-up.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>
#include <iostream>

#include "app/debrief_control.h"
#include "app/map_view_input.h"
#include "app/menu_bar.h"
#include "app/net_setup_panel.h"
#include "app/platform.h"
#include "app/telemetry_inbox.h"
#include "app/terrain_reading.h"
#include "app/threat_alert.h"
#include "app/unit_list_dock.h"
#include "app/web_view_control.h"
#include "app/window_icon.h"
#include "view/gl/scene_viewer.h"

namespace vostrell::app {
namespace {

constexpr int kClientWidth = 813;
constexpr int kFirstClientHeight = 415;  // the client height until start-up sets the outer height
// Includes the window frame, unlike the client height above; showEvent applies it again once the
// frame's size is known.
constexpr int kOuterHeight = 613;
constexpr int kDataWatchIntervalMs = 250;  // the warning's seconds count on time

// Passes the length along, since a string_view need not end in a null character.
QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

std::filesystem::path DefaultSettingsFile() { return session::SettingsPathFor(platform::ExecutablePath()); }

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      inbox_(new TelemetryInbox(
          this, [this] { return Now(); },
          [this](std::string_view text, session::Clock::time_point arrival) {
            // debrief_ is still null when this lambda is made. BuildWidgets sets it before Start
            // opens the listener, and that order must stay.
            debrief_->TakeLive(text, arrival);
          },
          [this] { return closeGate_.Loading(); })) {
  // Set before start-up, so that a signal arriving while a start-up message box is up finds the
  // window through Instance().
  instance_ = this;
  BuildWidgets();
  Start();
  // A close asked for during start-up (a signal while a message box was up) runs with the event loop.
  if (closeGate_.Pending()) RunPendingCloseLater();
}

// Stops the inbox while the members still exist, because its callbacks use debrief_ and
// closeGate_. The instance pointer is cleared only if it still names this window.
MainWindow::~MainWindow() {
  if (instance_ == this) instance_ = nullptr;
  inbox_->Stop();
}

void MainWindow::BuildWidgets() {
  setWindowTitle(Utf8(session::MapSession::kCaption));
  setWindowIcon(QIcon(QPixmap::fromImage(DrawWindowIcon())));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // main keeps the window on its stack, so Qt must not delete it on close.
  setAttribute(Qt::WA_DeleteOnClose, false);

  viewArea_ = MakeMapView(
      this, session_, [this](const session::Effects& effects) { Apply(effects); }, viewer_);
  // Without tracking, the view would get mouse moves only while a button is held.
  viewArea_->setMouseTracking(true);
  viewArea_->installEventFilter(this);
  setCentralWidget(viewArea_);
  dataWatchTimer_ = new QTimer(this);
  dataWatchTimer_->setInterval(kDataWatchIntervalMs);
  // Counts in the replay's time while a recording plays. debrief_ is made further down, which is
  // fine because the timer is not started here.
  connect(dataWatchTimer_, &QTimer::timeout, this,
          [this] { Apply(session_.Tick(debrief_->SessionNow(Now()))); });

  debrief_ = std::make_unique<DebriefControl>(
      viewArea_, session_, options_.settingsFile.parent_path() / "recordings",
      DebriefControl::Hooks{[this](const session::Effects& e) { Apply(e); },
                            [this](maps::Terrain t) { return LoadMap(t); }, [this] { return Now(); },
                            [this](const QString& text) { ShowError(text); }},
      options_.recordMinFreeBytes);
  // Toggling from the dock goes through RunCommand, so the menu's marks are synced as they are for
  // a click on the menu item.
  unitList_ = new UnitListDock(
      this, session_, [this](const session::UnitListRow& row) { Apply(session_.CentreOnUnit(row)); },
      [this] { RunCommand(session::MenuCommand::ToggleUnitList); });
  unitList_->OnSelection([this](session::TrackId track) { Apply(session_.SelectUnit(track)); });
  threatSound_ = new ThreatSound(this);
  session_.AddObserver(threatSound_);

  webView_ = std::make_unique<WebViewControl>(this, session_, options_.settingsFile);
  menu_ = new MenuBar(menuBar(), [this](session::MenuCommand command) { RunCommand(command); });
  // The web view's on/off state lives in the shell and not in the session, so the menu asks for it
  // here.
  menu_->SetShellMark(session::MenuCommand::ToggleWebView, [this] { return webView_->On(); });
  menu_->Sync(session_);

  netSetupPanel_ = new app::NetSetupPanel(viewArea_, [this] { ApplyNetSetup(); });
  portField_ = netSetupPanel_->PortField();

  // The menu bar's height comes on top of the client height: with a bar of 22 pixels the window
  // starts 437 high, leaving 415 below the bar.
  resize(kClientWidth, kFirstClientHeight + menuBar()->sizeHint().height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The session learns the view's size when it changes, not when it is asked for.
  if (watched == viewArea_ && event->type() == QEvent::Resize) TellViewSize();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::TellViewSize() { session_.SetViewSize(viewArea_->width(), viewArea_->height()); }

QFrame* MainWindow::NetSetupPanel() const { return netSetupPanel_; }

QAction* MainWindow::Item(std::string_view name) const { return menu_->Item(name); }

UnitListPanel* MainWindow::UnitList() const { return unitList_->Panel(); }

telemetry::UdpListener& MainWindow::Listener() { return inbox_->Listener(); }

// Datagram arrivals, the data watch and the debrief control all take their time from here, so a
// clock given in the options drives them together.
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
                       session::LoadUnitTypes(session_, telemetry::UnitTypeFilePath(),
                                              telemetry::UnitTypeNames::FilePath(), std::cout);
                     },
                 .readSettings =
                     [&] {
                       session::SettingsFile read = session::ReadSettingsFile(file, std::cout);
                       // Without a sender list in the file, the listener's filter stays as it is.
                       if (read.senders) inbox_->Listener().SetSenderFilter(*read.senders);
                       return read.settings;
                     },
                 .openListener =
                     [&](std::uint16_t port) {
                       // Filled before the open is tried, so the field shows the port even when
                       // opening fails.
                       portField_->setValue(port);
                       inbox_->Open(port);
                     }});
  settingsRead_ = result.settingsRead;
  if (settingsRead_) webView_->StartFromSettings();
  menu_->Sync(session_);
  Apply(result.effects);
  if (result.error) ShowError(QString::fromStdString(*result.error));
  // Set only after the error box has closed: the box runs its own event loop, and a resize handled
  // there would otherwise load the terrain in the middle of start-up.
  startupEnded_ = true;
  closeGate_.SetStartupEnded();
}

// Does its work once. The Loading() check keeps a resize that arrives during the load from
// starting a second one, and a pending close makes the load pointless.
void MainWindow::FirstResize() {
  if (!startupEnded_ || firstResizeDone_ || closeGate_.Loading() || closeGate_.Pending()) return;
  if (const auto terrain = session_.StartupTerrain()) {
    if (!LoadMap(*terrain)) return;  // the next resize tries again
  }
  if (const auto command = session_.StartupIconCommand()) RunCommand(*command);
  firstResizeDone_ = true;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  TellViewSize();
  // Set before the work, not after it: if the load fails, the call queued by showEvent must not
  // repeat it and show the error twice.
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

// The event is ignored first and accepted only for the Close outcome, so every other path leaves
// the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!closeGate_.Request(false)) return;  // runs when the load or the message box has ended
  closeGate_.Started();
  const session::CloseResult result = session::RunClose(
      settingsRead_, closeGate_.BySignal(),
      {.stopListener = [this] { return inbox_->Stop(); },
       .writeSettings = [this] { session::WriteSettings(options_.settingsFile, session_.CurrentSettings()); },
       .restartListener = [this, port = inbox_->Listener().BoundPort()] { inbox_->Restart(port); }});
  switch (result.outcome) {
    case session::CloseOutcome::Close: event->accept(); break;
    case session::CloseOutcome::StayOpen: ShowError(QString::fromStdString(result.error)); break;
    // The event stays ignored; exit(1) ends the event loop, and main returns 1.
    case session::CloseOutcome::EndWithError:
      std::fprintf(stderr, "Vostrell: %s\n", result.error.c_str());
      std::fflush(stderr);
      QCoreApplication::exit(1);
      break;
  }
}

// With a box up the close cannot run yet: rejecting the box returns control to ShowModal, which
// then queues the close.
void MainWindow::CloseBySignal() {
  const bool now = closeGate_.Request(true);
  if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(QDialog::Rejected);
  if (now) RunPendingCloseLater();
}

// Queued so that close() never runs inside the caller's own stack. Due() is asked again because a
// new load or box may have begun in between.
void MainWindow::RunPendingCloseLater() {
  QTimer::singleShot(0, this, [this] {
    if (closeGate_.Due()) close();
  });
}

void MainWindow::SetOuterHeight(int height) {
  outerHeight_ = height;
  platform::SetOuterHeight(this, height);
}

// `show` must block until the box is answered, since the gate counts the box as closed when it
// returns.
void MainWindow::ShowModal(const std::function<void()>& show) {
  closeGate_.BoxOpened();
  show();
  closeGate_.BoxClosed();
  if (closeGate_.Due()) RunPendingCloseLater();
}

void MainWindow::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, Utf8(session::MapSession::kCaption), text, QMessageBox::Ok, this);
  ShowModal([&] { box.exec(); });
}

// An empty optional means no change: dataWatchClock starts the timer on true, stops it on false
// and otherwise leaves it alone. Starting a running timer begins its interval anew.
void MainWindow::Apply(const session::Effects& effects) {
  if (effects.redraw && viewer_) viewer_->update();
  if (effects.dataWatchClock) *effects.dataWatchClock ? dataWatchTimer_->start() : dataWatchTimer_->stop();
  if (effects.unitListShown) unitList_->SetShown(*effects.unitListShown);
  if (effects.frameCompleted) {
    unitList_->MarkStale();
    emit FrameCompleted();
  }
  // Rows of units that are gone would still centre the view on them: the list empties at once
  // rather than at the next hand-over.
  if (effects.unitsCleared && unitList_->Shown()) unitList_->Refresh();
  // The boxes come last because each blocks until answered; the redraw, timer and list changes are
  // already requested by then.
  if (effects.error) ShowError(QString::fromStdString(*effects.error));
  if (effects.askOwnSide) {
    auto side = session::OwnSide::Unset;
    ShowModal(
        [&] { side = AskOwnSide(this, session::TextLanguageOf(session_.CurrentSettings().uiLanguage)); });
    // Unset means no side was chosen and leaves the session as it is. A choice yields effects of
    // its own, hence the nested call.
    if (side != session::OwnSide::Unset) Apply(session_.SetOwnSide(side));
  }
}

void MainWindow::RunCommand(session::MenuCommand command) {
  using session::MenuCommand;
  switch (command) {
    case MenuCommand::ShowNetSetup: netSetupPanel_->show(); break;
    case MenuCommand::ToggleWebView: webView_->Toggle(); break;
    case MenuCommand::OpenRecording: debrief_->ChooseRecording(); break;
    case MenuCommand::SelectNttrMap: LoadMap(maps::Terrain::Nttr); break;
    case MenuCommand::SelectCaucasusMap: LoadMap(maps::Terrain::Caucasus); break;
    default: {
      const session::Effects effects = session_.Run(command);
      Apply(effects);
      // A command may have changed the list's rows (the view filter) or its language.
      if (!effects.unitListShown) unitList_->MarkStale();
      break;
    }
  }
  // Also needed after the commands handled here, such as the web view's, whose mark the menu reads
  // from the shell.
  menu_->Sync(session_);
}

void MainWindow::ApplyNetSetup() {
  // The field holds an integer; a cleared field reads as 0.
  session_.ApplyNetSetup(portField_->cleanText().toStdString());
  netSetupPanel_->hide();
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  Apply(wheel_.Turn(*event, session_));
  event->accept();
}

// Serves the menu, the first resize and the replay's terrain changes. Returns false when the
// session reports an error, which Apply has shown by then.
bool MainWindow::LoadMap(maps::Terrain terrain) {
  setWindowTitle(Utf8(session::MapSession::kLoadingCaption));
  closeGate_.SetLoading(true);
  // User input and telemetry wait until the load is over.
  const session::TerrainFiles files = ReadTerrainFilesWhilePainting(terrain);
  const session::Effects effects = session_.LoadTerrain(terrain, files, std::cout);
  // Cleared before Apply, which may open a box, and before Resume, as the inbox asks Loading() to
  // know whether to wait.
  closeGate_.SetLoading(false);
  menu_->Sync(session_);
  unitList_->MarkStale();
  setWindowTitle(Utf8(session::MapSession::kCaption));
  Apply(effects);
  inbox_->Resume();
  // A close asked for during the load was held back by the gate and gets its turn here.
  if (closeGate_.Due()) RunPendingCloseLater();
  return !effects.error;
}

}  // namespace vostrell::app
