/*
 * Tests how zelctl's command line and device address are resolved. ParseCommandLine turns the
 * arguments into a TCommandLine. ApplyDeviceSetting then fills the host and port from ZEL_DEVICE
 * or the config file, unless --device or --simulator settled them. ReadConfigFile parses that file
 * and DeviceConfigPath locates it. Each table-driven test checks the error text first and compares
 * the other fields only on success. The last test changes process environment variables and puts
 * them back at its end.
 */
#include "core/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

// Without --device the port is 55555. A latency or jitter option is an error without --simulator,
// and its value must be plain unsigned digits within a limit that 60001 exceeds. A missing value,
// port 0 or 65536, an empty host, "::1", a repeated --device, --device with --simulator, an
// unknown option and a bare argument are all errors.
TEST(CommandLine, Table) {
  struct Case {
    QStringList args;
    bool ok;
    QString host;
    uint16_t port;
    bool simulator;
    int latency, jitter;  // the simulated device's delays
  };
  // The default host comes from a Latin-1 C-string macro, so it is converted before comparing.
  const QString def = QString::fromLatin1(DEFAULT_DEVICE_HOST);
  const Case cases[] = {
      {{}, true, def, 55555, false, 0, 0},
      {{"--device", "127.0.0.1"}, true, "127.0.0.1", 55555, false, 0, 0},
      {{"--device", "127.0.0.1:4000"}, true, "127.0.0.1", 4000, false, 0, 0},
      {{"--device=localhost:1"}, true, "localhost", 1, false, 0, 0},
      {{"--simulator"}, true, def, 55555, true, 0, 0},
      {{"--device"}, false, {}, 0, false, 0, 0},
      {{"--device", "127.0.0.1:0"}, false, {}, 0, false, 0, 0},
      {{"--device", "127.0.0.1:65536"}, false, {}, 0, false, 0, 0},
      {{"--device", "127.0.0.1:abc"}, false, {}, 0, false, 0, 0},
      {{"--device", ":55555"}, false, {}, 0, false, 0, 0},
      {{"--device", "::1"}, false, {}, 0, false, 0, 0},
      {{"--device", "127.0.0.1", "--simulator"}, false, {}, 0, false, 0, 0},
      {{"--device", "127.0.0.1", "--device", "127.0.0.2"}, false, {}, 0, false, 0, 0},
      {{"--bogus"}, false, {}, 0, false, 0, 0},
      {{"extra"}, false, {}, 0, false, 0, 0},
      {{"--simulator", "--latency", "20"}, true, def, 55555, true, 20, 0},
      {{"--latency=2", "--jitter", "1", "--simulator"}, true, def, 55555, true, 2, 1},
      {{"--simulator", "--jitter=0"}, true, def, 55555, true, 0, 0},
      {{"--latency", "20"}, false, {}, 0, false, 0, 0},
      {{"--jitter", "5", "--device", "127.0.0.1"}, false, {}, 0, false, 0, 0},
      {{"--simulator", "--latency"}, false, {}, 0, false, 0, 0},
      {{"--simulator", "--latency", "-1"}, false, {}, 0, false, 0, 0},
      {{"--simulator", "--latency", "+5"}, false, {}, 0, false, 0, 0},
      {{"--simulator", "--jitter", "60001"}, false, {}, 0, false, 0, 0},
      {{"--simulator", "--latency", "2ms"}, false, {}, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const TCommandLine r = ParseCommandLine(c.args);
    // Success is defined as an empty error. The arguments and the error are streamed so a failing
    // row can be identified.
    EXPECT_EQ(r.error.isEmpty(), c.ok) << c.args.join(' ').toStdString() << ": " << r.error.toStdString();
    // The fields are compared only when success was both expected and obtained; otherwise the
    // mismatch has already been reported above.
    if (!c.ok || !r.error.isEmpty()) continue;
    EXPECT_EQ(r.host, c.host) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.port, c.port) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.simulator, c.simulator) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.latencyMs, c.latency) << c.args.join(' ').toStdString();
    EXPECT_EQ(r.jitterMs, c.jitter) << c.args.join(' ').toStdString();
  }
}

