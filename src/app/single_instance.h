// One running instance per executable path (compared without letter case) and user. The first
// instance holds a lock for its whole life and listens on a local socket; a later start connects,
// asks the first to come to the front, and ends.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace vostrell::app {

class SingleInstanceGuard : public QObject {
  Q_OBJECT
 public:
  // `identity` is normally the executable's full path; `user` the log-on name.
  SingleInstanceGuard(const QString& identity, const QString& user);
  ~SingleInstanceGuard() override;

  // True when this process is the first instance (and now holds the lock and listens). False when
  // another instance runs: it has been asked to come to the front.
  bool Claim();

  // Called in the first instance whenever a later start asks it to come to the front.
  void SetActivationHandler(std::function<void()> handler) { onActivate_ = std::move(handler); }

  const QString& ServerName() const { return serverName_; }

 private:
  bool AskFirstToActivate();

  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void()> onActivate_;
};

}  // namespace vostrell::app
