// watch: waits for this PC to join the device's Wi-Fi network and runs sync
// each time it does. It listens to NetworkManager's signals on the system
// bus and does nothing else while it waits: no timer, no polling, no
// connection to the device while the PC is on another network.
#include "cli/Cli.h"
#include "cli/Doctor.h"
#include "core/SafeSave.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QScopeGuard>
#include <QFile>
#include <QObject>
#include <QStandardPaths>

#include <cstdio>

namespace {

// The learned name, kept in the data folder.
QString LearnedWifiPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("device-wifi"));
}

constexpr uint kDeviceActivated = 100;  // NM_DEVICE_STATE_ACTIVATED

const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");

// Runs sync whenever a Wi-Fi device of NetworkManager is activated on the
// device's network.
class TWatcher : public QObject {
  Q_OBJECT
 public:
  TWatcher(const TCli& cli, QStringList syncArgs, QString ssid, QDBusConnection bus)
      : cli_(cli), syncArgs_(std::move(syncArgs)), ssid_(std::move(ssid)), bus_(std::move(bus)) {}

  // Syncs once when this PC is on the device's network already.
  void SyncIfJoined() {
    const QDBusMessage devices = NmCall(bus_, kNetworkManager, QStringLiteral("/org/freedesktop/NetworkManager"),
                                        kNetworkManager, QStringLiteral("GetDevices"));
    if (devices.type() != QDBusMessage::ReplyMessage || devices.arguments().isEmpty()) return;
    for (const QDBusObjectPath& d : NmPaths(devices.arguments().constFirst())) {
      if (WifiNetworkOf(bus_, d.path()) == ssid_) {
        Sync(d.path());
        return;
      }
    }
  }

 public slots:
  // NetworkManager's Device.StateChanged(new, old, reason), from any device.
  void StateChanged(uint now, uint before, uint reason, const QDBusMessage& message) {
    Q_UNUSED(before);
    Q_UNUSED(reason);
    if (now != kDeviceActivated) return;
    if (WifiNetworkOf(bus_, message.path()) != ssid_) return;
    Sync(message.path());
  }

 private:
  void Sync(const QString& device) {
    // A sync waits for the device in the event loop, where NetworkManager's
    // next signal may arrive: a join seen while a sync runs starts no second
    // one inside it (the running sync brings the news).
    if (syncing_) return;
    // One sync per activation: a signal that comes late (the device already
    // on the network when it is read) names the activation synced already.
    const QString activation =
        NmProperty(bus_, device, kDeviceInterface, QStringLiteral("ActiveConnection")).value<QDBusObjectPath>().path();
    if (!activation.isEmpty() && synced_.value(device) == activation) return;
    synced_.insert(device, activation);
    syncing_ = true;
    const auto done = qScopeGuard([this] { syncing_ = false; });
    const QString name = NmProperty(bus_, device, kDeviceInterface, QStringLiteral("Interface")).toString();
    cli_.Print(QStringLiteral("%1 joined \"%2\": sync").arg(name, Printable(ssid_)));
    // The device is held for the sync only.
    TDeviceLock lock(cli_.host, cli_.port);
    if (TakeDeviceLock(cli_, lock) != EXIT_OK) return;
    TCli cli = cli_;
    cli.lock = &lock;
    cli.learnWifi = false;
    CmdSync(cli, syncArgs_);
  }

  const TCli& cli_;
  QStringList syncArgs_;
  QString ssid_;
  QDBusConnection bus_;
  bool syncing_ = false;
  QHash<QString, QString> synced_;  // device -> the activation last synced on it
};

}  // namespace

QString KnownDeviceWifi() {
  const TConfigFile config = ReadConfigFile(DeviceConfigPath());
  QString configured = config.settings.value(QStringLiteral("wifi")).value;
  if (!configured.isEmpty()) return configured;
  QFile learned(LearnedWifiPath());
  if (!learned.open(QIODevice::ReadOnly)) return QString();
  constexpr qint64 kMostSsidBytes = 32;  // an SSID is at most 32 bytes
  return QString::fromUtf8(learned.read(kMostSsidBytes + 1)).trimmed();
}

