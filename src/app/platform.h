// The few things that differ per platform: who runs the program, window ownership, and how a
// terminal's interrupt reaches the window.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>

class QObject;
class QWidget;

namespace vostrell::app::platform {

// The log-on name of the user running this process.
QString UserName();

// The full path of the running executable, built from its UTF-8 (Linux) or UTF-16 (Windows) form
// without a locale-dependent conversion, so folders with any letters work.
std::filesystem::path ExecutablePath();

// Makes the desktop window the owner of the window's native window (Windows); elsewhere nothing
// beyond the stay-on-top flag the window already has.
void SetDesktopOwner(QWidget* window);

// Brings a window to the front, restoring it when minimised.
void BringToFront(QWidget* window);

// Resizes a window so that its outer height, frame included, is `height` (the frame is known once
// the window is shown).
void SetOuterHeight(QWidget* window, int height);

// On Linux and macOS, SIGINT and SIGTERM call `onSignal` on the user-interface thread (through a
// self-pipe), so Ctrl+C in a terminal closes the window through its normal close sequence. The
// routing lives as long as `owner`. Installed before the window is built, a signal that arrives
// while start-up runs is kept until an event loop (a message box's or the main one) picks it up.
void RouteTerminationSignals(QObject* owner, std::function<void()> onSignal);

}  // namespace vostrell::app::platform
