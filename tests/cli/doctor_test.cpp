// zelctl doctor: its steps as plain functions, its connection's endings
// against loopback peers, and its NetworkManager step against a stand-in
// NetworkManager on a private bus that the test starts and stops.
#include "Blackhole.h"
#include "PrivateBus.h"
#include "Wait.h"
#include "cli/Doctor.h"
#include "core/DeviceLock.h"
#include "LockSquatter.h"
#include "sim/ZelSim.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Result of one zelctl doctor run: the exit code (-1 unless the process ended normally), raw
// standard output and error, and the parsed JSON object, which stays empty unless the run was
// given --json.
struct TDoctorRun {
  int code = -1;
  QByteArray out, err;
  QJsonObject json;
  // The step of that name from the JSON.
  QJsonObject Step(const QString& id) const {
    // Linear search of the "steps" array by its "step" field; the first match wins. A missing
    // step, or a run without --json, yields an empty object, so the tests' value() comparisons
    // fail as mismatches instead of crashing.
    for (const QJsonValue& s : json.value("steps").toArray())
      if (s.toObject().value("step").toString() == id) return s.toObject();
    return {};
  }
};

// Runs zelctl doctor; `bus` is the system bus it is to use.
TDoctorRun Doctor(const QStringList& args, const QString& bus) {
  QProcess p;
  // Starts from the full system environment and overrides only DBUS_SYSTEM_BUS_ADDRESS, so
  // zelctl's system-bus questions go to the given address (a private bus, or NoBus) and not to the
  // machine's own bus.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus);
  p.setProcessEnvironment(env);
  // "doctor" is appended after the caller's options, so --device, --timeout and --json always come
  // first on the command line.
  p.start(QStringLiteral(ZELCTL_PATH), args + QStringList{QStringLiteral("doctor")});
  // With stdin closed, zelctl meets end of input at once if it ever reads it, instead of waiting
  // on the test.
  p.closeWriteChannel();
  TDoctorRun r;
  // On a 60 s time-out the expectation fails but the run goes on, reading whatever output exists
  // so far.
  EXPECT_TRUE(p.waitForFinished(60000)) << "doctor did not end";
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  // A crash or kill gives -1, which no case expects, so it shows as a code mismatch and not as a
  // misleading exit code.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  // fromJson on output that is not JSON gives a null document whose object() is empty, so Step()
  // then finds nothing.
  if (args.contains(QStringLiteral("--json"))) r.json = QJsonDocument::fromJson(r.out).object();
  return r;
}

// A bus address where no bus is: the machine's own system bus is never asked.
QString NoBus(const QTemporaryDir& dir) {
  // Names a file inside the temporary folder that nothing ever creates, so any connection to this
  // bus address fails.
  return QStringLiteral("unix:path=%1").arg(dir.filePath(QStringLiteral("no-bus")));
}

