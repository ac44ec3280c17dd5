// list: index and name of every recording.
#include "cli/Cli.h"
#include "ops/BlockingRun.h"
#include "ops/ListSteps.h"
#include "core/recorder/RecordingCopy.h"
#include "core/recorder/SyncFolder.h"

#include <QDir>
#include <QFileInfo>

#include <QJsonArray>

// Clears `out` first; each record gets the next index in arrival order, starting at 0. On a failed
// open or exchange this returns false, and `out` keeps any records that arrived before the
// failure.
bool ListRecordings(TBlockingLink& link, QList<TListedRecording>& out) {
  out.clear();
  if (!link.Open()) return false;
  TListOperation list([&](const uint8_t* record) { out.append({int(out.size()), RecordingListName(record)}); });
  return RunToDone(link, list);
}

int CmdList(const TCli& cli, const QStringList& args) {
  const QString cmd = QStringLiteral("list");
  const TArgs a = ParseArgs(args, {}, {QStringLiteral("-o"), QStringLiteral("--output")});
  if (!a.error.isEmpty()) return UsageError(cmd, a.error);
  if (!a.plain.isEmpty()) return UsageError(cmd, QStringLiteral("no arguments expected"));
  // The sync folder whose copies are shown: -o, else the config file's.
  QString folderError;
  // An empty folder string means no sync folder is in use, so the list shows no copies.
  const std::optional<QString> folder = SyncFolderOf(a, &folderError);
  if (!folder) return UsageError(cmd, folderError);
  const QString& dir = *folder;
  std::optional<TSyncFolder> record;
  if (!dir.isEmpty()) {
    QString error;
    record = LoadSyncFolder(dir, &error);
    // A folder that is named but cannot be loaded is a usage error, reported before the device is
    // contacted.
    if (!record) return cli.Fail(EXIT_USAGE, error);
    SettleSyncFolder(dir, *record);  // only read here: the next sync writes it
  }
  auto link = cli.Link();
  QList<TListedRecording> list;
  if (!ListRecordings(*link, list)) return cli.Fail(EXIT_DEVICE, FailureWithoutFiles(*link));
  QStringList names;
  for (const TListedRecording& r : list) names << r.name;
  // Without a sync folder every row gets -1, meaning no copy. copies[r.index] relies on copies
  // holding one entry per listed name, in list order.
  const QList<int> copies = record ? MatchCopies(names, *record) : QList<int>(list.size(), -1);
  QJsonArray rows;
  for (const TListedRecording& r : list) {
    cli.Print(QStringLiteral("%1\t%2").arg(r.index).arg(Printable(r.name)));
    QJsonObject row{{QStringLiteral("index"), r.index}, {QStringLiteral("name"), r.name}};
    if (const int at = copies[r.index]; at >= 0) {
      const QString path = QDir(dir).filePath(record->entries[at].file);
      // A matched copy is added only while its file still exists in the folder; an entry whose
      // file was removed shows no copy.
      if (QFileInfo(path).isFile()) row.insert(QStringLiteral("copy"), CopiedFileJson(path));
    }
    rows.append(row);
  }
  cli.Json(QJsonObject{{QStringLiteral("recordings"), rows}});
  return EXIT_OK;
}
