// zelctl's command line: the options every command shares, the commands'
// help, and the choice of the command.
#include "core/CommandLine.h"
#include "core/DeviceLock.h"
#include "core/DiagLog.h"
#include "cli/Cli.h"
#include "sim/ZelSim.h"
#include "ZelVersion.h"

#include <QMap>

#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <io.h>
// ZEL_ISATTY gives the terminal check one name on both systems; it is used once, near the end of
// RunCommand, on descriptors 0 and 2.
#define ZEL_ISATTY _isatty
#else
#include <unistd.h>
#define ZEL_ISATTY isatty
#endif

namespace {

// One command: the function that runs it, whether it needs the device, and its help text, printed
// exactly as written for COMMAND --help and help COMMAND.
struct TCommand {
  // run gets the TCli filled from the shared options and `rest`, the arguments left once those
  // options are taken out; its return value becomes the program's exit code.
  int (*run)(const TCli&, const QStringList&);
  // When false (decode), RunCommand neither reads the device setting nor starts the simulator nor
  // takes the device's lock.
  bool needsDevice;
  const char* help;
};

// A function-local static, built on the first call and kept for the program's life; keys are the
// command names exactly as typed, so lookup is case-sensitive.
const QMap<QString, TCommand>& Commands() {
  static const QMap<QString, TCommand> commands = {
      {QStringLiteral("status"),
       {&CmdStatus, true,
        "Usage: zelctl [OPTIONS] status\n"
        "Shows the device's address and where it came from (--device, ZEL_DEVICE, the config\n"
        "file, the default or the simulated device), which image the device runs (application,\n"
        "factory, unknown) and its version text.\n"}},
      {QStringLiteral("list"),
       {&CmdList, true,
        "Usage: zelctl [OPTIONS] list [-o DIR]\n"
        "Lists the index and name of every recording on the device.\n"
        "  -o, --output DIR  the folder sync copies into (default: the config file's\n"
        "                    \"recordings = DIR\"); with --json each recording copied there\n"
        "                    has \"copy\": its file, bytes, seconds and rate from the file's header\n"}},
      {QStringLiteral("copy"),
       {&CmdCopy, true,
        "Usage: zelctl [OPTIONS] copy (INDEX... | --all | --new) [-o DIR] [--raw] [--name TEMPLATE] [--overwrite]\n"
        "Copies recordings into DIR (default: the current directory) as WAV files.\n"
        "  INDEX...         the recordings to copy, as `list` numbers them\n"
        "  --all            every recording\n"
        "  --new            every recording whose file does not exist yet\n"
        "  -o, --output DIR the folder the files go to; made when missing\n"
        "  --overwrite      replace existing files (without it an existing file is refused\n"
        "                   before anything is copied: recording numbers shift when\n"
        "                   recordings are deleted, so File4.WAV may hold another one)\n"
        "  --raw            store the raw copy (.HEX) instead of decoding it to WAV\n"
        "                   and keep its header's facts beside it in FILE.HEX.json\n"
        "  --name TEMPLATE  file name from {index} and {name}, e.g. '{index}-{name}';\n"
        "                   the extension is added (default: File{index})\n"
        "A file appears only once its copy is complete.\n"}},
      {QStringLiteral("sync"),
       {&CmdSync, true,
        "Usage: zelctl [OPTIONS] sync [-o DIR] [--name TEMPLATE]\n"
        "Brings the device's news home: copies every recording not yet copied into DIR as a\n"
        "WAV file, and keeps the device's slots as a backup when they differ from the newest\n"
        "backup. Ends with a line such as \"3 new recordings copied to DIR; slots unchanged\".\n"
        "  -o, --output DIR  the folder (default: the line \"recordings = DIR\" of the config file)\n"
        "  --name TEMPLATE   file name from {index} and {name}, as copy's (default: File{index})\n"
        "DIR's file .zelsync.json records which recording each file holds (by its name, as\n"
        "the numbers shift when recordings are deleted), so a recording is copied once. No\n"
        "file is replaced: a name already taken gets -2, -3, ... A file appears only once\n"
        "its copy is complete; a sync that was cut off is finished by the next. After a sync\n"
        "that copied something, or failed, a desktop notification says so.\n"}},
      {QStringLiteral("watch"),
       {&CmdWatch, true,
        "Usage: zelctl [OPTIONS] watch [-o DIR] [--name TEMPLATE] [--wifi SSID]\n"
        "Waits for this PC to join the device's Wi-Fi network and runs sync each time it does\n"
        "(and once at the start when it is on it already). It listens to NetworkManager on the\n"
        "system D-Bus and does nothing while it waits; the device is not asked while the PC is\n"
        "on another network. Ctrl-C or SIGTERM end it (exit 0).\n"
        "  -o, --output DIR  sync's folder (default: the config file's \"recordings = DIR\")\n"
        "  --name TEMPLATE   sync's file names\n"
        "  --wifi SSID       the device's network (default: the config file's \"wifi = SSID\", else\n"
        "                    the one a sync learned: the Wi-Fi network this PC was on then)\n"
        "Exit 5 when there is no NetworkManager, at the start or later.\n"}},
      {QStringLiteral("decode"),
       {&CmdDecode, false,
        "Usage: zelctl decode FILE.HEX [--rate 40960|81920|122880|163840] [--layout 4096|256] [-o FILE.WAV]\n"
        "Decodes a raw copy into a WAV file; no device is needed.\n"
        "  --rate R           the recording's rate\n"
        "  --layout S         the recording's sub-block size\n"
        "  -o, --output FILE  the WAV file (default: FILE.HEX's name with .WAV); - for standard output\n"
        "Without --rate and --layout both are taken from FILE.HEX.json, the facts of the\n"
        "recording's header that copy --raw keeps beside the raw copy; a flag that\n"
        "contradicts them is refused (exit 3).\n"}},
      {QStringLiteral("screenshot"),
       {&CmdScreenshot, true,
        "Usage: zelctl [OPTIONS] screenshot -o FILE [--preset P] [--area X,Y,W,H] [--frame-colour C] [--crop]\n"
        "Copies the device's screen into an 810 x 490 picture, written as BMP or PNG by FILE's extension;\n"
        "-o - writes one PNG picture to standard output.\n"
        "  --preset P        full-vga, full-wvga (default), diagram-vga or diagram-wvga\n"
        "  --area X,Y,W,H    the rectangle to copy, kept inside the preset's screen\n"
        "  --frame-colour C  colour around the copy: a name or #RRGGBB (default black)\n"
        "  --crop            write the copied rectangle alone\n"
        "  --every SECONDS   a series: a picture every SECONDS (e.g. 0.5), until --count or Ctrl-C\n"
        "  --count N         how many pictures the series takes (default: until Ctrl-C)\n"
        "A series holds the device for each picture only: between pictures the window and other\n"
        "zelctl commands may use it. A picture whose turn finds another program holding the device\n"
        "ends the series (exit 4), unless --wait SECONDS lets it wait that long.\n"
        "In FILE, {date} becomes YYYYMMDD, {time} HHMMSS and {n} the picture's number, filled\n"
        "with zeros to the width of --count; a series needs {n} or {time} in it ({n} when\n"
        "--every is below 1). Each file is complete before the next scan starts; Ctrl-C ends\n"
        "the series at once, keeping every finished file. Exit 0 when every picture was taken\n"
        "(without --count: until Ctrl-C), 1 when a scan failed or Ctrl-C came before --count.\n"}},
      {QStringLiteral("slots"),
       {&CmdSlots, true,
        "Usage: zelctl [OPTIONS] slots read -o FILE | slots write FILE [--no-backup] [--only-changed]\n"
        "       zelctl [OPTIONS] slots diff A B | slots clear [--yes] [--no-backup]\n"
        "Reads, writes or clears the device's 63 memory slots. FILE is a slot file (.Mem) or\n"
        "a table (.csv) with one row per slot; in a table only the name and digit may be edited.\n"
        "slots read -o - writes the table to standard output.\n"
        "  --yes   clear without asking\n"
        "  --no-backup     write or clear without first keeping the device's slots as a dated .Mem\n"
        "                  in the data folder (default: keep them, and say where; the newest\n"
        "                  backup is used when it holds the same slots, and the newest 50 stay)\n"
        "  --only-changed  write only the slots that differ from the device's\n"
        "slots diff A B shows what differs between two sides, each a .Mem, a .csv or the\n"
        "word device: one line per changed field; exit 0 when equal, 1 when they differ.\n"}},
      {QStringLiteral("update"),
       {&CmdUpdate, true,
        "Usage: zelctl [OPTIONS] update FILE [--target pocket|lan] [--yes] [--dry-run]\n"
        "                                    [--verify-timeout SECONDS | --no-verify]\n"
        "Checks FILE against the device's versions and uploads it. The device then restarts;\n"
        "zelctl waits for it to come back and checks that it runs FILE's version.\n"
        "  --target T                pocket (\"Pocket Software\", .RPD) or lan (\"LAN Driver\", .BIN);\n"
        "                            default: by FILE's extension\n"
        "  --yes                     answer Yes to the checks' questions (needed without a terminal)\n"
        "  --dry-run                 run every check, then show the requests without sending any\n"
        "  --verify-timeout SECONDS  how long to wait for the device to come back (default 60)\n"
        "  --no-verify               do not wait for the device; the update is not verified\n"
        "Exit code 1 also when the device comes back with another version or not at all.\n"}},
      {QStringLiteral("doctor"),
       {&CmdDoctor, true,
        "Usage: zelctl [OPTIONS] doctor\n"
        "Finds out, step by step, why the device can or cannot be used, and prints each\n"
        "step's finding with what to do next:\n"
        "  address     the address used (the default or --device)\n"
        "  network     whether this PC has an address on the device's network, and its interfaces\n"
        "  wifi        through NetworkManager: the Wi-Fi network of each wireless interface and\n"
        "              the access points in range (skipped, saying why, where it does not run)\n"
        "  lock        whether another program holds the device's link\n"
        "  connection  refused, timed out, accepted but silent, or answered: the image and version\n"
        "--timeout MS bounds the connect and each answer. With --json the steps are an array.\n"
        "Exit 0 only when the device answers; 4 when another program holds its link.\n"}},
  };
  return commands;
}

}  // namespace