// A loopback port that refuses connections: bound, never listening.
class TClosedPort {
 public:
  // Binding loopback port 0 lets the kernel pick a free port, which getsockname reads back. With
  // no listen() call, connects to it are refused. If socket, bind or getsockname fails, port_
  // stays 0, which the test rejects with ASSERT_NE.
  TClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  // The port stays bound until here, so no other process can take it and start listening on it
  // during the test.
  ~TClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  // -1 marks "no socket", so the destructor closes nothing when socket() failed.
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace

// ---- the steps as plain functions ---------------------------------------------

TEST(DoctorSteps, TheAddressSaysWhereItCameFrom) {
  // Each case pairs an address and the source it came from with the exact finding expected for it.
  const struct {
    const char* host;
    uint16_t port;
    TDeviceSource source;
    const char* finding;
  } cases[] = {{"192.0.2.1", 55555, TDeviceSource::Default,
                "192.0.2.1:55555, the device's default (--device HOST[:PORT], ZEL_DEVICE or CONFIG give another)"},
               {"127.0.0.1", 4000, TDeviceSource::Given, "127.0.0.1:4000, as given"},
               {"127.0.0.1", 4001, TDeviceSource::Simulator, "127.0.0.1:4001, the built-in simulated device"},
               {"127.0.0.1", 4002, TDeviceSource::Environment, "127.0.0.1:4002, from ZEL_DEVICE"},
               {"127.0.0.1", 4003, TDeviceSource::ConfigFile, "127.0.0.1:4003, from /cfg/zelpocket/zelctl.conf"}};
  for (const auto& c : cases) {
    const TDoctorStep step =
        AddressStep(QString::fromLatin1(c.host), c.port, c.source, QStringLiteral("/cfg/zelpocket/zelctl.conf"));
    // Only the Default text contains CONFIG; it is replaced with DeviceConfigPath(), so the
    // default finding names that path, while the ConfigFile case names the path passed in.
    EXPECT_EQ(step.finding, QString::fromUtf8(c.finding).replace(QStringLiteral("CONFIG"), DeviceConfigPath()));
    // Every source is Ok, the default included: this step only reports where the address came
    // from.
    EXPECT_EQ(step.result, TDoctorStep::Ok);
  }
}

// Addresses from the ranges set aside for documentation: pure data, nothing
// is connected to.
TEST(DoctorSteps, TheNetworkIsTheInterfaceWhoseSubnetHoldsTheDevice) {
  const TInterfaceAddress lo{QStringLiteral("lo"), QHostAddress(QStringLiteral("127.0.0.1")), 8};
  const TInterfaceAddress eth{QStringLiteral("eth0"), QHostAddress(QStringLiteral("192.0.2.3")), 24};
  const TInterfaceAddress wlan{QStringLiteral("wlan0"), QHostAddress(QStringLiteral("198.51.100.2")), 24};
  const TInterfaceAddress narrow{QStringLiteral("wlan1"), QHostAddress(QStringLiteral("198.51.100.130")), 25};
  const struct {
    const char* name;
    QList<TInterfaceAddress> interfaces;
    const char* device;
    TDoctorStep::TResult result;
    const char* finding;
    // clang-format off
  } cases[] = {
      {"joined", {lo, eth, wlan}, "198.51.100.1", TDoctorStep::Ok,
       "this PC is on the network of 198.51.100.1 through wlan0 198.51.100.2/24. This PC's interfaces: lo 127.0.0.1/8, "
       "eth0 192.0.2.3/24, wlan0 198.51.100.2/24"},
      // clang-format on
      {"not joined",
       {lo, eth},
       "198.51.100.1",
       TDoctorStep::Problem,
       "no interface of this PC has an address on the network of 198.51.100.1. This PC's interfaces: lo 127.0.0.1/8, "
       "eth0 192.0.2.3/24"},
      {"the other half of the subnet",
       {narrow},
       "198.51.100.1",
       TDoctorStep::Problem,
       "no interface of this PC has an address on the network of 198.51.100.1. This PC's interfaces: wlan1 "
       "198.51.100.130/25"},
      {"no interface at all",
       {},
       "198.51.100.1",
       TDoctorStep::Problem,
       "no interface of this PC has an address on the network of 198.51.100.1. This PC's interfaces: none with an IPv4 "
       "address"},
      {"loopback",
       {lo, eth},
       "127.0.0.1",
       TDoctorStep::Ok,
       "this PC is on the network of 127.0.0.1 through lo 127.0.0.1/8. This PC's interfaces: lo 127.0.0.1/8, eth0 "
       "192.0.2.3/24"},
  };
  for (const auto& c : cases) {
    // The device is passed both as a QHostAddress for the subnet test and as a string for the
    // finding's text.
    const TDoctorStep step =
        NetworkStep(c.interfaces, QHostAddress(QString::fromLatin1(c.device)), QString::fromLatin1(c.device));
    EXPECT_EQ(step.result, c.result) << c.name;
    EXPECT_EQ(step.finding, QString::fromUtf8(c.finding)) << c.name;
    // Advice in next is expected exactly when the result is a Problem and never for Ok.
    EXPECT_EQ(step.next.isEmpty(), c.result == TDoctorStep::Ok) << c.name << ": advice only for a problem";
  }
}

TEST(DoctorSteps, EachConnectErrorHasItsEnding) {
  // A true time-out of a connect is also produced on loopback below; the
  // system's other errors only from a real network, so they are tested here.
  const struct {
    // The errno value handed to ConnectEnding; -1 stands for the no-address case in this table.
    int error;
    TConnectEnding ending;
    const char* name;
  } cases[] = {{ECONNREFUSED, TConnectEnding::Refused, "refused"},
               {ETIMEDOUT, TConnectEnding::TimedOut, "timed-out"},
               {EHOSTUNREACH, TConnectEnding::Unreachable, "unreachable"},
               {ENETUNREACH, TConnectEnding::Unreachable, "unreachable"},
               {-1, TConnectEnding::NoAddress, "no-address"},
               {EACCES, TConnectEnding::Failed, "failed"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectEnding(c.error), c.ending) << c.name;
    // EndingName gives the same names that appear as "ending" in doctor's JSON, checked against
    // real peers below.
    EXPECT_EQ(EndingName(ConnectEnding(c.error)), QString::fromLatin1(c.name));
    // Whatever the connect ending, ConnectionStep reports a Problem and always supplies advice.
    const TDoctorStep step = ConnectionStep(c.ending, QStringLiteral("192.0.2.1:55555"), 3000, QStringLiteral("x"));
    EXPECT_EQ(step.result, TDoctorStep::Problem) << c.name;
    EXPECT_FALSE(step.next.isEmpty()) << c.name;
  }
  // A time-out alone is Silent; with 3 as the second argument it becomes OtherRecords, the ending
  // the chatty peer below produces.
  EXPECT_EQ(ExchangeEnding(TOutcome::Timeout), TConnectEnding::Silent);
  EXPECT_EQ(ExchangeEnding(TOutcome::Timeout, 3), TConnectEnding::OtherRecords);
  EXPECT_EQ(EndingName(TConnectEnding::OtherRecords), QStringLiteral("other-records"));
  // LinkClosed has its own ending, while BadFrame falls into the generic Failed.
  EXPECT_EQ(ExchangeEnding(TOutcome::LinkClosed), TConnectEnding::Closed);
  EXPECT_EQ(ExchangeEnding(TOutcome::BadFrame), TConnectEnding::Failed);
}

// ---- the connection's endings, against loopback peers ---------------------------

TEST(DoctorConnection, RefusedTimedOutSilentOrAnswered) {
  QTemporaryDir dir;
  zelsim::TSimulator sim;
  ASSERT_TRUE(sim.Start());
  // Must have a real port: port 0 would mean the socket could not be bound.
  TClosedPort closed;
  ASSERT_NE(closed.port(), 0);
  Blackhole unreachable;  // its accept queue is full: a connect hangs
  Blackhole silent;       // takes one connection and never answers
  ASSERT_TRUE(unreachable.ok() && silent.ok());
  // Answers the status query with records that answer nothing, again and again.
  zelsim::TSimulator chatty;
  ASSERT_TRUE(chatty.Start());
  QList<zelsim::TChunk> skips;
  // Forty chunks, each a framed status record with code 2; per the header the normal
  // running-application reply is 85, so none of these answers the query.
  for (int i = 0; i < 40; ++i) skips.append(zelsim::TChunk{zelsim::Frame(zelsim::StatusRecord(2)), 25});
  // The fault sits on request 0x55, the status query doctor's connection step sends.
  chatty.SetFault(zelsim::TFault::Answered(0x55, skips, true));
  const struct {
    const char* name;
    uint16_t port;
    int code;
    const char* ending;
    const char* says;
  } cases[] = {
      {"refused", closed.port(), 1, "refused",
       "connection: [PROBLEM] refused: 127.0.0.1:%1 is reached, but nothing listens on that port\n"},
      {"timed out", unreachable.port(), 1, "timed-out",
       "connection: [PROBLEM] timed out: 127.0.0.1:%1 did not take the connection within 500 ms; it is not reachable "
       "from this PC\n"},
      {"silent", silent.port(), 1, "silent",
       "connection: [PROBLEM] accepted but silent: 127.0.0.1:%1 took the connection but did not answer within 500 "
       "ms\n"},
      {"other records", chatty.Port(), 1, "other-records",
       "connection: [PROBLEM] accepted, but no answer: 127.0.0.1:%1 took the connection and sent records, but none "
       "that answers the status query within 500 ms\n"},
      {"answered", sim.Port(), 0, "answered",
       "connection: [ok] answered: 127.0.0.1:%1; the device runs its application image, version LAN V03; ZEL0A1B "
       "V109\n"},
  };
  for (const auto& c : cases) {
    // Tags every failure inside this iteration with the case name.
    SCOPED_TRACE(c.name);
    // --timeout 500 is the 500 ms quoted in the expected texts.
    const QStringList device{"--device", QStringLiteral("127.0.0.1:%1").arg(c.port), "--timeout", "500"};
    // The silent peer takes exactly one connection for each run.
    if (c.port == silent.port()) {
      // The silent peer admits exactly one connection per run, so it is re-armed before the text
      // run and again before the JSON run.
      ASSERT_TRUE(silent.admitOne());
    }
    const TDoctorRun text = Doctor(device, NoBus(dir));
    EXPECT_EQ(text.code, c.code) << text.err.toStdString();
    // %1 in the expected text becomes this case's port.
    const QString says = QString::fromUtf8(c.says).arg(c.port);
    EXPECT_TRUE(text.out.contains(says.toUtf8())) << text.out.toStdString();
    // Output must begin with the address step, which says "as given" because --device was passed.
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("address: [ok] 127.0.0.1:%1, as given\n").arg(c.port).toUtf8()));
    // A loopback device is always reached through lo, whatever else the PC has.
    EXPECT_TRUE(text.out.contains("network: [ok] this PC is on the network of 127.0.0.1 through lo 127.0.0.1/8"));
    // With NoBus the wifi step is skipped, yet it still prints advice on a next line.
    EXPECT_EQ(text.out.contains("    next: "), true) << "the wifi step without NetworkManager says what to do";

