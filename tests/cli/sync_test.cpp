// zelctl sync against the simulated device: each recording copied once
// however often it runs and however the device's numbers shift, whole files
// after a cut link, a slot backup only for changed slots, a summary that
// agrees with the files, and the desktop notifications it sends.
#include "PrivateBus.h"
#include "Wait.h"
#include "core/slots/SlotBackup.h"
#include "core/slots/SlotRecord.h"
#include "sim/Faults.h"
#include "sim/Recordings.h"
#include "sim/Slots.h"
#include "sim/ZelSim.h"

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

zelsim::TRecording Recording(const char* name, uint8_t flags, uint32_t units, uint32_t seed) {
  return zelsim::TRecording{QByteArray(name), flags, units, seed};
}

}  // namespace

class SyncTest : public ::testing::Test {
 protected:
  QTemporaryDir home;  // HOME, with the config and data folders in it
  zelsim::TSimulator sim;
  QByteArray out, err;
  QString sessionBus;  // the session bus zelctl is given; empty: none

  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(sim.Start());
  }
  zelsim::TRecordings& Device() { return *sim.Function<zelsim::TRecordings>(); }
  QString Path(const QString& name) const { return home.filePath(name); }
  QString Folder() const { return Path(QStringLiteral("Rec")); }
  QStringList Files(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  QString BackupFolder() const { return Path(QStringLiteral(".local/share/zelctl/backups")); }
  QStringList Backups() const { return Files(BackupFolder()); }

  // zelctl against the simulated device (or `device`), in a home of its own.
  int Run(const QStringList& args, const QString& device = {}) {
    QProcess p;
    p.setWorkingDirectory(home.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral(".config")));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("ZEL_DEVICE"));
    if (sessionBus.isEmpty())
      env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
      env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZELCTL_PATH),
            QStringList{"--device", device.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(sim.Port()) : device,
                        "--timeout", "400"} +
                args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    out = p.readAllStandardOutput();
    err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  QJsonObject Json() const { return QJsonDocument::fromJson(out.trimmed()).object(); }
  QList<int> CopiedIndexes() const {
    QList<int> indexes;
    for (const QJsonValue& v : Json().value("copied").toArray()) indexes << v.toObject().value("index").toInt();
    return indexes;
  }
  // Every recording as `copy --all` writes it, by file name: what a whole copy holds.
  QMap<QString, QByteArray> Reference() {
    const QString ref = Path(QStringLiteral("reference"));
    EXPECT_EQ(Run({"copy", "--all", "--overwrite", "-o", ref}), 0) << err.toStdString();
    QMap<QString, QByteArray> files;
    for (const QString& f : Files(ref)) files.insert(f, ReadAll(QDir(ref).filePath(f)));
    return files;
  }
};

TEST_F(SyncTest, EachRecordingIsCopiedOnceAsTheNumbersShift) {
  // Two recordings share a name, as recordings without a name do.
  const zelsim::TRecording a = Recording("Nacht", 0, 20, 1), b = Recording("", 1, 33, 2),
                           c = Recording("Nacht", 2, 17, 3), d = Recording("Band 4", 5, 40, 4);
  Device().SetRecordings({a, b, c});
  const QMap<QString, QByteArray> before = Reference();
  ASSERT_EQ(Run({"--json", "sync", "-o", Folder()}), 0) << err.toStdString();
  EXPECT_EQ(CopiedIndexes(), (QList<int>{0, 1, 2}));
  EXPECT_EQ(Files(Folder()), (QStringList{".zelsync.json", "File0.WAV", "File1.WAV", "File2.WAV"}));
  for (const QString& f : before.keys()) EXPECT_EQ(ReadAll(QDir(Folder()).filePath(f)), before[f]) << f.toStdString();

  const qsizetype earlier = Device().RequestsTaken().size();  // far below the log's bound
  ASSERT_EQ(Run({"sync", "-o", Folder()}), 0) << err.toStdString();
  EXPECT_EQ(out, "No new recordings; slots unchanged\n");
  const QList<QByteArray> asked = Device().RequestsTaken().mid(earlier);
  EXPECT_FALSE(asked.isEmpty()) << "the list was asked for";
  EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const QByteArray& r) { return r.at(1) == 0x02; }))
      << "the second sync copies nothing";

  // The first recording is deleted on the device and one is recorded: the
  // numbers shift, File2.WAV stays as it is and the new one gets a name of its own.
  Device().SetRecordings({b, c, d});
  ASSERT_EQ(Run({"--json", "sync", "-o", Folder()}), 0) << err.toStdString();
  EXPECT_EQ(CopiedIndexes(), (QList<int>{2}));
  EXPECT_EQ(Json().value("copied").toArray().at(0).toObject().value("file").toString(),
            QDir(Folder()).filePath("File2-2.WAV"));
  for (const QString& f : before.keys()) EXPECT_EQ(ReadAll(QDir(Folder()).filePath(f)), before[f]) << f.toStdString();
  const QMap<QString, QByteArray> after = Reference();
  EXPECT_EQ(ReadAll(QDir(Folder()).filePath("File2-2.WAV")), after.value("File2.WAV"));
  ASSERT_EQ(Run({"sync", "-o", Folder()}), 0);
  EXPECT_EQ(out, "No new recordings; slots unchanged\n");
}

