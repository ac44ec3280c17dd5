// The tool's command line: where the device is, or the built-in simulated one.
// Both programs take the device's address the same way: --device, else the
// environment's ZEL_DEVICE, else the config file's one line, else the default;
// --simulator uses neither of the last three.
#pragma once

#include "core/Protocol.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Where the device's address came from.
enum class TDeviceSource { Default, Given /* --device */, Environment /* ZEL_DEVICE */, ConfigFile, Simulator };

struct TCommandLine {
  QString host = QString::fromLatin1(DEFAULT_DEVICE_HOST);
  uint16_t port = DEFAULT_DEVICE_PORT;
  TDeviceSource source = TDeviceSource::Default;
  QString configFile;  // the config file the address came from (source ConfigFile)
  bool simulator = false;
  int latencyMs = 0;             // the simulated device delays every answer this long ...
  int jitterMs = 0;              // ... give or take this much (both only with simulator)
  bool showHiddenPages = false;  // the memory-slot and live pages as tabs
  QString logFile;               // --log FILE: the diagnostic log's file (else ZEL_LOG's)
  bool help = false;
  bool version = false;  // --version: print the program's version
  QString error;         // non-empty: the command line is wrong; exit code 2
};

// Parses the arguments after the program name. It reads neither the
// environment nor the config file: ApplyDeviceSetting does that.
TCommandLine ParseCommandLine(const QStringList& arguments);
QString CommandLineUsage();

// The environment variable that names the device: HOST or HOST:PORT.
inline constexpr const char* kDeviceVariable = "ZEL_DEVICE";
// The config file: $XDG_CONFIG_HOME/zelpocket/zelctl.conf, or
// ~/.config/zelpocket/zelctl.conf where XDG_CONFIG_HOME is not set. Its
// settings are lines "KEY = VALUE", each key at most once: "device =
// HOST[:PORT]", "recordings = DIR" (where zelctl sync puts the recordings)
// and "wifi = SSID" (the device's Wi-Fi network, for zelctl watch). Blank
// lines, and everything from a '#' to the end of its line, are left alone.
QString DeviceConfigPath();

struct TConfigSetting {
  QString value;
  QString where;  // "FILE, line N", for messages
};
struct TConfigFile {
  QMap<QString, TConfigSetting> settings;  // by key; a file that is not there sets nothing
  QString error;                           // non-empty: the file cannot be read or holds a wrong line
};
TConfigFile ReadConfigFile(const QString& path);

// Where neither --device nor --simulator was given (and the command line has
// no error): the address from ZEL_DEVICE when it is set and not empty, else
// from the config file when it exists, else the default stays. A setting
// that is not an address sets `error`, naming where it stands.
void ApplyDeviceSetting(TCommandLine& cmd);
// The same with the sources given: the variable's value (nothing: not set)
// and the config file's path.
void ApplyDeviceSetting(TCommandLine& cmd, const std::optional<QString>& variable, const QString& configPath);

// Where the address came from, for people: "from --device", "from
// ZEL_DEVICE", "from /home/me/.config/zelpocket/zelctl.conf", "the default",
// "the built-in simulated device".
QString DeviceSourceText(const TCommandLine& cmd);
// The same as one word for scripts: "--device", "ZEL_DEVICE", "config",
// "default", "simulator".
QString DeviceSourceName(TDeviceSource source);
