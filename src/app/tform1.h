// The main window: owns every component and all shared state, and runs the start-up, first-resize
// and close sequences. Its handlers call the core operations in the order the system demands.
#pragma once

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "telemetry/datagram.h"
#include "telemetry/udp_listener.h"
#include "telemetry/unit_type_table.h"
#include "view/scene.h"

class QFrame;
class QPushButton;
class QSpinBox;
class QMenu;
class QAction;

namespace vostrell::view {
class SceneViewer;
}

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
  view::Scene GLScene1;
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
  std::int16_t MapOffsetX = 0;
  std::int16_t MapOffsetY = 0;
  bool StartupDone = false;

  // State of the life cycle, for the sequences and for tests.
  bool StartupEnded() const { return startupEnded_; }
  bool SettingsRead() const { return settingsRead_; }
  const std::filesystem::path& SettingsFile() const { return options_.settingsFile; }

  // One datagram's text, on the user-interface thread, in arrival order.
  void IdUDPServer1UDPRead(std::string_view text);
  // Brings the window to the front, restoring it when minimised (a second start asks for this).
  void BringToFront();

  void Button1Click();
  void N4Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  void BuildComponents();
  void FormCreate();
  void FormResize();
  bool FormClose();
  void DrainTelemetry();
  void ShowError(const QString& text);
  void SetOuterHeight(int height);

  Options options_;
  bool startupEnded_ = false;
  bool settingsRead_ = false;
  int outerHeight_ = 0;
  telemetry::DatagramBatch batch_;
};

// Where the settings file of the running executable lies.
std::filesystem::path DefaultSettingsFile();

}  // namespace vostrell::app
