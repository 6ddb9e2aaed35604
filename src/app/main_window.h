// The main window: a shell around the map session. It builds the widgets and the menu from the menu
// table, turns Qt events into session calls, shows message boxes and the caption, owns the
// telemetry listener's hand-over and the GL viewer. The map's behaviour lives in the session.
#pragma once

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "session/life_cycle.h"
#include "session/map_session.h"
#include "telemetry/udp_listener.h"

class QAction;
class QFrame;
class QSpinBox;
class QTimer;

namespace vostrell::view {
class SceneViewer;
class OverlayPainter;
}  // namespace vostrell::view

namespace vostrell::app {

class MenuBar;
class NetSetupPanel;
class UnitListPanel;
class WebViewControl;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  struct Options {
    std::filesystem::path settingsFile;  // beside the executable unless a test says otherwise
    // The time frames are taken at and the data watch counts in; none: the steady clock.
    std::function<session::Clock::time_point()> clock = nullptr;
  };
  explicit MainWindow(Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The session, told the view's current size.
  session::MapSession& Session();
  telemetry::UdpListener& Listener() { return listener_; }
  view::SceneViewer* Viewer() const { return viewer_; }  // null where GL cannot run (offscreen platform)
  QFrame* NetSetupPanel() const;
  QSpinBox* PortField() const { return portField_; }
  UnitListPanel* UnitList() const { return unitList_; }
  WebViewControl* WebView() const { return webView_; }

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
  void BringToFront();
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
  void customEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildWidgets();
  void Start();
  void FirstResize();
  bool LoadMap(maps::Terrain terrain);
  void DrainTelemetry();
  void Apply(const session::Effects& effects);
  void SyncMenu();
  void ShowError(const QString& text);
  void RunPendingCloseLater();
  void SetOuterHeight(int height);
  void DrawOverlay(view::OverlayPainter& painter);
  void WatchData();
  void RefreshUnitList();
  void ShowUnitList();
  void HideUnitList();
  session::Clock::time_point Now() const;

  Options options_;
  session::MapSession session_;
  session::CloseGate closeGate_;
  telemetry::UdpListener listener_;
  telemetry::DatagramBatch batch_;
  view::SceneViewer* viewer_ = nullptr;
  QWidget* viewArea_ = nullptr;  // the viewer, or a plain stand-in without GL
  app::NetSetupPanel* netSetupPanel_ = nullptr;
  QSpinBox* portField_ = nullptr;
  MenuBar* menu_ = nullptr;
  bool startupEnded_ = false;
  bool settingsRead_ = false;
  bool firstResizeDone_ = false;
  bool resizeHandled_ = false;  // a resize reached the first-resize work after start-up
  bool loading_ = false;
  bool telemetryDeferred_ = false;
  int outerHeight_ = 0;
  int wheelRemainder_ = 0;
  QTimer* dataWatchTimer_ = nullptr;
  UnitListPanel* unitList_ = nullptr;
  WebViewControl* webView_ = nullptr;
  QTimer* unitListTimer_ = nullptr;  // hands the rows to the list at most 4 times a second
  bool unitListStale_ = false;       // the session's rows changed since the last hand-over
  int unitListWidened_ = 0;          // the width the window gained when the docked list opened
  inline static MainWindow* instance_ = nullptr;
};

// Where the settings file of the running executable lies.
std::filesystem::path DefaultSettingsFile();

}  // namespace vostrell::app
