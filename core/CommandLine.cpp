/*
 * Turns the program's arguments into a TCommandLine, then lets ApplyDeviceSetting fill in the
 * device address from the environment variable or the config file when neither --device nor
 * --simulator chose one. Every step stops at the first problem, writes a message into the error
 * field and returns what it has so far, so callers check that field rather than a return value.
 * ReadConfigFile turns the file into a key map that records "FILE, line N" for each setting, and
 * ApplyDeviceSetting hands that location to ParseDevice so a bad address names its line.
 * ParseCommandLine must run first, because ApplyDeviceSetting leaves the result alone once it has
 * an error or a chosen source.
 */
#include "core/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// "HOST" or "HOST:PORT"; an IPv6 address in brackets is not accepted, the
// device speaks IPv4 only. `where` names the setting in the error.
bool ParseDevice(const QString& value, TCommandLine& out, const QString& where = QStringLiteral("--device")) {
  QString host = value;
  QString port;
  const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
  if (colon >= 0) {
    host = value.left(colon);
    port = value.mid(colon + 1);
  }
  host = host.trimmed();
  // The host is checked before the port, and nothing is written to `out` until both pass, so a
  // failed parse leaves host and port as they were.
  if (host.isEmpty() || host.contains(QLatin1Char(':')) || host.contains(QLatin1Char(' '))) {
    out.error = QStringLiteral("%1: \"%2\" is not a host name or IPv4 address").arg(where, value);
    return false;
  }
  if (colon >= 0) {
    bool ok = false;
    // An empty port, as in "host:", fails toUInt and so is an error. Without any colon, the port
    // keeps its earlier value, normally the default.
    const uint n = port.toUInt(&ok, 10);
    if (!ok || n < 1 || n > 65535) {
      out.error = QStringLiteral("%1: \"%2\" is not a port from 1 to 65535").arg(where, port);
      return false;
    }
    out.port = static_cast<uint16_t>(n);
  }
  out.host = host;
  return true;
}

// A delay in milliseconds for the simulated device's answers.
bool ParseDelay(const QString& option, const QString& value, int& out, QString& error) {
  bool ok = false;
  const int n = value.toInt(&ok, 10);
  // The explicit '+' test rejects "+5", which toInt would otherwise accept. The range runs from 0
  // to 60000, and `out` changes only on success.
  if (!ok || n < 0 || n > 60000 || value.startsWith(QLatin1Char('+'))) {
    error = QStringLiteral("%1: \"%2\" is not a number of milliseconds from 0 to 60000").arg(option, value);
    return false;
  }
  out = n;
  return true;
}

}  // namespace

