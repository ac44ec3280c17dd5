#include "core/SafeSave.h"

#include "core/Timings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#ifndef _WIN32
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
QString UserName(uid_t uid) {
  passwd pw{};
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(uid);
}
#endif

}  // namespace

QString ForeignLinkRefusal(const QString& path) {
#ifndef _WIN32
  // Every link on the way from the name to the file it ends at, as the
  // kernel's protected_symlinks rule checks each link it follows.
  QString current = QFileInfo(path).absoluteFilePath();
  for (int hop = 0; hop < 40; ++hop) {
    const QByteArray native = QFile::encodeName(current);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return QString();
    const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? current.left(slash) : QStringLiteral("/");
    struct stat dir {};
    if (::stat(QFile::encodeName(folder).constData(), &dir) == 0 && (dir.st_mode & S_ISVTX) &&
        (dir.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
      return QStringLiteral("%1 is a link of another user's (%2) in the shared folder %3 and is not followed")
          .arg(QDir::toNativeSeparators(current), UserName(link.st_uid), QDir::toNativeSeparators(folder));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(native.constData(), target, sizeof target - 1);
    if (n <= 0) return QString();
    const QString next = QFile::decodeName(QByteArray(target, n));
    current = next.startsWith(QLatin1Char('/')) ? next : folder + QLatin1Char('/') + next;
  }
#else
  Q_UNUSED(path);
#endif
  return QString();
}

bool NameTaken(const QString& path) {
#ifndef _WIN32
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
#else
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
#endif
}

bool DanglingLink(const QString& path) {
  const QFileInfo info(path);
  return info.isSymLink() && !info.exists();
}

bool WrittenInPlace(const QString& path, TDash dash) {
  if (IsStandardOutput(path, dash)) return true;
#ifndef _WIN32
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#else
  const QFileInfo info(path);
  return info.exists() && !info.isFile() && !info.isDir();
#endif
}

#ifndef _WIN32
namespace {

// Opens a target that is written in place. A FIFO is opened only once a
// reader has it open: its opening is tried again until the reader comes,
// for at most the reader's wait (Timings), and a signal (Ctrl-C) ends the
// wait at once. -1 with `error` set on failure.
int OpenInPlace(const QByteArray& native, QString* error) {
  const QDeadlineTimer deadline(Timings().fifoReaderWait);
  for (;;) {
    const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) {  // ENXIO: a FIFO that nobody reads yet
      *error = qt_error_string(errno);
      return -1;
    }
    if (deadline.hasExpired()) {
      *error = QStringLiteral("no program reads from it (waited %1 ms for a reader)").arg(Timings().fifoReaderWait);
      return -1;
    }
    const timespec pause{0, 10 * 1000 * 1000};
    if (::nanosleep(&pause, nullptr) != 0 && errno == EINTR) {
      *error = QStringLiteral("interrupted while waiting for a program to read from it");
      return -1;
    }
  }
}

}  // namespace
#endif

TSafeFile::TSafeFile(const QString& path, TDash dash) : path_(path), dash_(dash), save_(path) {}

TSafeFile::~TSafeFile() {
  if (open_) Cancel();
}

bool TSafeFile::Open() {
  error_.clear();
  if (IsStandardOutput(path_, dash_)) {
    inPlace_ = true;
    open_ = direct_.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    return open_;
  }
  error_ = ForeignLinkRefusal(path_);
  if (!error_.isEmpty()) return false;
#ifndef _WIN32
  // A target that is written in place is opened without being created or
  // cut, and looked at again once open, as it may have changed since.
  if (WrittenInPlace(path_, dash_)) {
    const int fd = OpenInPlace(QFile::encodeName(path_), &error_);
    struct stat st {};
    if (fd < 0) return false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      ::close(fd);  // a regular file by now: replaced as any other
    } else {
      inPlace_ = true;
      open_ = direct_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
      if (!open_) ::close(fd);
      return open_;
    }
  }
#else
  if (WrittenInPlace(path_, dash_)) {
    inPlace_ = true;
    direct_.setFileName(path_);
    open_ = direct_.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::ExistingOnly);
    return open_;
  }
#endif
  inPlace_ = false;
  open_ = save_.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  // A link planted while the new file was being opened is refused as well.
  if (open_) error_ = ForeignLinkRefusal(path_);
  if (!error_.isEmpty()) Cancel();
  return open_;
}

bool TSafeFile::Write(const char* data, qint64 size) {
  if (!open_) {
    if (error_.isEmpty()) error_ = QStringLiteral("the file is not open");
    return false;
  }
  QFileDevice& target = inPlace_ ? static_cast<QFileDevice&>(direct_) : static_cast<QFileDevice&>(save_);
  for (qint64 done = 0; done < size;) {
    const qint64 n = target.write(data + done, size - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool TSafeFile::Seek(qint64 position) {
  if (!open_ || inPlace_) {
    error_ = QStringLiteral("%1 is written in place and cannot go back").arg(QDir::toNativeSeparators(path_));
    return false;
  }
  return save_.seek(position);
}

bool TSafeFile::Commit() {
  if (!open_) {
    if (error_.isEmpty()) error_ = QStringLiteral("the file is not open");
    return false;
  }
  open_ = false;
  if (!inPlace_) return save_.commit();
  direct_.close();
  return direct_.error() == QFileDevice::NoError;
}

void TSafeFile::Cancel() {
  if (!open_) return;
  open_ = false;
  if (inPlace_)
    direct_.close();
  else
    save_.cancelWriting();
}

QString TSafeFile::ErrorString() const {
  if (!error_.isEmpty()) return error_;
  return inPlace_ ? direct_.errorString() : save_.errorString();
}

namespace {

QString Resolved(const QString& path) {
  const QFileInfo info(path);
  if (info.exists()) return info.canonicalFilePath();
  const QString folder = info.absoluteDir().canonicalPath();
  return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

}  // namespace

bool SameFile(const QString& a, const QString& b) { return Resolved(a) == Resolved(b); }

bool SaveWhole(const QString& path, const QByteArray& bytes, QString* error, TDash dash) {
  TSafeFile file(path, dash);
  if (!file.Open() || !file.Write(bytes) || !file.Commit()) {
    *error = file.ErrorString();
    file.Cancel();
    return false;
  }
  return true;
}
