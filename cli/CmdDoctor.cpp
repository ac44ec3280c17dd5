// doctor: the address, this PC's network, its Wi-Fi through NetworkManager,
// the device's lock and the connection, each as a step with its finding and
// what to do next.
#include "cli/Cli.h"
#include "cli/Doctor.h"
#include "core/DeviceLock.h"
#include "core/Protocol.h"
#include "core/frames/DeviceState.h"
#include "ops/BlockingRun.h"
#include "ops/StatusSteps.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkInterface>

#include <algorithm>
#include <cerrno>

// What to do when the device's address gives nothing to connect to.
static QString GiveTheAddress() {
  return QStringLiteral("Give the device's address with --device HOST[:PORT] (by default %1).")
      .arg(QString::fromLatin1(DEFAULT_DEVICE_HOST));
}

QString ResultName(TDoctorStep::TResult result) {
  switch (result) {
    case TDoctorStep::Ok: return QStringLiteral("ok");
    case TDoctorStep::Problem: return QStringLiteral("problem");
    case TDoctorStep::Skipped: return QStringLiteral("skipped");
  }
  return QString();
}

TDoctorStep AddressStep(const QString& host, uint16_t port, TDeviceSource source, const QString& configFile) {
  TDoctorStep step{QStringLiteral("address"), TDoctorStep::Ok, QString(), QString()};
  const QString address = QStringLiteral("%1:%2").arg(host).arg(port);
  switch (source) {
    case TDeviceSource::Default:
      // The default case also names the environment variable and the config file path, so a user
      // who sees the default learns every way to give another address.
      step.finding = QStringLiteral("%1, the device's default (--device HOST[:PORT], ZEL_DEVICE or %2 give another)")
                         .arg(address, QDir::toNativeSeparators(DeviceConfigPath()));
      break;
    case TDeviceSource::Given: step.finding = QStringLiteral("%1, as given").arg(address); break;
    case TDeviceSource::Environment:
      // The environment variable's name is taken from kDeviceVariable, so this text names whatever
      // variable the lookup really reads.
      step.finding = QStringLiteral("%1, from %2").arg(address, QString::fromLatin1(kDeviceVariable));
      break;
    case TDeviceSource::ConfigFile:
      step.finding = QStringLiteral("%1, from %2").arg(address, QDir::toNativeSeparators(configFile));
      break;
    // CmdDoctor passes Simulator whenever cli.simulated is set, whatever cli.deviceSource says.
    case TDeviceSource::Simulator:
      step.finding = QStringLiteral("%1, the built-in simulated device").arg(address);
      break;
  }
  return step;
}

// ---- this PC's network ---------------------------------------------------------

QList<TInterfaceAddress> LocalAddresses() {
  // Only interfaces flagged up are kept, and only their IPv4 entries, because NetworkStep compares
  // them with an IPv4 device address. An interface with two IPv4 addresses gives two entries under
  // the same name, and an up loopback interface is included like any other.
  QList<TInterfaceAddress> out;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!i.flags().testFlag(QNetworkInterface::IsUp)) continue;
    for (const QNetworkAddressEntry& e : i.addressEntries()) {
      if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
      out.append({i.humanReadableName(), e.ip(), e.prefixLength()});
    }
  }
  return out;
}

TDoctorStep NetworkStep(const QList<TInterfaceAddress>& interfaces, const QHostAddress& device, const QString& host) {
  TDoctorStep step{QStringLiteral("network"), TDoctorStep::Ok, QString(), QString()};
  QStringList all, on;
  for (const TInterfaceAddress& i : interfaces) {
    const QString named = QStringLiteral("%1 %2/%3").arg(i.name, i.address.toString()).arg(i.prefixLength);
    all << named;
    // A prefix of zero or less is never taken as the device's network: a zero prefix would match
    // every address, and a negative one means the netmask is not known.
    if (!device.isNull() && i.prefixLength > 0 && device.isInSubnet(i.address, i.prefixLength)) on << named;
  }
  const QString list = all.isEmpty() ? QStringLiteral("none with an IPv4 address") : all.join(QStringLiteral(", "));
  // A null device means the caller found no IPv4 address for the host, either as an IPv4 literal
  // or through name lookup.
  if (device.isNull()) {
    step.result = TDoctorStep::Problem;
    step.finding = QStringLiteral("%1 has no IPv4 address. This PC's interfaces: %2").arg(host, list);
    step.next = GiveTheAddress();
  } else if (on.isEmpty()) {
    step.result = TDoctorStep::Problem;
    step.finding =
        QStringLiteral("no interface of this PC has an address on the network of %1. This PC's interfaces: %2")
            .arg(device.toString(), list);
    step.next =
        QStringLiteral("Switch on the device's Wi-Fi access point and join it from this PC; the PC then gets an "
                       "address on the device's network (%1.x for the default address).")
            .arg(QString::fromLatin1(DEFAULT_DEVICE_HOST).section(QLatin1Char('.'), 0, 2));
  } else {
    step.finding = QStringLiteral("this PC is on the network of %1 through %2. This PC's interfaces: %3")
                       .arg(device.toString(), on.join(QStringLiteral(", ")), list);
  }
  return step;
}

