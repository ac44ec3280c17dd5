// One program per device: zelctl against zelctl, zelctl against the window,
// every spelling of the device's address, another user's program, something
// else in the lock's place, and a killed holder's lock. Every program here
// runs against the simulated device on loopback.
#include "LockSquatter.h"
#include "WindowFixture.h"
#include "core/CommandLine.h"
#include "core/DeviceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <pwd.h>
#include <unistd.h>

namespace {

struct TResult {
  int code = -1;
  QByteArray out, err;
  qint64 ms = 0;
};

}  // namespace

class OneProgramTest : public WindowTest {
 protected:
  QTemporaryDir dir;

  QStringList Device(const QString& host = QStringLiteral("127.0.0.1")) const {
    return {QStringLiteral("--device"), QStringLiteral("%1:%2").arg(host).arg(sim.Port()), QStringLiteral("--timeout"),
            QStringLiteral("2000")};
  }
  // Starts zelctl against the simulated device without waiting for it;
  // `as` goes before it (another user's: setpriv ...).
  void Start(QProcess& p, const QStringList& args, const QString& host = QStringLiteral("127.0.0.1"),
             const QStringList& as = {}) {
    p.setWorkingDirectory(as.isEmpty() ? dir.path() : QStringLiteral("/"));
    const QStringList zelctl = QStringList{QStringLiteral(ZELCTL_PATH)} + Device(host) + args;
    p.start(as.isEmpty() ? zelctl.first() : as.first(),
            (as.isEmpty() ? QStringList() : as.mid(1) + zelctl.mid(0, 1)) + zelctl.mid(1));
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForStarted());
  }
  TResult Run(const QStringList& args, const QString& host = QStringLiteral("127.0.0.1"), const QStringList& as = {}) {
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    Start(p, args, host, as);
    EXPECT_TRUE(WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000)) << args.join(' ').toStdString();
    TResult r;
    r.ms = clock.elapsed();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
  }
  // The program holding the simulated device's lock, if any.
  std::optional<TLockHolder> Holder() const { return TDeviceLock(QStringLiteral("127.0.0.1"), sim.Port()).Holder(); }
  bool HeldBy(qint64 pid) {
    return WaitUntil([&] { return Holder() && Holder()->pid == pid; }, 20000);
  }
  // zelctl holding the device as long as the test wants: its status query
  // goes unanswered (once) until AnswerHolder answers it or the test ends it.
  void StartHolder(QProcess& p, const QString& host = QStringLiteral("127.0.0.1")) {
    sim.SetFault(zelsim::TFault{zelsim::TFault::TWhat::Silence, REQ_STATUS, 1, false, {}});
    const int asked = sim.CountRequests(REQ_STATUS);
    Start(p, {"--timeout", "60000", "status"}, host);
    ASSERT_TRUE(WaitUntil([&] { return sim.CountRequests(REQ_STATUS) > asked; }, 20000)) << "zelctl has connected";
  }
  // The held query answered: the holder goes on and ends as status does.
  void AnswerHolder() { ASSERT_TRUE(sim.SendNow(zelsim::Frame(zelsim::StatusRecord(85)))); }
  // zelctl taking pictures of the device's screen until SIGTERM.
  void StartSeries(QProcess& p, const QStringList& more = {}) {
    Start(p, QStringList{"screenshot", "--every", "0.2", "-o", "s{n}.png"} + more);
  }
  QStringList Pictures() const { return QDir(dir.path()).entryList({QStringLiteral("s*.png")}, QDir::Files); }
  static QString Me() { return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name); }
  QString HolderSays(const char* program, qint64 pid) const {
    return HolderText({QString::fromLatin1(program), pid}, QStringLiteral("127.0.0.1:%1").arg(sim.Port()));
  }
};

