// slots: read the 63 memory slots into a slot file or table, write them back,
// compare them with a file, or clear them.
#include "cli/Cli.h"
#include "core/InputFile.h"
#include "core/SafeSave.h"
#include "ops/BlockingRun.h"
#include "ops/SlotSteps.h"
#include "core/slots/SlotBackup.h"
#include "core/slots/SlotCsv.h"
#include "core/slots/SlotDiff.h"
#include "core/slots/SlotRecord.h"
#include "core/slots/SlotTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cstdio>
#include <functional>

// Reads the whole slot table from the device over a link of its own and shows progress in bytes.
// Returns true when the read ran to its end; otherwise returns false with the link's error in
// `error`. Read, diff and the backup before a write or clear all use it.
bool ReadDeviceSlots(const TCli& cli, QByteArray& table, QString& error) {
  auto link = cli.Link();
  if (!link->Open()) {
    error = link->Error();
    return false;
  }
  // The table is replaced by SLOT_TABLE_SIZE zero bytes before the read fills it, whatever the
  // caller's buffer held.
  table = QByteArray(SLOT_TABLE_SIZE, '\0');
  TProgress progress(cli, QStringLiteral("slots"), SLOT_TABLE_SIZE);
  TSlotReadOperation::TOptions options;
  // Progress counts records by slot number: the callback for slot 10 reports 10 times
  // SLOT_RECORD_SIZE bytes, so slot 63 reaches the full SLOT_TABLE_SIZE the bar was given.
  options.taken = [&](int slot, const uint8_t*) { progress.Update(uint64_t(slot) * SLOT_RECORD_SIZE); };
  TSlotReadOperation read(table, std::move(options));
  if (!RunToDone(*link, read)) {
    error = link->Error();
    return false;
  }
  progress.Finish();
  return true;
}

namespace {

// Suffix tests ignore case, so "x.CSV" and "x.MEM" count; a name without a dot has an empty suffix
// and is neither.
bool IsCsv(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}
bool IsMem(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("mem"), Qt::CaseInsensitive) == 0;
}

// Standard output and any .csv name get the table as CSV text; every other name, which CmdSlots
// limits to .Mem, gets the raw bytes. Nothing is written unless the whole device read succeeded.
int ReadSlots(const TCli& cli, const QString& path) {
  QByteArray table;
  if (QString error; !ReadDeviceSlots(cli, table, error)) return cli.Fail(EXIT_DEVICE, error);
  const QByteArray bytes = IsCsv(path) || IsStandardOutput(path) ? SlotTableToCsv(table) : table;
  QString error;
  if (!SaveWhole(path, bytes, &error, TDash::StandardOutput))
    return cli.Fail(
        EXIT_DEVICE,
        QStringLiteral("%1 cannot be written: %2. Choose another file with -o.").arg(ShownPath(path), error));
  cli.Print(
      QStringLiteral("%1 %2 written").arg(QString::fromLatin1(OutcomeText(TOutcome::SlotsRead)), ShownPath(path)));
  cli.Json(QJsonObject{{QStringLiteral("file"), ShownPath(path)}, {QStringLiteral("slots"), SLOT_COUNT}});
  return EXIT_OK;
}

// Slot numbers as ranges: "1-25, 30".
QString SlotRanges(const QList<int>& numbers) {
  // Expects ascending numbers: each run of consecutive numbers becomes one "first-last" part. For
  // 1,2,3,5,7,8 the inner loop stops at 3, then 5 stands alone, then 7 runs to 8, giving "1-3, 5,
  // 7-8"; an empty list gives an empty string.
  QStringList parts;
  for (qsizetype i = 0; i < numbers.size();) {
    qsizetype end = i;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
    parts << (end == i ? QString::number(numbers[i]) : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[end]));
    i = end + 1;
  }
  return parts.join(QStringLiteral(", "));
}

