// The one bounded wait of the tests: the event loop keeps running while a
// condition is awaited, and the wait gives up after its bound.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs the event loop until `pred` holds or `timeoutMs` has passed.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Waits until the monotonic clock, which the toolkit's timers count by, is
// between `fromMs` and `toMs` into its current second. A timer armed then
// for a whole number of seconds ends just after a second's boundary: where
// a timer may be rounded to that boundary (the toolkit's default timers
// may, by up to 5 %), it would then fire early by that much.
inline bool WaitForClockPhase(int fromMs, int toMs) {
  return WaitUntil(
      [&] {
        const qint64 ms = QDeadlineTimer::current(Qt::PreciseTimer).deadline() % 1000;
        return ms >= fromMs && ms < toMs;
      },
      3000);
}

#ifndef _WIN32
#include <QProcess>

#include <csignal>
#include <sys/types.h>

// Sends `sig` to the program `p` runs, only while it runs: a process that
// has ended has no id any more, and kill(0, ...) would reach every process
// of the test's group, the test runner and CI included. True when sent.
inline bool SignalRunning(QProcess& p, int sig) {
  if (p.state() == QProcess::NotRunning || p.processId() <= 0) return false;
  return ::kill(pid_t(p.processId()), sig) == 0;
}
#endif