// %1, %2 and %3 are filled with the default host, port and answer time, so the text shows the
// values the code falls back to.
QString ProgramHelp() {
  return QStringLiteral(
             "Usage: zelctl [--device HOST[:PORT] | --simulator [--latency MS] [--jitter MS]] [--json] [--timeout MS]\n"
             "              COMMAND ...\n"
             "Works with the device from the command line.\n"
             "\n"
             "Commands:\n"
             "  status      the address asked, which image runs, and the version text\n"
             "  list        the recordings on the device\n"
             "  copy        copy recordings into WAV or raw files\n"
             "  sync        copy the new recordings and back up changed slots\n"
             "  watch       sync each time this PC joins the device's Wi-Fi\n"
             "  decode      decode a raw copy into a WAV file\n"
             "  screenshot  copy the device's screen into a BMP or PNG file\n"
             "  slots       read, write, compare (diff) or clear the memory slots\n"
             "  update      check and upload a firmware file\n"
             "  doctor      find out step by step why the device can or cannot be used\n"
             "  help CMD    a command's help, as CMD --help\n"
             "\n"
             "Options:\n"
             "  --device HOST[:PORT]  address of the device; without it $ZEL_DEVICE, else the line\n"
             "                        \"device = HOST[:PORT]\" of ~/.config/zelpocket/zelctl.conf, else %1:%2\n"
             "  --simulator           use a built-in simulated device on 127.0.0.1 (whatever ZEL_DEVICE or the\n"
             "                        config file say)\n"
             "  --latency MS          with --simulator: delay every answer by MS milliseconds, as over Wi-Fi\n"
             "  --jitter MS           with --simulator: vary each delay by up to MS milliseconds either way\n"
             "  --json                machine-readable output on standard output\n"
             "  --timeout MS          how long to wait for an answer (default %3)\n"
             "  --wait SECONDS        when another program holds the device, wait up to SECONDS for it\n"
             "  --log FILE            write a diagnostic log of every exchange to FILE (also ZEL_LOG=FILE)\n"
             "  --no-lock             go on without the device's lock when it cannot be taken\n"
             "                        (never when another program holds it)\n"
             "  --help                this text; COMMAND --help for a command's\n"
             "  --version             the program's version\n"
             "\n"
             "Exit codes: 0 success, 1 device error or time-out, 2 usage, 3 refused by a check,\n"
             "            4 another program holds the device's link, or its lock cannot be taken,\n"
             "            5 (watch) no NetworkManager.\n")
      .arg(QString::fromLatin1(DEFAULT_DEVICE_HOST))
      .arg(DEFAULT_DEVICE_PORT)
      .arg(kWatchdogMs);
}

