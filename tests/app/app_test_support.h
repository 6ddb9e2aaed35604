// Shared pieces of the window tests: a watcher that answers the message boxes the window shows and
// remembers their texts, an event loop run until a condition holds, and a folder with the bundled
// terrains.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "support/temp_folder.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vostrell::testing {

// Clicks away every modal message box as soon as it shows and keeps its text.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.append(box->text());
        box->accept();
      }
    });
    timer_.start();
  }
  QStringList texts;

 private:
  QTimer timer_;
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
inline void UseBundledTerrains(const TempFolder& folder) {
  for (const char* t : {"QEL_CAUCASUS", "QEL_NTTR"}) {
    std::filesystem::remove_all(folder.Path() / t);
    std::filesystem::create_directory_symlink(std::filesystem::path(VOSTRELL_SOURCE_DIR) / "terrain" / t,
                                              folder.Path() / t);
  }
  folder.WriteFile("vostrell.ini",
                   "[Program setup]\nPort=0\nLang=0\nMap=0\nIcons_width0=16\nIcons_scale=1\n");
}

}  // namespace vostrell::testing