    if (c.port == silent.port()) {
      ASSERT_TRUE(silent.admitOne());
    }
    const TDoctorRun json = Doctor(device + QStringList{"--json"}, NoBus(dir));
    EXPECT_EQ(json.code, c.code);
    // "ok" is true only when the exit code is 0.
    EXPECT_EQ(json.json.value("ok").toBool(), c.code == 0);
    QStringList order;
    for (const QJsonValue& s : json.json.value("steps").toArray()) order << s.toObject().value("step").toString();
    // The step order is fixed, with connection last even when an earlier step fails.
    EXPECT_EQ(order, (QStringList{"address", "network", "wifi", "lock", "connection"}));
    const QJsonObject connection = json.Step("connection");
    EXPECT_EQ(connection.value("ending").toString(), QString::fromLatin1(c.ending));
    EXPECT_EQ(connection.value("result").toString(), c.code == 0 ? "ok" : "problem");
    // A next field appears for every problem ending and never for the answered one.
    EXPECT_EQ(connection.contains("next"), c.code != 0) << "what to do next, for each problem";
  }
}

// ---- NetworkManager, a stand-in on a private bus ------------------------------

class DoctorNetworkManager : public ::testing::Test {
 protected:
  // Members initialise in declaration order: privateBus uses dir.path() and address uses
  // privateBus, so reordering these would read an unbuilt member.
  QTemporaryDir dir;
  TPrivateBus privateBus{dir.path(), QStringLiteral("doctor-test")};
  QProcess* manager = nullptr;
  QString address = privateBus.Address();
  zelsim::TSimulator sim;
  const QString nm = QStringLiteral("org.freedesktop.NetworkManager");

  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    // An empty address means the private bus did not start; Why() gives the reason.
    ASSERT_FALSE(address.isEmpty()) << privateBus.Why().toStdString();
  }
  QDBusConnection Bus() { return privateBus.Connection(); }
  // Starts the stand-in NetworkManager (python3-dbusmock's template) and
  // waits until it has its name on the bus.
  void StartManager() {
    manager = privateBus.StartStandIn(QStringLiteral("networkmanager"), nm, true);
    ASSERT_NE(manager, nullptr) << privateBus.Why().toStdString();
  }
  QVariant Mock(const QString& path, const QString& method, const QVariantList& args) {
    return privateBus.Mock(nm, path, method, args);
  }
  QString AddWifi(const QString& name) {
    // The device's name is the interface name plus "dev"; the call's result is taken as the new
    // device's object path.
    return Mock(QStringLiteral("/org/freedesktop/NetworkManager"), QStringLiteral("AddWiFiDevice"),
                {name + QStringLiteral("dev"), name, 100u})
        .toString();
  }
  QString AddAccessPoint(const QString& device, const QString& id, const QString& ssid, int strength) {
    // Strength is sent as a single byte (uchar); the returned string is the access point's object
    // path, used later by Join.
    return Mock(QStringLiteral("/org/freedesktop/NetworkManager"), QStringLiteral("AddAccessPoint"),
                {device, id, ssid, QStringLiteral("00:11:22:33:44:55"), 2u, 2437u, 54000u,
                 QVariant::fromValue(uchar(strength)), 0u})
        .toString();
  }
  void Join(const QString& device, const QString& accessPoint) {
    // Sets the wireless device's ActiveAccessPoint to the access point's path, wrapped in a
    // QDBusVariant so it travels as a variant; that is what makes doctor report the interface as
    // connected.
    Mock(device, QStringLiteral("AddProperty"),
         {QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"), QStringLiteral("ActiveAccessPoint"),
          QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(accessPoint))))});
  }
  TDoctorRun Run(const QString& busAddress, bool json) {
    // No --timeout, so doctor runs with its own default here.
    QStringList args{"--device", QStringLiteral("127.0.0.1:%1").arg(sim.Port())};
    if (json) args << "--json";
    return Doctor(args, busAddress);
  }
};