// ---- NetworkManager ----------------------------------------------------------------

namespace {

// Used both as the bus name NameHasOwner asks about and as the D-Bus service and interface of the
// GetDevices call.
const QString kNm = QStringLiteral("org.freedesktop.NetworkManager");

// The questions to NetworkManager, under one deadline for all of them: a
// stuck bus or a NetworkManager that does not answer cannot hold doctor.
class TNmQuestions {
 public:
  // The deadline starts counting when the object is built, so totalMs bounds all calls made
  // through it together, not each one. Call adds to report.unanswered, so the report must live at
  // least as long as this object; in AskNetworkManager both are locals of the same scope.
  TNmQuestions(QDBusConnection& bus, int totalMs, TNetworkManagerReport& report)
      : bus_(bus), deadline_(totalMs), report_(report) {}

  // A call's reply; an error reply when the time is up or none came
  // (Unanswered() then tells).
  QDBusMessage Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                    const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    // With time left the call blocks for at most the remaining milliseconds; with none left the
    // bus is not touched and a Timeout error reply is made locally, which the switch below counts
    // as unanswered like a real timeout.
    const qint64 left = deadline_.remainingTime();
    QDBusMessage r = left > 0 ? bus_.call(m, QDBus::Block, int(left))
                              : m.createErrorReply(QDBusError::Timeout, QStringLiteral("no time left"));
    // Reset on every call, so Unanswered() only ever describes the most recent call, including the
    // calls Property and AccessPoint make.
    unanswered_ = false;
    if (r.type() != QDBusMessage::ReplyMessage) {
      // An error answered ("no such property") is an answer; no reply is none.
      switch (QDBusError(r).type()) {
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
        case QDBusError::Disconnected:
          unanswered_ = true;
          ++report_.unanswered;
          break;
        default: break;
      }
    }
    return r;
  }
  // Whether the last call got no answer at all.
  bool Unanswered() const { return unanswered_; }
  // A property of a NetworkManager object; invalid when it cannot be read.
  QVariant Property(const QString& path, const QString& interface, const QString& name) {
    const QDBusMessage r =
        Call(kNm, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    // Get answers with a single variant argument. An error, a timeout or an empty reply all give
    // an invalid QVariant here; callers ask Unanswered() to tell a missing answer from a refusal.
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
    return r.arguments().constFirst().value<QDBusVariant>().variant();
  }
  // An access point; none when `path` names none. `known` turns false when
  // one was named but its name was not answered.
  std::optional<TAccessPoint> AccessPoint(const QString& path, bool* known = nullptr) {
    // An empty path or "/" names no access point, so this returns none without asking the bus and
    // leaves `known` as it was.
    if (path.isEmpty() || path == QLatin1String("/")) return std::nullopt;
    const QString iface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
    const QVariant ssid = Property(path, iface, QStringLiteral("Ssid"));
    if (!ssid.isValid()) {
      // `known` is only cleared when the Ssid read got no answer at all. An error answer leaves it
      // unchanged, so the interface is then reported as not connected rather than as unknown.
      if (known && Unanswered()) *known = false;
      return std::nullopt;
    }
    TAccessPoint ap;
    // The SSID arrives as raw bytes and is decoded as UTF-8.
    ap.ssid = QString::fromUtf8(ssid.toByteArray());
    // A failed Strength read gives an invalid QVariant, whose toInt() is 0; the access point is
    // still returned with its name, and a missing answer still counts as unanswered through Call.
    ap.strength = Property(path, iface, QStringLiteral("Strength")).toInt();
    return ap;
  }

 private:
  // A reference to the caller's connection: the connection must outlive this object.
  QDBusConnection& bus_;
  // Shared by every call: each call spends from what is left.
  QDeadlineTimer deadline_;
  // The report whose unanswered counter Call increments.
  TNetworkManagerReport& report_;
  // Set by each Call; read through Unanswered().
  bool unanswered_ = false;
};

}  // namespace