TEST_F(OneProgramTest, ASecondZelctlIsRefusedAtOnceOrWaitsAndTheFirstGoesOn) {
  QProcess first;
  StartHolder(first);
  ASSERT_TRUE(HeldBy(first.processId()));
  const QString says = HolderSays("zelctl", first.processId());

  // Refused at once, in text and in JSON, with the holder named.
  TResult r = Run({"status"});
  EXPECT_EQ(r.code, 4) << r.err.toStdString();
  EXPECT_EQ(QString::fromLocal8Bit(r.err), QStringLiteral("zelctl: %1\n").arg(says));
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_LT(r.ms, 1500) << "refused at once, not after a time-out";
  r = Run({"--json", "status"});
  EXPECT_EQ(r.code, 4);
  const QJsonObject json = QJsonDocument::fromJson(r.out).object();
  EXPECT_EQ(json.value("exit"), QJsonValue(4));
  EXPECT_EQ(json.value("error").toString(), says);
  EXPECT_EQ(json.value("holder").toObject(),
            (QJsonObject{{"program", "zelctl"}, {"pid", double(first.processId())}, {"user", Me()}}));
  // --wait gives up when its time has run out.
  r = Run({"--wait", "1", "status"});
  EXPECT_EQ(r.code, 4);
  EXPECT_GE(r.ms, 1000);
  EXPECT_TRUE(r.err.endsWith(QStringLiteral("%1 (waited 1 s)\n").arg(says).toLocal8Bit())) << r.err.toStdString();

  // One that may wait takes the device when the first lets go.
  QProcess waiting;
  Start(waiting, {"status", "--wait", "60"});
  QByteArray waitingSays;
  ASSERT_TRUE(
      WaitUntil([&] { return (waitingSays += waiting.readAllStandardError()).contains("waiting up to 60 s"); }, 20000));
  EXPECT_EQ(QString::fromLocal8Bit(waitingSays), QStringLiteral("zelctl: %1; waiting up to 60 s for it\n").arg(says));
  EXPECT_EQ(waiting.state(), QProcess::Running);
  // The first goes on undisturbed: its query answered, it ends as status does.
  AnswerHolder();
  ASSERT_TRUE(WaitUntil([&] { return first.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  const QByteArray answered = QStringLiteral("device: 127.0.0.1:%1 (from --device)\nimage: application\nversion: LAN "
                                             "V03; ZEL0A1B V109\n")
                                  .arg(sim.Port())
                                  .toLocal8Bit();
  EXPECT_EQ(first.readAllStandardOutput(), answered);
  ASSERT_TRUE(WaitUntil([&] { return waiting.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(waiting.exitCode(), 0);
  EXPECT_EQ(waiting.readAllStandardOutput(), answered);
}

TEST_F(OneProgramTest, AKilledZelctlsLockIsFreeAtOnce) {
  QProcess first;
  StartHolder(first);
  ASSERT_TRUE(HeldBy(first.processId()));
  SignalRunning(first, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return first.state() == QProcess::NotRunning; }, 20000));
  EXPECT_FALSE(Holder()) << "nothing of the killed holder is left behind";
  TDeviceLock next(QStringLiteral("127.0.0.1"), sim.Port());
  EXPECT_TRUE(next.TryTake()) << next.Error().toStdString();
  next.Release();
  const TResult r = Run({"status"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

// However the device's address is spelled, it is one device: while one
// zelctl holds it, another is refused through every spelling, and the
// refusal names the spelling the user gave.
TEST_F(OneProgramTest, EverySpellingOfTheDeviceIsRefusedWhileOneHoldsIt) {
  QProcess first;
  StartHolder(first);
  ASSERT_TRUE(HeldBy(first.processId()));
  for (const char* spelling : {"localhost", "127.1", "127.0.0.01", "0x7f000001", "2130706433"}) {
    const QString host = QString::fromLatin1(spelling);
    const TResult r = Run({"status"}, host);
    EXPECT_EQ(r.code, 4) << spelling << ": " << r.err.toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(r.err), QStringLiteral("zelctl: %1\n")
                                                 .arg(HolderText({QStringLiteral("zelctl"), first.processId()},
                                                                 QStringLiteral("%1:%2").arg(host).arg(sim.Port()))))
        << spelling;
  }
  SignalRunning(first, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return first.state() == QProcess::NotRunning; }, 20000));

  // Held through a spelling, the plain address is refused as well.
  QProcess spelled;
  StartHolder(spelled, QStringLiteral("localhost"));
  ASSERT_TRUE(HeldBy(spelled.processId()));
  EXPECT_EQ(Run({"status"}).code, 4);
  SignalRunning(spelled, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return spelled.state() == QProcess::NotRunning; }, 20000));
}

// Something else in the lock's place (a program binding its name without
// listening, or listening without saying who it is) is never gone on
// without silently: zelctl refuses and says what is there and what to do;
// --no-lock is the user's choice to go on.
TEST_F(OneProgramTest, SomethingElseInTheLocksPlaceIsRefusedWithTheReason) {
  {
    TLockSquatter deaf(0x7f000001, sim.Port(), false);
    ASSERT_TRUE(deaf.Bound());
    const int connections = sim.ConnectionsAccepted();
    TResult r = Run({"status"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(QString::fromLocal8Bit(r.err),
              QStringLiteral("zelctl: the device's lock @zelpocket-lock/127.0.0.1:%1 is bound by a program that does "
                             "not listen on it (ss -xap shows which); run with --no-lock to go on without one\n")
                  .arg(sim.Port()));
    EXPECT_EQ(sim.ConnectionsAccepted(), connections) << "nothing reached the device";
    r = Run({"--no-lock", "status"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("; going on without it (--no-lock)\n")) << r.err.toStdString();
  }
  {
    TLockSquatter silent(0x7f000001, sim.Port(), true);
    ASSERT_TRUE(silent.Bound());
    for (const QStringList& args : {QStringList{"status"}, QStringList{"--no-lock", "status"}}) {
      const TResult r = Run(args);
      EXPECT_EQ(r.code, 4) << "a live holder is never gone on without";
      EXPECT_EQ(QString::fromLocal8Bit(r.err),
                QStringLiteral("zelctl: a program that does not say what it is (pid %1) holds the lock of "
                               "127.0.0.1:%2; end it or wait until it has ended\n")
                    .arg(QCoreApplication::applicationPid())
                    .arg(sim.Port()));
    }
  }
  EXPECT_EQ(Run({"status"}).code, 0) << "free once the squatter has gone";
}

// The window, too, keeps its link closed when the lock cannot be taken, and
// says why.
TEST_F(OneProgramTest, TheWindowOpensNoLinkWithoutTheLock) {
  TLockSquatter deaf(0x7f000001, sim.Port(), false);
  ASSERT_TRUE(deaf.Bound());
  w = std::make_unique<TFMain>(TFMainOptions{QStringLiteral("localhost"), sim.Port()});
  ASSERT_TRUE(Settled(*w));
  EXPECT_EQ(prompter.Infos(),
            QStringList{QStringLiteral("the device's lock @zelpocket-lock/127.0.0.1:%1 is bound by a program that does "
                                       "not listen on it (ss -xap shows which); the link is not opened without it")
                            .arg(sim.Port())});
  EXPECT_FALSE(w->TCP_Client->Connected());
  EXPECT_FALSE(w->CB_WLAN->isChecked());
}

// The lock is the whole PC's: a program of another user is refused while
// this one holds the device, told whose program holds it, and may wait.
TEST_F(OneProgramTest, AnotherUsersProgramIsRefusedAndMayWait) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a program as another user needs root";
  const QStringList asNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                                QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
  TDeviceLock held(QStringLiteral("127.0.0.1"), sim.Port());
  ASSERT_TRUE(held.TryTake());
  const TResult r = Run({"status"}, QStringLiteral("localhost"), asNobody);
  EXPECT_EQ(r.code, 4) << r.err.toStdString();
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(
      QStringLiteral("%1 (pid %2, user root) holds the link to localhost:%3; wait until it has ended")
          .arg(program)
          .arg(QCoreApplication::applicationPid())
          .arg(sim.Port())))
      << r.err.toStdString();

  QProcess waiting;
  Start(waiting, {"--wait", "60", "status"}, QStringLiteral("127.0.0.1"), asNobody);
  QByteArray says;
  ASSERT_TRUE(
      WaitUntil([&] { return (says += waiting.readAllStandardError()).contains("waiting up to 60 s"); }, 20000));
  const std::optional<TLockHolder> holder = TDeviceLock(QStringLiteral("127.0.0.1"), sim.Port()).Holder();
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());
  held.Release();
  ASSERT_TRUE(WaitUntil([&] { return waiting.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(waiting.exitCode(), 0) << (says + waiting.readAllStandardError()).toStdString();
  EXPECT_TRUE(waiting.readAllStandardOutput().endsWith("image: application\nversion: LAN V03; ZEL0A1B V109\n"));
}

TEST_F(OneProgramTest, ZelctlIsRefusedWhileTheWindowsLinkIsOpenAndTheWindowGoesOn) {
  TFMain& window = OpenIdle();
  ASSERT_TRUE(window.TCP_Client->Connected());
  const TResult r = Run({"status"});
  EXPECT_EQ(r.code, 4) << r.err.toStdString();
  // The window of this test runs in the test program, which the lock names.
  const QByteArray program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
  EXPECT_EQ(QString::fromLocal8Bit(r.err),
            QStringLiteral("zelctl: %1\n").arg(HolderSays(program.constData(), QCoreApplication::applicationPid())));
  // The window's link is untouched: its next operation runs as before.
  Click(window, &TFMain::B_SyncClick);
  EXPECT_TRUE(prompter.shown.empty()) << prompter.shown.front().text.toStdString();
  EXPECT_TRUE(window.CB_Konfiguration->isChecked());
  // Closed, the window lets go.
  w.reset();
  EXPECT_EQ(Run({"status"}).code, 0);
}

TEST_F(OneProgramTest, TheWindowSaysWhenZelctlHoldsTheDeviceInsteadOfTrying) {
  QProcess zelctl;
  StartHolder(zelctl);
  ASSERT_TRUE(HeldBy(zelctl.processId()));
  const QString says = HolderSays("zelctl", zelctl.processId());
  // zelctl has asked for the status once; the window's start-up,
  // Synchronize and search would ask for the status or the versions again.
  auto asked = [&] { return sim.CountRequests(REQ_STATUS) + sim.CountRequests(REQ_VERSION); };
  const int askedBefore = asked();

  // At start-up, and at each operation the user starts: a box, no connection.
  w = std::make_unique<TFMain>(TFMainOptions{QStringLiteral("127.0.0.1"), sim.Port()});
  ASSERT_TRUE(Settled(*w));
  EXPECT_EQ(prompter.Infos(), QStringList{says});
  const struct {
    const char* name;
    void (TFMain::*handler)();
  } operations[] = {{"Synchronize", &TFMain::B_SyncClick}, {"Find WLAN Connection", &TFMain::MI_WLANClick}};
  for (const auto& op : operations) {
    prompter.shown.clear();
    Click(*w, op.handler);
    EXPECT_EQ(prompter.Infos(), QStringList{says}) << op.name;
  }
  EXPECT_FALSE(w->CB_WLAN->isChecked());
  EXPECT_FALSE(w->TCP_Client->Connected());
  EXPECT_EQ(asked(), askedBefore) << "the window sent nothing";

  // Once zelctl has ended, the search finds the device.
  SignalRunning(zelctl, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return zelctl.state() == QProcess::NotRunning; }, 20000));
  prompter.shown.clear();
  Click(*w, &TFMain::MI_WLANClick);
  EXPECT_TRUE(prompter.Infos().isEmpty()) << prompter.Infos().join('|').toStdString();
  EXPECT_TRUE(w->CB_WLAN->isChecked());
  EXPECT_TRUE(Holder() && Holder()->pid == QCoreApplication::applicationPid()) << "the window holds it now";
}

TEST_F(OneProgramTest, ZelctlAgainstTheWindowProgramSaysCloseItsWindowOrUseIt) {
  QProcess window;
  window.start(QStringLiteral(ZELPOCKET_PATH), Device().mid(0, 2));
  ASSERT_TRUE(window.waitForStarted());
  ASSERT_TRUE(HeldBy(window.processId())) << window.readAllStandardError().toStdString();
  const TResult r = Run({"status"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(QString::fromLocal8Bit(r.err),
            QStringLiteral("zelctl: %1\n").arg(HolderSays("zelpocket", window.processId())));
  EXPECT_TRUE(r.err.endsWith("; close its window or use it\n"));
  window.kill();
  ASSERT_TRUE(WaitUntil([&] { return window.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(Run({"status"}).code, 0) << "the lock of the window that died is taken over";
}

// A screenshot series holds the device for each picture only: between its
// pictures a second zelctl, or any program that takes the lock, gets the
// device, and the series goes on after it. One that finds the device held
// when a picture is due waits with --wait, else ends keeping its pictures.
TEST_F(OneProgramTest, BetweenTheSeriesPicturesAnotherProgramGetsTheDevice) {
  {
    // A pause of seconds between pictures, as a user's series has (one of
    // 0.2 s has none once a picture takes longer, as under a sanitizer).
    QProcess series;
    Start(series, {"screenshot", "--every", "3", "-o", "s{n}.png"});
    ASSERT_TRUE(WaitUntil([&] { return Pictures().size() >= 1; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return !Holder(); }, 20000)) << "the series lets go between pictures";
    const TResult r = Run({"--wait", "20", "status"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(series.state(), QProcess::Running) << "status ran while the series runs";
    const qsizetype before = Pictures().size();
    ASSERT_TRUE(WaitUntil([&] { return Pictures().size() > before; }, 20000)) << "and the series goes on";
    SignalRunning(series, SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return series.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(series.exitCode(), 0) << series.readAllStandardError().toStdString();
  }
  const QByteArray program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
  const QString says = HolderSays(program.constData(), QCoreApplication::applicationPid());
  for (const bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "--wait" : "no --wait");
    for (const QString& name : Pictures()) QFile::remove(QDir(dir.path()).filePath(name));
    // Seconds between pictures, so that this program finds a pause to take
    // the device in, however long a picture takes.
    QProcess series;
    Start(series, QStringList{"screenshot", "--every", "2", "-o", "s{n}.png", "--count", "3", "--json"} +
                      (wait ? QStringList{"--wait", "30"} : QStringList{}));
    ASSERT_TRUE(WaitUntil([&] { return Pictures().size() >= 1; }, 20000));
    // This test program takes the device between two pictures.
    TDeviceLock mine(QStringLiteral("127.0.0.1"), sim.Port());
    ASSERT_TRUE(WaitUntil([&] { return mine.TryTake(); }, 20000));
    QByteArray said;
    if (wait) {
      ASSERT_TRUE(
          WaitUntil([&] { return (said += series.readAllStandardError()).contains("waiting up to 30 s"); }, 20000));
      mine.Release();
    }
    ASSERT_TRUE(WaitUntil([&] { return series.state() == QProcess::NotRunning; }, 20000));
    said += series.readAllStandardError();
    const QJsonObject result = QJsonDocument::fromJson(series.readAllStandardOutput()).object();
    EXPECT_EQ(result.value("taken").toInt(), Pictures().size());
    if (wait) {
      EXPECT_EQ(series.exitCode(), 0) << said.toStdString();
      EXPECT_EQ(Pictures().size(), 3);
    } else {
      EXPECT_EQ(series.exitCode(), 4) << said.toStdString();
      EXPECT_TRUE(said.contains(says.toLocal8Bit())) << said.toStdString();
      EXPECT_TRUE(said.contains("The series ends here")) << said.toStdString();
      EXPECT_LT(Pictures().size(), 3);
    }
    for (const QString& name : Pictures())
      EXPECT_EQ(QImage(QDir(dir.path()).filePath(name)).size(), QSize(810, 490)) << name.toStdString();
  }
}

// The window started without --device takes its address as zelctl does:
// ZEL_DEVICE, else the config file; the lock it takes is that address's.
TEST_F(OneProgramTest, TheWindowTakesItsAddressFromZelDeviceOrTheConfigFile) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const QString file = config.filePath(QStringLiteral("zelpocket/zelctl.conf"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  const QString here = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
  const struct {
    const char* name;
    QString variable, setting;  // empty: not set, no file
    int exit;                   // -1: runs
  } cases[] = {
      {"ZEL_DEVICE", here, {}, -1},
      {"config file", {}, here, -1},
      {"ZEL_DEVICE over the file", here, QStringLiteral("127.0.0.1:9"), -1},
      {"a wrong ZEL_DEVICE", QStringLiteral("127.0.0.1:0"), {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    if (!c.setting.isEmpty()) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(("device = " + c.setting + "\n").toUtf8());
    }
    // Nothing runs that would fall back to the device's own address.
    TCommandLine expected = ParseCommandLine({});
    ApplyDeviceSetting(expected, c.variable.isEmpty() ? std::nullopt : std::optional<QString>(c.variable), file);
    ASSERT_TRUE(!expected.error.isEmpty() || expected.host == QLatin1String("127.0.0.1"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.remove(QStringLiteral("ZEL_DEVICE"));
    if (!c.variable.isEmpty()) env.insert(QStringLiteral("ZEL_DEVICE"), c.variable);
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(ZELPOCKET_PATH), {});
    ASSERT_TRUE(window.waitForStarted());
    if (c.exit >= 0) {
      ASSERT_TRUE(WaitUntil([&] { return window.state() == QProcess::NotRunning; }, 20000));
      EXPECT_EQ(window.exitCode(), c.exit);
      EXPECT_TRUE(window.readAllStandardError().contains("ZEL_DEVICE: \"0\" is not a port"));
      continue;
    }
    EXPECT_TRUE(HeldBy(window.processId())) << window.readAllStandardError().toStdString();
    window.kill();
    ASSERT_TRUE(WaitUntil([&] { return window.state() == QProcess::NotRunning; }, 20000));
  }
}