TEST_F(DoctorNetworkManager, WithoutItTheStepIsSkippedAndSaysWhy) {
  const struct {
    const char* name;
    bool bus;
    const char* why;
  } cases[] = {
      {"no system bus", false, "wifi: [skipped] skipped: there is no system bus to ask it on"},
      {"a bus without NetworkManager", true,
       "wifi: [skipped] skipped: NetworkManager does not run on this PC, so the Wi-Fi networks are not known here\n"}};
  for (const auto& c : cases) {
    // false gives no bus at all; true gives the private bus, on which no NetworkManager was
    // started.
    const TDoctorRun r = Run(c.bus ? address : NoBus(dir), false);
    // A skipped wifi step does not fail the run when the device answers.
    EXPECT_EQ(r.code, 0) << c.name << ": the device answers all the same";
    EXPECT_TRUE(r.out.contains(c.why)) << c.name << "\n" << r.out.toStdString();
    const TDoctorRun j = Run(c.bus ? address : NoBus(dir), true);
    EXPECT_EQ(j.Step("wifi").value("result").toString(), QStringLiteral("skipped")) << c.name;
  }
}

TEST_F(DoctorNetworkManager, NamesEachWifiInterfacesNetworkAndTheAccessPointsInRange) {
  StartManager();
  // An Ethernet device is present too, yet the expected text names only wlan0 and wlan1: non-Wi-Fi
  // devices are left out.
  Mock(QStringLiteral("/org/freedesktop/NetworkManager"), QStringLiteral("AddEthernetDevice"),
       {QStringLiteral("eth0dev"), QStringLiteral("eth0"), 100u});
  const QString wlan0 = AddWifi(QStringLiteral("wlan0"));
  const QString wlan1 = AddWifi(QStringLiteral("wlan1"));
  // Not joined yet: a problem, with what to do.
  const QString pocket = AddAccessPoint(wlan0, QStringLiteral("ap1"), QStringLiteral("ZEL Pocket"), 82);
  AddAccessPoint(wlan0, QStringLiteral("ap2"), QStringLiteral("Home"), 40);
  AddAccessPoint(wlan0, QStringLiteral("ap3"), QStringLiteral("Cafe"), 95);
  AddAccessPoint(wlan0, QStringLiteral("ap4"), QStringLiteral("Home"), 55);  // a second station of one network
  AddAccessPoint(wlan1, QStringLiteral("ap5"), QStringLiteral("Home"), 30);

  TDoctorRun r = Run(address, false);
  // Each interface lists its networks by strength, strongest first, each network once at its
  // strongest station: Home shows 55, not 40, on wlan0, while wlan1 lists its own Home at 30.
  EXPECT_TRUE(r.out.contains("wifi: [PROBLEM] wlan0 is not connected to any network; in range: \"Cafe\" (95%), "
                             "\"ZEL Pocket\" (82%), \"Home\" (55%). wlan1 is not connected to any network; in range: "
                             "\"Home\" (30%)\n    next: Switch on the device's access point and join it"))
      << r.out.toStdString();
  // The exit code stays 0: a Wi-Fi problem does not decide the outcome when the device answers.
  EXPECT_EQ(r.code, 0) << "the device answers: the Wi-Fi step does not decide";

  Join(wlan0, pocket);
  r = Run(address, true);
  const QJsonObject wifi = r.Step("wifi");
  EXPECT_EQ(wifi.value("result").toString(), QStringLiteral("ok"));
  EXPECT_FALSE(wifi.contains("next"));
  auto ap = [](const char* ssid, int strength) { return QJsonObject{{"ssid", ssid}, {"strength", strength}}; };
  // connected holds the joined access point's ssid and strength, and is null for an interface that
  // joined none.
  EXPECT_EQ(
      wifi.value("interfaces").toArray(),
      (QJsonArray{
          QJsonObject{{"interface", "wlan0"},
                      {"connected", ap("ZEL Pocket", 82)},
                      {"inRange", QJsonArray{ap("Cafe", 95), ap("ZEL Pocket", 82), ap("Home", 55)}}},
          QJsonObject{{"interface", "wlan1"}, {"connected", QJsonValue()}, {"inRange", QJsonArray{ap("Home", 30)}}}}))
      << QJsonDocument(wifi).toJson().toStdString();
  EXPECT_TRUE(wifi.value("finding").toString().startsWith("wlan0 is connected to \"ZEL Pocket\"; in range: "));

  // Stopped, NetworkManager is gone from the bus and the step says so.
  ASSERT_TRUE(privateBus.StopStandIn(manager, nm));
  // Same bus address, but the name is gone, so the step reports NetworkManager as not running.
  r = Run(address, false);
  EXPECT_TRUE(r.out.contains("wifi: [skipped] skipped: NetworkManager does not run on this PC")) << r.out.toStdString();
}

