/*
 * Lets only one program at a time work with a device address, by binding a Linux abstract Unix
 * socket whose name comes from the resolved IPv4 address and the port. When TryTake binds the
 * name, a thread running Answer accepts each connection and sends back three lines: a magic line,
 * the program's name and its pid. Release wakes that thread through a pipe, joins it and closes
 * the descriptors. When the name is already bound, Look connects to it, reads the peer's
 * credentials and its answer, and HolderText turns the resulting TLockHolder into a message.
 * Builds for other systems never take the lock.
 */
#include "core/DeviceLock.h"

#include "core/HostAddress.h"
#include "core/Timings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

#ifdef __linux__
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// The first line of a holder's answer; the program and the process id follow,
// one line each.
constexpr char kAnswerMagic[] = "zelpocket-lock 1";

#ifdef __linux__

QString SystemText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// The abstract address of a lock's name (a leading NUL, no terminating one).
socklen_t AbstractAddress(const QString& name, sockaddr_un& addr) {
  // Zeroing leaves sun_path[0] as the NUL that marks an abstract name. Names longer than 107 bytes
  // are cut short.
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const QByteArray bytes = name.toLatin1();
  const size_t n = std::min(size_t(bytes.size()), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, bytes.constData(), n);
  // The length counts only the name's own bytes, since every byte up to the length belongs to an
  // abstract name. For a 28-byte name on Linux this is 2 + 1 + 28 = 31.
  return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
}

QString UserName(uid_t uid) {
  passwd pw{};
  passwd* found = nullptr;
  char buffer[1024];
  // When the lookup fails or the buffer is too small, the numeric uid is used instead.
  if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(uid);
}

// What a program says about itself, kept to one short line of plain characters.
QString Plain(const QByteArray& said) {
  // The text is cut to 64 bytes; a UTF-8 sequence split at that edge decodes to a replacement
  // character. C0 controls, DEL and C1 controls become '?', so the holder's text cannot split a
  // message across lines or send terminal controls.
  QString out = QString::fromUtf8(said.left(64));
  for (QChar& c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0)) c = QLatin1Char('?');
  return out;
}

// What a look at a lock's name found.
struct TLook {
  enum TKind { Free, Held, NotListening, Failed } kind = Free;
  TLockHolder holder;
  QString error;
};

// Connects to the lock's name and reads the holder's answer, waiting for
// it at most Timings().lockAnswerWait.
TLook Look(const sockaddr_un& addr, socklen_t length) {
  TLook look;
  // Non-blocking, so connect fails at once with EAGAIN on a full backlog instead of waiting.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    look.kind = TLook::Failed;
    look.error = SystemText(errno);
    return look;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    const int e = errno;
    ::close(fd);
    // TryTake calls this only after EADDRINUSE, so here these errors mean a name that is bound but
    // not listened on, or one released in between.
    if (e == ECONNREFUSED || e == ENOENT) {
      // Nobody binds the name (free), or a program binds it without listening.
      look.kind = TLook::NotListening;
    } else if (e == EAGAIN) {
      // Listening, but not taking connections: a holder that does not answer.
      look.kind = TLook::Held;
      look.holder.answered = false;
    } else {
      look.kind = TLook::Failed;
      look.error = SystemText(e);
    }
    return look;
  }
  look.kind = TLook::Held;
  ucred cred{};
  socklen_t credLength = sizeof cred;
  // The pid and uid come from the kernel, not from the answer. If the call fails, these fields
  // keep their defaults.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLength) == 0) {
    look.holder.pid = cred.pid;
    look.holder.uid = cred.uid;
    look.holder.user = UserName(cred.uid);
  }
  QByteArray answer;
  // A single deadline covers every read, so the whole wait stays bounded. The clamp to 0 keeps
  // poll from getting a negative, endless timeout.
  const QDeadlineTimer deadline(Timings().lockAnswerWait);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The holder closes after it sends, so end-of-file normally ends the loop.
    if (n <= 0) break;
    answer.append(buffer, n);
    if (answer.size() > 512) break;
  }
  ::close(fd);
  const QList<QByteArray> lines = answer.split('\n');
  bool pidOk = false;
  // The answer needs the magic first line and a numeric third line. For example, "zelpocket-lock
  // 1\nprog\n1234\n" splits into four parts and yields the program "prog".
  if (lines.size() >= 3 && lines[0] == kAnswerMagic) lines[2].toLongLong(&pidOk);
  // When there are fewer than three lines, pidOk stays false, and short-circuiting keeps lines[1]
  // from being read.
  look.holder.answered = pidOk && !lines[1].isEmpty();
  if (look.holder.answered) look.holder.program = Plain(lines[1]);
  return look;
}

// The holder's side: answers every connection with who it is, until `wake`
// becomes readable.
void Answer(int listener, int wake, const QByteArray& answer) {
  for (;;) {
    pollfd p[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the wake pipe, whether a byte or a hangup, stops the thread.
    if (p[1].revents != 0) return;
    if (p[0].revents & POLLIN) {
      // A non-blocking accept keeps a peer that left between poll and accept from stalling the
      // loop.
      const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (peer >= 0) {
        // A few dozen bytes: a fresh socket's buffer takes them at once.
        (void)::send(peer, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(peer);
      }
    } else if (p[0].revents & (POLLERR | POLLNVAL)) {
      return;
    }
  }
}

QString OwnProgram() {
  if (QCoreApplication::instance()) return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).fileName();
}

#endif

}  // namespace

QString DeviceLockName(uint32_t address, uint16_t port) {
  // The name is built from the resolved address, so a host name and its numeric form share one
  // lock.
  return QStringLiteral("zelpocket-lock/%1:%2").arg(IPv4Text(address)).arg(port);
}

