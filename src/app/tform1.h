// The main window: owns every component and all shared state, and runs the start-up, first-resize
// and close sequences. Its handlers call the core operations in the order the system demands.
#pragma once

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "maps/map_readers.h"
#include "maps/markers.h"
#include "telemetry/datagram.h"
#include "telemetry/udp_listener.h"
#include "telemetry/unit_type_table.h"
#include "view/route.h"
#include "view/scene.h"
#include "view/unit_picture.h"
#include "view/zoom.h"

class QAction;
class QActionGroup;
class QFrame;
class QMenu;
class QPushButton;
class QSpinBox;

namespace vostrell::view {
class SceneViewer;
class OverlayPainter;
}  // namespace vostrell::view

namespace vostrell::app {

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  struct Options {
    std::filesystem::path settingsFile;  // beside the executable unless a test says otherwise
  };
  explicit TForm1(Options options, QWidget* parent = nullptr);
  ~TForm1() override;

  // Components.
  view::Scene Scene1;
  view::SceneViewer* GLSceneViewer1 = nullptr;  // null where GL cannot run (offscreen platform)
  QWidget* viewArea = nullptr;                   // the viewer, or a plain stand-in without GL
  QFrame* Panel1 = nullptr;
  QSpinBox* SpinEdit1 = nullptr;
  QPushButton* Button1 = nullptr;
  telemetry::UdpListener IdUDPServer1;

  // Shared state.
  std::string MapDataKey;
  enum class PanStates { Idle, Dragging } PanState = PanStates::Idle;
  float ViewScale = 1.0f;
  telemetry::UnitTypeTable UnitTypeTable;
  telemetry::FrameAssembly Frame;  // FrameUnits and FrameUnitCount
  Settings settings;               // UdpPort, UiLanguage, ViewFilter, TrackOwn, MapIndex, IconBaseSize, IconScale
  maps::MapState mapState;         // MapOffsetX, MapOffsetY, MapLabelCount
  maps::MarkerTables markers;      // MarkerCount, MarkerSprites, MarkerTextLine1, MarkerTextLine2
  view::UnitPool UnitSprites;
  view::Route route;               // WaypointCount, WaypointLabels
  float DragAnchorX = 0, DragAnchorY = 0;
  float PointerPosX = 0, PointerPosY = 0;
  bool StartupDone = false;

  // State of the life cycle, for the sequences and for tests.
  bool StartupEnded() const { return startupEnded_; }
  bool SettingsRead() const { return settingsRead_; }
  bool Loading() const { return loading_; }
  const std::filesystem::path& SettingsFile() const { return options_.settingsFile; }

  // A menu item by its design name ("N16", "x21", "EN1"); submenus by their menu action.
  QAction* Item(std::string_view name) const;
  // The client height of the view in pixels (H of the coordinate conversions).
  int ViewHeight() const;
  int ViewWidth() const;

  // Telemetry: one datagram's text, on the user-interface thread, in arrival order.
  void IdUDPServer1UDPRead(std::string_view text);
  void UpdateUnitPicture();
  // Brings the window to the front, restoring it when minimised (a second start asks for this).
  void BringToFront();

  // A termination signal (SIGINT, SIGTERM) asks the window to close: a message box that is up is
  // closed, and the close sequence runs as soon as no sequence (start-up, a map load, a message box)
  // is in the way. When that close cannot write the settings, the program still ends, with the
  // error on standard error and a non-zero exit code, since nobody may be there to read a box.
  void CloseBySignal();
  // The window being shown by this process, if any (the signal hand-over reaches it through this).
  static TForm1* Instance() { return instance_; }
  // True while a close request waits for a running sequence to end.
  bool ClosePending() const { return closePending_; }

 signals:
  // A telemetry frame with units has been placed (its redraw is requested).
  void FrameCompleted();

 public:
  // Menu commands.
  void EN1Click();
  void RU1Click();
  void N4Click();
  void N5Click();
  void N6Click();
  void N7Click();
  void N8Click();
  void N10Click();
  void N11Click();
  void N12Click();
  void N14Click();
  void N16Click();
  void N17Click();
  void x11Click();
  void x21Click();
  void x31Click();
  void Button1Click();

  // Zoom and the map.
  void ZoomIn();
  void ZoomOut();
  bool LoadMap(maps::Terrain terrain);

  // Mouse on the view, in window pixels of the view.
  void GLSceneViewer1MouseDown(float x, float y);
  void GLSceneViewer1MouseMove(float x, float y);
  void GLSceneViewer1MouseUp();
  void GLSceneViewer1DblClick();
  void FormMouseWheelUp();
  void FormMouseWheelDown();
  void GLDirectOpenGL1Render(view::OverlayPainter& painter);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void customEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildComponents();
  void BuildMenu();
  void FormCreate();
  void FormResize();
  bool FormClose();
  void DrainTelemetry();
  void ShowError(const QString& text);
  void RunPendingClose();
  void SetOuterHeight(int height);
  void Redraw();

  void ApplyCaptionSet(int language);
  void LanguageCommand(int language);
  void ViewFilterCommand(std::uint8_t value);
  void IconSizeCommand(std::uint8_t scale);
  void SetMark(std::string_view name, bool marked, bool isDefault);
  view::ZoomTargets ZoomTargetsNow();

  Options options_;
  bool startupEnded_ = false;
  bool settingsRead_ = false;
  bool loading_ = false;
  bool telemetryDeferred_ = false;
  bool resizeHandled_ = false;   // a resize reached the first-resize work after start-up
  bool closePending_ = false;    // a close arrived while a sequence ran; it runs when that ends
  bool closeBySignal_ = false;   // the pending or running close came from a termination signal
  int modalDepth_ = 0;           // message boxes open
  inline static TForm1* instance_ = nullptr;
  int outerHeight_ = 0;
  int wheelRemainder_ = 0;
  telemetry::DatagramBatch batch_;
  std::map<std::string, QAction*, std::less<>> items_;
  const view::SceneObject* pickedObject = nullptr;
};

// Where the settings file of the running executable lies.
std::filesystem::path DefaultSettingsFile();

}  // namespace vostrell::app
