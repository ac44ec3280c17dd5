// Desktop notifications through org.freedesktop.Notifications on the
// session bus.
#include "cli/Cli.h"
#include "core/Timings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace {

// Whether this session has a bus to talk to. Without an address the
// library would look for one at $XDG_RUNTIME_DIR/bus and else try to start
// one for the session; a program run from cron or a system service has
// neither, and no bus is started for it.
bool HaveSessionBus() {
  if (!qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty()) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

void NotifyDesktop(const QString& summary, const QString& body) {
  if (!HaveSessionBus()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
  m << QStringLiteral("zelctl") << uint(0) << QStringLiteral("org.example.zelpocket") << summary << body
    << QStringList() << QVariantMap() << int(-1);
  bus.call(m, QDBus::Block, kDbusCallMs);  // no service: an error answer, and no notification
}
