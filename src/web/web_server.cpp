/*
 * Serves HTTP and WebSocket clients on one listening port. Accept filters a connection by address
 * and files it in connections_ and waiting_; ReadHead peeks until the head is complete, then
 * either passes the socket to the WebSocket server or calls the handler, whose reply goes out
 * through Answer. After that the connection waits for its next head or lingers until it closes.
 * Sweep enforces the time limits on both kinds of client. A dropped socket is cut off from the
 * server's slots before it is aborted, since an abort signals back into them.
 */
#include "web/web_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace vostrell::web {
namespace {

// Milliseconds since the first call, from a monotonic clock, so a change of the system time moves
// no deadline.
qint64 NowMs() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

QByteArray ReasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

HttpResponse Plain(int status) {
  return {status, "text/plain; charset=utf-8", ReasonOf(status) + "\n", "no-store"};
}

}  // namespace

bool ClientAllowed(const QHostAddress& address, const telemetry::SenderFilter& extra) {
  bool isV4 = false;
  // Also converts IPv4 addresses mapped into IPv6, the form a dual-stack socket reports, so the
  // filter sees those too.
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) return extra.Accepts(v4);
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  if (address.isLoopback()) return true;
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  // fe80::/10 link-local and fc00::/7 unique local addresses: the local network.
  if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return true;
  return (bytes[0] & 0xFE) == 0xFC;
}

WebServer::WebServer(Handler handler, UpgradeCheck upgradeCheck, QObject* parent)
    : QObject(parent),
      handler_(std::move(handler)),
      upgradeCheck_(std::move(upgradeCheck)),
      allowed_(telemetry::SenderFilter()) {
  tcp_ = new QTcpServer(this);
  // Connections are taken as fast as they come; a client that only opens them cannot fill the
  // listen queue for the others (the oldest waiting ones are closed instead).
  tcp_->setMaxPendingConnections(1024);
  connect(tcp_, &QTcpServer::newConnection, this, &WebServer::Accept);
  // Does not listen itself: it gets its sockets from ReadHead through handleConnection.
  sockets_ = new QWebSocketServer(QStringLiteral("Vostrell"), QWebSocketServer::NonSecureMode, this);
  sockets_->setHandshakeTimeout(std::chrono::milliseconds(kHeadTimeoutMs));
  connect(sockets_, &QWebSocketServer::newConnection, this, &WebServer::AdoptClient);
  sweep_ = new QTimer(this);
  sweep_->setInterval(100);
  connect(sweep_, &QTimer::timeout, this, &WebServer::Sweep);
}

WebServer::~WebServer() { Close(); }

bool WebServer::Listen(std::uint16_t port, QString& error) {
  Close();
  if (!tcp_->listen(QHostAddress::Any, port)) {
    error = tcp_->errorString();
    return false;
  }
  sweep_->start();
  return true;
}

std::uint16_t WebServer::Port() const { return tcp_->isListening() ? tcp_->serverPort() : 0; }

void WebServer::Close() {
  sweep_->stop();
  tcp_->close();
  for (auto& [socket, connection] : connections_) {
    // An abort emits disconnected; with the slots still connected that would erase from the map
    // this loop walks.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  connections_.clear();
  waiting_.clear();
  for (auto& [socket, client] : clients_) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  clients_.clear();
}

void WebServer::Accept() {
  while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
    if (!ClientAllowed(socket->peerAddress(), allowed_)) {
      // Refused before a byte is read: nothing is served to an address outside the allowed networks.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (static_cast<int>(waiting_.size()) >= kMaxWaitingConnections) Forget(waiting_.front());
    // Qt stops reading from the network once this much waits: a head larger than the limit is
    // found without holding more of it.
    socket->setReadBufferSize(static_cast<qint64>(kMaxRequestHead) + 1);
    connections_[socket] = {socket, NowMs() + kHeadTimeoutMs};
    waiting_.push_back(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadHead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); });
    // Bytes that came before readyRead was connected raise no new signal.
    if (socket->bytesAvailable() > 0) ReadHead(socket);
  }
}

void WebServer::Forget(QTcpSocket* socket, bool gracefully) {
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  connections_.erase(it);
  waiting_.remove(socket);
  socket->disconnect(this);
  if (gracefully) {
    // Closing with unread input makes TCP send a reset, which can destroy an answer still on its
    // way, so the input is emptied first.
    socket->readAll();
    socket->disconnectFromHost();
  } else {
    socket->abort();
  }
  socket->deleteLater();
}

