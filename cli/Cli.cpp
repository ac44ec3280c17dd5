/*
 * Gathers the tool's shared machinery: checked writes to standard output that keep the first
 * failure until CloseStandardOutput reports it, text or JSON results through TCli, a throttled
 * progress line on standard error, option parsing, cleaning of device text and file names, and the
 * wait for the device lock. One file-scope pointer ties the progress line to the other writers:
 * Draw records the TProgress on screen, and Print, Fail, Ask and the lock messages clear that line
 * before writing. GuardStandardStreams must run before any file is opened, and CloseStandardOutput
 * runs once at the end.
 */
#include "cli/Cli.h"

#include "core/DeviceLock.h"
#include "core/SafeSave.h"

#include <QDir>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {
// The progress line on the terminal now, cleared before other output.
TProgress* g_liveProgress = nullptr;
// Characters a terminal echoes for Ctrl-C ("^C").
constexpr int kEchoRoom = 2;
// Clear also resets g_liveProgress to null, so a second call does nothing until another line is
// drawn.
void ClearLiveProgress() {
  if (g_liveProgress) g_liveProgress->Clear();
}
// The reason the first write to standard output failed.
QString g_stdoutFailure;
}  // namespace

void WriteStandardOutput(const QByteArray& bytes) {
  // errno is reset so that a failure which sets no errno reads "write error" rather than a stale
  // reason; only the first failure is kept, and later ones leave it as it is.
  errno = 0;
  const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
  if ((std::fflush(stdout) != 0 || !written) && g_stdoutFailure.isEmpty())
    g_stdoutFailure = errno != 0 ? qt_error_string(errno) : QStringLiteral("write error");
}

QString CloseStandardOutput() {
  errno = 0;
  // ferror also catches an error flag left by an earlier stdio write that was not checked; the
  // close is checked on its own, and an empty result means every step succeeded.
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!flushed && g_stdoutFailure.isEmpty())
    g_stdoutFailure = errno != 0 ? qt_error_string(errno) : QStringLiteral("write error");
  errno = 0;
  if (std::fclose(stdout) != 0 && g_stdoutFailure.isEmpty())
    g_stdoutFailure = errno != 0 ? qt_error_string(errno) : QStringLiteral("close error");
  return g_stdoutFailure;
}

void GuardStandardStreams() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    // Skips any descriptor that is open, or whose check failed for a reason other than EBADF; only
    // a closed one is replaced.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself: the ones below are open by now.
    // Opened for reading, a write to it fails with "Bad file descriptor".
    const int stand = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    // If open fails, the descriptor stays closed; the dup2 and close run only in the unexpected
    // case that open returned another number.
    if (stand >= 0 && stand != fd) {
      ::dup2(stand, fd);
      ::close(stand);
    }
  }
#endif
}

QByteArray JsonLine(const QJsonObject& object) {
  const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
  QByteArray out;
  out.reserve(json.size() + 1);
  for (qsizetype i = 0; i < json.size(); ++i) {
    const auto c = uchar(json[i]);
    // In UTF-8, U+0080 to U+009F are 0xC2 followed by 0x80 to 0x9F.
    if (c == 0xC2 && i + 1 < json.size() && uchar(json[i + 1]) >= 0x80 && uchar(json[i + 1]) <= 0x9F) {
      out += QByteArrayLiteral("\\u00") + QByteArray::number(uchar(json[++i]), 16);
    } else if (c == 0x7F) {
      out += QByteArrayLiteral("\\u007f");
    } else {
      out += char(c);
    }
  }
  // The trailing newline, for which reserve left room, makes each object exactly one line.
  return out.append('\n');
}

QString ShownPath(const QString& path) {
  return IsStandardOutput(path) ? QStringLiteral("standard output") : QDir::toNativeSeparators(path);
}

QString TCli::Address() const { return QStringLiteral("%1:%2").arg(host).arg(port); }

QJsonObject TCli::AddressJson() const {
  // configFile appears only when the address came from a config file.
  QJsonObject o{{QStringLiteral("device"), Address()}, {QStringLiteral("deviceFrom"), DeviceSourceName(deviceSource)}};
  if (deviceSource == TDeviceSource::ConfigFile) o.insert(QStringLiteral("configFile"), configFile);
  return o;
}

void TCli::Print(const QString& text) const {
  // In JSON mode nothing else may reach standard output, so the result object stays the only line
  // there.
  if (json) return;
  ClearLiveProgress();
  const QByteArray line = (text + QLatin1Char('\n')).toLocal8Bit();
  // After `-o -`, standard output carries the command's data, so text lines move to standard
  // error; these writes bypass WriteStandardOutput and their failures are not recorded.
  if (dataOnStdout_) {
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    return;
  }
  WriteStandardOutput(line);
}