QString HolderText(const TLockHolder& holder, const QString& address) {
  QStringList about;
  if (holder.pid > 0) about << QStringLiteral("pid %1").arg(holder.pid);
#ifdef __linux__
  // The user is named only when it differs from this process's effective uid.
  if (holder.uid >= 0 && uid_t(holder.uid) != ::geteuid())
    about << QStringLiteral("user %1").arg(holder.user.isEmpty() ? QString::number(holder.uid) : holder.user);
#endif
  const QString in = about.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(about.join(QStringLiteral(", ")));
  if (!holder.answered)
    return QStringLiteral("a program that does not say what it is%1 holds the lock of %2; end it or wait until it has "
                          "ended")
        .arg(in, address);
  const QString program = holder.program.isEmpty() ? QStringLiteral("another program") : holder.program;
  // The advice to close its window is given only when the holder names itself as this GUI program.
  const QString advice = holder.program == QLatin1String("zelpocket") ? QStringLiteral("close its window or use it")
                                                                      : QStringLiteral("wait until it has ended");
  return QStringLiteral("%1%2 holds the link to %3; %4").arg(program, in, address, advice);
}

TDeviceLock::TDeviceLock(const QString& host, uint16_t port) : host_(host), port_(port) {}

TDeviceLock::~TDeviceLock() { Release(); }

QString TDeviceLock::Address() const { return QStringLiteral("%1:%2").arg(host_).arg(port_); }

QString TDeviceLock::Name() const {
  const std::optional<uint32_t> address = ResolveIPv4(host_);
  // '@' is the usual way to write an abstract name. The result is empty when the host does not
  // resolve.
  return address ? QLatin1Char('@') + DeviceLockName(*address, port_) : QString();
}

#ifdef __linux__

bool TDeviceLock::TryTake() {
  // A lock already held is reported as taken without checking it again.
  if (held_) return true;
  error_.clear();
  unresolved_ = false;
  QString why;
  const std::optional<uint32_t> resolved = ResolveIPv4(host_, &why);
  if (!resolved) {
    unresolved_ = true;
    error_ = QStringLiteral("the device's address %1 cannot be resolved (%2)").arg(host_, why);
    return false;
  }
  const QString name = DeviceLockName(*resolved, port_);
  sockaddr_un addr{};
  const socklen_t length = AbstractAddress(name, addr);
  // A name bound but not listened on is a holder between its bind and its
  // listen, or one letting go: it is looked at a few times before it counts
  // as planted.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      error_ = QStringLiteral("no socket can be made for the device's lock @%1: %2").arg(name, SystemText(errno));
      return false;
    }
    // The kernel lets only one socket bind an abstract name, so a successful bind is the lock
    // itself.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
      // If the pipe cannot be made after listen, closing fd gives the name up again.
      if (::listen(fd, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("the device's lock @%1 cannot be made: %2").arg(name, SystemText(errno));
        ::close(fd);
        return false;
      }
      listener_ = fd;
      const QByteArray answer = QByteArray(kAnswerMagic) + '\n' + OwnProgram().toUtf8() + '\n' +
                                QByteArray::number(qint64(::getpid())) + '\n';
      // The answering thread takes no signals: Ctrl-C and SIGTERM stay the
      // main thread's, whose waits they end.
      sigset_t all, old;
      sigfillset(&all);
      // All signals are blocked around the thread's creation, so the thread inherits that mask;
      // the old mask is then restored for this thread.
      pthread_sigmask(SIG_SETMASK, &all, &old);
      answerer_ = std::thread(Answer, listener_, wake_[0], answer);
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      held_ = true;
      return true;
    }
    const int e = errno;
    ::close(fd);
    if (e != EADDRINUSE) {
      error_ = QStringLiteral("the device's lock @%1 cannot be made: %2").arg(name, SystemText(e));
      return false;
    }
    const TLook look = Look(addr, length);
    // Another program holds the lock. Returning false with error_ empty is what tells this case
    // apart from a failure.
    if (look.kind == TLook::Held) return false;
    if (look.kind == TLook::Failed) {
      error_ = QStringLiteral("the device's lock @%1 cannot be asked who holds it: %2").arg(name, look.error);
      return false;
    }
    ::poll(nullptr, 0, 2 * attempt);  // a holder between bind and listen is there within microseconds
  }
  error_ =
      QStringLiteral("the device's lock @%1 is bound by a program that does not listen on it (ss -xap shows which)")
          .arg(name);
  return false;
}

void TDeviceLock::Release() {
  if (!held_) return;
  const char stop = 0;
  (void)::write(wake_[1], &stop, 1);
  if (answerer_.joinable()) answerer_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  listener_ = wake_[0] = wake_[1] = -1;
  held_ = false;
}

std::optional<TLockHolder> TDeviceLock::Holder() const {
  // Returns nothing when this object holds the lock itself, when the host does not resolve, or
  // when no one answers as a holder.
  if (held_) return std::nullopt;
  const std::optional<uint32_t> resolved = ResolveIPv4(host_);
  if (!resolved) return std::nullopt;
  sockaddr_un addr{};
  const socklen_t length = AbstractAddress(DeviceLockName(*resolved, port_), addr);
  const TLook look = Look(addr, length);
  if (look.kind != TLook::Held) return std::nullopt;
  return look.holder;
}

#else

bool TDeviceLock::TryTake() {
  // Abstract socket names exist only on Linux, so other systems always fail here.
  error_ = QStringLiteral("the device's lock needs Linux's abstract sockets");
  return false;
}

void TDeviceLock::Release() {}

std::optional<TLockHolder> TDeviceLock::Holder() const { return std::nullopt; }

#endif