TEST_F(SyncTest, AnInterruptedSyncLeavesWholeFilesAndTheNextFinishesTheJob) {
  // The first recording is one block long; the link is cut where the second's
  // second block is due.
  Device().SetRecordings({Recording("one", 0, 16, 1), Recording("two", 1, 48, 2), Recording("three", 4, 40, 3)});
  const QMap<QString, QByteArray> whole = Reference();
  ASSERT_EQ(whole.size(), 3);
  for (const zelsim::TDrop how : {zelsim::TDrop::Reset, zelsim::TDrop::Close}) {
    QDir(Folder()).removeRecursively();
    Device().SetDropAt(1, how);
    EXPECT_EQ(Run({"--json", "sync", "-o", Folder()}), 1);
    EXPECT_EQ(CopiedIndexes(), (QList<int>{0})) << out.toStdString();
    EXPECT_EQ(Files(Folder()), (QStringList{".zelsync.json", "File0.WAV"})) << "no part of a file";
    EXPECT_EQ(ReadAll(QDir(Folder()).filePath("File0.WAV")), whole.value("File0.WAV"));

    Device().SetDropAt(-1, how);
    ASSERT_EQ(Run({"--json", "sync", "-o", Folder()}), 0) << err.toStdString();
    EXPECT_EQ(CopiedIndexes(), (QList<int>{1, 2}));
    EXPECT_EQ(Files(Folder()), (QStringList{".zelsync.json", "File0.WAV", "File1.WAV", "File2.WAV"}));
    for (const QString& f : whole.keys()) EXPECT_EQ(ReadAll(QDir(Folder()).filePath(f)), whole[f]) << f.toStdString();
  }
}

TEST_F(SyncTest, ASlotBackupOnlyWhenTheSlotsChanged) {
  Device().SetRecordings({});
  const struct {
    const char* name;
    bool change;  // a slot is changed on the device first
    bool backup;  // a new backup is kept
    int backups;  // backups there are then
  } steps[] = {{"first sync", false, true, 1},
               {"nothing changed", false, false, 1},
               {"a slot changed", true, true, 2},
               {"nothing changed since", false, false, 2}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.change) sim.Function<zelsim::TSlotsFunction>()->SetSlot(5, QByteArray(SLOT_RECORD_SIZE, 'x'));
    ASSERT_EQ(Run({"--json", "sync", "-o", Folder()}), 0) << err.toStdString();
    const QJsonObject slotJson = Json().value("slots").toObject();
    const bool changed = s.backup;
    EXPECT_EQ(slotJson.value("changed").toBool(), changed);
    EXPECT_EQ(Backups().size(), s.backups);
    EXPECT_EQ(slotJson.value("backup").toString(), SlotBackups(BackupFolder()).last());
    EXPECT_EQ(Json().value("summary").toString(),
              changed
                  ? QStringLiteral("No new recordings; slots backed up to %1").arg(slotJson.value("backup").toString())
                  : QStringLiteral("No new recordings; slots unchanged"));
  }
}

// The summary's sizes, lengths and rates are the files' own, as Python's
// wave module reads them; list --json gives the same for the sync folder.
TEST_F(SyncTest, TheSummaryGivesEachCopysSizeLengthAndRate) {
  Device().SetRecordings({Recording("low", 0, 50, 1), Recording("high", 7, 61, 2)});
  ASSERT_EQ(Run({"--json", "sync", "-o", Folder()}), 0) << err.toStdString();
  const QJsonArray copied = Json().value("copied").toArray();
  ASSERT_EQ(copied.size(), 2);
  QStringList files;
  for (const QJsonValue& v : copied) files << v.toObject().value("file").toString();
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               QStringList{"-c", "import json, os, sys, wave\n"
                                 "out = []\n"
                                 "for p in sys.argv[1:]:\n"
                                 "    with wave.open(p) as w:\n"
                                 "        out.append({'bytes': os.path.getsize(p), 'rate': w.getframerate(),\n"
                                 "                    'seconds': w.getnframes() / w.getframerate()})\n"
                                 "print(json.dumps(out))\n"} +
                   files);
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonArray own = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  ASSERT_EQ(own.size(), 2);
  const QList<int> rates = {40960, 163840};  // the rate bits 0 and 3
  for (int i = 0; i < 2; ++i) {
    const QJsonObject c = copied[i].toObject(), f = own[i].toObject();
    EXPECT_EQ(c.value("bytes").toInteger(), f.value("bytes").toInteger()) << i;
    EXPECT_EQ(c.value("rate").toInt(), f.value("rate").toInt()) << i;
    EXPECT_EQ(c.value("rate").toInt(), rates[i]) << i;
    EXPECT_NEAR(c.value("seconds").toDouble(), f.value("seconds").toDouble(), 1e-9) << i;
    EXPECT_GT(c.value("seconds").toDouble(), 0.0) << i;
  }

  ASSERT_EQ(Run({"--json", "list", "-o", Folder()}), 0) << err.toStdString();
  const QJsonArray listed = Json().value("recordings").toArray();
  ASSERT_EQ(listed.size(), 2);
  for (int i = 0; i < 2; ++i) {
    QJsonObject expected = copied[i].toObject();
    expected.remove("index");
    expected.remove("name");
    EXPECT_EQ(listed[i].toObject().value("copy").toObject(), expected) << i;
  }
  // Without the folder there is nothing to say about copies.
  ASSERT_EQ(Run({"--json", "list"}), 0);
  EXPECT_FALSE(Json().value("recordings").toArray().at(0).toObject().contains("copy"));
}