// One 260-byte request per slot of the run, each acknowledged with status 0;
// `stored` hears of each slot the device took. A run that ends early says
// which slots the device took and which it did not, and where the backup of
// its slots from before is (when one was kept): text and JSON alike.
int StoreSlots(const TCli& cli, const TSlotStore& store, bool clearing, const std::function<void(int)>& stored = {},
               const QString& backup = {}) {
  auto link = cli.Link();
  if (!link->Open()) return cli.Fail(EXIT_DEVICE, link->Error() + QStringLiteral(" No slot was written."));
  TProgress progress(cli, QStringLiteral("slots"), uint64_t(store.Count()) * SLOT_RECORD_SIZE);
  QList<int> taken;
  // Each slot the device confirmed is kept in order; `taken` drives the progress and, after a
  // failure, the report of what the device holds.
  TSlotStoreOperation run(store, {}, [&](int slot) {
    taken << slot;
    if (stored) stored(slot);
    progress.Update(uint64_t(taken.size()) * SLOT_RECORD_SIZE);
  });
  TStep end;
  const bool ran = RunOperation(*link, run, &end);
  // Success needs both a completed run and a last step that is not Failed.
  if (ran && end.kind != TStep::Failed) {
    progress.Finish();
    return EXIT_OK;
  }
  QString why;
  // There are three causes: Ctrl-C on the link; a link failure while a slot was under way,
  // described by the store's failure text for that slot plus the link error; or a run that ended
  // with a Failed step, which carries its own message.
  if (!ran && link->Failure() == TOutcome::Interrupted)
    why = QStringLiteral("Interrupted.");
  else if (!ran)
    why = QString::fromLatin1(store.Failure(run.At()).Text()) + QLatin1Char(' ') + link->Error();
  else
    why = end.Message();
  // The slot whose request went out and whose answer did not come: the
  // device may have taken it or not.
  const int open = ran ? 0 : run.At();
  QList<int> left;
  // Walks the store's slots in its own order until After gives 0. Example: 63 slots, 1-25
  // confirmed, link lost on 26. Then open is 26 and left is 27-63.
  for (int slot = store.First(); slot != 0; slot = store.After(slot))
    if (!taken.contains(slot) && slot != open) left << slot;
  const QString verb = clearing ? QStringLiteral("cleared") : QStringLiteral("written");
  // For that example the text reads "25 of 63 slots were written (1-25). Slot 26 was sent… Slots
  // 27-63 were not written."
  QString held = taken.isEmpty() ? QStringLiteral("No slot was %1 for certain.").arg(verb)
                                 : QStringLiteral("%1 of %2 slots were %3 (%4).")
                                       .arg(taken.size())
                                       .arg(store.Count())
                                       .arg(verb, SlotRanges(taken));
  if (open != 0)
    held +=
        QStringLiteral(" Slot %1 was sent, but its answer did not come: the device may or may not hold it.").arg(open);
  if (!left.isEmpty())
    held += QStringLiteral(" %1 %2 %3 not %4.")
                .arg(left.size() == 1 ? QStringLiteral("Slot") : QStringLiteral("Slots"), SlotRanges(left),
                     left.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"), verb);
  // The restore command given carries --no-backup, which skips both the device read and the new
  // backup before writing.
  if (!backup.isEmpty())
    held += QStringLiteral(" The device's slots from before are in %1; `zelctl slots write %1 --no-backup` puts "
                           "them back.")
                .arg(QDir::toNativeSeparators(backup));
  QJsonArray done;
  for (int slot : taken) done.append(slot);
  // The same facts go to JSON: confirmed slots under "written" or "cleared", the slot in doubt
  // under "unconfirmed", and the backup path.
  QJsonObject extra{{clearing ? QStringLiteral("cleared") : QStringLiteral("written"), done}};
  if (open != 0) extra.insert(QStringLiteral("unconfirmed"), open);
  if (!backup.isEmpty()) extra.insert(QStringLiteral("backup"), QDir::toNativeSeparators(backup));
  return cli.Fail(EXIT_DEVICE, why + QLatin1Char(' ') + held, extra);
}

// A slot file or table into `table`; the exit code of the failure, reported.
int LoadSlotFile(const TCli& cli, const QString& path, QByteArray& table) {
  // A slot file is 16128 bytes and its table a few dozen kilobytes: far more
  // is no slot file (or a name that leads to a device).
  constexpr qint64 kSlotFileLimit = 1 << 20;
  QString error;
  const std::optional<QByteArray> read = ReadInputFile(path, kSlotFileLimit, &error, Interrupted);
  // An unreadable or oversized file is a usage error, and a CSV that does not parse is refused.
  // Both happen before any link is opened.
  if (!read)
    return cli.Fail(EXIT_USAGE, QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), error));
  const QByteArray& content = *read;
  table = content;  // a slot file is kept whole; missing bytes read as zeros
  // CSV text is parsed into a binary table that replaces the raw content; any other file stays as
  // read.
  if (IsCsv(path)) {
    const TSlotCsvResult parsed = SlotTableFromCsv(content);
    if (!parsed.error.isEmpty())
      return cli.Fail(EXIT_REFUSED,
                      QStringLiteral("%1: %2. Nothing was sent.").arg(QDir::toNativeSeparators(path), parsed.error));
    table = parsed.table;
  }
  return EXIT_OK;
}

