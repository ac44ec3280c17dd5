// zelctl watch against a stand-in NetworkManager on a private system bus:
// a sync each time a Wi-Fi interface joins the device's network, none for
// another network, no connection to the device meanwhile, and its own exit
// code once NetworkManager is gone.
#include "PrivateBus.h"
#include "Wait.h"
#include "sim/Recordings.h"
#include "sim/ZelSim.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kNm = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");

}  // namespace

class WatchTest : public ::testing::Test {
 protected:
  QTemporaryDir home, busFolder;
  TPrivateBus bus{busFolder.path(), QStringLiteral("watch-test")};
  zelsim::TSimulator sim;
  QProcess watch;
  QByteArray out;

  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    ASSERT_FALSE(bus.Address().isEmpty()) << bus.Why().toStdString();
    sim.Function<zelsim::TRecordings>()->SetRecordings(
        {zelsim::TRecording{"one", 0, 16, 1}, zelsim::TRecording{"two", 1, 20, 2}});
  }
  void TearDown() override {
    if (watch.state() != QProcess::NotRunning) {
      watch.terminate();
      if (!watch.waitForFinished(10000)) watch.kill();
    }
  }
  QVariant Mock(const QString& method, const QVariantList& args) { return bus.Mock(kNm, kNmPath, method, args); }
  // zelctl watch with the private bus as its system bus; returns once it waits.
  void StartWatch(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    watch.setProcessEnvironment(env);
    watch.setProcessChannelMode(QProcess::MergedChannels);
    watch.start(QStringLiteral(ZELCTL_PATH), QStringList{"--device", QStringLiteral("127.0.0.1:%1").arg(sim.Port()),
                                                         "--timeout", "400", "watch", "-o", home.filePath("Rec")} +
                                                 args);
    ASSERT_TRUE(watch.waitForStarted());
  }
  // Waits until the output holds `text` `times` times (or watch has ended).
  bool Said(const QByteArray& text, int times = 1) {
    return WaitUntil(
               [&] {
                 out += watch.readAll();
                 return out.count(text) >= times || watch.state() == QProcess::NotRunning;
               },
               30000) &&
           out.count(text) >= times;
  }
  // A Wi-Fi connection on `device` to the network `ssid` (its access point
  // added first) is activated; `name` names the connection's objects.
  void Join(const QString& device, const QString& ssid, const QString& name, bool newNetwork = true) {
    const QString ap = QStringLiteral("%1/AccessPoint/%2").arg(kNmPath, name);
    QString settings = QStringLiteral("%1/Settings/%2").arg(kNmPath, name);
    if (newNetwork) {
      Mock(QStringLiteral("AddAccessPoint"), {device, name, ssid, QStringLiteral("00:11:22:33:44:55"), 2u, 2437u,
                                              54000u, QVariant::fromValue(uchar(80)), 0u});
      settings = Mock(QStringLiteral("AddWiFiConnection"), {device, name, ssid, QString()}).toString();
    }
    static int activations = 0;
    Mock(QStringLiteral("AddActiveConnection"),
         {QStringList{device}, settings, ap, QStringLiteral("%1_%2").arg(name).arg(++activations), 2u});
  }
};

