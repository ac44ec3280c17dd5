// copy: recordings into WAV or raw files, each appearing only when complete.
#include "cli/Cli.h"
#include "cli/Copies.h"
#include "core/recorder/RawCopyFacts.h"
#include "core/recorder/RecorderRequests.h"
#include "core/recorder/RecordingCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cstdio>

// Parses and checks the options, has the device list its recordings, and resolves the chosen ones.
// Name problems and existing files are refused before any folder or file is written. The
// recordings are then copied one by one over a single link, and the first failure stops the run,
// reporting what was copied and skipped so far.
int CmdCopy(const TCli& cli, const QStringList& args) {
  const QString cmd = QStringLiteral("copy");
  const TArgs a = ParseArgs(
      args, {QStringLiteral("--all"), QStringLiteral("--new"), QStringLiteral("--raw"), QStringLiteral("--overwrite")},
      {QStringLiteral("-o"), QStringLiteral("--output"), QStringLiteral("--name")});
  if (!a.error.isEmpty()) return UsageError(cmd, a.error);
  const bool all = a.Has(QStringLiteral("--all")), fresh = a.Has(QStringLiteral("--new"));
  // Exactly one way of choosing is allowed; for example, "copy 3 --all" counts 2 and is a usage
  // error.
  if (int(all) + int(fresh) + int(!a.plain.isEmpty()) != 1)
    return UsageError(cmd, QStringLiteral("give the recordings to copy: INDEX..., --all or --new"));
  QList<int> indexes;
  for (const QString& p : a.plain) {
    bool ok = false;
    const int n = p.toInt(&ok);
    if (!ok || n < 0 || n > kMaxRecordingIndex)
      return UsageError(cmd,
                        QStringLiteral("\"%1\" is not a recording index from 0 to %2").arg(p).arg(kMaxRecordingIndex));
    // Repeated indexes are dropped and the order is kept, so "2 5 2" copies 2, then 5.
    if (!indexes.contains(n)) indexes << n;
  }
  if (a.Value(QStringLiteral("-o")) && a.Value(QStringLiteral("--output")))
    return UsageError(cmd, QStringLiteral("-o and --output given both"));
  // Giving both names was refused above; with neither, the current folder is used.
  const QString dir =
      a.Value(QStringLiteral("-o")).value_or(a.Value(QStringLiteral("--output")).value_or(QStringLiteral(".")));
  // A missing folder is made once the device has listed the recordings and
  // every name has been checked; a file in its place is refused now.
  if (QFileInfo(dir).exists() && !QFileInfo(dir).isDir())
    return UsageError(cmd, QStringLiteral("\"%1\" is not a folder; choose another with -o").arg(dir));
  const bool overwrite = a.Has(QStringLiteral("--overwrite"));
  // --new skips existing files and --overwrite replaces them, so the two contradict each other.
  if (overwrite && fresh) return UsageError(cmd, QStringLiteral("--new and --overwrite exclude each other"));
  const QString pattern = a.Value(QStringLiteral("--name")).value_or(QString());
  if (a.Value(QStringLiteral("--name")) && pattern.trimmed().isEmpty())
    return UsageError(cmd, QStringLiteral("--name needs a template such as '{index}-{name}'"));
  const bool wav = !a.Has(QStringLiteral("--raw"));

  auto link = cli.Link();
  QList<TListedRecording> list;
  if (!ListRecordings(*link, list)) return cli.Fail(EXIT_DEVICE, link->Error());
  QList<TListedRecording> chosen;
  // --new chooses the same recordings as --all; it differs only in skipping taken names in the
  // copy loop.
  if (all || fresh) {
    for (const TListedRecording& r : list)
      if (r.index <= kMaxRecordingIndex) chosen << r;
    // The list beyond the largest index is only warned about, and those recordings are left out of
    // the choice.
    if (list.size() > MAX_RECORDINGS)
      std::fprintf(stderr,
                   "zelctl: only the first %d of the %d recordings can be copied: the device is asked for a "
                   "recording by a one-byte number.\n",
                   MAX_RECORDINGS, int(list.size()));
  } else {
    for (int n : indexes) {
      // An index is looked up as a position in the device's list, so it must be below the listed
      // count.
      if (n >= list.size())
        return cli.Fail(EXIT_DEVICE, QStringLiteral("The device has no recording %1 (it lists %2); `zelctl list` "
                                                    "shows them.")
                                         .arg(n)
                                         .arg(list.size()));
      chosen << list[n];
    }
  }

  // Name problems are found before any file check or folder creation, so a bad template leaves
  // nothing behind.
  if (const QString problem = TargetNameProblem(dir, pattern, chosen, wav); !problem.isEmpty())
    return UsageError(cmd, problem);

  // An existing file (or a link that points nowhere, which a write would
  // follow) is not replaced without --overwrite: recording numbers
  // shift when recordings are deleted on the device, so File4.WAV may hold
  // another recording than number 4 now. Said before anything is copied.
  if (!overwrite && !fresh) {
    QStringList existing;
    for (const TListedRecording& r : chosen) {
      const QString path = QDir(dir).filePath(TargetName(pattern, r, wav));
      QStringList written(path);
      // A raw copy also writes a facts file beside it, and that file is checked too.
      if (!wav) written << RawFactsPath(path);
      for (const QString& p : written)
        if (QFileInfo(p).isFile() || DanglingLink(p)) existing << QDir::toNativeSeparators(p);
    }
    if (!existing.isEmpty()) {
      QJsonArray shown;
      for (const QString& p : existing) shown.append(p);
      return cli.Fail(EXIT_REFUSED,
                      QStringLiteral("%1 %2; a file is replaced only with --overwrite (recording numbers "
                                     "shift when recordings are deleted on the device, so an existing file may hold "
                                     "another recording). --new skips existing files. Nothing was copied.")
                          .arg(existing.join(QStringLiteral(", ")),
                               existing.size() == 1 ? QStringLiteral("exists") : QStringLiteral("exist")),
                      QJsonObject{{QStringLiteral("existing"), shown}});
    }
  }

  // mkpath also creates any missing parent folders.
  if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
    return cli.Fail(EXIT_DEVICE, QStringLiteral("The folder %1 cannot be created; nothing was copied. Choose another "
                                                "with -o.")
                                     .arg(QDir::toNativeSeparators(dir)));

  QJsonArray copied, skipped;
  for (const TListedRecording& r : chosen) {
    const QString path = QDir(dir).filePath(TargetName(pattern, r, wav));
    const QJsonObject entry{{QStringLiteral("index"), r.index},
                            {QStringLiteral("name"), r.name},
                            {QStringLiteral("file"), QDir::toNativeSeparators(path)}};
    // The check is made at copy time, so a name taken by an earlier copy in this run is also
    // skipped.
    if (fresh && NameTaken(path)) {
      skipped.append(entry);
      cli.Print(QStringLiteral("skipped %1 (exists)").arg(QDir::toNativeSeparators(path)));
      continue;
    }
    TCopyFacts facts;
    QString error;
    // Not reported through Fail, so that the JSON object can list what was copied and skipped
    // before the failure; the text names the recording.
    if (!CopyOne(cli, *link, r, path, wav, facts, error)) {
      cli.Json(QJsonObject{{QStringLiteral("ok"), false},
                           {QStringLiteral("copied"), copied},
                           {QStringLiteral("skipped"), skipped},
                           {QStringLiteral("error"), error},
                           {QStringLiteral("exit"), EXIT_DEVICE}});
      std::fprintf(stderr, "zelctl: recording %d: %s\n", r.index, qPrintable(error));
      return EXIT_DEVICE;
    }
    QJsonObject done = entry;
    // The size is read from the finished file on disk.
    done.insert(QStringLiteral("bytes"), qint64(QFileInfo(path).size()));
    if (!wav) done.insert(QStringLiteral("facts"), QDir::toNativeSeparators(RawFactsPath(path)));
    copied.append(done);
    cli.Print(QStringLiteral("copied %1 -> %2").arg(r.index).arg(QDir::toNativeSeparators(path)));
  }
  // Json adds "ok": true to this object.
  cli.Json(QJsonObject{{QStringLiteral("copied"), copied}, {QStringLiteral("skipped"), skipped}});
  return EXIT_OK;
}