// A name that is no command gets the program's help rather than an error, so a caller always has
// text to print.
QString CommandHelp(const QString& command) {
  const auto it = Commands().find(command);
  return it == Commands().end() ? ProgramHelp() : QString::fromUtf8(it->help);
}

namespace {
// Set first thing in RunCommand by WantsJson, before any option is parsed, so a usage error found
// at any later step is also written as JSON.
bool g_json = false;  // --json was given: a usage error is reported as JSON as well

// The simulated device's delay options, passed on with the address options.
bool IsDelayOption(const QString& a) {
  // Matches the option alone, with its value in the next argument, or with "=value" attached;
  // "--latency5" matches neither and is treated as any other unknown argument.
  for (const char* name : {"--latency", "--jitter"}) {
    if (a == QLatin1String(name) || a.startsWith(QLatin1String(name) + QLatin1Char('='))) return true;
  }
  return false;
}
}  // namespace

// Writes, for example, "zelctl copy: MESSAGE (see zelctl copy --help)" on standard error, and with
// --json also an object with ok false, the message and the exit code on standard output; returns
// EXIT_USAGE so callers can return its result directly.
int UsageError(const QString& command, const QString& message) {
  const QString who = command.isEmpty() ? QStringLiteral("zelctl") : QStringLiteral("zelctl ") + command;
  std::fprintf(stderr, "%s: %s (see %s --help)\n", qPrintable(who), qPrintable(message), qPrintable(who));
  if (g_json)
    WriteStandardOutput(JsonLine(QJsonObject{
        {QStringLiteral("ok"), false}, {QStringLiteral("error"), message}, {QStringLiteral("exit"), EXIT_USAGE}}));
  return EXIT_USAGE;
}