namespace {

// A NetworkManager that lists ten devices and then answers no question
// about them.
class TMuteManager : public QDBusVirtualObject {
 public:
  // Offers no introspection data.
  QString introspect(const QString&) const override { return {}; }
  // Replies only to GetDevices, with ten device paths; every other call is marked for a delayed
  // reply and kept in held, so its caller gets no answer and must end the wait itself.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    if (m.member() == QLatin1String("GetDevices")) {
      QList<QDBusObjectPath> devices;
      for (int i = 0; i < 10; ++i)
        devices << QDBusObjectPath(QStringLiteral("/org/freedesktop/NetworkManager/Devices/%1").arg(i));
      QDBusConnection(c).send(m.createReply(QVariant::fromValue(devices)));
      return true;
    }
    m.setDelayedReply(true);  // and never answered
    held.append(m);
    return true;
  }
  // Lets the test check that doctor went on to ask about the listed devices.
  QList<QDBusMessage> held;
};

}  // namespace

// What NetworkManager did not answer is unknown, never "no Wi-Fi"; and its
// questions together keep to doctor's --timeout.
TEST_F(DoctorNetworkManager, WhatItLeavesUnansweredIsUnknownWithinTheTimeout) {
  QDBusConnection c = Bus();
  ASSERT_TRUE(c.isConnected());
  TMuteManager mute;
  const QString root = QStringLiteral("/org/freedesktop/NetworkManager");
  // SubPath also routes calls for paths below the root, such as the listed Devices/N, to mute.
  ASSERT_TRUE(c.registerVirtualObject(root, &mute, QDBusConnection::SubPath));
  // Claims the NetworkManager name on the private bus so zelctl finds the service there.
  ASSERT_TRUE(c.registerService(nm));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
  p.setProcessEnvironment(env);
  QElapsedTimer took;
  took.start();
  p.start(QStringLiteral(ZELCTL_PATH),
          {"--device", QStringLiteral("127.0.0.1:%1").arg(sim.Port()), "--timeout", "1000", "--json", "doctor"});
  p.closeWriteChannel();
  // The stand-in answers from this thread: the event loop runs meanwhile.
  ASSERT_TRUE(WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000));
  const qint64 elapsed = took.elapsed();
  // Unregistered before mute goes out of scope, so the bus holds no pointer to a destroyed object.
  c.unregisterObject(root, QDBusConnection::UnregisterTree);
  EXPECT_EQ(p.exitCode(), 0) << "the device answers all the same";
  const QJsonObject json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  QJsonObject wifi;
  // Same search as TDoctorRun::Step, done by hand on this process's output.
  for (const QJsonValue& step : json.value("steps").toArray())
    if (step.toObject().value("step") == QStringLiteral("wifi")) wifi = step.toObject();
  EXPECT_EQ(wifi.value("result").toString(), QStringLiteral("skipped"));
  const QString finding = wifi.value("finding").toString();
  EXPECT_TRUE(finding.startsWith(QLatin1String("unknown: NetworkManager left "))) << finding.toStdString();
  EXPECT_TRUE(finding.contains(QLatin1String("within 1000 ms"))) << finding.toStdString();
  EXPECT_FALSE(finding.contains(QLatin1String("no Wi-Fi interface"))) << finding.toStdString();
  EXPECT_FALSE(mute.held.isEmpty()) << "doctor asked about the devices";
  // A generous bound, well above --timeout 1000 yet well below ten questions each waiting out its
  // own full length.
  EXPECT_LT(elapsed, 15000) << "ten questions of their own length, past --timeout";
}

