// Shared pieces of the web view's window tests: the main window on the bundled terrains with the
// web view on (any free port, a known key), what the session tells its observers handed to the
// web view, UDP frames sent to the window, and pixel comparisons.
#pragma once

#include <QImage>
#include <QTcpSocket>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "app/main_window.h"
#include "app/web_view_control.h"
#include "session/map_session.h"
#include "telemetry/udp_socket.h"
#include "web/web_view.h"

namespace vostrell::testing {

inline constexpr const char* kWebKey = "0123456789abcdef0123456789abcdef";

// The units of each completed frame as the session publishes them to its observers.
class FrameRecorder : public session::SessionObserver {
 public:
  void FrameCompleted(const session::MapSession&, const session::CompletedFrame& frame) override {
    units.assign(frame.units.begin(), frame.units.end());
    ++frames;
  }
  std::vector<session::ShownUnit> units;
  int frames = 0;
};

class WebWindow {
 public:
  // Opens the window; null `form` when it did not come up (no display, no GL).
  explicit WebWindow(const TempFolder& folder, const std::string& web = "") {
    UseBundledTerrains(folder);
    folder.WriteFile("vostrell.ini",
                     std::string(kTestSetup) + "[Web]\nEnabled=1\nPort=0\nKey=" + kWebKey + "\n" + web);
    form = std::make_unique<app::MainWindow>(app::MainWindow::Options{folder.Path() / "vostrell.ini"});
    form->Session().AddObserver(&recorder);
    form->show();
    if (!ProcessEventsUntil(
            [&] { return form->FirstResizeDone() && form->Viewer() && form->Viewer()->isValid(); }, 20000)) {
      form.reset();
      return;
    }
    sender.Connect(telemetry::kLoopbackAddress, form->Listener().BoundPort());
  }
  ~WebWindow() {
    if (form) form->Session().RemoveObserver(&recorder);
  }

  web::WebView* Web() const { return form && form->WebView() ? form->WebView()->View() : nullptr; }
  session::MapSession& Session() const { return form->Session(); }
  QString Url(const QString& key = QString::fromLatin1(kWebKey)) const {
    return QStringLiteral("http://127.0.0.1:%1/?key=%2").arg(Web()->Port()).arg(key);
  }
  const std::vector<session::ShownUnit>& Units() const { return recorder.units; }

  // Sends datagrams over UDP and waits until the window has taken a frame.
  bool SendFrame(const std::vector<std::string>& records) {
    const int before = recorder.frames;
    for (const std::string& r : records) sender.Send(r.data(), r.size());
    sender.Send("*", 1);
    return ProcessEventsUntil([&] { return recorder.frames > before; }, 5000);
  }
  void SendQuit() {
    sender.Send("quit", 4);
    ProcessEventsUntil([] { return false; }, 200);
  }

  std::unique_ptr<app::MainWindow> form;
  FrameRecorder recorder;
  telemetry::UdpSocket sender;
};

// The share of pixels of `a` and `b` (same size) within `tolerance` per channel, outside the
// rectangles `masked` leaves out.
inline double EqualShare(const QImage& a, const QImage& b, int tolerance, const std::vector<QRect>& masked,
                         QImage* difference = nullptr) {
  if (a.size() != b.size()) return 0;
  long equal = 0, counted = 0;
  if (difference) *difference = QImage(a.size(), QImage::Format_RGB32);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      bool skip = false;
      for (const QRect& r : masked) skip = skip || r.contains(x, y);
      if (skip) continue;
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const bool same = std::abs(qRed(p) - qRed(q)) <= tolerance &&
                        std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
                        std::abs(qBlue(p) - qBlue(q)) <= tolerance;
      ++counted;
      equal += same;
      if (difference) difference->setPixel(x, y, same ? qRgb(255, 255, 255) : qRgb(255, 0, 0));
    }
  return counted == 0 ? 0 : static_cast<double>(equal) / static_cast<double>(counted);
}

// Whether `answer` holds a whole response: its head and as many body bytes as it says.
inline bool WholeAnswer(const QByteArray& answer) {
  const int headEnd = answer.indexOf("\r\n\r\n");
  if (headEnd < 0) return false;
  const int at = answer.indexOf("Content-Length: ");
  if (at < 0 || at > headEnd) return true;
  const int end = answer.indexOf("\r\n", at);
  return answer.size() - (headEnd + 4) >= answer.mid(at + 16, end - at - 16).toInt();
}

// One HTTP request on a new connection; the whole answer as it came (empty when none came), or
// everything until the server closes the connection.
inline QByteArray HttpExchange(std::uint16_t port, const QByteArray& request, int timeoutMs = 5000,
                               bool untilClosed = false) {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!ProcessEventsUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }, timeoutMs)) return {};
  s.write(request);
  QByteArray all;
  ProcessEventsUntil(
      [&] {
        all += s.readAll();
        return s.state() != QAbstractSocket::ConnectedState || (!untilClosed && WholeAnswer(all));
      },
      timeoutMs);
  all += s.readAll();
  return all;
}

inline int StatusOf(const QByteArray& answer) {
  if (!answer.startsWith("HTTP/1.1 ")) return 0;
  return answer.mid(9, 3).toInt();
}

}  // namespace vostrell::testing