// Where the address comes from: --device, else ZEL_DEVICE, else the config
// file's line, else the default; --simulator reads neither of the two.
TEST(DeviceSetting, OptionThenVariableThenConfigFileThenDefault) {
  // The directory and every file written into it are removed when the test ends.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString def = QString::fromLatin1(DEFAULT_DEVICE_HOST);
  // Writes the text into the directory and returns its path. The QFile closes as the lambda
  // returns, so the contents are on disk before ApplyDeviceSetting reads them.
  const auto config = [&](const char* name, const char* text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  };
  // Comment lines, blank lines, leading spaces, spaces around "=" and a trailing "#" comment must
  // all be accepted.
  const QString good = config("good.conf", "# the pocket in the shed\n\n  device = 127.0.0.1:5000  # on loopback\n");
  const QString hostOnly = config("host.conf", "device=127.0.0.2\n");
  // Never created, so an absent file must fall through to the default without an error.
  const QString missing = dir.filePath(QStringLiteral("none.conf"));
  const QString unknown = config("unknown.conf", "# x\nhost = 127.0.0.1\n");
  const QString twice = config("twice.conf", "device = 127.0.0.1\ndevice = 127.0.0.2\n");
  const QString badPort = config("badport.conf", "\ndevice = 127.0.0.1:70000\n");
  const QString empty = config("empty.conf", "# nothing set yet\n");
  // recordings and wifi are known settings, so on their own they leave the device at its default;
  // the "#" in the wifi line starts a comment.
  const QString others = config("others.conf", "recordings = ~/Rec\nwifi = ZEL Pocket # the device's\n");
  const QString twoFolders = config("folders.conf", "recordings = a\ndevice = 127.0.0.1\nrecordings = b\n");
  // An empty optional means ZEL_DEVICE is not set at all. A present but empty QString is treated
  // the same way, as the "empty variable" row shows.
  const std::optional<QString> unset;
  const struct {
    const char* name;
    QStringList args;
    std::optional<QString> variable;
    QString configPath;
    TDeviceSource source;
    QString host;
    uint16_t port;
    QString error;  // a part of it; empty: none
  } cases[] = {
      {"nothing set", {}, unset, missing, TDeviceSource::Default, def, DEFAULT_DEVICE_PORT, {}},
      {"config file", {}, unset, good, TDeviceSource::ConfigFile, "127.0.0.1", 5000, {}},
      {"config file, host only", {}, unset, hostOnly, TDeviceSource::ConfigFile, "127.0.0.2", DEFAULT_DEVICE_PORT, {}},
      {"config file without a device line", {}, unset, empty, TDeviceSource::Default, def, DEFAULT_DEVICE_PORT, {}},
      {"the other settings alone", {}, unset, others, TDeviceSource::Default, def, DEFAULT_DEVICE_PORT, {}},
      {"variable over the file",
       {},
       QStringLiteral("127.0.0.1:4000"),
       good,
       TDeviceSource::Environment,
       "127.0.0.1",
       4000,
       {}},
      {"variable, host only",
       {},
       QStringLiteral("127.0.0.3"),
       good,
       TDeviceSource::Environment,
       "127.0.0.3",
       DEFAULT_DEVICE_PORT,
       {}},
      {"empty variable: the file", {}, QString(), good, TDeviceSource::ConfigFile, "127.0.0.1", 5000, {}},
      {"--device over both",
       {"--device", "127.0.0.1:6000"},
       QStringLiteral("127.0.0.1:4000"),
       good,
       TDeviceSource::Given,
       "127.0.0.1",
       6000,
       {}},
      {"--simulator over both, broken ones unread",
       {"--simulator"},
       QStringLiteral("no where:x"),
       unknown,
       TDeviceSource::Simulator,
       def,
       DEFAULT_DEVICE_PORT,
       {}},
      {"--device over a broken file",
       {"--device", "127.0.0.1"},
       unset,
       twice,
       TDeviceSource::Given,
       "127.0.0.1",
       DEFAULT_DEVICE_PORT,
       {}},
      {"bad variable",
       {},
       QStringLiteral("127.0.0.1:0"),
       good,
       TDeviceSource::Default,
       {},
       0,
       "ZEL_DEVICE: \"0\" is not a port"},
      {"bad variable host",
       {},
       QStringLiteral("a b"),
       good,
       TDeviceSource::Default,
       {},
       0,
       "ZEL_DEVICE: \"a b\" is not a host name"},
      {"unknown setting",
       {},
       unset,
       unknown,
       TDeviceSource::Default,
       {},
       0,
       "unknown.conf, line 2: \"host = 127.0.0.1\" is not a setting"},
      {"two device lines", {}, unset, twice, TDeviceSource::Default, {}, 0, "twice.conf, line 2: a second device line"},
      {"two folder lines",
       {},
       unset,
       twoFolders,
       TDeviceSource::Default,
       {},
       0,
       "folders.conf, line 3: a second recordings line"},
      {"bad port in the file",
       {},
       unset,
       badPort,
       TDeviceSource::Default,
       {},
       0,
       "badport.conf, line 2: \"70000\" is not a port"},
  };
  // SCOPED_TRACE tags every failure inside this iteration with the row's name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCommandLine cmd = ParseCommandLine(c.args);
    // The three-argument form takes the variable and the file path directly instead of reading the
    // environment, so rows cannot affect each other.
    ApplyDeviceSetting(cmd, c.variable, c.configPath);
    if (!c.error.isEmpty()) {
      // The expected text is matched with contains, because the real message starts with the
      // file's full temporary path.
      EXPECT_TRUE(cmd.error.contains(c.error)) << cmd.error.toStdString();
      continue;
    }
    EXPECT_EQ(cmd.error, QString());
    EXPECT_EQ(cmd.source, c.source);
    EXPECT_EQ(cmd.host, c.host);
    EXPECT_EQ(cmd.port, c.port);
    // configFile is expected to be set only when the address actually came from the file, and to
    // be empty for every other source.
    EXPECT_EQ(cmd.configFile, c.source == TDeviceSource::ConfigFile ? c.configPath : QString());
  }
}