namespace {

// Whether --json is among the shared options, wherever they stand: a usage
// error found before it is reported as JSON as well.
bool WantsJson(const QStringList& arguments) {
  // Only arguments before the first "--" are scanned, so a "--json" after it is not counted here.
  for (const QString& a : arguments) {
    if (a == QLatin1String("--")) return false;
    if (a == QLatin1String("--json")) return true;
  }
  return false;
}

// Declared ahead so that RunZelctl, defined outside this namespace, can call it; the body follows
// further down.
int RunCommand(const QStringList& arguments);

// Whether the command talks to the device: slots diff only when one side is
// the device.
bool UsesDevice(const QString& name, const QStringList& rest) {
  // Every command but "slots diff" counts as using the device; "slots diff a.Mem device" does,
  // "slots diff a.Mem b.csv" does not, and "slots" with nothing after it does.
  if (name != QLatin1String("slots") || rest.value(0) != QLatin1String("diff")) return true;
  return rest.mid(1).contains(QStringLiteral("device"));
}

}  // namespace

// Standard output is closed after the command has run; if closing fails, a successful run becomes
// EXIT_DEVICE so a script does not take lost output for a complete one, while an exit code that
// already shows a failure is kept.
int RunZelctl(const QStringList& arguments) {
  int code = RunCommand(arguments);
  if (const QString failure = CloseStandardOutput(); !failure.isEmpty()) {
    std::fprintf(stderr, "zelctl: standard output cannot be written: %s\n", qPrintable(failure));
    if (code == EXIT_OK) code = EXIT_DEVICE;
  }
  return code;
}