// One blocking call with its own fixed kDbusCallMs limit: there is no shared deadline, and a
// missing answer is not counted anywhere.
QDBusMessage NmCall(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
  m.setArguments(args);
  return bus.call(m, QDBus::Block, kDbusCallMs);
}

QVariant NmProperty(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name) {
  const QDBusMessage r = NmCall(bus, kNetworkManager, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("Get"), {interface, name});
  // Invalid on any failure, the same as TNmQuestions::Property, but a missing answer cannot be
  // told apart from an error here.
  if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
  return r.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> NmPaths(const QVariant& v) {
  // An array of object paths may still be wrapped as a QDBusArgument in the reply, and qdbus_cast
  // decodes it; otherwise the variant is converted directly, which gives an empty list when it
  // holds no paths.
  if (v.canConvert<QDBusArgument>()) return qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
  return v.value<QList<QDBusObjectPath>>();
}

std::optional<TAccessPoint> NmAccessPoint(QDBusConnection& bus, const QString& path) {
  // Same steps as TNmQuestions::AccessPoint, but each property read uses NmProperty's per-call
  // limit.
  if (path.isEmpty() || path == QLatin1String("/")) return std::nullopt;
  const QString iface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
  const QVariant ssid = NmProperty(bus, path, iface, QStringLiteral("Ssid"));
  if (!ssid.isValid()) return std::nullopt;
  TAccessPoint ap;
  ap.ssid = QString::fromUtf8(ssid.toByteArray());
  ap.strength = NmProperty(bus, path, iface, QStringLiteral("Strength")).toInt();
  return ap;
}


// The questions follow a fixed order: is the bus connected, does NetworkManager own its name, then
// GetDevices, and for each device its DeviceType, Interface, ActiveAccessPoint and
// GetAllAccessPoints, then each access point's Ssid and Strength. Any stop before the device loop
// sets `skipped` and leaves `wifi` empty. The bus is taken by value because TNmQuestions needs a
// non-const reference.
TNetworkManagerReport AskNetworkManager(QDBusConnection bus, int totalMs) {
  TNetworkManagerReport report;
  report.totalMs = totalMs;
  if (!bus.isConnected()) {
    const QString why = bus.lastError().message();
    report.skipped = why.isEmpty() ? QStringLiteral("there is no system bus to ask it on")
                                   : QStringLiteral("there is no system bus to ask it on (%1)").arg(why);
    return report;
  }
  // Every question from here on shares the single totalMs budget.
  TNmQuestions ask(bus, totalMs, report);
  const QDBusMessage owned = ask.Call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {kNm});
  // A failed NameHasOwner call means even the bus daemon did not answer properly, so
  // NetworkManager is not asked anything.
  if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().isEmpty()) {
    report.skipped = QStringLiteral("the system bus does not answer (%1)").arg(owned.errorMessage());
    return report;
  }
  // A reply of false means no process owns NetworkManager's name, so it does not run.
  if (!owned.arguments().constFirst().toBool()) {
    report.skipped = QStringLiteral("NetworkManager does not run on this PC");
    return report;
  }
  const QDBusMessage devices =
      ask.Call(kNm, QStringLiteral("/org/freedesktop/NetworkManager"), kNm, QStringLiteral("GetDevices"));
  if (devices.type() != QDBusMessage::ReplyMessage || devices.arguments().isEmpty()) {
    report.skipped = QStringLiteral("NetworkManager did not list its devices (%1)").arg(devices.errorMessage());
    return report;
  }
  const QString device = QStringLiteral("org.freedesktop.NetworkManager.Device");
  const QString wireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
  constexpr uint kWifi = 2;  // NM_DEVICE_TYPE_WIFI
  for (const QDBusObjectPath& d : NmPaths(devices.arguments().constFirst())) {
    // A device whose kind is not answered is not known to be Wi-Fi or not:
    // it counts as unanswered, never as "no Wi-Fi".
    const QVariant type = ask.Property(d.path(), device, QStringLiteral("DeviceType"));
    // A device whose type read failed, or that is not Wi-Fi, is skipped; a missing answer has
    // already been counted in report.unanswered, which WifiStep turns into an "unknown" result.
    if (!type.isValid() || type.toUInt() != kWifi) continue;
    TWifiInterface wifi;
    const QVariant name = ask.Property(d.path(), device, QStringLiteral("Interface"));
    // "unknown" stands in the report when the Interface property cannot be read.
    wifi.name = name.isValid() ? name.toString() : QStringLiteral("unknown");
    const QVariant active = ask.Property(d.path(), wireless, QStringLiteral("ActiveAccessPoint"));
    // A valid ActiveAccessPoint of "/" gives no connected network and leaves connectedKnown
    // unchanged. An unanswered read clears connectedKnown, while an error answer leaves it
    // unchanged, so that interface then reads as not connected.
    if (active.isValid())
      wifi.connected = ask.AccessPoint(active.value<QDBusObjectPath>().path(), &wifi.connectedKnown);
    else if (ask.Unanswered())
      wifi.connectedKnown = false;
    const QDBusMessage aps = ask.Call(kNm, d.path(), wireless, QStringLiteral("GetAllAccessPoints"));
    // If listing the access points fails, inRange stays empty and the interface is reported with
    // no access point in range.
    if (aps.type() == QDBusMessage::ReplyMessage && !aps.arguments().isEmpty()) {
      for (const QDBusObjectPath& a : NmPaths(aps.arguments().constFirst())) {
        const std::optional<TAccessPoint> ap = ask.AccessPoint(a.path());
        if (!ap || ap->ssid.isEmpty()) continue;  // hidden networks have no name to join by
        // Several access points with the same SSID become one entry with the highest strength:
        // "Net" seen at 40 and at 70 appears once, at 70.
        const auto same = std::find_if(wifi.inRange.begin(), wifi.inRange.end(),
                                       [&](const TAccessPoint& x) { return x.ssid == ap->ssid; });
        if (same == wifi.inRange.end())
          wifi.inRange.append(*ap);
        else
          same->strength = std::max(same->strength, ap->strength);
      }
    }
    // Strongest first; stable_sort keeps discovery order among equal strengths, so two networks
    // both at 55 stay in the order NetworkManager listed them.
    std::stable_sort(wifi.inRange.begin(), wifi.inRange.end(),
                     [](const TAccessPoint& a, const TAccessPoint& b) { return a.strength > b.strength; });
    report.wifi.append(wifi);
  }
  return report;
}