void LearnDeviceWifi() {
  if (!KnownDeviceWifi().isEmpty()) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  QString why;
  if (!bus.isConnected() || NetworkManagerRuns(bus, &why) != true) return;
  const QDBusMessage devices = NmCall(bus, kNetworkManager, QStringLiteral("/org/freedesktop/NetworkManager"),
                                      kNetworkManager, QStringLiteral("GetDevices"));
  if (devices.type() != QDBusMessage::ReplyMessage || devices.arguments().isEmpty()) return;
  QStringList networks;
  for (const QDBusObjectPath& d : NmPaths(devices.arguments().constFirst())) {
    const QString ssid = WifiNetworkOf(bus, d.path());
    if (!ssid.isEmpty() && !networks.contains(ssid)) networks << ssid;
  }
  if (networks.size() != 1) return;  // none, or which of them would be a guess
  QDir().mkpath(QFileInfo(LearnedWifiPath()).path());
  if (SaveWhole(LearnedWifiPath(), networks.first().toUtf8() + '\n', &why))
    std::fprintf(stderr, "zelctl: the device's Wi-Fi network is \"%s\" (kept for zelctl watch in %s)\n",
                 qPrintable(Printable(networks.first())), qPrintable(QDir::toNativeSeparators(LearnedWifiPath())));
}

int CmdWatch(const TCli& cli, const QStringList& args) {
  const QString cmd = QStringLiteral("watch");
  const TArgs a = ParseArgs(
      args, {}, {QStringLiteral("-o"), QStringLiteral("--output"), QStringLiteral("--name"), QStringLiteral("--wifi")});
  if (!a.error.isEmpty()) return UsageError(cmd, a.error);
  if (!a.plain.isEmpty()) return UsageError(cmd, QStringLiteral("no arguments expected"));
  // sync's options are checked now, not at the first sync hours later.
  QStringList syncArgs;
  for (const auto& [name, value] : a.values)
    if (name != QLatin1String("--wifi")) syncArgs << name << value;
  const bool folderGiven = a.Value(QStringLiteral("-o")) || a.Value(QStringLiteral("--output"));
  if (!folderGiven) {
    QString error;
    const std::optional<QString> configured = SyncFolderSetting(&error);
    if (!configured) return UsageError(cmd, error);
    if (configured->isEmpty())
      return UsageError(cmd, QStringLiteral("which folder? Give -o DIR, or the line \"recordings = DIR\" in %1")
                                 .arg(QDir::toNativeSeparators(DeviceConfigPath())));
  }
  const QString ssid = a.Value(QStringLiteral("--wifi")).value_or(KnownDeviceWifi());
  if (ssid.isEmpty())
    return UsageError(cmd, QStringLiteral("which Wi-Fi network is the device's? Give --wifi SSID, or the line "
                                          "\"wifi = SSID\" in %1, or run zelctl sync once while on it")
                               .arg(QDir::toNativeSeparators(DeviceConfigPath())));

  QDBusConnection bus = QDBusConnection::systemBus();
  QString why;
  const std::optional<bool> runs = bus.isConnected() ? NetworkManagerRuns(bus, &why) : std::nullopt;
  if (!bus.isConnected()) why = bus.lastError().message();
  if (runs != true) {
    const QString reason = runs ? QStringLiteral("NetworkManager does not run on this PC")
                                : QStringLiteral("there is no system bus to ask NetworkManager on%1")
                                      .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    return cli.Fail(EXIT_NO_NETWORK_MANAGER,
                    QStringLiteral("%1: watch cannot see this PC join the device's network. Run zelctl sync "
                                   "after joining it instead.")
                        .arg(reason));
  }

  QEventLoop loop;
  TWatcher watcher(cli, syncArgs, ssid, bus);
  if (!bus.connect(QString(), QString(), kDeviceInterface, QStringLiteral("StateChanged"), &watcher,
                   SLOT(StateChanged(uint, uint, uint, QDBusMessage))))
    return cli.Fail(EXIT_NO_NETWORK_MANAGER,
                    QStringLiteral("NetworkManager's signals cannot be received: %1").arg(bus.lastError().message()));
  int code = EXIT_OK;
  QDBusServiceWatcher gone(kNetworkManager, bus, QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &loop, [&] {
    code = cli.Fail(EXIT_NO_NETWORK_MANAGER, QStringLiteral("NetworkManager has left the system bus: watch cannot "
                                                            "see this PC join the device's network any more."));
    loop.exit();
  });
  WhenInterrupted(&loop, [&] { loop.exit(); });
  cli.Print(QStringLiteral("waiting for this PC to join \"%1\"").arg(Printable(ssid)));
  watcher.SyncIfJoined();
  if (!Interrupted()) loop.exec();
  return code;
}

#include "CmdWatch.moc"
