#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

namespace vostrell::app {
namespace {
constexpr char kActivate[] = "activate\n";
}

SingleInstanceGuard::SingleInstanceGuard(const QString& identity, const QString& user) {
  const QByteArray key = (identity.toLower() + QChar(u'\n') + user).toUtf8();
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
  serverName_ = QStringLiteral("vostrell-") + hash;
  lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(serverName_ + QStringLiteral(".lock")));
  // A lock left by a process that died is taken over at once (the lock file holds the owner's PID).
  lock_->setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (server_) server_->close();
}

bool SingleInstanceGuard::Claim() {
  // Whoever holds the lock is the first instance; simultaneous starts cannot both get it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (lock_->tryLock(0)) {
      server_ = std::make_unique<QLocalServer>();
      server_->setSocketOptions(QLocalServer::UserAccessOption);
      QLocalServer::removeServer(serverName_);
      server_->listen(serverName_);
      connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
          connect(s, &QLocalSocket::readyRead, this, [this, s] {
            // The later start's command line follows its request; it has no receiver here.
            if (s->readAll().startsWith(kActivate) && onActivate_) onActivate_();
            s->disconnectFromServer();
          });
          connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
      });
      return true;
    }
    if (AskFirstToActivate()) return false;
    // The holder is still starting up (not listening yet) or has just ended; try again shortly.
    QThread::msleep(100);
  }
  // A holder that neither listens nor ends: stay second rather than run twice.
  return false;
}

bool SingleInstanceGuard::AskFirstToActivate() {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(1000)) return false;
  socket.write(kActivate);
  socket.flush();
  socket.waitForBytesWritten(1000);
  socket.waitForDisconnected(1000);
  return true;
}

}  // namespace vostrell::app