TDoctorStep WifiStep(const TNetworkManagerReport& report) {
  TDoctorStep step{QStringLiteral("wifi"), TDoctorStep::Ok, QString(), QString()};
  // A skip set by AskNetworkManager comes first: nothing about Wi-Fi is known, so the step is
  // Skipped rather than a Problem.
  if (!report.skipped.isEmpty()) {
    step.result = TDoctorStep::Skipped;
    step.finding = QStringLiteral("skipped: %1, so the Wi-Fi networks are not known here").arg(report.skipped);
    step.next =
        QStringLiteral("Check with the system's network settings that this PC has joined the device's access point.");
    return step;
  }
  // Shared by the branches below; with 3 unanswered questions and a 2000 ms budget it reads
  // "NetworkManager left 3 of doctor's questions unanswered within 2000 ms".
  const QString unanswered = QStringLiteral("NetworkManager left %1 of doctor's questions unanswered within %2 ms")
                                 .arg(report.unanswered)
                                 .arg(report.totalMs);
  // No Wi-Fi device was found, but some questions got no answer: a Wi-Fi device may have been
  // among them, so this is Skipped, not a Problem.
  if (report.wifi.isEmpty() && report.unanswered > 0) {
    step.result = TDoctorStep::Skipped;
    step.finding = QStringLiteral("unknown: %1, so whether this PC has a Wi-Fi interface is not known").arg(unanswered);
    step.next = QStringLiteral("Check with the system's network settings that this PC has joined the device's access "
                               "point, or run doctor again with a longer --timeout.");
    return step;
  }
  // Every question was answered and none found a Wi-Fi device, so its absence is known.
  if (report.wifi.isEmpty()) {
    step.result = TDoctorStep::Problem;
    step.finding = QStringLiteral("NetworkManager knows no Wi-Fi interface on this PC");
    step.next =
        QStringLiteral("The device is reached over its own Wi-Fi access point: this PC needs a Wi-Fi interface.");
    return step;
  }
  QStringList parts;
  bool joined = false;
  for (const TWifiInterface& w : report.wifi) {
    QStringList range;
    for (const TAccessPoint& ap : w.inRange)
      range << QStringLiteral("\"%1\" (%2%)").arg(Printable(ap.ssid)).arg(ap.strength);
    const QString inRange = range.isEmpty() ? QStringLiteral("no access point in range")
                                            : QStringLiteral("in range: %1").arg(range.join(QStringLiteral(", ")));
    // Three states per interface: connected to a known network; unknown because the active access
    // point went unanswered; or known to be on no network.
    if (w.connected) {
      joined = true;
      parts << QStringLiteral("%1 is connected to \"%2\"; %3").arg(w.name, Printable(w.connected->ssid), inRange);
    } else if (!w.connectedKnown) {
      parts << QStringLiteral("%1 is connected to an unknown network, or to none; %2").arg(w.name, inRange);
    } else {
      parts << QStringLiteral("%1 is not connected to any network; %2").arg(w.name, inRange);
    }
  }
  step.finding = parts.join(QStringLiteral(". "));
  // The note about unanswered questions is added once, after all interfaces, because it is counted
  // for the whole report.
  if (report.unanswered > 0) step.finding += QStringLiteral(". %1; what they were to tell is unknown").arg(unanswered);
  // One connected interface is enough for Ok: the result keeps its initial Ok with no next step,
  // and which network is joined is not compared with the device's.
  if (!joined && report.unanswered > 0) {
    step.result = TDoctorStep::Skipped;
    step.next = QStringLiteral("Check with the system's network settings that this PC has joined the device's access "
                               "point, or run doctor again with a longer --timeout.");
  } else if (!joined) {
    step.result = TDoctorStep::Problem;
    step.next = QStringLiteral("Switch on the device's access point and join it (its network appears in the list above "
                               "once the device is on and near).");
  }
  return step;
}