// Built from --no-backup and --only-changed in CmdSlots; clearing uses only `backup`.
struct TWriteOptions {
  bool backup = true;        // keep the device's slots in the data folder first
  bool onlyChanged = false;  // send only the slots that differ from the device's
};

// Reads the device's slots first when a backup or the changed slots need
// them, keeps the backup, then stores the file's slots: all, or only the
// changed ones, each named as it is stored. Without a table (`path` empty)
// every slot is cleared, after the same backup.
int StoreWithBackup(const TCli& cli, const QString& path, const QByteArray* table, const TWriteOptions& options) {
  // A null table means clear: the same backup path runs, then every slot is stored empty.
  const bool clearing = table == nullptr;
  const QString nothing = clearing ? QStringLiteral("Nothing was cleared") : QStringLiteral("Nothing was written");
  const QString without =
      clearing ? QStringLiteral("--no-backup clears without one") : QStringLiteral("--no-backup writes without one");
  QByteArray device;
  QString backup;
  bool backupReused = false;
  // The device is read at most once here, and only when needed: --no-backup without --only-changed
  // sends the file without reading anything first. The one read serves both the backup and the
  // comparison.
  if (options.backup || options.onlyChanged) {
    if (QString error; !ReadDeviceSlots(cli, device, error))
      return cli.Fail(EXIT_DEVICE, QStringLiteral("The device's slots could not be read %1: %2 %3.")
                                       .arg(options.backup ? QStringLiteral("for the backup")
                                                           : QStringLiteral("to find the changed ones"),
                                            error, nothing));
  }
  if (options.backup) {
    QString error;
    // `reused` means the newest backup already held these slots and its path is given instead of a
    // new file.
    const TKeptBackup kept = KeepSlotBackup(device, SlotBackupFolder(), QDateTime::currentDateTime(), &error);
    backup = kept.path;
    backupReused = kept.reused;
    // An empty path signals failure: the command stops before anything is sent and says how to go
    // on without a backup.
    if (backup.isEmpty())
      return cli.Fail(EXIT_DEVICE, QStringLiteral("The backup of the device's slots cannot be written in %1: %2. "
                                                  "%3; %4.")
                                       .arg(QDir::toNativeSeparators(SlotBackupFolder()), error, nothing, without));
    cli.Print(QStringLiteral("backup of the device's slots: %1%2")
                  .arg(QDir::toNativeSeparators(backup),
                       backupReused ? QStringLiteral(" (the newest backup, which holds the same slots)") : QString()));
  }
  QJsonObject result = clearing ? QJsonObject{{QStringLiteral("cleared"), SLOT_COUNT}}
                                : QJsonObject{{QStringLiteral("file"), QDir::toNativeSeparators(path)}};
  if (!backup.isEmpty()) {
    result.insert(QStringLiteral("backup"), QDir::toNativeSeparators(backup));
    result.insert(QStringLiteral("backupReused"), backupReused);
  }
  if (clearing) {
    // A store made from no table, with `clearing` set so the failure text says "cleared"; the
    // backup path goes along for that report.
    if (const int rc = StoreSlots(cli, TSlotStore(nullptr), true, {}, backup); rc != EXIT_OK) return rc;
    cli.Print(QString::fromLatin1(OutcomeText(TOutcome::SlotsCleared)));
    cli.Json(result);
    return EXIT_OK;
  }

  QList<int> changed;
  if (options.onlyChanged) {
    // Only the bytes the device sends of each record are compared, since the device table lacks
    // the rest; a slot that differs only after them is not sent.
    changed = ChangedSlots(DiffSlotTables(device, *table, SLOT_RECEIVED_SIZE));
    // When the tables are equal the command ends with success and sends nothing; the JSON still
    // carries "slots" 0 and an empty "written" list.
    if (changed.isEmpty()) {
      cli.Print(
          QStringLiteral("The device's slots equal %1: nothing was written.").arg(QDir::toNativeSeparators(path)));
      result.insert(QStringLiteral("slots"), 0);
      result.insert(QStringLiteral("written"), QJsonArray());
      cli.Json(result);
      return EXIT_OK;
    }
  }
  // With --only-changed the store holds just the changed slots, so Count() and the progress total
  // are that number, not 63.
  const TSlotStore store = options.onlyChanged ? TSlotStore(table, changed) : TSlotStore(table);
  QJsonArray written;
  const int rc = StoreSlots(
      cli, store, false,
      [&](int slot) {
        // Per-slot lines and the JSON list are kept for --only-changed only; a full write reports
        // the total alone.
        if (!options.onlyChanged) return;
        written.append(slot);
        cli.Print(QStringLiteral("slot %1 written").arg(slot));
      },
      backup);
  if (rc != EXIT_OK) return rc;
  if (options.onlyChanged)
    cli.Print(QStringLiteral("%1 of %2 slots written from %3")
                  .arg(store.Count())
                  .arg(SLOT_COUNT)
                  .arg(QDir::toNativeSeparators(path)));
  else
    cli.Print(QStringLiteral("%1 from %2")
                  .arg(QString::fromLatin1(OutcomeText(TOutcome::SlotsSaved)), QDir::toNativeSeparators(path)));
  result.insert(QStringLiteral("slots"), store.Count());
  if (options.onlyChanged) result.insert(QStringLiteral("written"), written);
  cli.Json(result);
  return EXIT_OK;
}