void TCli::Json(QJsonObject result) const {
  if (!json) return;
  // A caller that sets "ok" itself, such as copy's failure object, keeps its own value.
  if (!result.contains(QStringLiteral("ok"))) result.insert(QStringLiteral("ok"), true);
  WriteStandardOutput(JsonLine(result));
}

int TCli::Fail(int code, const QString& message, const QJsonObject& extra) const {
  ClearLiveProgress();
  // The message goes to standard error in both modes; in JSON mode the ok, error and exit fields
  // overwrite any fields of the same name in `extra`.
  std::fprintf(stderr, "zelctl: %s\n", qPrintable(message));
  if (json) {
    QJsonObject o = extra;
    o.insert(QStringLiteral("ok"), false);
    o.insert(QStringLiteral("error"), message);
    o.insert(QStringLiteral("exit"), code);
    WriteStandardOutput(JsonLine(o));
  }
  return code;
}

int TCli::OutputToStandardOutput(const QString& command) const {
  if (json)
    return UsageError(command,
                      QStringLiteral("-o - and --json both want standard output; give the output a file name"));
  // The flag is mutable, so this const call changes how every later Print routes its lines.
  dataOnStdout_ = true;
  return EXIT_OK;
}

std::optional<bool> TCli::Ask(const QString& question) const {
  // No terminal yields no answer, leaving the decision to the caller; end of input or a read error
  // counts as no.
  if (!terminal) return std::nullopt;
  ClearLiveProgress();
  std::fprintf(stderr, "%s [y/N] ", qPrintable(question));
  std::fflush(stderr);
  char line[64] = {};
  if (!std::fgets(line, sizeof line, stdin)) return false;
  // Only the first character counts: y, Y, j or J mean yes, anything else no.
  return line[0] == 'y' || line[0] == 'Y' || line[0] == 'j' || line[0] == 'J';
}

// ---- progress ----------------------------------------------------------------

TProgress::TProgress(const TCli& cli, QString label, uint64_t total, QString unit)
    : on_(cli.progress), columns_(cli.columns), label_(std::move(label)), unit_(std::move(unit)), total_(total) {
  // drawn_ stays invalid until the first Draw, so the first Update draws at once.
  started_.start();
}

// Finishing in the destructor clears the line on every way out of the command, early returns
// included.
TProgress::~TProgress() { Finish(); }

void TProgress::Update(uint64_t done) {
  done_ = done;
  // done_ is stored even when no draw happens, so the next draw shows the latest count; draws are
  // at most 100 ms apart.
  if (!on_ || finished_ || (drawn_.isValid() && !drawn_.hasExpired(100))) return;
  Draw();
}

void TProgress::Finish() {
  if (finished_) return;
  // Setting finished_ first stops any later Update from drawing again.
  finished_ = true;
  Clear();
}

void TProgress::Clear() {
  if (g_liveProgress == this) g_liveProgress = nullptr;
  // Invalidating drawn_ lets the next Update redraw at once instead of waiting out the 100 ms.
  drawn_.invalidate();
  if (shown_ == 0) return;
  // The terminal echoes Ctrl-C as "^C" after the line: it goes too.
  const QByteArray blank(shown_ + (Interrupted() ? kEchoRoom : 0), ' ');
  std::fprintf(stderr, "\r%s\r", blank.constData());
  std::fflush(stderr);
  shown_ = 0;
}

void TProgress::Draw() {
  drawn_.start();
  // At least 1 ms keeps the rate finite on a draw right after the start.
  const double seconds = double(std::max<qint64>(1, started_.elapsed())) / 1000.0;
  // With no fixed width, the terminal on standard error is asked at every draw, so a resize is
  // followed.
  const int columns = columns_ > 0 ? columns_ : TerminalColumns(2);
  // Room is left for the "^C" a terminal echoes on Ctrl-C: a full line would
  // wrap then, and the line could no longer be cleared.
  const QString text = ProgressText(label_, done_, total_, seconds, std::max(1, columns - kEchoRoom), unit_);
  // Spaces over what a longer line before left.
  const QString line = text + QString(std::max<qsizetype>(0, shown_ - text.size()), QLatin1Char(' '));
  std::fputs(qPrintable(QLatin1Char('\r') + line), stderr);
  std::fflush(stderr);
  shown_ = line.size();
  g_liveProgress = this;
}

