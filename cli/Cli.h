// The command-line tool's shared pieces: options every command has, exit
// codes, output as text or JSON, progress on standard error, and the
// operations each command module provides.
#pragma once

#include "core/CommandLine.h"
#include "core/DeviceLock.h"
#include "core/Timings.h"
#include "link/BlockingLink.h"
#include "core/update/UpdateCheck.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// EXIT_BUSY: another program holds the device's link, or the device's lock
// cannot be taken (see core/DeviceLock.h).
// EXIT_NO_NETWORK_MANAGER: watch cannot see the PC join a network.
enum TExitCode {
  EXIT_OK = 0,
  EXIT_DEVICE = 1,
  EXIT_USAGE = 2,
  EXIT_REFUSED = 3,
  EXIT_BUSY = 4,
  EXIT_NO_NETWORK_MANAGER = 5
};

struct TCli {
  QString host;
  uint16_t port = 0;
  bool json = false;
  bool progress = false;  // standard error is a terminal and no JSON is wanted
  bool terminal = false;  // standard input is a terminal: questions can be asked
  int timeoutMs = kWatchdogMs;
  int waitSeconds = 0;  // --wait: how long to wait for another program to let go of the device
  TDeviceSource deviceSource = TDeviceSource::Default;  // where the address came from
  QString deviceFrom;                                   // the same for people: "from ZEL_DEVICE" (see DeviceSourceText)
  QString configFile;                                   // the config file the address came from, if it did
  bool noLock = false;                                  // --no-lock: a lock that cannot be taken is gone on without
  bool simulated = false;                               // the address is the built-in simulated device's
  int columns = 0;              // the progress line's terminal width; 0: ask the terminal at each draw
  TDeviceLock* lock = nullptr;  // the device's lock the command runs under (see TakeDeviceLock)
  bool learnWifi = true;        // sync learns the device's Wi-Fi network (not under watch, which knows it)

  // "127.0.0.1:55555"
  QString Address() const;
  // The address and where it came from, as fields of a JSON result:
  // device, deviceFrom and (from the config file) configFile.
  QJsonObject AddressJson() const;
  // A link to the device that Ctrl-C and SIGTERM end.
  std::unique_ptr<TBlockingLink> Link() const;
  // A line on standard output, in text mode only.
  void Print(const QString& text) const;
  // The command's result object on standard output, in JSON mode only.
  void Json(QJsonObject result) const;
  // Reports a failure (text on standard error; in JSON mode also an object on
  // standard output, with the fields of `extra` besides) and returns its exit code.
  int Fail(int code, const QString& message, const QJsonObject& extra = {}) const;
  // Asks a yes/no question on the terminal; nothing when there is none.
  std::optional<bool> Ask(const QString& question) const;
  // `-o -`: the command's one output (a picture, a WAV file, a slot table)
  // goes to standard output, and from then on its lines to standard error.
  // Under --json, whose result object standard output carries, a usage
  // error instead. EXIT_OK or that error's code.
  int OutputToStandardOutput(const QString& command) const;

 private:
  mutable bool dataOnStdout_ = false;  // standard output carries the command's output
};

// An output's name in messages: "-" is standard output.
QString ShownPath(const QString& path);

// Standard output, checked. Every line and object zelctl prints goes
// through WriteStandardOutput; the first write that fails keeps the
// system's reason. CloseStandardOutput flushes and closes standard output
// before zelctl ends and returns that reason, or the close's, or nothing.
void WriteStandardOutput(const QByteArray& bytes);
QString CloseStandardOutput();
// Called first, before anything opens a file: a standard stream that was
// closed gets a stand-in that refuses every write, so that no file or socket
// opened later takes its number and receives what was meant for it; writes
// to standard output then fail as they do on a closed stream.
void GuardStandardStreams();
// An object as one line of JSON. Control characters are escaped, DEL and
// U+0080 to U+009F as well (as text mode shows them), so device text
// cannot reach a terminal raw.
QByteArray JsonLine(const QJsonObject& object);

