// sync: the device's news brought home. Every recording not yet copied into
// the folder is copied there (the folder's record, see
// core/recorder/SyncFolder.h, says which), and the device's slots are kept
// as a backup when they differ from the newest one. Safe to run at any
// time: nothing is copied twice, nothing is replaced, a copy appears only
// whole, and a run that was cut off is finished by the next.
#include "cli/Cli.h"
#include "cli/Copies.h"
#include "core/recorder/RecorderRequests.h"
#include "core/recorder/SyncFolder.h"
#include "core/recorder/WavFormat.h"
#include "core/slots/SlotBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <cstdio>

namespace {

// "~/Recordings" for a folder in the home folder; else the folder as the system writes it.
QString HomeShown(const QString& path) {
  const QString home = QDir::homePath(), full = QFileInfo(path).absoluteFilePath();
  if (full == home) return QStringLiteral("~");
  if (full.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~/") + full.mid(home.size() + 1);
  return QDir::toNativeSeparators(full);
}

// The config file's folder: "~" and "~/..." are in the home folder, and so
// is a relative path.
QString ConfigFolder(const QString& value) {
  if (value == QLatin1String("~")) return QDir::homePath();
  if (value.startsWith(QLatin1String("~/"))) return QDir::home().filePath(value.mid(2));
  return QDir::home().filePath(value);
}

// Whether the link failed because the device did not answer (rather than
// Ctrl-C or a file that could not be written).
bool DeviceSilent(const TBlockingLink& link) {
  switch (link.Failure()) {
    case TOutcome::NoConnection:
    case TOutcome::Timeout:
    case TOutcome::LinkClosed:
    case TOutcome::LinkBroken:
    case TOutcome::BadFrame: return true;
    default: return false;
  }
}

QString Recordings(int n) {
  return n == 1 ? QStringLiteral("1 new recording") : QStringLiteral("%1 new recordings").arg(n);
}

}  // namespace

QJsonObject CopiedFileJson(const QString& path) {
  QJsonObject o{{QStringLiteral("file"), QDir::toNativeSeparators(path)},
                {QStringLiteral("bytes"), qint64(QFileInfo(path).size())}};
  if (const std::optional<TWavFacts> wav = ReadWavFactsOf(path)) {
    o.insert(QStringLiteral("seconds"), wav->Seconds());
    o.insert(QStringLiteral("rate"), qint64(wav->sampleRate));
  }
  return o;
}

std::optional<QString> SyncFolderOf(const TArgs& a, QString* error) {
  if (a.Value(QStringLiteral("-o")) && a.Value(QStringLiteral("--output"))) {
    *error = QStringLiteral("-o and --output given both");
    return std::nullopt;
  }
  const QString dir = a.Value(QStringLiteral("-o")).value_or(a.Value(QStringLiteral("--output")).value_or(QString()));
  return dir.isEmpty() ? SyncFolderSetting(error) : dir;
}

std::optional<QString> SyncFolderSetting(QString* error) {
  const TConfigFile config = ReadConfigFile(DeviceConfigPath());
  if (!config.error.isEmpty()) {
    *error = config.error;
    return std::nullopt;
  }
  const auto it = config.settings.constFind(QStringLiteral("recordings"));
  if (it == config.settings.cend() || it->value.isEmpty()) return QString();
  return ConfigFolder(it->value);
}

int CmdSync(const TCli& cli, const QStringList& args) {
  const QString cmd = QStringLiteral("sync");
  const TArgs a = ParseArgs(args, {}, {QStringLiteral("-o"), QStringLiteral("--output"), QStringLiteral("--name")});
  if (!a.error.isEmpty()) return UsageError(cmd, a.error);
  if (!a.plain.isEmpty()) return UsageError(cmd, QStringLiteral("no arguments expected"));
  QString folderError;
  const std::optional<QString> folder = SyncFolderOf(a, &folderError);
  if (!folder) return UsageError(cmd, folderError);
  const QString& dir = *folder;
  if (dir.isEmpty())
    return UsageError(cmd, QStringLiteral("which folder? Give -o DIR, or the line \"recordings = DIR\" in %1")
                               .arg(QDir::toNativeSeparators(DeviceConfigPath())));
  if (QFileInfo(dir).exists() && !QFileInfo(dir).isDir())
    return UsageError(cmd, QStringLiteral("\"%1\" is not a folder; choose another with -o").arg(dir));
  const QString pattern = a.Value(QStringLiteral("--name")).value_or(QString());
  if (a.Value(QStringLiteral("--name")) && pattern.trimmed().isEmpty())
    return UsageError(cmd, QStringLiteral("--name needs a template such as '{index}-{name}'"));
  const QString shownDir = QDir::toNativeSeparators(dir);

  QJsonArray copied;
  // A failure: said on standard error (and as JSON), and as a notification;
  // `device` when the device did not answer.
  auto fail = [&](const QString& error, bool device) {
    const int n = int(copied.size());
    NotifyDesktop(
        device ? QStringLiteral("The device did not answer; see zelctl doctor") : QStringLiteral("zelctl sync failed"),
        n == 0 ? error : QStringLiteral("%1 (%2 copied to %3 before)").arg(error, Recordings(n), HomeShown(dir)));
    return cli.Fail(EXIT_DEVICE, error,
                    QJsonObject{{QStringLiteral("folder"), shownDir}, {QStringLiteral("copied"), copied}});
  };

  QString error;
  std::optional<TSyncFolder> record = LoadSyncFolder(dir, &error);
  if (!record) return fail(error + QStringLiteral(". Nothing was copied."), false);

  auto link = cli.Link();
  QList<TListedRecording> list;
  if (!ListRecordings(*link, list)) return fail(FailureWithoutFiles(*link), DeviceSilent(*link));
  // The device answered: this PC is on its network now.
  if (cli.learnWifi && !cli.simulated) LearnDeviceWifi();
  if (list.size() > MAX_RECORDINGS)
    std::fprintf(stderr,
                 "zelctl: only the first %d of the %d recordings can be copied: the device is asked for a "
                 "recording by a one-byte number.\n",
                 MAX_RECORDINGS, int(list.size()));

  // What an earlier run left unfinished is settled first.
  const bool settled = SettleSyncFolder(dir, *record);
  QStringList names;
  for (const TListedRecording& r : list) names << r.name;
  const QList<int> matched = MatchCopies(names, *record);
  QList<TListedRecording> fresh;
  for (const TListedRecording& r : list)
    if (r.index <= kMaxRecordingIndex && matched[r.index] < 0) fresh << r;
  // A name taken already gets "-N" before its extension: room for that.
  constexpr qsizetype kSuffixRoom = 4;
  if (const QString problem = TargetNameProblem(dir, pattern, fresh, true, kSuffixRoom); !problem.isEmpty())
    return UsageError(cmd, problem);
  if (!fresh.isEmpty() && !QFileInfo(dir).isDir() && !QDir().mkpath(dir))
    return fail(
        QStringLiteral("The folder %1 cannot be created; nothing was copied. Choose another with -o.").arg(shownDir),
        false);
  if (settled && QFileInfo(dir).isDir() && !SaveSyncFolder(dir, *record, &error))
    return fail(QStringLiteral("The record of copied recordings in %1 cannot be written: %2. Nothing was copied.")
                    .arg(shownDir, error),
                false);

  for (const TListedRecording& r : fresh) {
    // The entry is kept before the copy begins: a run cut off in between
    // leaves an unfinished entry that the next run settles by the file.
    TSyncEntry entry{r.name, FreeFileName(dir, *record, TargetName(pattern, r, true)), false, 0, 0};
    record->entries.append(entry);
    if (!SaveSyncFolder(dir, *record, &error))
      return fail(QStringLiteral("The record of copied recordings in %1 cannot be written: %2.").arg(shownDir, error),
                  false);
    const QString path = QDir(dir).filePath(entry.file);
    TCopyFacts facts;
    if (!CopyOne(cli, *link, r, path, true, facts, error)) {
      record->entries.removeLast();
      QString why;
      SaveSyncFolder(dir, *record, &why);  // else the next run settles it: no file, no entry
      std::fprintf(stderr, "zelctl: recording %d: %s\n", r.index, qPrintable(error));
      return fail(QStringLiteral("Recording %1: %2").arg(r.index).arg(error), DeviceSilent(*link));
    }
    TSyncEntry& done = record->entries.last();
    done.finished = true;
    done.flags = facts.flags;
    done.units = facts.units;
    if (!SaveSyncFolder(dir, *record, &error))
      std::fprintf(stderr,
                   "zelctl: %s was copied, but the record of copied recordings cannot be written: %s; the next "
                   "sync records it.\n",
                   qPrintable(QDir::toNativeSeparators(path)), qPrintable(error));
    QJsonObject o = CopiedFileJson(path);
    o.insert(QStringLiteral("index"), r.index);
    o.insert(QStringLiteral("name"), r.name);
    copied.append(o);
    cli.Print(QStringLiteral("copied %1 -> %2").arg(r.index).arg(QDir::toNativeSeparators(path)));
  }
  link.reset();

  // The slots: a backup only when they differ from the newest one.
  QByteArray table;
  if (!ReadDeviceSlots(cli, table, error))
    return fail(QStringLiteral("The device's slots could not be read: %1").arg(error), true);
  const TKeptBackup kept = KeepSlotBackup(table, SlotBackupFolder(), QDateTime::currentDateTime(), &error);
  if (kept.path.isEmpty())
    return fail(QStringLiteral("The backup of the device's slots cannot be written in %1: %2.")
                    .arg(QDir::toNativeSeparators(SlotBackupFolder()), error),
                false);
  const QString slotText = kept.reused
                               ? QStringLiteral("slots unchanged")
                               : QStringLiteral("slots backed up to %1").arg(QDir::toNativeSeparators(kept.path));
  const int n = int(copied.size());
  const QString summary = n == 0 ? QStringLiteral("No new recordings; %1").arg(slotText)
                                 : QStringLiteral("%1 copied to %2; %3").arg(Recordings(n), shownDir, slotText);
  cli.Print(summary);
  if (n > 0) {
    QString body = kept.reused
                       ? QStringLiteral("The slots are unchanged.")
                       : QStringLiteral("The slots changed; they are backed up in %1.").arg(HomeShown(kept.path));
    NotifyDesktop(QStringLiteral("%1 copied to %2").arg(Recordings(n), HomeShown(dir)), body);
  }
  cli.Json(QJsonObject{
      {QStringLiteral("folder"), shownDir},
      {QStringLiteral("copied"), copied},
      {QStringLiteral("slots"), QJsonObject{{QStringLiteral("changed"), !kept.reused},
                                            {QStringLiteral("backup"), QDir::toNativeSeparators(kept.path)}}},
      {QStringLiteral("summary"), summary}});
  return EXIT_OK;
}
