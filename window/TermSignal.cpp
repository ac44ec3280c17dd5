#include "window/TermSignal.h"

#include "window/Main_eng.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

#ifndef _WIN32
// The handler only writes a byte; the window reads it from its event loop.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}
#endif

}  // namespace

void CloseOnTerminationSignals(TFMain& window) {
#ifndef _WIN32
  if (::pipe(g_pipe) != 0) return;
  for (int fd : g_pipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &window);
  QPointer<TFMain> target(&window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [target] {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (!target) return;
    if (target->Operation != TDeviceOperation::None) {
      // The operation's end closes the window.
      target->CloseRequested = true;
      target->StopOperation();
      return;
    }
    // A box left open would keep the program running after its window.
    if (target->close()) QCoreApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &sa, nullptr);
#else
  (void)window;
#endif
}