// ---- the connection ------------------------------------------------------------

TConnectEnding ConnectEnding(int socketError) {
  // -1 is read as a host with no address; the listed errno values are sorted into refused, timed
  // out and unreachable, and any other value becomes Failed.
  switch (socketError) {
    case -1: return TConnectEnding::NoAddress;
    case ECONNREFUSED: return TConnectEnding::Refused;
    case ETIMEDOUT: return TConnectEnding::TimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return TConnectEnding::Unreachable;
    default: return TConnectEnding::Failed;
  }
}

// A timeout is split by what came before it: with zero frames received the device was Silent, with
// 5 it sent OtherRecords. A closed or broken link is Closed, and any other outcome is Failed.
TConnectEnding ExchangeEnding(TOutcome outcome, int64_t frames) {
  switch (outcome) {
    case TOutcome::Timeout: return frames > 0 ? TConnectEnding::OtherRecords : TConnectEnding::Silent;
    case TOutcome::LinkClosed:
    case TOutcome::LinkBroken: return TConnectEnding::Closed;
    default: return TConnectEnding::Failed;
  }
}

// These names go into the JSON "ending" field; the empty string is only returned for a value
// outside the enumerators.
QString EndingName(TConnectEnding ending) {
  switch (ending) {
    case TConnectEnding::Refused: return QStringLiteral("refused");
    case TConnectEnding::TimedOut: return QStringLiteral("timed-out");
    case TConnectEnding::Unreachable: return QStringLiteral("unreachable");
    case TConnectEnding::NoAddress: return QStringLiteral("no-address");
    case TConnectEnding::Failed: return QStringLiteral("failed");
    case TConnectEnding::Silent: return QStringLiteral("silent");
    case TConnectEnding::OtherRecords: return QStringLiteral("other-records");
    case TConnectEnding::Closed: return QStringLiteral("closed");
    case TConnectEnding::Answered: return QStringLiteral("answered");
  }
  return QString();
}