// What is odd about a table to be written, or nothing: a slot file of another
// size than 63 slots, or a table whose every record is zero (writing it
// clears every slot on the device).
QString OddTable(const QString& path, const QByteArray& table) {
  // Only .Mem files are checked for length, since a CSV table has the size its parser gives it. A
  // short file is still written, with its missing bytes as zeros.
  if (IsMem(path) && table.size() != SLOT_TABLE_SIZE)
    return QStringLiteral("%1 is %2 bytes long, not %3 as a slot file of 63 slots; missing bytes are written as "
                          "zeros.")
        .arg(QDir::toNativeSeparators(path))
        .arg(table.size())
        .arg(SLOT_TABLE_SIZE);
  // Counts zero bytes in at most the first SLOT_TABLE_SIZE bytes; when every one is zero, writing
  // the table clears the device. An empty table also meets this, as 0 equals 0.
  if (table.first(std::min<qsizetype>(table.size(), SLOT_TABLE_SIZE)).count('\0') ==
      std::min<qsizetype>(table.size(), SLOT_TABLE_SIZE))
    return QStringLiteral("Every slot in %1 is empty: writing it clears all 63 slots on the device.")
        .arg(QDir::toNativeSeparators(path));
  return QString();
}

int WriteSlots(const TCli& cli, const QString& path, const TWriteOptions& options, bool yes) {
  QByteArray table;
  if (const int rc = LoadSlotFile(cli, path, table); rc != EXIT_OK) return rc;
  // As clearing does, such a write needs a Yes.
  if (const QString odd = OddTable(path, table); !odd.isEmpty() && !yes) {
    // Without --yes the user is asked. No answer at all is refused with a hint to add --yes, and
    // an answer of No is refused as well; both happen before any link is opened.
    const std::optional<bool> answer = cli.Ask(odd + QStringLiteral(" Write it anyway?"));
    if (!answer)
      return cli.Fail(EXIT_REFUSED, odd + QStringLiteral(" Nothing was sent; add --yes to write it all the same."));
    if (!*answer) return cli.Fail(EXIT_REFUSED, QStringLiteral("Not answered with Yes; nothing was sent."));
  }
  return StoreWithBackup(cli, path, &table, options);
}

