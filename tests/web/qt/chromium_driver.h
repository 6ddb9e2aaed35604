// A small driver of Debian's headless Chromium over its DevTools protocol: starts the browser on a
// scratch profile, opens one page, and sends protocol commands over a WebSocket, waiting for each
// answer while the event loop runs (the server under test runs on the same loop).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_folder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vostrell::testing {

inline void ProcessFor(int milliseconds) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline bool ProcessUntil(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > milliseconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

class Chromium {
 public:
  // The browser's path, or empty when it is not installed.
  static QString Executable() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
      if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
    return {};
  }

  Chromium() : profile_("chromium-profile") {}
  ~Chromium() {
    socket_.close();
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
      }
    }
  }

  // Starts the browser with a page of width x height CSS pixels at device pixel ratio 1; false
  // (and the reason in `error`) when it does not come up.
  bool Start(int width, int height, std::string& error) {
    QStringList args = {
        QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
        QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-extensions"), QStringLiteral("--remote-debugging-port=0"),
        // The driver's socket is no page: without this the browser refuses it.
        QStringLiteral("--remote-allow-origins=*"),
        QStringLiteral("--user-data-dir=") + QString::fromStdString(profile_.Path().string()),
        QStringLiteral("--window-size=%1,%2").arg(width).arg(height), QStringLiteral("about:blank")};
#ifndef _WIN32
    // The browser's sandbox cannot run as root; as any other user it stays on.
    if (::geteuid() == 0) args.prepend(QStringLiteral("--no-sandbox"));
#endif
    // Headless, the browser needs no display: kept off the test's X server, which the window uses.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(Executable(), args);
    if (!process_.waitForStarted(10000)) {
      error = "chromium did not start";
      return false;
    }
    // The browser writes the port it took into its profile.
    const QString portFile = QString::fromStdString((profile_.Path() / "DevToolsActivePort").string());
    QString port;
    if (!ProcessUntil(
            [&] {
              QFile f(portFile);
              if (!f.open(QIODevice::ReadOnly)) return false;
              port = QString::fromLatin1(f.readLine()).trimmed();
              return !port.isEmpty();
            },
            20000)) {
      error = "chromium wrote no DevTools port";
      return false;
    }
    const QJsonArray targets = QJsonDocument::fromJson(HttpGet(port.toInt(), "/json/list")).array();
    QString pageUrl;
    for (const QJsonValue& t : targets)
      if (t.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("page"))
        pageUrl = t.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
    if (pageUrl.isEmpty()) {
      error = "chromium has no page";
      return false;
    }
    QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { Received(text); });
    socket_.setProxy(QNetworkProxy::NoProxy);
    socket_.open(QUrl(pageUrl));
    if (!ProcessUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000)) {
      error = "the DevTools socket did not open: " + socket_.errorString().toStdString() + " " +
              pageUrl.toStdString();
      return false;
    }
    Call("Runtime.enable");
    Call("Page.enable");
    QJsonObject metrics{{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}};
    Call("Emulation.setDeviceMetricsOverride", metrics);
    return true;
  }

  // Sends a command and waits for its answer: its "result", or none on an error or timeout.
  std::optional<QJsonObject> Call(const char* method, const QJsonObject& params = {}, int timeoutMs = 15000) {
    const int id = ++nextId_;
    QJsonObject message{{"id", id}, {"method", QString::fromLatin1(method)}, {"params", params}};
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    if (!ProcessUntil([&] { return answers_.count(id) > 0; }, timeoutMs)) return std::nullopt;
    const QJsonObject answer = answers_[id];
    answers_.erase(id);
    if (answer.contains(QStringLiteral("error"))) return std::nullopt;
    return answer.value(QStringLiteral("result")).toObject();
  }

  bool Navigate(const QString& url) {
    loaded_ = false;
    if (!Call("Page.navigate", {{"url", url}})) return false;
    return ProcessUntil([&] { return loaded_; }, 20000);
  }

  // The value of a JavaScript expression (promises awaited), as JSON.
  QJsonValue Evaluate(const QString& expression) {
    const auto result = Call("Runtime.evaluate",
                             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (!result) return QJsonValue::Undefined;
    return result->value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
  }

  QImage Screenshot() {
    const auto result = Call("Page.captureScreenshot", {{"format", "png"}});
    if (!result) return {};
    return QImage::fromData(
               QByteArray::fromBase64(result->value(QStringLiteral("data")).toString().toLatin1()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
  }

  void Mouse(const char* type, double x, double y, const char* button = "none", int buttons = 0,
             double deltaY = 0, int clickCount = 0) {
    QJsonObject p{{"type", QString::fromLatin1(type)},
                  {"x", x},
                  {"y", y},
                  {"button", QString::fromLatin1(button)},
                  {"buttons", buttons},
                  {"clickCount", clickCount}};
    if (std::string_view(type) == "mouseWheel") {
      p[QStringLiteral("deltaX")] = 0;
      p[QStringLiteral("deltaY")] = deltaY;
    }
    Call("Input.dispatchMouseEvent", p);
  }

  // A left-button drag from (x0, y0) to (x1, y1) in `steps` moves.
  void Drag(double x0, double y0, double x1, double y1, int steps = 8) {
    Mouse("mouseMoved", x0, y0);
    Mouse("mousePressed", x0, y0, "left", 1, 0, 1);
    for (int i = 1; i <= steps; ++i)
      Mouse("mouseMoved", x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, "left", 1);
    Mouse("mouseReleased", x1, y1, "left", 0, 0, 1);
  }

  // Page errors seen so far ("Runtime.exceptionThrown").
  const QStringList& Exceptions() const { return exceptions_; }

 private:
  void Received(const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.contains(QStringLiteral("id"))) {
      answers_[message.value(QStringLiteral("id")).toInt()] = message;
      return;
    }
    const QString method = message.value(QStringLiteral("method")).toString();
    if (method == QStringLiteral("Page.loadEventFired")) loaded_ = true;
    if (method == QStringLiteral("Runtime.exceptionThrown"))
      exceptions_ << QString::fromUtf8(
          QJsonDocument(message.value(QStringLiteral("params")).toObject()).toJson(QJsonDocument::Compact));
  }

  static QByteArray HttpGet(int port, const char* path) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!s.waitForConnected(5000)) return {};
    // The browser names its sockets after the Host it was asked by.
    s.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\nConnection: close\r\n\r\n");
    QByteArray all;
    while (s.waitForReadyRead(5000)) all += s.readAll();
    const int body = all.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : all.mid(body + 4);
  }

  TempFolder profile_;
  QProcess process_;
  QWebSocket socket_;
  int nextId_ = 0;
  std::map<int, QJsonObject> answers_;
  bool loaded_ = false;
  QStringList exceptions_;
};

}  // namespace vostrell::testing
