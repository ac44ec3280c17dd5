// The pieces copy and sync share: a recording's file name from the
// template, the checks of every name before anything is copied, and the
// copy of one recording into a file that appears only when complete.
#pragma once

#include "cli/Cli.h"

#include <QList>
#include <QString>

#include <cstdint>

// The file name of recording `r` under `pattern` ({index}, {name}; empty:
// File{index}), with .WAV or .HEX.
QString TargetName(const QString& pattern, const TListedRecording& r, bool wav);

// Why the recordings cannot be copied into `dir` under `pattern`, or
// nothing: two of them would share a file, or a name (with its temporary
// name) would not fit the folder's file system. `spare`: a caller that
// gives a taken name a suffix ("-2") needs that many bytes more, and two
// recordings may then share a name.
QString TargetNameProblem(const QString& dir, const QString& pattern, const QList<TListedRecording>& chosen, bool wav,
                          qsizetype spare = 0);

// What the device's header said about a copied recording.
struct TCopyFacts {
  uint64_t bytesWritten = 0;  // sample bytes written
  uint8_t flags = 0;
  uint32_t units = 0;
};

// Copies one recording into `path`, with a progress line. False with the
// reason in `error`; no file is left then.
bool CopyOne(const TCli& cli, TBlockingLink& link, const TListedRecording& rec, const QString& path, bool wav,
             TCopyFacts& facts, QString& error);