TEST(DoctorLock, AnotherProgramsLinkIsNamedAndTheConnectionNotTried) {
  QTemporaryDir dir;
  zelsim::TSimulator sim;
  ASSERT_TRUE(sim.Start());
  // The lock is taken inside this test process, so the holder doctor names is this program's file
  // name and process id.
  TDeviceLock held(QStringLiteral("127.0.0.1"), sim.Port());
  ASSERT_TRUE(held.TryTake());
  // The count before the run, to prove doctor opened no connection to the device.
  const int connections = sim.ConnectionsAccepted();
  const TDoctorRun r = Doctor({"--device", QStringLiteral("127.0.0.1:%1").arg(sim.Port()), "--json"}, NoBus(dir));
  // Exit code 4 is what doctor gives for a lock problem in both lock tests.
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(
      r.Step("lock").value("finding").toString(),
      HolderText({QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QCoreApplication::applicationPid()},
                 QStringLiteral("127.0.0.1:%1").arg(sim.Port())));
  EXPECT_EQ(r.Step("connection").value("result").toString(), QStringLiteral("skipped"));
  EXPECT_EQ(sim.ConnectionsAccepted(), connections);
}

// A lock that cannot be taken is a problem named with what to do, and the
// connection is not tried unless --no-lock says to go on without it.
TEST(DoctorLock, ALockThatCannotBeTakenIsNamedAndGoneOnWithoutOnlyWithNoLock) {
  QTemporaryDir dir;
  zelsim::TSimulator sim;
  ASSERT_TRUE(sim.Start());
  // The lock is bound, but as the expected finding says, nothing listens on it.
  TLockSquatter deaf(0x7f000001, sim.Port(), false);
  ASSERT_TRUE(deaf.Bound());
  const int connections = sim.ConnectionsAccepted();
  // Given as localhost, yet the lock's name in the finding reads 127.0.0.1.
  const QString device = QStringLiteral("localhost:%1").arg(sim.Port());
  TDoctorRun r = Doctor({"--device", device, "--json"}, NoBus(dir));
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.Step("lock").value("result").toString(), QStringLiteral("problem"));
  EXPECT_EQ(r.Step("lock").value("finding").toString(),
            QStringLiteral("the device's lock @zelpocket-lock/127.0.0.1:%1 is bound by a program that does not listen "
                           "on it (ss -xap shows which)")
                .arg(sim.Port()));
  EXPECT_EQ(r.Step("lock").value("next").toString(), QStringLiteral("Run with --no-lock to go on without one."));
  EXPECT_EQ(r.Step("connection").value("result").toString(), QStringLiteral("skipped"));
  EXPECT_EQ(sim.ConnectionsAccepted(), connections);

  // With --no-lock the lock step is skipped, the connection is tried and answered, and the run
  // exits 0.
  r = Doctor({"--device", device, "--no-lock", "--json"}, NoBus(dir));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.Step("lock").value("result").toString(), QStringLiteral("skipped"));
  EXPECT_EQ(r.Step("connection").value("result").toString(), QStringLiteral("ok"));
}