// Starts as a Problem, and only Answered turns it Ok and leaves next empty. `detail` appears only
// in the Unreachable, Failed and Closed findings; timeoutMs only in TimedOut, Silent and
// OtherRecords.
TDoctorStep ConnectionStep(TConnectEnding ending, const QString& address, int timeoutMs, const QString& detail) {
  TDoctorStep step{QStringLiteral("connection"), TDoctorStep::Problem, QString(), QString()};
  // Shared advice for the three endings that mean the device's address could not be reached from
  // this PC.
  const QString joinIt = QStringLiteral("Check that the device is on with its access point switched on, that this PC "
                                        "has joined that access point (see the steps above) and that the address is "
                                        "the device's.");
  switch (ending) {
    case TConnectEnding::Refused:
      step.finding = QStringLiteral("refused: %1 is reached, but nothing listens on that port").arg(address);
      step.next = QStringLiteral("The device's server does not run there: check the address and port (the device "
                                 "listens on %1); a device that is restarting (after an update) listens again "
                                 "after a few seconds.")
                      .arg(DEFAULT_DEVICE_PORT);
      break;
    case TConnectEnding::TimedOut:
      step.finding = QStringLiteral("timed out: %1 did not take the connection within %2 ms; it is not reachable "
                                    "from this PC")
                         .arg(address)
                         .arg(timeoutMs);
      step.next = joinIt;
      break;
    case TConnectEnding::Unreachable:
      step.finding = QStringLiteral("not reachable: %1 (%2)").arg(address, detail);
      step.next = joinIt;
      break;
    case TConnectEnding::NoAddress:
      step.finding = QStringLiteral("%1: the host name has no address").arg(address);
      step.next = GiveTheAddress();
      break;
    case TConnectEnding::Failed:
      step.finding = QStringLiteral("failed: %1 (%2)").arg(address, detail);
      step.next = joinIt;
      break;
    case TConnectEnding::Silent:
      step.finding = QStringLiteral("accepted but silent: %1 took the connection but did not answer within %2 ms")
                         .arg(address)
                         .arg(timeoutMs);
      step.next = QStringLiteral("Another program may hold the device's link (a window or zelctl on another PC, or "
                                 "one that takes no lock): close it. Otherwise what answers there is not the device, "
                                 "or the device hangs: switch it off and on.");
      break;
    case TConnectEnding::OtherRecords:
      step.finding = QStringLiteral("accepted, but no answer: %1 took the connection and sent records, but none that "
                                    "answers the status query within %2 ms")
                         .arg(address)
                         .arg(timeoutMs);
      step.next = QStringLiteral("What answers there talks, but not as the device answers doctor: it may be another "
                                 "device or program, or the device may be busy with another program's exchange. "
                                 "Close other programs that use it, check the address, or switch the device off "
                                 "and on.");
      break;
    case TConnectEnding::Closed:
      step.finding = QStringLiteral("accepted, then closed without an answer: %1 (%2)").arg(address, detail);
      step.next = QStringLiteral("The device may be serving another program or restarting: close other programs "
                                 "that use it, wait a few seconds and try again.");
      break;
    case TConnectEnding::Answered:
      step.result = TDoctorStep::Ok;
      step.finding = QStringLiteral("answered: %1").arg(address);
      break;
  }
  return step;
}

// ---- the command -----------------------------------------------------------------

namespace {

// "next" is left out of the JSON when the step has no next action, the same as in the text output.
QJsonObject StepJson(const TDoctorStep& s) {
  QJsonObject o{{QStringLiteral("step"), s.id},
                {QStringLiteral("result"), ResultName(s.result)},
                {QStringLiteral("finding"), s.finding}};
  if (!s.next.isEmpty()) o.insert(QStringLiteral("next"), s.next);
  return o;
}

// "connected" is a JSON null when the interface is on no network or its network is unknown; the
// two cases look alike here.
QJsonObject WifiJson(const TNetworkManagerReport& report) {
  QJsonArray interfaces;
  auto apJson = [](const TAccessPoint& ap) {
    return QJsonObject{{QStringLiteral("ssid"), ap.ssid}, {QStringLiteral("strength"), ap.strength}};
  };
  for (const TWifiInterface& w : report.wifi) {
    QJsonArray range;
    for (const TAccessPoint& ap : w.inRange) range.append(apJson(ap));
    interfaces.append(
        QJsonObject{{QStringLiteral("interface"), w.name},
                    {QStringLiteral("connected"), w.connected ? QJsonValue(apJson(*w.connected)) : QJsonValue()},
                    {QStringLiteral("inRange"), range}});
  }
  return QJsonObject{{QStringLiteral("interfaces"), interfaces}};
}

// Prints each step as soon as it is added, so findings show up before later, slower steps finish,
// and gathers the JSON steps for one object written at the end.
class TDoctorReport {
 public:
  explicit TDoctorReport(const TCli& cli) : cli_(cli) {}
  // Prints the step at once (text mode) and keeps it for the JSON.
  void Add(const TDoctorStep& s, const QJsonObject& extra = {}) {
    const QString mark = s.result == TDoctorStep::Ok        ? QStringLiteral("ok")
                         : s.result == TDoctorStep::Problem ? QStringLiteral("PROBLEM")
                                                            : QStringLiteral("skipped");
    cli_.Print(QStringLiteral("%1: [%2] %3").arg(s.id, mark, s.finding));
    if (!s.next.isEmpty()) cli_.Print(QStringLiteral("    next: %1").arg(s.next));
    QJsonObject o = StepJson(s);
    // Keys in `extra` are inserted after the step's own keys, so an extra key with the same name
    // replaces the step's value.
    for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
    steps_.append(o);
  }
  // Every return path of CmdDoctor after parsing calls this once, after its last Add, so the JSON
  // carries all the steps shown.
  void Json(bool ok, int code) const {
    cli_.Json(
        QJsonObject{{QStringLiteral("ok"), ok}, {QStringLiteral("exit"), code}, {QStringLiteral("steps"), steps_}});
  }

 private:
  const TCli& cli_;
  QJsonArray steps_;
};

}  // namespace