QString ProgressText(const QString& label, uint64_t done, uint64_t total, double seconds, int columns,
                     const QString& unit) {
  constexpr qsizetype kBarMax = 30, kBarMin = 10;
  // Room is the width minus the last column and never below 1. Time left is shown only when the
  // rate is positive and done does not exceed total; for example, 250000 of 1000000 bytes after 5
  // s gives 50000 bytes/s and "0:15 left".
  const qsizetype room = std::max(1, columns - 1);
  const double rate = seconds > 0 ? double(done) / seconds : 0.0;
  QString left = QStringLiteral("--:--");
  if (rate > 0 && total >= done) {
    const auto s = qint64(double(total - done) / rate);
    left = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  }
  const bool inBytes = unit == QLatin1String("bytes");
  const QString bytes = QStringLiteral(" %1/%2 %3").arg(done).arg(total).arg(unit);
  const QString speed = inBytes ? QStringLiteral(" %1 KiB/s").arg(rate / 1024.0, 0, 'f', 1)
                                : QStringLiteral(" %1 %2/s").arg(rate, 0, 'f', 1).arg(unit);
  const QString remaining = QStringLiteral(" %1 left").arg(left);
  // From the whole line down to the bar alone.
  const QString tails[] = {bytes + speed + remaining, bytes + remaining, remaining, QString()};
  auto bar = [&](qsizetype width) {
    // A total of zero draws a full bar; otherwise the filled part is done*width/total, capped at
    // the width.
    const qsizetype filled = total == 0 ? width : qsizetype(std::min<uint64_t>(width, done * uint64_t(width) / total));
    return QStringLiteral(" [%1%2]").arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char(' ')));
  };
  for (const QString& tail : tails) {
    // The 3 is the " [" and "]" around the bar; for example, 80 columns, a 4-character label and a
    // 40-character tail give min(30, 79-4-3-40) = 30, and the first tail leaving at least 10 is
    // used.
    const qsizetype width = std::min(kBarMax, room - label.size() - 3 - tail.size());
    if (width >= kBarMin) return label + bar(width) + tail;
  }
  // Even the shortest bar does not fit beside the label: shorten the label.
  const qsizetype keep = room - 3 - kBarMin - remaining.size();
  if (keep >= 4) return label.left(keep - 3) + QStringLiteral("...") + bar(kBarMin) + remaining;
  return (label + bar(kBarMin) + remaining).left(room);
}

int TerminalColumns(int fd) {
#ifndef _WIN32
  struct winsize size {};
  // A zero ws_col is treated as unknown and falls through to $COLUMNS.
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#else
  (void)fd;
#endif
  bool ok = false;
  const int columns = qEnvironmentVariable("COLUMNS").toInt(&ok);
  // A COLUMNS value that is not a positive integer, or is unset, gives 80.
  return ok && columns > 0 ? columns : 80;
}

// ---- arguments -------------------------------------------------------------------

std::optional<QString> TArgs::Value(const QString& name) const {
  // ParseArgs refuses a repeated value option, so the first match is the only one.
  for (const auto& [n, v] : values)
    if (n == name) return v;
  return std::nullopt;
}

// Arguments are read left to right. "--" makes the rest plain; "--x=v" splits at the first '=', so
// "--name=a=b" gives "a=b". A value option takes the next argument even when it starts with '-'. A
// flag given with '=' falls through to the unknown-option error, which quotes the argument as
// typed. A lone "-" is plain. The first error returns at once with what was parsed so far.
TArgs ParseArgs(const QStringList& args, const QStringList& flagNames, const QStringList& valueNames) {
  TArgs out;
  for (int i = 0; i < args.size(); ++i) {
    QString a = args[i];
    if (a == QLatin1String("--")) {  // what follows are plain arguments, even "-x"
      out.plain << args.mid(i + 1);
      break;
    }
    QString inlineValue;
    bool hasInline = false;
    if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
      inlineValue = a.mid(a.indexOf(QLatin1Char('=')) + 1);
      a = a.left(a.indexOf(QLatin1Char('=')));
      hasInline = true;
    }
    if (flagNames.contains(a) && !hasInline) {
      out.flags << a;
    } else if (valueNames.contains(a)) {
      if (!hasInline) {
        if (i + 1 >= args.size()) {
          out.error = QStringLiteral("%1 needs a value").arg(a);
          return out;
        }
        inlineValue = args[++i];
      }
      if (out.Value(a)) {
        out.error = QStringLiteral("%1 given twice").arg(a);
        return out;
      }
      out.values.append({a, inlineValue});
    } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      out.error = QStringLiteral("unknown option \"%1\"").arg(args[i]);
      return out;
    } else {
      out.plain << a;
    }
  }
  return out;
}

namespace {

// Works on UTF-16 units: C0 below 0x20, DEL 0x7F and C1 0x80 to 0x9F.
bool IsControl(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); }

}  // namespace