// A bar with bytes, rate and time left on standard error, at most a few
// times a second; nothing unless the tool shows progress. The line fits the
// terminal's width and is cleared when finished and before anything else the
// tool writes (TCli::Print, Fail, Ask), so no half-line stays behind.
class TProgress {
 public:
  // `unit` names what is counted ("bytes", "columns"); bytes show a rate in KiB/s.
  TProgress(const TCli& cli, QString label, uint64_t total, QString unit = QStringLiteral("bytes"));
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;
  void Update(uint64_t done);
  // Clears the line for good.
  void Finish();
  // Clears the line; the next Update draws it again.
  void Clear();

 private:
  void Draw();
  bool on_;
  int columns_;
  QString label_, unit_;
  uint64_t total_, done_ = 0;
  QElapsedTimer started_, drawn_;
  qsizetype shown_ = 0;  // characters of the line on the terminal now
  bool finished_ = false;
};

// The progress line's text for a terminal `columns` wide: at most
// columns - 1 characters (the last column would wrap on some terminals).
// Where the whole line does not fit, the bar narrows, then the rate and the
// byte counts go, then the label is shortened.
// `unit` names what is counted: bytes show their rate in KiB/s, anything
// else its count per second ("12.5 columns/s").
QString ProgressText(const QString& label, uint64_t done, uint64_t total, double seconds, int columns,
                     const QString& unit = QStringLiteral("bytes"));
// The width of the terminal on `fd`; else $COLUMNS; else 80.
int TerminalColumns(int fd);

// A usage error of one command (`command` empty: of the shared options): one
// line with the message and where the help is; under --json also an object
// on standard output. Returns EXIT_USAGE.
int UsageError(const QString& command, const QString& message);
QString CommandHelp(const QString& command);
QString ProgramHelp();

// Reads `--name value` options and plain arguments of one command.
struct TArgs {
  QStringList plain;
  QStringList flags;  // options without a value that were given
  QList<QPair<QString, QString>> values;
  QString error;
  bool Has(const QString& flag) const { return flags.contains(flag); }
  std::optional<QString> Value(const QString& name) const;
};
TArgs ParseArgs(const QStringList& args, const QStringList& flagNames, const QStringList& valueNames);

// File names made safe for every file system; no control character stays.
QString SafeFileName(const QString& name);
// Text from the device as a terminal may show it: control characters (C0,
// DEL, C1) written as \xNN, so a name can neither move the cursor nor send
// the terminal a command, and one record stays one line.
QString Printable(const QString& text);

// The commands. Each returns its exit code.
int CmdStatus(const TCli& cli, const QStringList& args);
int CmdList(const TCli& cli, const QStringList& args);
int CmdCopy(const TCli& cli, const QStringList& args);
int CmdDecode(const TCli& cli, const QStringList& args);
int CmdScreenshot(const TCli& cli, const QStringList& args);
int CmdSlots(const TCli& cli, const QStringList& args);
int CmdUpdate(const TCli& cli, const QStringList& args);
int CmdDoctor(const TCli& cli, const QStringList& args);
int CmdSync(const TCli& cli, const QStringList& args);
int CmdWatch(const TCli& cli, const QStringList& args);

// Takes the device's lock for the command's duration. Another live holder
// refuses at once (EXIT_BUSY, naming it), unless --wait gave time to wait
// for it to let go; Ctrl-C ends the wait. A lock that cannot be taken for
// any other reason refuses too, saying why (EXIT_BUSY; EXIT_DEVICE for an
// address that does not resolve), unless --no-lock says to go on without
// it, which is said on standard error. EXIT_OK once `lock` is held (or
// gone on without).
int TakeDeviceLock(const TCli& cli, TDeviceLock& lock);
// The wait under it: nothing once `lock` is held; else the holder still
// there when --wait's time ran out or Ctrl-C came, or why no lock can be
// taken (`error`, with `unresolved` for an address that does not resolve).
struct TLockWait {
  std::optional<TLockHolder> holder;
  bool interrupted = false;
  QString error;
  bool unresolved = false;
};
// The refusal for a lock that cannot be taken: what is wrong and what to do.
QString LockTroubleText(const TLockWait& wait);
// The holder as JSON: {"program", "pid", "user"}.
QJsonObject HolderJson(const TLockHolder& holder);
TLockWait WaitForDeviceLock(const TCli& cli, TDeviceLock& lock);

