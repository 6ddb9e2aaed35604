/*
 * Wraps what Qt leaves to the platform: user name, executable path, window owner and frame, and
 * termination signals. A signal travels from OnSignal through a pipe to a socket notifier, whose
 * slot runs the callback in the event loop, where Qt calls are allowed.
 */
#include "app/platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#endif

namespace vostrell::app::platform {

QString UserName() {
  QString name = qEnvironmentVariable("USERNAME");
  if (name.isEmpty()) name = qEnvironmentVariable("USER");
#ifndef Q_OS_WIN
  // With neither variable set, the numeric user id, such as "1000", still tells users apart.
  if (name.isEmpty()) name = QString::number(::getuid());
#endif
  return name;
}

std::filesystem::path ExecutablePath() {
  const QString path = QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  const QByteArray utf8 = path.toUtf8();
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#endif
}

void SetDesktopOwner(QWidget* window) {
#ifdef Q_OS_WIN
  const auto hwnd = reinterpret_cast<HWND>(window->winId());
  SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
#else
  (void)window;
#endif
}

void BringToFront(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

void SetOuterHeight(QWidget* window, int height) {
  // With a frame of 640 over a client height of 600, the extra is 40, so asking for 613 resizes
  // the client to 573.
  const int frameExtra = window->frameGeometry().height() - window->geometry().height();
  window->resize(window->width(), height - frameExtra);
}

#ifdef Q_OS_WIN
void RouteTerminationSignals(QObject*, std::function<void()>) {}
#else
namespace {
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed.
void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}
}  // namespace

void RouteTerminationSignals(QObject* owner, std::function<void()> onSignal) {
  // A second call does nothing; if no pipe can be made, the signals keep their present handling.
  if (signalPipe[0] >= 0 || ::pipe(signalPipe) != 0) return;
  ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
    char buf[16];
    // One read takes up to 16 bytes, so signals in quick succession may share one callback.
    [[maybe_unused]] const auto n = ::read(signalPipe[0], buf, sizeof buf);
    onSignal();
  });
  // The handlers go in last, when the pipe they write to exists.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}
#endif

}  // namespace vostrell::app::platform