// slots diff: the two sides differ (1, as diff(1) says it).
constexpr int kExitDiffer = 1;

// Both sides of a comparison: a slot file, a table or the device.
int DiffSlots(const TCli& cli, const QString& first, const QString& second) {
  // The word "device" names the device as a side; any other word is a file path.
  const QString kDevice = QStringLiteral("device");
  QByteArray tables[2], device;
  bool deviceRead = false;
  const QString sides[2] = {first, second};
  QJsonArray notes;
  // Sides are loaded in order and the device is read at most once, so "diff device device" reads
  // once and compares the table with itself.
  for (int i = 0; i < 2; ++i) {
    if (sides[i] != kDevice) {
      if (const int rc = LoadSlotFile(cli, sides[i], tables[i]); rc != EXIT_OK) return rc;
      // A slot file of another length is compared all the same, and said so.
      if (IsMem(sides[i]) && tables[i].size() != SLOT_TABLE_SIZE) {
        const QString note = QStringLiteral("%1 is %2 bytes long, not %3 as a slot file of 63 slots; %4")
                                 .arg(QDir::toNativeSeparators(sides[i]))
                                 .arg(tables[i].size())
                                 .arg(SLOT_TABLE_SIZE)
                                 .arg(tables[i].size() < SLOT_TABLE_SIZE
                                          ? QStringLiteral("the missing bytes are compared as zeros.")
                                          : QStringLiteral("the bytes after the 63rd slot are not compared."));
        // The note goes to standard error at once and into the JSON "notes", but the comparison
        // still runs.
        std::fprintf(stderr, "zelctl: %s\n", qPrintable(note));
        notes.append(note);
      }
      continue;
    }
    if (!deviceRead) {
      if (QString error; !ReadDeviceSlots(cli, device, error)) return cli.Fail(EXIT_DEVICE, error);
      deviceRead = true;
    }
    tables[i] = device;
  }
  // The device does not send the last 8 bytes of a record: they cannot be compared.
  const QList<TSlotChange> changes =
      DiffSlotTables(tables[0], tables[1], deviceRead ? SLOT_RECEIVED_SIZE : SLOT_RECORD_SIZE);
  QJsonArray list;
  for (const TSlotChange& c : changes) {
    cli.Print(Printable(SlotChangeLine(c)));  // names may hold any byte
    list.append(QJsonObject{{QStringLiteral("slot"), c.slot},
                            {QStringLiteral("field"), c.field},
                            {QStringLiteral("from"), c.before},
                            {QStringLiteral("to"), c.after}});
  }
  const QString a = QDir::toNativeSeparators(first), b = QDir::toNativeSeparators(second);
  if (changes.isEmpty()) cli.Print(QStringLiteral("%1 and %2 hold the same slots").arg(a, b));
  // "equal" is true only when no change was found; the exit code matches: EXIT_OK when equal,
  // kExitDiffer for any difference.
  QJsonObject result{{QStringLiteral("equal"), changes.isEmpty()}, {QStringLiteral("changes"), list}};
  if (!notes.isEmpty()) result.insert(QStringLiteral("notes"), notes);
  cli.Json(result);
  return changes.isEmpty() ? EXIT_OK : kExitDiffer;
}

