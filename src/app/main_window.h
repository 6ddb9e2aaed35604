// The main window: a shell around the map session. It builds the widgets and the menu from the menu
// table, turns Qt events into session calls and does what their effects say (redraw, clocks, the
// unit list, message boxes, the caption). The map's behaviour lives in the session.
#pragma once

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/map_view_input.h"
#include "app/platform.h"
#include "session/life_cycle.h"
#include "session/map_session.h"
#include "telemetry/udp_listener.h"

class QAction;
class QFrame;
class QSpinBox;
class QTimer;

namespace vostrell::view {
class SceneViewer;
}  // namespace vostrell::view

namespace vostrell::app {

class DebriefControl;
class MenuBar;
class NetSetupPanel;
class TelemetryInbox;
class UnitListDock;
class ThreatSound;
class UnitListPanel;
class WebViewControl;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  struct Options {
    std::filesystem::path settingsFile;  // beside the executable unless a test says otherwise
    // The time frames are taken at and the data watch counts in; none: the steady clock.
    std::function<session::Clock::time_point()> clock = nullptr;
    // RECORD stops when less than this is free on the disk of the recordings.
    std::uint64_t recordMinFreeBytes = std::uint64_t{500} << 20;
  };
  explicit MainWindow(Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The session; it knows the view's size from the view's resizes.
  session::MapSession& Session() { return session_; }
  telemetry::UdpListener& Listener();
  view::SceneViewer* Viewer() const { return viewer_; }  // null where GL cannot run (offscreen platform)
  QFrame* NetSetupPanel() const;
  QSpinBox* PortField() const { return portField_; }
  UnitListPanel* UnitList() const;
  WebViewControl* WebView() const { return webView_.get(); }
  ThreatSound* Sound() const { return threatSound_; }
  // RECORD's recorder and the replay of recordings.
  DebriefControl& Debrief() const { return *debrief_; }

  bool StartupEnded() const { return startupEnded_; }
  bool SettingsRead() const { return settingsRead_; }
  // The first resize after start-up has loaded the configured map and applied the icon size.
  bool FirstResizeDone() const { return firstResizeDone_; }

  // A menu item by its object name ("N16", "x21", "EN1"); submenus by their menu action.
  QAction* Item(std::string_view name) const;
  // Runs a menu command as a click on its item does.
  void RunCommand(session::MenuCommand command);
  // The RESET button of the network panel.
  void ApplyNetSetup();

  // Brings the window to the front, restoring it when minimised (a second start asks for this).
  void BringToFront() { platform::BringToFront(this); }
  // A termination signal (SIGINT, SIGTERM) asks the window to close: a message box that is up is
  // closed, and the close runs as soon as no start-up, map load or message box is in the way.
  void CloseBySignal();
  // The window of this process, if any; the signal hand-over reaches it through this.
  static MainWindow* Instance() { return instance_; }

 signals:
  // A telemetry frame with units has been placed (its redraw is requested).
  void FrameCompleted();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  void Start();
  void FirstResize();
  bool LoadMap(maps::Terrain terrain);
  void Apply(const session::Effects& effects);
  void ShowError(const QString& text);
  // Runs a modal box or dialog: a close that comes meanwhile waits until it is answered.
  void ShowModal(const std::function<void()>& show);
  void RunPendingCloseLater();
  void SetOuterHeight(int height);
  void TellViewSize();
  session::Clock::time_point Now() const;

  Options options_;
  session::MapSession session_;
  session::CloseGate closeGate_;
  TelemetryInbox* inbox_;
  view::SceneViewer* viewer_ = nullptr;
  QWidget* viewArea_ = nullptr;  // the viewer, or a plain stand-in without GL
  app::NetSetupPanel* netSetupPanel_ = nullptr;
  QSpinBox* portField_ = nullptr;
  MenuBar* menu_ = nullptr;
  bool startupEnded_ = false;
  bool settingsRead_ = false;
  bool firstResizeDone_ = false;
  bool resizeHandled_ = false;  // a resize reached the first-resize work after start-up
  int outerHeight_ = 0;
  WheelZoom wheel_;
  QTimer* dataWatchTimer_ = nullptr;
  UnitListDock* unitList_ = nullptr;
  // Declared after the session: it leaves the session's observers before the session goes.
  std::unique_ptr<WebViewControl> webView_;
  ThreatSound* threatSound_ = nullptr;
  std::unique_ptr<DebriefControl> debrief_;  // before the session goes: it observes the session
  inline static MainWindow* instance_ = nullptr;
};

// Where the settings file of the running executable lies.
std::filesystem::path DefaultSettingsFile();

}  // namespace vostrell::app