// The link's failure for a command that writes no file: an interruption
// is said as such, without the words about files.
QString FailureWithoutFiles(const TBlockingLink& link);

// What the device reports about itself.
struct TDeviceInfo {
  QString image;    // "application", "factory" or "unknown"
  QString version;  // empty when the device sent none
};
// Status query, then (when an image runs) the version query. False with the
// link's error when the device does not answer.
bool QueryDevice(TBlockingLink& link, TDeviceInfo& info);

// After a complete update the device restarts. What the update command
// knows then, and how it waits for the device to come back.
struct TUpdateFinish {
  TUpdateTarget target = TUpdateTarget::None;
  QByteArray fileName;    // 8-bit, without folder: its 10th character is the version
  QString versionBefore;  // the version text the device reported before the update
  bool verify = true;     // false: --no-verify
  int verifyTimeoutMs = 60000;
};
// Waits (bounded, Ctrl-C ends it) for the device to close the link of the
// upload, reconnects with short attempts until it answers, reads its
// versions and checks the target's version character against the file's.
// Prints the versions before and after; `result` (the upload's fields)
// gains versionBefore, versionAfter and verified. 0 only when verified (or
// not asked to verify), else 1 with what to do next.
int FinishUpdate(const TCli& cli, TBlockingLink& uploadLink, const TUpdateFinish& how, QJsonObject result);

// One recording as listed by the device.
struct TListedRecording {
  int index;
  QString name;
};
bool ListRecordings(TBlockingLink& link, QList<TListedRecording>& out);

// The device's 63 slots into `table`, over a link of its own, with a
// progress line. False with the reason in `error`.
bool ReadDeviceSlots(const TCli& cli, QByteArray& table, QString& error);

// The sync folder of the config file's line "recordings = DIR" ("~/" is the
// home folder, and so is a relative path's base); empty when there is no
// such line; nothing, with the reason in `error`, when the file is wrong.
std::optional<QString> SyncFolderSetting(QString* error);
// The folder list and sync take: -o (or --output), else the config file's;
// empty when neither names one; nothing, with the usage error in `error`.
std::optional<QString> SyncFolderOf(const TArgs& a, QString* error);
// A copy in the sync folder as list and sync show it: file, bytes, and from
// its WAV header seconds and rate.
QJsonObject CopiedFileJson(const QString& path);

// The name of the device's Wi-Fi network: the config file's "wifi = SSID",
// else the one a sync learned (LearnDeviceWifi); empty when neither is known.
QString KnownDeviceWifi();
// When a sync has reached the device: when no name is known yet and this
// PC is on exactly one Wi-Fi network (asked of NetworkManager), that one is
// kept as the device's in the data folder.
void LearnDeviceWifi();

// A desktop notification through the session bus's notification service;
// nothing where there is no session bus or no such service.
void NotifyDesktop(const QString& summary, const QString& body);

// Ctrl-C or SIGTERM arrived; CatchInterrupts() installs the handlers.
bool Interrupted();
void CatchInterrupts();
// Calls `then` from the event loop once Ctrl-C or SIGTERM arrives (at once
// when one has arrived), while `context` lives.
void WhenInterrupted(QObject* context, const std::function<void()>& then);
// Sleeps `ms` milliseconds without using the processor; false as soon as
// Ctrl-C or SIGTERM arrives (or has arrived).
bool SleepUnlessInterrupted(qint64 ms);

// Runs zelctl with the arguments after the program name; standard output
// is closed when it returns, and a failure to write it fails the run.
int RunZelctl(const QStringList& arguments);