namespace {

// Order of work: split the arguments into shared options, the command name and the command's own
// arguments; answer help; look up the command; then set up the address, timings, log, simulator
// and lock, in that order, before running the command.
int RunCommand(const QStringList& arguments) {
  g_json = WantsJson(arguments);
  // The shared options, wherever they stand.
  QStringList device, logArgs;
  bool simulator = false, json = false, help = false, noLock = false;
  // Unless --timeout is given, the answer time is kWatchdogMs, the same value the program's help
  // prints as the default.
  int timeoutMs = kWatchdogMs;
  // --timeout MS or --timeout=MS at `at`; moves past its value.
  auto takeTimeout = [&](const QStringList& args, int& at) {
    // Accepts "--timeout=MS" or "--timeout MS". A missing value leaves `value` empty, so toInt
    // fails. Values below 1 ("0", "-5") are refused; the usage error is reported here and
    // RunCommand returns EXIT_USAGE.
    const QString& a = args[at];
    QString value;
    if (a.startsWith(QLatin1String("--timeout=")))
      value = a.mid(10);
    else if (at + 1 < args.size())
      value = args[++at];
    bool ok = false;
    timeoutMs = value.toInt(&ok);
    if (ok && timeoutMs >= 1) return true;
    UsageError(QString(), QStringLiteral("--timeout needs a number of milliseconds above 0"));
    return false;
  };
  int waitSeconds = 0;
  // --wait SECONDS or --wait=SECONDS at `at`; moves past its value.
  auto takeWait = [&](const QStringList& args, int& at) {
    // Same shape as takeTimeout, but 0 is allowed (it is also the default) and the limit is 86400
    // seconds; anything else is reported as a usage error.
    const QString& a = args[at];
    QString value;
    if (a.startsWith(QLatin1String("--wait=")))
      value = a.mid(7);
    else if (at + 1 < args.size())
      value = args[++at];
    bool ok = false;
    waitSeconds = value.toInt(&ok);
    if (ok && waitSeconds >= 0 && waitSeconds <= 86400) return true;
    UsageError(QString(), QStringLiteral("--wait needs a number of seconds from 0 to 86400"));
    return false;
  };
  // Covers both forms, so "--wait 5" and "--wait=5" take the same path through takeWait.
  auto isWait = [](const QString& a) { return a == QLatin1String("--wait") || a.startsWith(QLatin1String("--wait=")); };
  // The shared options may stand before the command and after it, up to a
  // "--": before the command it says that the command follows, after it
  // every further argument is the command's.
  QString name;
  bool named = false;  // the command has come
  QStringList rest;
  // Example: "zelctl --json copy 3 --timeout 500 -o x" gives json true, the command "copy", a 500
  // ms timeout and rest ["3", "-o", "x"]. Shared options are recognised after the command too, so
  // a command's own argument with one of their names must come after "--".
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // Before the command, "--" makes the next argument the command name even if it starts with
    // "-"; after the command, "--" and everything after it go into rest unchanged, the "--"
    // included.
    if (a == QLatin1String("--")) {
      if (named) {
        rest << arguments.mid(i);
        break;
      }
      if (++i < arguments.size()) {
        name = arguments[i];
        named = true;
      }
    } else if (a == QLatin1String("--simulator")) {
      simulator = true;
    } else if (a == QLatin1String("--json")) {
      json = true;
    } else if (a == QLatin1String("--no-lock")) {
      noLock = true;
    } else if (a == QLatin1String("--device") || a.startsWith(QLatin1String("--device="))) {
      // "--device" and its value are collected as given, in either form, for ParseCommandLine
      // below; a "--device" at the end of the arguments is passed on alone.
      device << a;
      if (a == QLatin1String("--device") && i + 1 < arguments.size()) device << arguments[++i];
    } else if (a == QLatin1String("--log") || a.startsWith(QLatin1String("--log="))) {
      logArgs << a;
      if (a == QLatin1String("--log") && i + 1 < arguments.size()) logArgs << arguments[++i];
    } else if (IsDelayOption(a)) {
      // The delay options travel with the address options in `device`: "--latency 30" takes the
      // next argument, while "--latency=30" carries its own value.
      device << a;
      if (!a.contains(QLatin1Char('=')) && i + 1 < arguments.size()) device << arguments[++i];
    } else if (a == QLatin1String("--timeout") || a.startsWith(QLatin1String("--timeout="))) {
      if (!takeTimeout(arguments, i)) return EXIT_USAGE;
    } else if (isWait(a)) {
      if (!takeWait(arguments, i)) return EXIT_USAGE;
    } else if (named) {
      // Once the command has come, any argument that is not a shared option belongs to the
      // command, "--help" and "-h" included; those two are looked for in rest further down.
      rest << a;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      // Before the command, --help only sets a flag and is answered after the loop, so "zelctl
      // --help copy" shows copy's help.
      help = true;
    } else if (a == QLatin1String("--version")) {
      // --version is answered at once, before any command is required, and the arguments after it
      // are not read.
      WriteStandardOutput("zelctl " ZEL_VERSION "\n");
      return EXIT_OK;
    } else if (a.startsWith(QLatin1Char('-'))) {
      // Before the command, any other argument starting with a dash is refused; "zelctl -o x copy"
      // fails here.
      return UsageError(QString(), QStringLiteral("unknown option \"%1\"").arg(a));
    } else {
      name = a;
      named = true;
    }
  }
  // No command, e.g. nothing given or a lone "--": with --help the program's help and exit 0,
  // otherwise a usage error.
  if (!named) {
    if (help) {
      WriteStandardOutput(ProgramHelp().toLocal8Bit());
      return EXIT_OK;
    }
    return UsageError(QString(), QStringLiteral("which command?"));
  }
  // help COMMAND is COMMAND --help; help alone the program's help.
  if (name == QLatin1String("help")) {
    // "help", "help --help" and "help -h" print the program's help; "help copy" prints copy's;
    // "help copy list" is a usage error.
    if (rest.isEmpty() || rest == QStringList{QStringLiteral("--help")} || rest == QStringList{QStringLiteral("-h")}) {
      WriteStandardOutput(ProgramHelp().toLocal8Bit());
      return EXIT_OK;
    }
    if (rest.size() > 1) return UsageError(QString(), QStringLiteral("help takes one command"));
    const auto asked = Commands().find(rest.first());
    if (asked == Commands().end())
      return UsageError(QString(), QStringLiteral("unknown command \"%1\"").arg(rest.first()));
    WriteStandardOutput(asked->help);
    return EXIT_OK;
  }
  const auto command = Commands().find(name);
  if (command == Commands().end()) {
    return UsageError(QString(), QStringLiteral("unknown command \"%1\"").arg(name));
  }
  // A command's help comes before any other setup: the address is not read and nothing talks to
  // the device.
  if (help || rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
    WriteStandardOutput(command->help);
    return EXIT_OK;
  }

