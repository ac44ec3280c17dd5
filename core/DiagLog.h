// The diagnostic log: one line per exchange with the device (time,
// direction, length, the first bytes in hex), per connection event, per
// timer that ran out and per operation's outcome, so that a failure can be
// told apart afterwards ("the device does not respond" from "the access
// point is slow").
//
// Every event goes to three places:
//  - the run's memory: the last kRecentEvents lines, which the window's
//    Help > Save diagnostic log... writes out;
//  - the log file, when one was named (--log FILE or ZEL_LOG=FILE);
//  - Qt's logging categories zel.link and zel.ops at debug level, off
//    unless QT_LOGGING_RULES turns them on ("zel.*.debug=true").
//
// The file is bounded: once its current part would pass kLogPartBytes it is
// kept as FILE.1 (replacing the older one) and a new part starts, so the
// two hold at most twice that. Each part is written by the safe writer, a
// whole part at a time (at most every kLogFlushMs while events come, and at
// every outcome and at the end), so a failure never leaves a cut file; an
// output that is no regular file (a FIFO, /dev/stderr) gets each line as it
// comes. Nothing but the device's own bytes and the programs' own texts is
// logged: no file names, no user names.
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(zelLink)
Q_DECLARE_LOGGING_CATEGORY(zelOps)

namespace diag {

inline constexpr int kRecentEvents = 4000;
inline constexpr qint64 kLogPartBytes = 1024 * 1024;
inline constexpr int kLogFlushMs = 200;
// How many bytes of a frame a line shows in hex.
inline constexpr int kHexBytes = 16;

// A connection event, an operation's start or end, a timer that ran out.
void Link(const QString& text);
void Ops(const QString& text);
// An operation's outcome: logged and the file brought up to date at once.
void Outcome(const QString& text);
// Bytes sent to or received from the device.
void Sent(const void* data, qint64 count);
void Received(const void* data, qint64 count);

// "5 bytes: 0c 00 00 01 00", at most kHexBytes of them shown ("…" after).
QString BytesText(const void* data, qint64 count);

// Names the log file (empty: none). False with the reason when it cannot be
// written; the log then keeps to memory. `partBytes` bounds each part.
bool SetFile(const QString& path, QString* error, qint64 partBytes = kLogPartBytes);
// The log file named by ZEL_LOG, when the environment sets one.
QString FileFromEnvironment();
// Writes what the file has not got yet.
void Flush();
// The first failure to write the file, in the system's words; empty: none.
QString FileError();

// The run's last kRecentEvents lines, oldest first, each ending in '\n'.
QByteArray Recent();
// Forgets the run's lines and the file (for tests).
void Reset();

}  // namespace diag