TEST_F(WatchTest, JoiningTheDevicesNetworkSyncsAnotherNetworkDoesNotAndNetworkManagerGoneEndsIt) {
  QProcess* manager = bus.StartStandIn(QStringLiteral("networkmanager"), kNm, true);
  ASSERT_NE(manager, nullptr) << bus.Why().toStdString();
  const QString wlan0 =
      Mock(QStringLiteral("AddWiFiDevice"), {QStringLiteral("wlan0dev"), QStringLiteral("wlan0"), 30}).toString();
  StartWatch({"--wifi", "ZEL Pocket"});
  ASSERT_TRUE(Said("waiting for this PC to join \"ZEL Pocket\"")) << out.toStdString();
  const int connectionsWaiting = sim.ConnectionsAccepted();

  Join(wlan0, QStringLiteral("ZEL Pocket"), QStringLiteral("pocket"));
  ASSERT_TRUE(Said("2 new recordings copied to")) << out.toStdString();
  EXPECT_EQ(out.count("joined"), 1) << out.toStdString();
  EXPECT_EQ(QDir(home.filePath("Rec")).entryList(QDir::Files), (QStringList{"File0.WAV", "File1.WAV"}));
  EXPECT_GT(sim.ConnectionsAccepted(), connectionsWaiting);

  // Another network: no sync, and the device is not asked. Joining the
  // device's again afterwards shows that the other one was seen and passed.
  const int connectionsBefore = sim.ConnectionsAccepted();
  Join(wlan0, QStringLiteral("Home"), QStringLiteral("home"));
  Join(wlan0, QStringLiteral("ZEL Pocket"), QStringLiteral("pocket"), false);
  ASSERT_TRUE(Said("No new recordings; slots unchanged")) << out.toStdString();
  EXPECT_EQ(out.count("joined"), 2) << "one sync per joining of the device's network\n" << out.toStdString();
  EXPECT_FALSE(out.contains("\"Home\"")) << out.toStdString();
  EXPECT_GT(sim.ConnectionsAccepted(), connectionsBefore);

  // The stand-in gone: watch says so and ends with its own code.
  ASSERT_TRUE(bus.StopStandIn(manager, kNm));
  ASSERT_TRUE(watch.waitForFinished(30000)) << out.toStdString();
  out += watch.readAll();
  EXPECT_EQ(watch.exitCode(), 5) << out.toStdString();
  EXPECT_TRUE(out.contains("NetworkManager has left the system bus")) << out.toStdString();
}

TEST_F(WatchTest, WithoutNetworkManagerItSaysSoAndExitsFive) {
  StartWatch({"--wifi", "ZEL Pocket"});
  ASSERT_TRUE(watch.waitForFinished(30000));
  out += watch.readAll();
  EXPECT_EQ(watch.exitCode(), 5);
  EXPECT_TRUE(out.contains("NetworkManager does not run on this PC: watch cannot see this PC join the device's "
                           "network."))
      << out.toStdString();
  EXPECT_EQ(sim.ConnectionsAccepted(), 0) << "the device is not asked";
}

// The device's network is learned from a sync made while this PC was on it.
TEST_F(WatchTest, TheDevicesNetworkIsLearnedFromASync) {
  QProcess* manager = bus.StartStandIn(QStringLiteral("networkmanager"), kNm, true);
  ASSERT_NE(manager, nullptr) << bus.Why().toStdString();
  const QString wlan0 =
      Mock(QStringLiteral("AddWiFiDevice"), {QStringLiteral("wlan0dev"), QStringLiteral("wlan0"), 30}).toString();
  StartWatch({});
  ASSERT_TRUE(watch.waitForFinished(30000));
  out += watch.readAll();
  EXPECT_EQ(watch.exitCode(), 2) << "no network known yet\n" << out.toStdString();

  Join(wlan0, QStringLiteral("Feld 7"), QStringLiteral("field"));
  QProcess sync;
  sync.setProcessEnvironment(watch.processEnvironment());
  sync.start(QStringLiteral(ZELCTL_PATH),
             {"--device", QStringLiteral("127.0.0.1:%1").arg(sim.Port()), "sync", "-o", home.filePath("Rec")});
  ASSERT_TRUE(sync.waitForFinished(60000));
  EXPECT_EQ(sync.exitCode(), 0) << sync.readAllStandardError().toStdString();

  out.clear();
  StartWatch({});
  ASSERT_TRUE(Said("joined \"Feld 7\": sync")) << "on it already: one sync at the start\n" << out.toStdString();
  ASSERT_TRUE(Said("No new recordings; slots unchanged")) << out.toStdString();
}

// systemd stops the unit with SIGTERM: watch ends at once, with 0.
TEST_F(WatchTest, SigtermEndsTheWaitWithZero) {
  QProcess* manager = bus.StartStandIn(QStringLiteral("networkmanager"), kNm, true);
  ASSERT_NE(manager, nullptr) << bus.Why().toStdString();
  StartWatch({"--wifi", "ZEL Pocket"});
  ASSERT_TRUE(Said("waiting for this PC to join \"ZEL Pocket\"")) << out.toStdString();
  watch.terminate();
  ASSERT_TRUE(watch.waitForFinished(10000));
  EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(watch.exitCode(), 0) << out.toStdString() << watch.readAll().toStdString();
  EXPECT_EQ(sim.ConnectionsAccepted(), 0) << "the device was not asked while the PC was elsewhere";
}