  // The device's address (or the simulated device and its delays), by the window's rules.
  QStringList addressArgs = device;
  // The simulator flag is added here so ParseCommandLine sees it together with the address, delay
  // and log options.
  if (simulator) addressArgs << QStringLiteral("--simulator");
  TCommandLine where = ParseCommandLine(addressArgs + logArgs);
  // Without --device: ZEL_DEVICE, else the config file, else the default;
  // only read for a command that talks to the device.
  if (command->needsDevice && UsesDevice(name, rest)) ApplyDeviceSetting(where);
  // Commands that skip ApplyDeviceSetting (decode, or slots diff without "device") keep only what
  // ParseCommandLine set. An error from either step is a usage error, reported before any log,
  // simulator or lock exists.
  if (!where.error.isEmpty()) {
    return UsageError(QString(), where.error);
  }

  TCli cli;
  cli.host = where.host;
  cli.port = where.port;
  cli.json = json;
  // cli.terminal is whether standard input is a terminal; progress output is on only when standard
  // error is a terminal and --json was not given.
  cli.terminal = ZEL_ISATTY(0) != 0;
  cli.progress = !json && ZEL_ISATTY(2) != 0;
  cli.timeoutMs = timeoutMs;
  // An output FIFO waits for its reader no longer than an answer may take.
  TTimings timings = Timings();
  timings.fifoReaderWait = timeoutMs;
  SetTimings(timings);
  cli.waitSeconds = waitSeconds;
  cli.deviceSource = where.source;
  cli.deviceFrom = DeviceSourceText(where);
  cli.configFile = where.configFile;
  cli.noLock = noLock;

