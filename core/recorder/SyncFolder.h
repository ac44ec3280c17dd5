// What zelctl sync keeps in the folder it copies recordings into: the file
// ".zelsync.json", one entry per recording copied there, so that every
// recording is copied once however often sync runs.
//
// The device names a recording and numbers it by its place in the list; the
// numbers shift when a recording is deleted on the device, so a recording is
// known by its name instead. Names need not be unique (an empty name is
// common), so the k-th recording of a name in the device's list is the k-th
// entry of that name, in the order they were copied. The header's facts
// (rate bits and length in units) and the file's size are kept beside the
// name for people and scripts; they are not known before a copy begins, so
// they take no part in the matching. A recording deleted on the device and
// another recorded under the same name is therefore taken for the old one.
//
// An entry is written before its copy begins, marked unfinished, under a
// file name that is free then. The copy appears under that name only when
// complete, so the next run finds the file there (the copy finished: the
// entry is finished) or not (the copy did not: the entry goes, and the
// recording is copied again). The folder's file is written through the safe
// writer, so it is always whole.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

inline constexpr const char* kSyncFolderFile = ".zelsync.json";

struct TSyncEntry {
  QString name;           // as the device lists it
  QString file;           // the file's name in the folder
  bool finished = false;  // false: the copy had begun when the entry was written
  int flags = 0;          // the header's rate and layout bits
  uint32_t units = 0;     // the recording's length on the device, in 256-byte units
  bool operator==(const TSyncEntry&) const = default;
};

struct TSyncFolder {
  QList<TSyncEntry> entries;  // in the order the copies began
};

// The folder's record; an empty one where the file is not there. Nothing,
// with the reason in `error`, when it cannot be read or is not such a record.
std::optional<TSyncFolder> LoadSyncFolder(const QString& folder, QString* error);
bool SaveSyncFolder(const QString& folder, const TSyncFolder& record, QString* error);

// Unfinished entries are settled: finished where their file is there, gone
// where it is not. True when anything changed.
bool SettleSyncFolder(const QString& folder, TSyncFolder& record);

// For each name the device lists (in its order), the entry that holds its
// copy, or -1: the k-th listing of a name takes the k-th finished entry of
// that name.
QList<int> MatchCopies(const QStringList& listed, const TSyncFolder& record);

// A name for a new file in the folder: `name` when neither a file nor an
// entry has it, else with -2, -3, ... before the extension.
QString FreeFileName(const QString& folder, const TSyncFolder& record, const QString& name);
