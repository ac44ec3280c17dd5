// A D-Bus daemon of the test's own, on a socket in a folder of the test's,
// and python3-dbusmock's stand-ins for the services on it (NetworkManager,
// the notification service). A child program is pointed at it through
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS; nothing of the
// machine's own buses is touched.
#pragma once

#include "Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

class TPrivateBus {
 public:
  // Starts the daemon with its socket in `folder`. Address() is empty when
  // it did not start (Why() says so).
  explicit TPrivateBus(const QString& folder, QString connectionName) : connectionName_(std::move(connectionName)) {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                   QStringLiteral("--address=unix:dir=%1").arg(folder)});
    if (!daemon_.waitForStarted()) {
      why_ = QStringLiteral("dbus-daemon is needed (scripts/deps.sh installs it)");
      return;
    }
    if (!WaitUntil([&] { return daemon_.canReadLine(); }, 20000)) {
      why_ = QStringLiteral("no address from dbus-daemon");
      return;
    }
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
  }
  ~TPrivateBus() {
    QDBusConnection::disconnectFromBus(connectionName_);
    for (auto& p : standIns_) Stop(*p);
    Stop(daemon_);
  }
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;

  QString Address() const { return address_; }
  QString Why() const { return why_; }
  QDBusConnection Connection() const { return QDBusConnection::connectToBus(address_, connectionName_); }

  // Starts python3-dbusmock's template `name` (as the system bus's service
  // when `system`) and waits until `service` is on the bus. The stand-in's
  // process, or null with the reason in Why().
  QProcess* StartStandIn(const QString& name, const QString& service, bool system) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(system ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS") : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               address_);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's python, where Debian's python3-dbusmock is.
    p->start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-m"), QStringLiteral("dbusmock"),
              system ? QStringLiteral("--system") : QStringLiteral("--session"), QStringLiteral("--template"), name});
    QDBusConnection c = Connection();
    if (!p->waitForStarted() || !c.isConnected() ||
        !WaitUntil([&] { return p->state() != QProcess::Running || c.interface()->isServiceRegistered(service); },
                   30000) ||
        p->state() != QProcess::Running) {
      why_ = QStringLiteral("python3-dbusmock is needed (scripts/deps.sh installs it)");
      return nullptr;
    }
    standIns_.push_back(std::move(p));
    return standIns_.back().get();
  }
  // Calls `method` of the stand-in's org.freedesktop.DBus.Mock interface
  // at `path`; its first return value.
  QVariant Mock(const QString& service, const QString& path, const QString& method, const QVariantList& args) const {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    m.setArguments(args);
    const QDBusMessage reply = Connection().call(m, QDBus::Block, 10000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments().value(0);
  }
  // Ends a stand-in and waits until its name has left the bus.
  bool StopStandIn(QProcess* p, const QString& service) const {
    Stop(*p);
    QDBusConnection c = Connection();
    return WaitUntil([&] { return !c.interface()->isServiceRegistered(service); }, 10000);
  }

 private:
  static void Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(10000)) p.kill();
    p.waitForFinished(10000);
  }
  QString connectionName_;
  QProcess daemon_;
  QString address_, why_;
  std::vector<std::unique_ptr<QProcess>> standIns_;
};
