/*
 * Reads and writes the sync folder's JSON record, and from it decides which listed recordings are
 * already copied and what name a new copy gets. LoadSyncFolder turns the file into a TSyncFolder
 * and refuses a wrong version or any file name with a folder part. SettleSyncFolder then resolves
 * unfinished entries against the folder's files, before MatchCopies pairs the device's listings
 * with finished entries. SaveSyncFolder writes the record back whole through SaveWhole, and
 * FreeFileName checks both the folder and the record, so an entry whose copy has not appeared yet
 * still holds its name.
 */
#include "core/recorder/SyncFolder.h"

#include "core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The record holds one entry per recording of a device that lists at most a
// few hundred; far more is no record of ours.
constexpr qint64 kMostRecordBytes = 16 * 1024 * 1024;
// The record's format number: LoadSyncFolder refuses a file whose "version" is anything else, and
// SaveSyncFolder always writes this one.
constexpr int kVersion = 1;
}  // namespace

std::optional<TSyncFolder> LoadSyncFolder(const QString& folder, QString* error) {
  const QString path = QDir(folder).filePath(QString::fromLatin1(kSyncFolderFile));
  TSyncFolder record;
  // A folder without the file is a first run, so the result is an empty record rather than an
  // error.
  if (!QFileInfo::exists(path)) return record;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return std::nullopt;
  }
  QJsonParseError parse{};
  // At most kMostRecordBytes are read, so an oversized file cannot fill memory; whatever lies past
  // that point is never parsed.
  const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMostRecordBytes), &parse);
  const QJsonObject top = doc.object();
  if (parse.error != QJsonParseError::NoError || !doc.isObject() || top.value(QStringLiteral("version")) != kVersion ||
      !top.value(QStringLiteral("recordings")).isArray()) {
    *error = QStringLiteral("%1 is not the record of copied recordings this program writes")
                 .arg(QDir::toNativeSeparators(path));
    return std::nullopt;
  }
  for (const QJsonValue v : top.value(QStringLiteral("recordings")).toArray()) {
    const QJsonObject o = v.toObject();
    TSyncEntry e;
    e.name = o.value(QStringLiteral("name")).toString();
    e.file = o.value(QStringLiteral("file")).toString();
    e.finished = o.value(QStringLiteral("finished")).toBool();
    e.flags = o.value(QStringLiteral("flags")).toInt();
    // toInteger gives 0 for a missing or non-number value, and the cast keeps only the low 32
    // bits.
    e.units = uint32_t(o.value(QStringLiteral("units")).toInteger());
    // A file name with a folder in it would lead out of the folder.
    if (e.file.isEmpty() || e.file != QFileInfo(e.file).fileName()) {
      *error = QStringLiteral("%1 names a file \"%2\" outside its folder").arg(QDir::toNativeSeparators(path), e.file);
      return std::nullopt;
    }
    record.entries.append(e);
  }
  return record;
}

bool SaveSyncFolder(const QString& folder, const TSyncFolder& record, QString* error) {
  QJsonArray list;
  for (const TSyncEntry& e : record.entries)
    list.append(QJsonObject{{QStringLiteral("name"), e.name},
                            {QStringLiteral("file"), e.file},
                            {QStringLiteral("finished"), e.finished},
                            {QStringLiteral("flags"), e.flags},
                            {QStringLiteral("units"), qint64(e.units)}});
  const QJsonObject top{{QStringLiteral("version"), kVersion}, {QStringLiteral("recordings"), list}};
  return SaveWhole(QDir(folder).filePath(QString::fromLatin1(kSyncFolderFile)), QJsonDocument(top).toJson(), error);
}

bool SettleSyncFolder(const QString& folder, TSyncFolder& record) {
  bool changed = false;
  // Walks from the end, so removeAt(i) shifts only entries that have already been visited.
  for (qsizetype i = record.entries.size() - 1; i >= 0; --i) {
    TSyncEntry& e = record.entries[i];
    if (e.finished) continue;
    // A file under e.file means the copy completed, since the copy appears under that name only
    // when whole.
    if (QFileInfo(QDir(folder).filePath(e.file)).isFile())
      e.finished = true;
    else
      record.entries.removeAt(i);
    changed = true;
  }
  return changed;
}

QList<int> MatchCopies(const QStringList& listed, const TSyncFolder& record) {
  QHash<QString, QList<int>> byName;  // finished entries of each name, in order
  for (qsizetype i = 0; i < record.entries.size(); ++i)
    if (record.entries[i].finished) byName[record.entries[i].name].append(int(i));
  QHash<QString, int> taken;
  QList<int> out;
  for (const QString& name : listed) {
    const QList<int>& entries = byName.value(name);
    // Counts the listings of this name so far. With listed {"", "x", ""}, finished "" entries at 0
    // and 3 and no "x" entry, the result is {0, -1, 3}.
    int& k = taken[name];
    out.append(k < entries.size() ? entries[k] : -1);
    ++k;
  }
  return out;
}

QString FreeFileName(const QString& folder, const TSyncFolder& record, const QString& name) {
  const QFileInfo info(name);
  const QString base = info.completeBaseName(), suffix = info.suffix();
  auto taken = [&](const QString& candidate) {
    // A name is taken by a file in the folder or by any entry, finished or not, compared without
    // regard to case.
    if (QFileInfo::exists(QDir(folder).filePath(candidate))) return true;
    for (const TSyncEntry& e : record.entries)
      if (e.file.compare(candidate, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  QString candidate = name;
  // "take.wav" becomes "take-2.wav", then "take-3.wav", and so on; "notes" without a suffix
  // becomes "notes-2"; "a.b.wav" keeps "a.b" as its base.
  for (int n = 2; taken(candidate); ++n)
    candidate = suffix.isEmpty() ? QStringLiteral("%1-%2").arg(base).arg(n)
                                 : QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(suffix);
  return candidate;
}