void WebServer::ReadHead(QTcpSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  if (it->second.closeAfter) {
    // Whatever else comes before the close is thrown away.
    socket->readAll();
    it->second.lastInput = NowMs();
    return;
  }
  // A request sent ahead stays in the socket until the current answer is out; on a connection kept
  // alive, the handler's reply then calls this again.
  if (it->second.answering) return;
  // Peeks, so a partial head stays in the buffer and is parsed again from its start when more
  // comes. The one byte beyond the limit lets the parser tell a full head from one too large.
  const QByteArray received = socket->peek(static_cast<qint64>(kMaxRequestHead) + 1);
  const ParsedHead parsed =
      ParseRequestHead(std::string_view(received.constData(), static_cast<std::size_t>(received.size())));
  switch (parsed.status) {
    // The deadline is left alone: sending a few bytes at a time buys no extra time.
    case HeadStatus::Incomplete: return;
    case HeadStatus::TooLarge: Answer(socket, Plain(431), false); return;
    case HeadStatus::Bad: Answer(socket, Plain(400), false); return;
    case HeadStatus::Complete: break;
  }
  const RequestHead& head = parsed.head;
  // Requests here carry no body; one that says it does is not read further.
  const auto length = head.Field("content-length");
  if (head.Field("transfer-encoding") || (length && *length != "0")) {
    Answer(socket, Plain(400), false);
    return;
  }
  if (head.WantsWebSocket()) {
    if (head.method != "GET" || !upgradeCheck_ || !upgradeCheck_(head)) {
      Answer(socket, Plain(403), false);
      return;
    }
    // The head stays unread: Qt WebSockets reads the handshake itself.
    connections_.erase(it);
    waiting_.remove(socket);
    socket->disconnect(this);
    // Zero lifts the limit set in Accept, which is sized for a request head.
    socket->setReadBufferSize(0);
    sockets_->handleConnection(socket);
    return;
  }
  // Takes just the head, so what follows is the start of the next request.
  socket->read(static_cast<qint64>(head.headLength));
  // While it is being answered the connection neither counts toward the limit nor can be pushed
  // out as the oldest.
  waiting_.remove(socket);
  it->second.answering = true;
  const bool headOnly = head.method == "HEAD";
  it->second.closeAfter = false;
  const auto connection = head.Field("connection");
  const bool close =
      (connection && connection->find("close") != std::string_view::npos) || head.version == "HTTP/1.0";
  if (head.method != "GET" && !headOnly) {
    Answer(socket, Plain(405), false);
    return;
  }
  // The handler may reply later, when the client is gone: the pointer is null once the socket is
  // deleted, and the lookup catches one that is forgotten but not deleted yet.
  QPointer<QTcpSocket> alive(socket);
  handler_(head, [this, alive, headOnly, close](HttpResponse response) {
    if (!alive || !connections_.count(alive.data())) return;
    Connection& c = connections_[alive.data()];
    c.answering = false;
    Answer(alive.data(), response, headOnly);
    if (close) {
      Linger(c);
      return;
    }
    if (!c.closeAfter) {
      // Keep-alive: the next request may already be here.
      c.deadline = NowMs() + kHeadTimeoutMs;
      if (static_cast<int>(waiting_.size()) >= kMaxWaitingConnections) Forget(waiting_.front());
      if (!connections_.count(alive.data())) return;
      waiting_.push_back(alive.data());
      // A request that arrived during the answer has already raised readyRead and was left unread.
      if (alive->bytesAvailable() > 0) ReadHead(alive.data());
    }
  });
}

void WebServer::Answer(QTcpSocket* socket, const HttpResponse& response, bool headOnly) {
  const auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  QByteArray out =
      "HTTP/1.1 " + QByteArray::number(response.status) + " " + ReasonOf(response.status) + "\r\n";
  if (!response.contentType.isEmpty()) out += "Content-Type: " + response.contentType + "\r\n";
  // Counted from the body even for HEAD, which is told the length but not sent the body.
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  out += "Cache-Control: " + response.cacheControl + "\r\n";
  out += "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
  const bool closing = response.status >= 400;
  if (closing) out += "Connection: close\r\n";
  out += "\r\n";
  if (!headOnly) out += response.body;
  socket->write(out);
  // A client that does not take the answer is dropped by the sweep.
  it->second.deadline = NowMs() + kStalledClientMs;
  if (closing) {
    // An error ends the connection: nothing after a refused request is read.
    waiting_.remove(socket);
    Linger(it->second);
  }
}

