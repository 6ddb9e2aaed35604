// Program entry: the single-instance guard, then the main window and the event loop.
#include <QApplication>
#include <QScreen>

#include "app/main_window.h"
#include "app/platform.h"
#include "app/single_instance.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vostrell"));
  // From here on SIGINT and SIGTERM close the window through its close sequence, also while
  // start-up shows a message box; a signal before the window exists just ends the program.
  vostrell::app::platform::RouteTerminationSignals(&app, [] {
    if (auto* form = vostrell::app::MainWindow::Instance()) {
      form->CloseBySignal();
    } else {
      QCoreApplication::quit();
    }
  });

  vostrell::app::SingleInstanceGuard guard(QCoreApplication::applicationFilePath(),
                                           vostrell::app::platform::UserName());
  if (!guard.Claim()) return 0;

  vostrell::app::MainWindow form({vostrell::app::DefaultSettingsFile()});
  guard.SetActivationHandler([&form] { form.BringToFront(); });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    form.move(screen->availableGeometry().center() - form.rect().center());
  }
  form.show();
  return QApplication::exec();
}