// Each setting's value, without its comment, and where it stands.
TEST(DeviceSetting, TheConfigFileGivesEachSettingWithItsPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("zelctl.conf"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("# zelctl\ndevice = 127.0.0.1\n\n  recordings =  ~/Field recordings  # all of them\nwifi=ZEL Pocket\n");
  // Closing flushes the write before ReadConfigFile opens the file.
  f.close();
  const TConfigFile config = ReadConfigFile(path);
  EXPECT_EQ(config.error, QString());
  EXPECT_EQ(config.settings.value("device").value, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(config.settings.value("recordings").value, QStringLiteral("~/Field recordings"));
  EXPECT_EQ(config.settings.value("recordings").where, QStringLiteral("%1, line 4").arg(path));
  EXPECT_EQ(config.settings.value("wifi").value, QStringLiteral("ZEL Pocket"));
  // A file that does not exist gives no settings at all.
  EXPECT_TRUE(ReadConfigFile(dir.filePath(QStringLiteral("none.conf"))).settings.isEmpty());
}

// The config file is in $XDG_CONFIG_HOME, else in ~/.config; the programs
// read ZEL_DEVICE and that file themselves.
TEST(DeviceSetting, TheProgramsReadTheVariableAndTheUsersConfigFile) {
  QTemporaryDir home, config;
  ASSERT_TRUE(home.isValid() && config.isValid());
  // Saved so they can be restored at the end; qgetenv returns a null array for a variable that is
  // not set.
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"), oldDevice = qgetenv("ZEL_DEVICE");
  qputenv("HOME", home.path().toLocal8Bit());
  // With XDG_CONFIG_HOME unset, the path must fall back to $HOME/.config/zelpocket/zelctl.conf.
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DeviceConfigPath(), home.filePath(QStringLiteral(".config/zelpocket/zelctl.conf")));
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  const QString path = config.filePath(QStringLiteral("zelpocket/zelctl.conf"));
  EXPECT_EQ(DeviceConfigPath(), path);
  // The zelpocket subdirectory does not exist in the fresh directory, so it is created before
  // writing.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("device = 127.0.0.1:5001\n");
  f.close();

  // The one-argument ApplyDeviceSetting reads ZEL_DEVICE and the file at DeviceConfigPath itself.
  // Unsetting the variable makes the file (port 5001) win.
  qunsetenv("ZEL_DEVICE");
  TCommandLine fromFile = ParseCommandLine({});
  ApplyDeviceSetting(fromFile);
  EXPECT_EQ(fromFile.port, 5001);
  EXPECT_EQ(DeviceSourceText(fromFile), QStringLiteral("from %1").arg(path));
  // Once the variable is set, 5002 overrides the file's 5001, and the source text names the
  // variable instead of the path.
  qputenv("ZEL_DEVICE", "127.0.0.1:5002");
  TCommandLine fromVariable = ParseCommandLine({});
  ApplyDeviceSetting(fromVariable);
  EXPECT_EQ(fromVariable.port, 5002);
  EXPECT_EQ(DeviceSourceText(fromVariable), QStringLiteral("from ZEL_DEVICE"));

  // Restores each variable: one that was unset before (a null array) is unset again, and any other
  // gets its old value back.
  for (const auto& [name, value] :
       {std::pair{"HOME", oldHome}, {"XDG_CONFIG_HOME", oldConfig}, {"ZEL_DEVICE", oldDevice}})
    value.isNull() ? qunsetenv(name) : qputenv(name, value);
}