void WebServer::Linger(Connection& connection) {
  connection.closeAfter = true;
  connection.lastInput = NowMs();
  // Takes the earlier time, so lingering can shorten the wait but not lengthen it.
  connection.deadline = std::min(connection.deadline, NowMs() + kLingerMs);
}

void WebServer::Sweep() {
  const qint64 now = NowMs();
  // Collected first, since Forget erases from the map being walked.
  std::vector<QTcpSocket*> late, done;
  for (const auto& [socket, connection] : connections_) {
    // While the handler works, the delay is not the client's, so its deadline does not count.
    const bool idle = !connection.answering || connection.closeAfter;
    if (idle && now > connection.deadline) {
      late.push_back(socket);
    } else if (connection.closeAfter && socket->bytesToWrite() == 0 &&
               now - connection.lastInput > kQuietMs) {
      // The answer is out and the client has stopped sending: a close now loses nothing of it.
      done.push_back(socket);
    }
  }
  for (QTcpSocket* socket : late) Forget(socket);
  for (QTcpSocket* socket : done) Forget(socket, true);
  std::vector<QWebSocket*> stalled;
  for (const auto& [socket, client] : clients_)
    if (client.stalledSince >= 0 && now - client.stalledSince > kStalledClientMs) stalled.push_back(socket);
  for (QWebSocket* socket : stalled) {
    clients_.erase(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
}

void WebServer::AdoptClient() {
  while (QWebSocket* socket = sockets_->nextPendingConnection()) {
    socket->setParent(this);
    // Clients send only short requests; a larger message is not a client of this page.
    socket->setMaxAllowedIncomingMessageSize(4096);
    socket->setMaxAllowedIncomingFrameSize(4096);
    clients_[socket] = Client{socket, {}, false, -1};
    connect(socket, &QWebSocket::bytesWritten, this, [this, socket] { Drained(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& message) { emit ClientMessage(socket, message); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      if (clients_.erase(socket) == 0) return;
      socket->disconnect(this);
      socket->deleteLater();
    });
    // Emitted after the entry is made, so a slot can answer with SendText at once.
    emit ClientConnected(socket);
  }
}

void WebServer::SendFrame(Client& client, const QByteArray& message) {
  client.socket->sendBinaryMessage(message);
  ++framesSent_;
  frameBytesSent_ += static_cast<std::uint64_t>(message.size());
}

// Keeps at most one frame waiting per client, the newest. If frames 5, 6 and 7 come while a client
// is still busy, 5 and 6 are overwritten, framesReplaced_ grows by 2, and Drained sends 7.
void WebServer::BroadcastFrame(const QByteArray& message) {
  const qint64 now = NowMs();
  for (auto& [socket, client] : clients_) {
    if (socket->bytesToWrite() == 0) {
      client.hasWaiting = false;
      client.stalledSince = -1;
      SendFrame(client, message);
    } else {
      if (client.hasWaiting) ++framesReplaced_;
      client.waitingFrame = message;
      client.hasWaiting = true;
      // Keeps the time the stall began; restarting it with every frame would put off the sweep for
      // as long as frames keep coming.
      if (client.stalledSince < 0) client.stalledSince = now;
    }
  }
}

void WebServer::Drained(QWebSocket* socket) {
  const auto it = clients_.find(socket);
  // bytesWritten also comes for parts of a frame; the waiting one goes out only once the buffer is
  // empty.
  if (it == clients_.end() || socket->bytesToWrite() > 0) return;
  Client& client = it->second;
  client.stalledSince = -1;
  if (!client.hasWaiting) return;
  client.hasWaiting = false;
  SendFrame(client, client.waitingFrame);
  client.waitingFrame.clear();
}

void WebServer::BroadcastText(const QString& message) {
  // Unlike frames, texts are queued for slow clients too, and none is replaced.
  for (auto& [socket, client] : clients_) socket->sendTextMessage(message);
}

void WebServer::SendText(QWebSocket* client, const QString& message) {
  // The pointer is looked up before it is used, so one whose client has left is ignored.
  if (clients_.count(client)) client->sendTextMessage(message);
}

}  // namespace vostrell::web
