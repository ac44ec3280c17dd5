// zelctl doctor: why the device can or cannot be used, found out step by
// step. The pieces that decide are plain functions, tested on their own; the
// command (cli/CmdDoctor.cpp) gathers the facts and prints the steps.
#pragma once

#include "core/CommandLine.h"
#include "core/Outcomes.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariant>

class QDBusConnection;

// What one step found, and what to do next (empty: nothing).
struct TDoctorStep {
  enum TResult { Ok, Problem, Skipped };
  QString id;  // "address", "network", "wifi", "lock", "connection"
  TResult result = Ok;
  QString finding;
  QString next;
};
QString ResultName(TDoctorStep::TResult result);  // "ok", "problem", "skipped"

// The address step: which address and where it came from (`configFile`:
// the file it came from, for TDeviceSource::ConfigFile).
TDoctorStep AddressStep(const QString& host, uint16_t port, TDeviceSource source, const QString& configFile = {});

// One IPv4 address of one of this PC's interfaces.
struct TInterfaceAddress {
  QString name;
  QHostAddress address;
  int prefixLength = 0;
};
// The addresses of this PC's interfaces that are up.
QList<TInterfaceAddress> LocalAddresses();
// The network step: which of `interfaces` has an address in a subnet that
// holds `device` (none: this PC is not on the device's network).
TDoctorStep NetworkStep(const QList<TInterfaceAddress>& interfaces, const QHostAddress& device, const QString& host);

// What NetworkManager reports of the Wi-Fi interfaces.
struct TAccessPoint {
  QString ssid;
  int strength = 0;  // percent
};
struct TWifiInterface {
  QString name;  // "unknown" when NetworkManager did not say
  std::optional<TAccessPoint> connected;
  bool connectedKnown = true;   // false: whether and where it is connected was not answered
  QList<TAccessPoint> inRange;  // strongest first, each network once
};
struct TNetworkManagerReport {
  QString skipped;  // non-empty: why NetworkManager could not be asked
  QList<TWifiInterface> wifi;
  int unanswered = 0;  // questions NetworkManager did not answer in time
  int totalMs = 0;     // the time all questions together were given
};
// NetworkManager on the system bus, as doctor and watch ask it; each call
// bounded by kDbusCallMs.
inline const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
QDBusMessage NmCall(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& args = {});
// A property of a NetworkManager object; invalid when it cannot be read.
QVariant NmProperty(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name);
QList<QDBusObjectPath> NmPaths(const QVariant& v);
std::optional<TAccessPoint> NmAccessPoint(QDBusConnection& bus, const QString& path);
// Whether NetworkManager has its name on `bus`; nothing, with the bus's
// reason in `why`, when the bus does not answer.
std::optional<bool> NetworkManagerRuns(QDBusConnection& bus, QString* why);
// The name (SSID) of the Wi-Fi network that the NetworkManager device at
// `device` (an object path) is connected to; empty for a device that is no
// Wi-Fi interface or is on no network.
QString WifiNetworkOf(QDBusConnection& bus, const QString& device);

// Asks NetworkManager on `bus` (the system bus), all questions together in
// at most `totalMs`: a question not answered by then counts as unanswered,
// and what it was to tell is unknown.
TNetworkManagerReport AskNetworkManager(QDBusConnection bus, int totalMs);
TDoctorStep WifiStep(const TNetworkManagerReport& report);

// How the connection ended.
enum class TConnectEnding {
  Refused,       // nothing listens there
  TimedOut,      // no answer to the connect: not reachable
  Unreachable,   // the system knows no way there
  NoAddress,     // the host name has no address
  Failed,        // another connect error
  Silent,        // accepted, but nothing came
  OtherRecords,  // accepted, and records came, but none that answers
  Closed,        // accepted, then closed without an answer
  Answered
};
// The ending of a connect that failed with the system's error `socketError`
// (-1: the host has no address).
TConnectEnding ConnectEnding(int socketError);
// The ending of an exchange on an accepted connection that failed with
// `outcome`, after the device sent `frames` whole frames.
TConnectEnding ExchangeEnding(TOutcome outcome, int64_t frames = 0);
QString EndingName(TConnectEnding ending);  // "refused", "timed-out", ...
// The connection step of an ending other than Answered; `detail` is the
// system's or the link's message.
TDoctorStep ConnectionStep(TConnectEnding ending, const QString& address, int timeoutMs, const QString& detail);
