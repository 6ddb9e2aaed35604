// Shared pieces of the window tests: a watcher of the message boxes a test expects, which keeps
// their texts, an event loop run until a condition holds, a folder with the bundled
// terrains, and the main window opened on the fixture terrains.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/main_window.h"
#include "support/message_boxes.h"
#include "support/temp_folder.h"
#include "support/terrain_fixture.h"
#include "view/gl/scene_viewer.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vostrell::testing {

// Expects message boxes while it lives and keeps their texts; the test main answers each box as
// soon as it shows (support/message_boxes.h). Without a watcher any box fails the test.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher() : sink_([this](const QString& text) { texts.append(text); }) {
    previous_ = ExpectedMessageBoxes();
    ExpectedMessageBoxes() = &sink_;
  }
  ~MessageBoxWatcher() { ExpectedMessageBoxes() = previous_; }
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
  QStringList texts;

 private:
  MessageBoxSink sink_;
  MessageBoxSink* previous_ = nullptr;
};

// Runs the event loop until `done` holds or the time runs out.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int milliseconds = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Links the bundled terrain folders into `folder` and writes settings that load Caucasus at start-up
// in English, listening on any free port.
inline constexpr const char* kTestSetup =
    "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n";

inline void UseBundledTerrains(const TempFolder& folder) {
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"}) {
    std::filesystem::remove_all(folder.Path() / t);
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain" / t,
                                              folder.Path() / t);
  }
  folder.WriteFile("vostrell.ini", kTestSetup);
}

// Writes the fixture terrains (support/terrain_fixture.h) into `folder` with settings that load
// Caucasus at start-up in English, listening on any free port, followed by `moreSettings` (sections
// of their own); shows the main window on them and waits until it has its first size and a working
// GL view; frames are taken at the times `clock` gives (none: the steady clock). Null when the window did not
// come up in time. Needs a display for GL (view::SceneViewer::Supported()).
inline std::unique_ptr<app::MainWindow> OpenOnFixtureTerrains(
    const TempFolder& folder, const std::string& moreSettings = {},
    std::function<session::Clock::time_point()> clock = {}) {
  folder.WriteFile("QEL_NTTR/techniks.dat", "");
  folder.WriteFile("vostrell.ini", kTestSetup + moreSettings);
  WriteTerrains(folder);
  auto form = std::make_unique<app::MainWindow>(
      app::MainWindow::Options{folder.Path() / "vostrell.ini", std::move(clock)});
  form->show();
  if (!ProcessEventsUntil([&] { return form->FirstResizeDone() && form->Viewer()->isValid(); }))
    return nullptr;
  return form;
}

}  // namespace vostrell::testing