QString CommandLineUsage() {
  // The default host and port are filled in from the protocol's constants, so the help text
  // follows them.
  return QStringLiteral(
             "Usage: zelpocket [--device HOST[:PORT]] [--simulator [--latency MS] [--jitter MS]] "
             "[--show-hidden-pages] [--log FILE]\n"
             "  --device HOST[:PORT]  address of the device (without it: $ZEL_DEVICE, else the line\n"
             "                        \"device = HOST[:PORT]\" of ~/.config/zelpocket/zelctl.conf, else %1:%2)\n"
             "  --simulator           start the built-in simulated device on 127.0.0.1 and use it\n"
             "  --latency MS          with --simulator: delay every answer by MS milliseconds, as over Wi-Fi\n"
             "  --jitter MS           with --simulator: vary each delay by up to MS milliseconds either way\n"
             "  --show-hidden-pages   show the memory-slot page and the live page as tabs\n"
             "  --log FILE            write a diagnostic log of every exchange to FILE (also ZEL_LOG=FILE)\n"
             "  --help                show this text\n"
             "  --version             show the program's version\n")
      .arg(QString::fromLatin1(DEFAULT_DEVICE_HOST))
      .arg(DEFAULT_DEVICE_PORT);
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
  TCommandLine out;
  // Duplicates are tracked with a separate flag, because `source` is set only after the address
  // has parsed.
  bool haveDevice = false;
  QString delayOption;  // the first delay option given
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--simulator")) {
      out.simulator = true;
    } else if (a == QLatin1String("--show-hidden-pages")) {
      out.showHiddenPages = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      out.help = true;
    } else if (a == QLatin1String("--version")) {
      out.version = true;
    } else if (a == QLatin1String("--device") || a.startsWith(QLatin1String("--device="))) {
      QString value;
      // "--device VALUE" takes the next argument, and "--device=VALUE" takes the text after its
      // 9-character prefix: "--device=h:80" gives "h:80".
      if (a == QLatin1String("--device")) {
        if (i + 1 >= arguments.size()) {
          out.error = QStringLiteral("--device needs a value: HOST[:PORT]");
          return out;
        }
        value = arguments[++i];
      } else {
        value = a.mid(9);
      }
      // The value is taken before this check, so a second --device is reported even when it has a
      // value.
      if (haveDevice) {
        out.error = QStringLiteral("--device given twice");
        return out;
      }
      haveDevice = true;
      if (!ParseDevice(value, out)) return out;
      out.source = TDeviceSource::Given;
    } else if (a == QLatin1String("--log") || a.startsWith(QLatin1String("--log="))) {
      if (a == QLatin1String("--log")) {
        if (i + 1 >= arguments.size()) {
          out.error = QStringLiteral("--log needs a value: FILE");
          return out;
        }
        out.logFile = arguments[++i];
      } else {
        // mid(6) drops "--log=", so a bare "--log=" leaves an empty name, which the check below
        // rejects.
        out.logFile = a.mid(6);
      }
      if (out.logFile.isEmpty()) {
        out.error = QStringLiteral("--log needs a file name");
        return out;
      }
    } else if (a == QLatin1String("--latency") || a == QLatin1String("--jitter") ||
               a.startsWith(QLatin1String("--latency=")) || a.startsWith(QLatin1String("--jitter="))) {
      // The text before '=' is both the option named in messages and the choice of field:
      // "--jitter=20" writes 20 to jitterMs.
      const qsizetype eq = a.indexOf(QLatin1Char('='));
      const QString option = eq < 0 ? a : a.left(eq);
      QString value;
      if (eq >= 0) {
        value = a.mid(eq + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        out.error = QStringLiteral("%1 needs a value: MS").arg(option);
        return out;
      }
      if (!ParseDelay(option, value, option == QLatin1String("--latency") ? out.latencyMs : out.jitterMs, out.error))
        return out;
      // Both delay fields are already stored, but the check after the loop turns a missing
      // --simulator into an error.
      if (delayOption.isEmpty()) delayOption = option;
    } else if (a.startsWith(QLatin1Char('-'))) {
      // Options the toolkit itself understands (-platform, -style, ...) are
      // taken out before this runs; anything left is unknown.
      out.error = QStringLiteral("unknown option \"%1\"").arg(a);
      return out;
    } else {
      out.error = QStringLiteral("unexpected argument \"%1\"").arg(a);
      return out;
    }
  }
  // This runs after the loop, so the order of the options does not matter. It also makes
  // ApplyDeviceSetting skip the environment and the file.
  if (out.simulator) out.source = TDeviceSource::Simulator;
  // These cross-checks run only when every argument parsed, and they run even alongside --help.
  if (haveDevice && out.simulator)
    out.error = QStringLiteral("--device and --simulator exclude each other");
  else if (!delayOption.isEmpty() && !out.simulator)
    out.error = QStringLiteral("%1 delays the simulated device's answers; it needs --simulator").arg(delayOption);
  return out;
}

QString DeviceConfigPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base-directory rules require.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return QDir(base).filePath(QStringLiteral("zelpocket/zelctl.conf"));
}

void ApplyDeviceSetting(TCommandLine& cmd) {
  // A variable that is set but empty counts as unset, so the config file is consulted.
  const QString variable = qEnvironmentVariable(kDeviceVariable);
  ApplyDeviceSetting(cmd, variable.isEmpty() ? std::nullopt : std::optional<QString>(variable), DeviceConfigPath());
}