// For example, ESC becomes "\x1b" and a newline "\x0a", so one record stays one line.
QString Printable(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (IsControl(c))
      out += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

// Each control or forbidden character becomes '_', then outer whitespace and trailing dots and
// spaces go. A reserved stem before the first dot gains a leading '_', for example "com1.wav"
// becomes "_com1.wav". A name left empty, such as "." or "...", becomes "_".
QString SafeFileName(const QString& name) {
  QString out;
  for (const QChar c : name) {
    const bool bad = IsControl(c) || QStringLiteral("<>:\"/\\|?*").contains(c);
    out += bad ? QLatin1Char('_') : c;
  }
  out = out.trimmed();
  while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))) out.chop(1);
  // Names the system keeps for its devices, and the two directory names.
  static const QStringList reserved = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                       QStringLiteral("NUL")};
  const QString stem = out.section(QLatin1Char('.'), 0, 0).toUpper();
  if (reserved.contains(stem) ||
      (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
       stem[3].isDigit()))
    out.prepend(QLatin1Char('_'));
  if (out.isEmpty()) out = QStringLiteral("_");
  return out;
}

std::unique_ptr<TBlockingLink> TCli::Link() const {
  auto link = std::make_unique<TBlockingLink>(host, port, timeoutMs);
  // Setting the Interrupted callback lets Ctrl-C or SIGTERM end the link's blocking waits.
  link->SetConnectMs(timeoutMs);  // --timeout bounds the connect too
  link->Interrupted = &::Interrupted;
  return link;
}

QString FailureWithoutFiles(const TBlockingLink& link) {
  return link.Failure() == TOutcome::Interrupted ? QStringLiteral("Interrupted.") : link.Error();
}

// ---- one program per device ----------------------------------------------------

TLockWait WaitForDeviceLock(const TCli& cli, TDeviceLock& lock) {
  // Lock errors and a resolved holder end the loop; a holder that let go between TryTake and
  // Holder is retried at once. With --wait 0 the first busy look returns the holder without any
  // message, and the waiting message is printed only once.
  QElapsedTimer waited;
  waited.start();
  bool said = false;
  for (;;) {
    if (lock.TryTake()) return {};
    if (!lock.Error().isEmpty()) return {std::nullopt, false, lock.Error(), lock.Unresolved()};
    const std::optional<TLockHolder> holder = lock.Holder();
    if (!holder) continue;  // let go of between the two looks: try again
    const QString text = HolderText(*holder, lock.Address());
    if (waited.elapsed() >= qint64(cli.waitSeconds) * 1000) return {holder, false, QString(), false};
    if (!said) {
      ClearLiveProgress();
      std::fprintf(stderr, "zelctl: %s; waiting up to %d s for it\n", qPrintable(text), cli.waitSeconds);
      std::fflush(stderr);
      said = true;
    }
    const qint64 left = qint64(cli.waitSeconds) * 1000 - waited.elapsed();
    // Sleeps the time left, between 1 and 100 ms; for example, 50 ms when 1950 of 2000 ms have
    // passed.
    if (!SleepUnlessInterrupted(std::clamp<qint64>(left, 1, 100))) return {holder, true, QString(), false};
  }
}

QString LockTroubleText(const TLockWait& wait) {
  // An address that does not resolve cannot be reached without a lock either.
  if (wait.unresolved) return QStringLiteral("%1; check the address given with --device").arg(wait.error);
  return QStringLiteral("%1; run with --no-lock to go on without one").arg(wait.error);
}

QJsonObject HolderJson(const TLockHolder& holder) {
  QJsonObject json{{QStringLiteral("program"), holder.program}, {QStringLiteral("pid"), holder.pid}};
  if (!holder.user.isEmpty()) json.insert(QStringLiteral("user"), holder.user);
  return json;
}

int TakeDeviceLock(const TCli& cli, TDeviceLock& lock) {
  const TLockWait wait = WaitForDeviceLock(cli, lock);
  // Checked in order: interruption, then a lock error, then a holder still present.
  if (wait.interrupted)
    return cli.Fail(EXIT_DEVICE, QStringLiteral("Interrupted while waiting for the device's link."));
  if (!wait.error.isEmpty()) {
    // --no-lock does not cover an address that does not resolve, since the device could not be
    // reached anyway.
    if (!cli.noLock || wait.unresolved)
      return cli.Fail(wait.unresolved ? EXIT_DEVICE : EXIT_BUSY, LockTroubleText(wait));
    ClearLiveProgress();
    std::fprintf(stderr, "zelctl: %s; going on without it (--no-lock)\n", qPrintable(wait.error));
    return EXIT_OK;
  }
  if (!wait.holder) return EXIT_OK;
  const QString text = HolderText(*wait.holder, lock.Address());
  const QJsonObject extra{{QStringLiteral("holder"), HolderJson(*wait.holder)}};
  // The holder also goes into the JSON object; "(waited N s)" is added only when --wait was given
  // a time.
  return cli.Fail(
      EXIT_BUSY, cli.waitSeconds > 0 ? QStringLiteral("%1 (waited %2 s)").arg(text).arg(cli.waitSeconds) : text, extra);
}
