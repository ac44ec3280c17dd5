#include "core/DiagLog.h"

#include "core/SafeSave.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <memory>

Q_LOGGING_CATEGORY(zelLink, "zel.link", QtInfoMsg)
Q_LOGGING_CATEGORY(zelOps, "zel.ops", QtInfoMsg)

namespace diag {
namespace {

struct TLog {
  QMutex mutex;
  std::deque<QByteArray> recent;
  // The file, when one is named.
  QString path;
  qint64 partBytes = kLogPartBytes;
  QByteArray part;                    // the current part, as the file is to hold it
  bool dirty = false;                 // `part` has lines the file has not
  QElapsedTimer flushed;              // since the last write of the part
  std::unique_ptr<TSafeFile> stream;  // a FIFO or device: written line by line
  QString error;

  void Add(const QLoggingCategory& category, const QString& text, bool urgent) {
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8() +
                            category.categoryName() + ' ' + text.toUtf8() + '\n';
    if (category.isDebugEnabled()) {
      QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << text;
    }
    QMutexLocker lock(&mutex);
    recent.push_back(line);
    while (recent.size() > static_cast<size_t>(kRecentEvents)) recent.pop_front();
    if (path.isEmpty() || !error.isEmpty()) return;
    if (stream) {
      if (!stream->Write(line)) Failed(stream->ErrorString());
      return;
    }
    if (!part.isEmpty() && part.size() + line.size() > partBytes) {
      // The part is full: it is kept as FILE.1 and a new one starts.
      QString why;
      if (!SaveWhole(path + QStringLiteral(".1"), part, &why)) {
        Failed(why);
        return;
      }
      part.clear();
    }
    part += line;
    dirty = true;
    if (urgent || !flushed.isValid() || flushed.elapsed() >= kLogFlushMs) WriteOut();
  }

  void WriteOut() {
    if (!dirty || path.isEmpty() || stream || !error.isEmpty()) return;
    QString why;
    if (!SaveWhole(path, part, &why)) Failed(why);
    dirty = false;
    flushed.start();
  }

  void Failed(const QString& why) {
    if (!error.isEmpty()) return;
    error = why;
    // Said once, where the user sees it; the log keeps to memory from here.
    qWarning("the diagnostic log %s cannot be written: %s", qPrintable(path), qPrintable(why));
  }
};

TLog& Log() {
  static TLog log;
  return log;
}

}  // namespace

QString BytesText(const void* data, qint64 count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  QString text = QStringLiteral("%1 bytes").arg(count);
  if (count <= 0) return text;
  text += QLatin1Char(':');
  const qint64 shown = qMin<qint64>(count, kHexBytes);
  for (qint64 i = 0; i < shown; ++i) text += QStringLiteral(" %1").arg(bytes[i], 2, 16, QLatin1Char('0'));
  if (shown < count) text += QStringLiteral(" ...");
  return text;
}

void Link(const QString& text) { Log().Add(zelLink(), text, false); }
void Ops(const QString& text) { Log().Add(zelOps(), text, false); }
void Outcome(const QString& text) { Log().Add(zelOps(), QStringLiteral("outcome: ") + text, true); }
void Sent(const void* data, qint64 count) {
  Log().Add(zelLink(), QStringLiteral("send ") + BytesText(data, count), false);
}
void Received(const void* data, qint64 count) {
  Log().Add(zelLink(), QStringLiteral("recv ") + BytesText(data, count), false);
}

bool SetFile(const QString& path, QString* error, qint64 partBytes) {
  TLog& log = Log();
  QMutexLocker lock(&log.mutex);
  log.stream.reset();
  log.path = path;
  log.partBytes = qMax<qint64>(partBytes, 1);
  log.part.clear();
  log.dirty = false;
  log.flushed.invalidate();
  log.error.clear();
  if (path.isEmpty()) return true;
  QString why;
  if (WrittenInPlace(path)) {
    auto stream = std::make_unique<TSafeFile>(path);
    if (stream->Open()) {
      log.stream = std::move(stream);
      return true;
    }
    why = stream->ErrorString();
  } else {
    // A log that is there already goes on (a failed run's log is not lost
    // to the next run); one past the bound is kept as FILE.1 first.
    QByteArray earlier;
    if (QFileInfo(path).isFile()) {
      QFile f(path);
      if (f.open(QIODevice::ReadOnly)) earlier = f.read(4 * log.partBytes);
    }
    bool ok = true;
    if (earlier.size() > log.partBytes) {
      ok = SaveWhole(path + QStringLiteral(".1"), earlier.right(log.partBytes), &why);
      earlier.clear();
    }
    if (ok && SaveWhole(path, earlier, &why)) {
      log.part = earlier;
      log.flushed.start();
      static bool flushAtExit = false;
      if (!flushAtExit && QCoreApplication::instance()) {
        flushAtExit = true;
        qAddPostRoutine(Flush);
      }
      return true;
    }
  }
  log.error = why;
  if (error) *error = why;
  return false;
}

QString FileFromEnvironment() { return qEnvironmentVariable("ZEL_LOG"); }

void Flush() {
  TLog& log = Log();
  QMutexLocker lock(&log.mutex);
  log.WriteOut();
}

QString FileError() {
  TLog& log = Log();
  QMutexLocker lock(&log.mutex);
  return log.error;
}

QByteArray Recent() {
  TLog& log = Log();
  QMutexLocker lock(&log.mutex);
  QByteArray all;
  for (const QByteArray& line : log.recent) all += line;
  return all;
}

void Reset() {
  SetFile(QString(), nullptr);
  TLog& log = Log();
  QMutexLocker lock(&log.mutex);
  log.recent.clear();
}

}  // namespace diag