  // The diagnostic log, before anything talks to the device.
  const QString logFile = where.logFile.isEmpty() ? diag::FileFromEnvironment() : where.logFile;
  // --log takes precedence over ZEL_LOG (read by diag::FileFromEnvironment). A log that cannot be
  // opened ends the run with EXIT_DEVICE through cli.Fail, not with a usage error.
  if (QString why; !logFile.isEmpty() && !diag::SetFile(logFile, &why)) {
    return cli.Fail(EXIT_DEVICE, QStringLiteral("The diagnostic log %1 cannot be written: %2").arg(logFile, why));
  }
  diag::Ops(QStringLiteral("zelctl %1 %2").arg(QStringLiteral(ZEL_VERSION), name));

  // Declared at function scope so the simulator stays alive until command->run returns below;
  // after Start, the port it listens on is read back from sim->Port().
  std::unique_ptr<zelsim::TSimulator> sim;
  // Only a command that needs the device starts it: "zelctl --simulator decode ..." starts
  // nothing.
  if (simulator && command->needsDevice) {
    sim = std::make_unique<zelsim::TSimulator>();
    zelsim::ModelDevice(*sim, where.latencyMs, where.jitterMs);
    if (!sim->Start(0))
      return cli.Fail(EXIT_DEVICE,
                      QStringLiteral("The simulated device could not be started: %1").arg(sim->StartError()));
    cli.host = QStringLiteral("127.0.0.1");
    cli.port = sim->Port();
    cli.simulated = true;
  }
  // One program per device: the command holds the device's lock while it
  // runs (doctor looks at the lock as one of its steps).
  TDeviceLock lock(cli.host, cli.port);
  // watch holds it for each sync only.
  if (command->needsDevice && name != QLatin1String("doctor") && name != QLatin1String("watch") &&
      UsesDevice(name, rest)) {
    // The lock object is made for every command but taken only here, so doctor can inspect it and
    // watch can take it per sync. A non-zero code from TakeDeviceLock (4 when another program
    // holds the link, per the help) ends the run before the command starts. The lock lives on this
    // function's stack, so cli.lock refers to it only while the command runs.
    if (const int code = TakeDeviceLock(cli, lock); code != EXIT_OK) return code;
    cli.lock = &lock;  // a screenshot series lets go of it between pictures
  }
  // The command's return value is passed back to RunZelctl as the exit code, where a failed close
  // of standard output can still change it.
  return command->run(cli, rest);
}

}  // namespace