// Runs the address, network, wifi, lock and connection steps in that order. A lock problem skips
// the connection step; the exit code is EXIT_OK only when the device answered, EXIT_BUSY or
// EXIT_DEVICE otherwise.
int CmdDoctor(const TCli& cli, const QStringList& args) {
  const TArgs a = ParseArgs(args, {}, {});
  if (!a.error.isEmpty()) return UsageError(QStringLiteral("doctor"), a.error);
  if (!a.plain.isEmpty()) return UsageError(QStringLiteral("doctor"), QStringLiteral("no arguments expected"));
  TDoctorReport report(cli);
  const QString address = QStringLiteral("%1:%2").arg(cli.host).arg(cli.port);

  report.Add(
      AddressStep(cli.host, cli.port, cli.simulated ? TDeviceSource::Simulator : cli.deviceSource, cli.configFile));

  // An IPv4 literal is used as it is. A host name or an IPv6 literal is looked up by a blocking
  // QHostInfo::fromName call, and the first IPv4 address found is taken; with none, device stays
  // null and NetworkStep reports it.
  QHostAddress device(cli.host);
  if (device.isNull() || device.protocol() != QAbstractSocket::IPv4Protocol) {
    device.clear();
    for (const QHostAddress& h : QHostInfo::fromName(cli.host).addresses()) {
      if (h.protocol() == QAbstractSocket::IPv4Protocol) {
        device = h;
        break;
      }
    }
  }
  report.Add(NetworkStep(LocalAddresses(), device, cli.host));

  // The command's --timeout is the total time budget for all NetworkManager questions, not a
  // per-question limit.
  const TNetworkManagerReport nm = AskNetworkManager(QDBusConnection::systemBus(), cli.timeoutMs);
  // The interface details go into the JSON only when NetworkManager was actually asked; a skipped
  // report adds nothing.
  report.Add(WifiStep(nm), nm.skipped.isEmpty() ? WifiJson(nm) : QJsonObject{});

  TDeviceLock lock(cli.host, cli.port);
  // Waits for the device lock as the command-line options allow; `holder` is set when another
  // program still holds it.
  const TLockWait wait = WaitForDeviceLock(cli, lock);
  if (wait.holder) {
    report.Add({QStringLiteral("lock"), TDoctorStep::Problem, HolderText(*wait.holder, address),
                QStringLiteral("Only one program at a time can use the device; zelctl --wait SECONDS waits for it.")},
               QJsonObject{{QStringLiteral("holder"), HolderJson(*wait.holder)}});
    report.Add({QStringLiteral("connection"), TDoctorStep::Skipped,
                QStringLiteral("skipped: not tried while another program holds the link"), QString()});
    // An interrupted wait exits as a device failure; a plain busy device exits EXIT_BUSY.
    const int code = wait.interrupted ? EXIT_DEVICE : EXIT_BUSY;
    report.Json(false, code);
    return code;
  }
  // A lock error stops doctor unless it came from an unresolved address or the user gave
  // --no-lock.
  if (!wait.error.isEmpty() && !wait.unresolved && !cli.noLock) {
    // Without the lock the connection check could disturb a program that holds the device.
    report.Add({QStringLiteral("lock"), TDoctorStep::Problem, wait.error,
                QStringLiteral("Run with --no-lock to go on without one.")});
    report.Add({QStringLiteral("connection"), TDoctorStep::Skipped,
                QStringLiteral("skipped: not tried without the device's lock"), QString()});
    report.Json(false, EXIT_BUSY);
    return EXIT_BUSY;
  }
  // Only an unresolved address or --no-lock reach this point with an error; the lock step is then
  // Skipped and the connection is still tried.
  if (!wait.error.isEmpty()) {
    // An address that does not resolve is reached by nobody: the connection step says so.
    report.Add({QStringLiteral("lock"), TDoctorStep::Skipped,
                wait.unresolved ? wait.error : QStringLiteral("%1; going on without it (--no-lock)").arg(wait.error),
                QString()});
  } else {
    report.Add({QStringLiteral("lock"), TDoctorStep::Ok,
                QStringLiteral("no other program on this PC holds the link to %1").arg(address), QString()});
  }

  auto link = cli.Link();
  // The connect timeout is the same --timeout used for the NetworkManager budget and quoted in the
  // TimedOut and Silent findings.
  link->SetConnectMs(cli.timeoutMs);
  if (!link->Open()) {
    const int error = link->SocketError();
    // An interrupt is checked first, so an interrupted connect is reported as Failed with
    // "interrupted" rather than the text of whatever socket error it left.
    const TConnectEnding ending = Interrupted() ? TConnectEnding::Failed : ConnectEnding(error);
    const QString detail = Interrupted() ? QStringLiteral("interrupted") : qt_error_string(error);
    report.Add(ConnectionStep(ending, address, cli.timeoutMs, detail),
               QJsonObject{{QStringLiteral("ending"), EndingName(ending)}});
    report.Json(false, EXIT_DEVICE);
    return EXIT_DEVICE;
  }
  TStatusOperation status;
  TVersionOperation version;
  // The status query runs first; the version query runs only when status named a known image, and
  // not at all when status failed.
  if (!RunToDone(*link, status) || (status.Image() != TRunningImage::Unknown && !RunToDone(*link, version))) {
    const TConnectEnding ending = ExchangeEnding(link->Failure(), link->FramesReceived());
    report.Add(ConnectionStep(ending, address, cli.timeoutMs, link->Error()),
               QJsonObject{{QStringLiteral("ending"), EndingName(ending)}});
    report.Json(false, EXIT_DEVICE);
    return EXIT_DEVICE;
  }
  // An Unknown image keeps the text "unknown" and gets advice; Application leaves next empty, so
  // the step stays plain Ok.
  QString image = QStringLiteral("unknown"), next;
  switch (status.Image()) {
    case TRunningImage::Application: image = QStringLiteral("application"); break;
    case TRunningImage::Factory:
      image = QStringLiteral("factory");
      next = QStringLiteral("The device runs its factory image: load the Pocket software with zelctl update FILE.RPD.");
      break;
    case TRunningImage::Unknown:
      next = QStringLiteral("The device did not say which image runs: switch it off and on, then run doctor again.");
      break;
  }
  const QString versionText =
      status.Image() == TRunningImage::Unknown ? QString() : VersionTextFromRecord(version.Record());
  TDoctorStep answered = ConnectionStep(TConnectEnding::Answered, address, cli.timeoutMs, QString());
  // The image, and the version when there is one, are added to the Answered finding so one line
  // says both that the device answered and what it runs.
  answered.finding += QStringLiteral("; the device runs its %1 image").arg(image);
  if (!versionText.isEmpty()) answered.finding += QStringLiteral(", version %1").arg(Printable(versionText));
  answered.next = next;
  report.Add(answered,
             QJsonObject{{QStringLiteral("ending"), EndingName(TConnectEnding::Answered)},
                         {QStringLiteral("image"), image},
                         {QStringLiteral("version"), versionText.isEmpty() ? QJsonValue() : QJsonValue(versionText)}});
  report.Json(true, EXIT_OK);
  return EXIT_OK;
}