TEST_F(SyncTest, TheFolderComesFromMinusOElseTheConfigFile) {
  Device().SetRecordings({Recording("one", 0, 16, 1)});
  EXPECT_EQ(Run({"sync"}), 2);
  EXPECT_TRUE(err.contains("which folder? Give -o DIR, or the line \"recordings = DIR\" in ")) << err.toStdString();
  ASSERT_TRUE(QDir().mkpath(Path(".config/zelpocket")));
  QFile conf(Path(".config/zelpocket/zelctl.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write("recordings = ~/Aufnahmen  # from the field\n");
  conf.close();
  ASSERT_EQ(Run({"sync"}), 0) << err.toStdString();
  EXPECT_EQ(Files(Path("Aufnahmen")), (QStringList{".zelsync.json", "File0.WAV"}));
  ASSERT_EQ(Run({"sync", "-o", Folder()}), 0) << err.toStdString();
  EXPECT_EQ(Files(Folder()), (QStringList{".zelsync.json", "File0.WAV"}));
}

// ---- notifications, to a stand-in notification service on a private session bus ----

namespace {

struct TNotification {
  QString summary, body;
};

// What the stand-in was asked to show, oldest first.
QList<TNotification> Shown(const TPrivateBus& bus) {
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
  m << QStringLiteral("Notify");
  const QDBusMessage reply = bus.Connection().call(m, QDBus::Block, 10000);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  QList<TNotification> shown;
  if (reply.arguments().isEmpty()) return shown;
  const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
  calls.beginArray();
  while (!calls.atEnd()) {
    qulonglong when = 0;
    QVariantList args;
    calls.beginStructure();
    calls >> when >> args;
    calls.endStructure();
    shown.append({args.value(3).toString(), args.value(4).toString()});
  }
  calls.endArray();
  return shown;
}

}  // namespace

TEST_F(SyncTest, ANotificationAfterASyncThatBroughtSomethingAndAfterOneThatFailed) {
  QTemporaryDir busFolder;
  TPrivateBus bus(busFolder.path(), QStringLiteral("sync-test"));
  ASSERT_FALSE(bus.Address().isEmpty()) << bus.Why().toStdString();
  ASSERT_NE(
      bus.StartStandIn(QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"), false),
      nullptr)
      << bus.Why().toStdString();
  sessionBus = bus.Address();
  Device().SetRecordings({Recording("one", 0, 16, 1), Recording("two", 1, 20, 2)});

  ASSERT_EQ(Run({"sync", "-o", Folder()}), 0) << err.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return Shown(bus).size() == 1; }, 10000));
  const TNotification good = Shown(bus).constFirst();
  EXPECT_EQ(good.summary, QStringLiteral("2 new recordings copied to ~/Rec"));
  EXPECT_TRUE(good.body.startsWith("The slots changed; they are backed up in ~/.local/share/zelctl/backups/slots-"))
      << good.body.toStdString();

  // Nothing new: nothing to say.
  ASSERT_EQ(Run({"sync", "-o", Folder()}), 0) << err.toStdString();

  // A device that does not answer: a port nothing listens on.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  EXPECT_EQ(Run({"sync", "-o", Folder()}, nowhere), 1);
  ASSERT_TRUE(WaitUntil([&] { return Shown(bus).size() == 2; }, 10000));
  const QList<TNotification> all = Shown(bus);
  ASSERT_EQ(all.size(), 2) << "none after the sync that brought nothing";
  EXPECT_EQ(all[1].summary, QStringLiteral("The device did not answer; see zelctl doctor"));
  EXPECT_EQ(all[1].body.toUtf8() + "\n", err.mid(err.indexOf(": ") + 2)) << err.toStdString();
}

// Under a template of names alone, recordings of one name get names of
// their own, and a later sync finds each where it put it.
TEST_F(SyncTest, RecordingsOfOneNameGetFilesOfTheirOwn) {
  Device().SetRecordings({Recording("Nacht", 0, 16, 1), Recording("Nacht", 1, 20, 2)});
  ASSERT_EQ(Run({"sync", "-o", Folder(), "--name", "{name}"}), 0) << err.toStdString();
  EXPECT_EQ(Files(Folder()), (QStringList{".zelsync.json", "Nacht-2.WAV", "Nacht.WAV"}));
  ASSERT_EQ(Run({"sync", "-o", Folder(), "--name", "{name}"}), 0) << err.toStdString();
  EXPECT_EQ(out, "No new recordings; slots unchanged\n");
}
