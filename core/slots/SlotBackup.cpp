/*
 * Writes, lists and prunes timestamped backups of a slot table in one folder. SaveSlotBackup
 * claims a free name of the form slots-STAMP.Mem or slots-STAMP-N.Mem by creating it exclusively,
 * then fills it through SaveWhole. SlotBackups lists the files that fit that pattern, oldest
 * first. KeepSlotBackup builds on both: it reuses the newest backup when its bytes already equal
 * the table, otherwise saves a new one, and then removes the oldest files until `keep` remain,
 * never the one it just kept.
 */
#include "core/slots/SlotBackup.h"

#include "core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <tuple>

namespace {
// The highest counter suffix tried for one second's stamp; when all 1000 names are taken,
// SaveSlotBackup fails with an error instead of looping on.
constexpr int kMostBackupsASecond = 1000;
}

QString SlotBackupFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("backups"));
}

QString SaveSlotBackup(const QByteArray& table, const QString& folder, const QDateTime& when, QString* error) {
  if (!QDir().mkpath(folder)) {
    *error = QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(folder));
    return QString();
  }
  const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  // Within one second the names run slots-STAMP.Mem, slots-STAMP-2.Mem, slots-STAMP-3.Mem and so
  // on; the first free one is used.
  for (int n = 1; n <= kMostBackupsASecond; ++n) {
    const QString name =
        n == 1 ? QStringLiteral("slots-%1.Mem").arg(stamp) : QStringLiteral("slots-%1-%2.Mem").arg(stamp).arg(n);
    QString path = QDir(folder).filePath(name);
    // The name is taken for this backup first, so that no other run can
    // write to it; the content then replaces the empty file in one go.
    QFile claim(path);
    if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // An open that failed because the name exists moves on to the next number; any other failure
      // ends the save with the system's message.
      if (NameTaken(path)) continue;
      *error = claim.errorString();
      return QString();
    }
    claim.close();
    if (!SaveWhole(path, table, error)) {
      // The claimed file is still empty here, so it is removed rather than left to be listed as a
      // backup.
      QFile::remove(path);
      return QString();
    }
    return path;
  }
  *error = QStringLiteral("%1 backups in one second already").arg(kMostBackupsASecond);
  return QString();
}

QStringList SlotBackups(const QString& folder) {
  static const QRegularExpression pattern(QStringLiteral("^slots-(\\d{8}-\\d{6})(?:-(\\d+))?\\.Mem$"));
  struct TEntry {
    QString stamp;
    qlonglong n;
    QString name;
  };
  QList<TEntry> entries;
  // Hidden files are included, so a backup is listed whether or not the system marks it hidden.
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) continue;
    // A name without a counter counts as 1, so it sorts before its -2 sibling from the same
    // second.
    entries.append({m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong(), name});
  }
  // The stamp is fixed-width digits, so text order is time order; the counter is compared as a
  // number, so -10 follows -9 rather than -1.
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return std::tie(a.stamp, a.n) < std::tie(b.stamp, b.n); });
  QStringList paths;
  for (const TEntry& e : entries) paths << QDir(folder).filePath(e.name);
  return paths;
}

TKeptBackup KeepSlotBackup(const QByteArray& table, const QString& folder, const QDateTime& when, QString* error,
                           int keep) {
  TKeptBackup kept;
  const QStringList before = SlotBackups(folder);
  if (!before.isEmpty()) {
    QFile newest(before.last());
    // A backup is a slot file of 16128 bytes; a little more is read to see a longer one.
    if (newest.open(QIODevice::ReadOnly) && newest.read(table.size() + 1) == table) {
      kept.path = before.last();
      kept.reused = true;
    }
  }
  if (!kept.reused) {
    kept.path = SaveSlotBackup(table, folder, when, error);
    if (kept.path.isEmpty()) return kept;
  }
  const QStringList all = SlotBackups(folder);
  // Keep is at least 1. With 5 backups and keep 3, indices 0 and 1 are removed. When the kept file
  // is among the oldest it is skipped, and one more than `keep` remains; only removals that
  // succeed are counted.
  for (qsizetype i = 0; i + std::max(1, keep) < all.size(); ++i) {
    if (all[i] == kept.path) continue;  // the one just kept stays, whatever its name
    if (QFile::remove(all[i])) ++kept.removed;
  }
  return kept;
}