std::optional<bool> NetworkManagerRuns(QDBusConnection& bus, QString* why) {
  // Asks the bus daemon whether NetworkManager's name has an owner, under NmCall's per-call limit.
  const QDBusMessage owned =
      NmCall(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {kNetworkManager});
  // No usable reply gives no answer at all (nullopt), with the bus error text stored in *why;
  // otherwise the owner check's true or false.
  if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().isEmpty()) {
    *why = owned.errorMessage();
    return std::nullopt;
  }
  return owned.arguments().constFirst().toBool();
}

QString WifiNetworkOf(QDBusConnection& bus, const QString& device) {
  const QString deviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
  constexpr uint kWifi = 2;  // NM_DEVICE_TYPE_WIFI
  // A device that is not Wi-Fi, or whose type cannot be read (toUInt() of an invalid value is 0),
  // gives an empty name.
  if (NmProperty(bus, device, deviceIface, QStringLiteral("DeviceType")).toUInt() != kWifi) return QString();
  // The access point of the device's active connection (its "specific
  // object"), else the device's own: the network just joined.
  const QString active =
      NmProperty(bus, device, deviceIface, QStringLiteral("ActiveConnection")).value<QDBusObjectPath>().path();
  QString ap;
  if (!active.isEmpty() && active != QLatin1String("/"))
    ap = NmProperty(bus, active, QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"),
                    QStringLiteral("SpecificObject"))
             .value<QDBusObjectPath>()
             .path();
  // Falls back to the device's ActiveAccessPoint when there is no active connection or it names no
  // access point ("/").
  if (ap.isEmpty() || ap == QLatin1String("/"))
    ap = NmProperty(bus, device, QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"),
                    QStringLiteral("ActiveAccessPoint"))
             .value<QDBusObjectPath>()
             .path();
  const std::optional<TAccessPoint> joined = NmAccessPoint(bus, ap);
  // Empty when no access point was found or its SSID could not be read.
  return joined ? joined->ssid : QString();
}