// Without --yes the question must be answered Yes. The clear then goes through StoreWithBackup
// with no table, so the device's slots are backed up first unless --no-backup is given.
int ClearSlots(const TCli& cli, bool yes, const TWriteOptions& options) {
  if (!yes) {
    const std::optional<bool> answer = cli.Ask(SlotClearQuestion());
    if (!answer)
      return cli.Fail(EXIT_REFUSED,
                      QStringLiteral("Clearing every slot needs a Yes: add --yes to clear without asking."));
    if (!*answer) return cli.Fail(EXIT_REFUSED, QStringLiteral("Not cleared: the question was not answered with Yes."));
  }
  return StoreWithBackup(cli, QString(), nullptr, options);
}

}  // namespace

int CmdSlots(const TCli& cli, const QStringList& args) {
  const QString cmd = QStringLiteral("slots");
  const TArgs a =
      ParseArgs(args, {QStringLiteral("--yes"), QStringLiteral("--no-backup"), QStringLiteral("--only-changed")},
                {QStringLiteral("-o"), QStringLiteral("--output")});
  if (!a.error.isEmpty()) return UsageError(cmd, a.error);
  // The first plain argument is the action; with none it is empty and falls through to the last
  // usage error.
  const QString action = a.plain.value(0);
  // -o wins when both -o and --output are given.
  const QString output =
      a.Value(QStringLiteral("-o")).value_or(a.Value(QStringLiteral("--output")).value_or(QString()));
  auto needsKind = [&](const QString& path) {
    return IsCsv(path) || IsMem(path) ? QString() : QStringLiteral("\"%1\" must end in .Mem or .csv").arg(path);
  };
  const TWriteOptions writeOptions{!a.Has(QStringLiteral("--no-backup")), a.Has(QStringLiteral("--only-changed"))};
  const bool writes = action == QLatin1String("write"), clears = action == QLatin1String("clear");
  // --only-changed is accepted only with write, and --no-backup only with write or clear; any
  // other mix is a usage error before the device is touched.
  if ((!writes && writeOptions.onlyChanged) || (!writes && !clears && !writeOptions.backup))
    return UsageError(cmd, QStringLiteral("--no-backup and --only-changed go with slots write (--no-backup with slots "
                                          "clear too)"));
  if (action == QLatin1String("read")) {
    // Read takes no plain argument besides the action and needs an output name.
    if (a.plain.size() != 1 || output.isEmpty()) return UsageError(cmd, QStringLiteral("slots read needs -o FILE"));
    // Standard output is accepted as it is; a file must end in .Mem or .csv.
    if (IsStandardOutput(output)) {
      if (const int rc = cli.OutputToStandardOutput(cmd); rc != EXIT_OK) return rc;
    } else if (const QString e = needsKind(output); !e.isEmpty()) {
      return UsageError(cmd, e);
    }
    return ReadSlots(cli, output);
  }
  if (action == QLatin1String("write")) {
    // Write names its file as a plain argument and refuses -o.
    if (a.plain.size() != 2 || !output.isEmpty()) return UsageError(cmd, QStringLiteral("slots write needs one FILE"));
    if (const QString e = needsKind(a.plain[1]); !e.isEmpty()) return UsageError(cmd, e);
    return WriteSlots(cli, a.plain[1], writeOptions, a.Has(QStringLiteral("--yes")));
  }
  if (action == QLatin1String("diff")) {
    if (a.plain.size() != 3 || !output.isEmpty())
      return UsageError(cmd, QStringLiteral("slots diff needs two sides: FILE or device"));
    // Each side other than the word "device" must be a .Mem or .csv name.
    for (const QString& side : a.plain.mid(1))
      if (side != QLatin1String("device"))
        if (const QString e = needsKind(side); !e.isEmpty()) return UsageError(cmd, e);
    return DiffSlots(cli, a.plain[1], a.plain[2]);
  }
  if (action == QLatin1String("clear")) {
    if (a.plain.size() != 1 || !output.isEmpty()) return UsageError(cmd, QStringLiteral("slots clear takes no file"));
    return ClearSlots(cli, a.Has(QStringLiteral("--yes")), writeOptions);
  }
  return UsageError(cmd, QStringLiteral("say read, write or clear"));
}
