// The web view's network side: an HTTP/1.1 server on a TCP port that lets in only clients of the
// allowed networks, reads each request head with our own parser (bounded size, bounded time),
// hands complete requests to a handler and WebSocket upgrades that pass the handler's check to Qt
// WebSockets; and the WebSocket clients, each of which has at most one frame waiting: a newer frame
// replaces a waiting one, so a slow reader gets the newest frame and never slows the others.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>

#include "telemetry/sender_filter.h"
#include "web/http_request.h"

class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace vostrell::web {

struct HttpResponse {
  int status = 200;
  QByteArray contentType;
  QByteArray body;
  QByteArray cacheControl = "no-store";
};

// Whether a client address may connect: loopback, private and link-local networks (IPv4 and
// IPv6), and what `extra` lists.
bool ClientAllowed(const QHostAddress& address, const telemetry::SenderFilter& extra);

class WebServer : public QObject {
  Q_OBJECT
 public:
  // A complete request and the way to answer it (now or later, exactly once).
  using Handler = std::function<void(const RequestHead&, std::function<void(HttpResponse)>)>;
  // Whether a WebSocket upgrade may proceed (key and Origin checked by the caller).
  using UpgradeCheck = std::function<bool(const RequestHead&)>;

  // Connections whose request head has not come, idle keep-alive connections included: the oldest
  // is closed when one more arrives.
  static constexpr int kMaxWaitingConnections = 256;
  static constexpr int kHeadTimeoutMs = 10000;
  // A client whose socket has taken nothing for this long is dropped.
  static constexpr int kStalledClientMs = 15000;
  // A connection that is to close (after an error or "Connection: close") first throws away what
  // the client still sends, until it has been quiet for kQuietMs, so that the close does not reset
  // the connection before the client has read the answer; at most kLingerMs.
  static constexpr int kQuietMs = 150;
  static constexpr int kLingerMs = 3000;

  WebServer(Handler handler, UpgradeCheck upgradeCheck, QObject* parent = nullptr);
  ~WebServer() override;

  void SetAllowedClients(const telemetry::SenderFilter& extra) { allowed_ = extra; }
  // Listens on every address; false (and a message in `error`) when the port cannot be bound.
  bool Listen(std::uint16_t port, QString& error);
  std::uint16_t Port() const;
  void Close();

  // A frame to every WebSocket client: sent now where its socket has nothing waiting, else kept
  // as its waiting frame (replacing an older one).
  void BroadcastFrame(const QByteArray& message);
  // A text message to every client (or one), always sent: they are few and small.
  void BroadcastText(const QString& message);
  void SendText(QWebSocket* client, const QString& message);

  int ClientCount() const { return static_cast<int>(clients_.size()); }
  int WaitingConnectionCount() const { return static_cast<int>(waiting_.size()); }
  std::uint64_t FramesSent() const { return framesSent_; }
  std::uint64_t FramesReplaced() const { return framesReplaced_; }
  std::uint64_t FrameBytesSent() const { return frameBytesSent_; }

 signals:
  void ClientConnected(QWebSocket* client);
  void ClientMessage(QWebSocket* client, const QString& message);

 private:
  struct Connection {
    QTcpSocket* socket = nullptr;
    qint64 deadline = 0;  // when a head must have come (ms, monotonic)
    bool answering = false;
    bool closeAfter = false;
    qint64 lastInput = 0;
  };
  struct Client {
    QWebSocket* socket = nullptr;
    QByteArray waitingFrame;
    bool hasWaiting = false;
    qint64 stalledSince = -1;
  };

  void Accept();
  void ReadHead(QTcpSocket* socket);
  void Answer(QTcpSocket* socket, const HttpResponse& response, bool headOnly);
  void Forget(QTcpSocket* socket, bool gracefully = false);
  void Linger(Connection& connection);
  void Sweep();
  void AdoptClient();
  void Drained(QWebSocket* socket);
  void SendFrame(Client& client, const QByteArray& message);

  Handler handler_;
  UpgradeCheck upgradeCheck_;
  telemetry::SenderFilter allowed_ = telemetry::SenderFilter::WithoutDefaults();
  QTcpServer* tcp_ = nullptr;
  QWebSocketServer* sockets_ = nullptr;
  QTimer* sweep_ = nullptr;
  std::map<QTcpSocket*, Connection> connections_;
  std::list<QTcpSocket*> waiting_;  // oldest first
  std::map<QWebSocket*, Client> clients_;
  std::uint64_t framesSent_ = 0, framesReplaced_ = 0, frameBytesSent_ = 0;
};

}  // namespace vostrell::web