void ApplyDeviceSetting(TCommandLine& cmd, const std::optional<QString>& variable, const QString& configPath) {
  // An earlier error, --device or --simulator all leave the address as it is.
  if (!cmd.error.isEmpty() || cmd.source != TDeviceSource::Default) return;
  // A non-empty variable wins even when it is not a valid address; the file is then never read. A
  // failed parse sets the error and keeps source Default.
  if (variable && !variable->isEmpty()) {
    if (ParseDevice(*variable, cmd, QString::fromLatin1(kDeviceVariable))) cmd.source = TDeviceSource::Environment;
    return;
  }
  // A file that does not exist yields no settings and no error. A file that cannot be read, or
  // that holds a bad line, becomes the command line's error even when it has no device line.
  const TConfigFile config = ReadConfigFile(configPath);
  if (!config.error.isEmpty()) {
    cmd.error = config.error;
    return;
  }
  const auto device = config.settings.constFind(QStringLiteral("device"));
  if (device == config.settings.cend()) return;  // no device line: the default
  if (!ParseDevice(device->value, cmd, device->where)) return;
  cmd.source = TDeviceSource::ConfigFile;
  // Kept so DeviceSourceText can show the file's path.
  cmd.configFile = configPath;
}

TConfigFile ReadConfigFile(const QString& path) {
  TConfigFile config;
  // A path that is missing or is not a regular file, such as a directory, sets nothing.
  if (!QFileInfo(path).isFile()) return config;  // no config file: nothing set
  const QString shown = QDir::toNativeSeparators(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    config.error = QStringLiteral("%1 cannot be read: %2").arg(shown, file.errorString());
    return config;
  }
  // Keys are letters, '_' and '-', matched case-sensitively, so "Device = x" is rejected. The lazy
  // value with the trailing \s* strips spaces at the end.
  static const QRegularExpression setting(QStringLiteral("^\\s*([A-Za-z_-]+)\\s*=\\s*(.*?)\\s*$"));
  static const QStringList known = {QStringLiteral("device"), QStringLiteral("recordings"), QStringLiteral("wifi")};
  // At most 64 KiB is read, and anything beyond that is ignored. Splitting on '\n' leaves a '\r'
  // behind, which trimmed() removes.
  const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QString where = QStringLiteral("%1, line %2").arg(shown).arg(i + 1);
    const QRegularExpressionMatch m = setting.match(line);
    // Unknown keys are errors rather than being skipped.
    if (!m.hasMatch() || !known.contains(m.captured(1))) {
      config.error = QStringLiteral("%1: \"%2\" is not a setting; the file holds the lines device = HOST[:PORT], "
                                    "recordings = DIR and wifi = SSID")
                         .arg(where, line);
      return config;
    }
    // A value can end up empty, as in "device = # x", and ParseDevice then rejects it.
    const QString key = m.captured(1);
    // A repeated key is an error even when both lines hold the same value.
    if (config.settings.contains(key)) {
      config.error = QStringLiteral("%1: a second %2 line; the file holds one").arg(where, key);
      return config;
    }
    // A '#' begins a comment at the end of the line as well.
    config.settings.insert(key, TConfigSetting{m.captured(2).section(QLatin1Char('#'), 0, 0).trimmed(), where});
  }
  return config;
}

// The switch covers every enumerator; the final return is reached only for a value outside the
// enum.
QString DeviceSourceText(const TCommandLine& cmd) {
  switch (cmd.source) {
    case TDeviceSource::Default: return QStringLiteral("the default");
    case TDeviceSource::Given: return QStringLiteral("from --device");
    case TDeviceSource::Environment: return QStringLiteral("from %1").arg(QString::fromLatin1(kDeviceVariable));
    case TDeviceSource::ConfigFile: return QStringLiteral("from %1").arg(QDir::toNativeSeparators(cmd.configFile));
    case TDeviceSource::Simulator: return QStringLiteral("the built-in simulated device");
  }
  return QString();
}

QString DeviceSourceName(TDeviceSource source) {
  switch (source) {
    case TDeviceSource::Default: return QStringLiteral("default");
    case TDeviceSource::Given: return QStringLiteral("--device");
    case TDeviceSource::Environment: return QString::fromLatin1(kDeviceVariable);
    case TDeviceSource::ConfigFile: return QStringLiteral("config");
    case TDeviceSource::Simulator: return QStringLiteral("simulator");
  }
  return QString();
}
