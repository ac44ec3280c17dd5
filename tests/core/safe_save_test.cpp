// Every writer that replaces a file leaves the old file whole when the
// system takes fewer bytes than written (here: a file size limit).
#include "core/SafeSave.h"
#include "core/display/BitmapExport.h"
#include "core/recorder/RecordingFile.h"
#include "FifoAndDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files of this process may grow to `bytes` only while this lives.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ok_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

// A recording of four blocks of 700 bytes; `sized`: a WAV file whose length
// is told before its first sample.
bool WriteRecording(const QString& path, bool wav, bool sized = false) {
  constexpr int kBlock = 700, kBlocks = 4;
  TRecordingFile file(path, wav);
  if (!file.Open(sized)) return false;
  if (wav && !(sized ? file.BeginWavOfLength(1, kBlock * kBlocks) : file.BeginWav(1, 1 << 20))) return false;
  const std::vector<uint8_t> block(kBlock, 0x5A);
  for (int k = 0; k < kBlocks; ++k)
    if (!file.Append(block.data(), block.size())) return false;
  return file.Commit();
}

struct Writer {
  const char* name;
  std::function<bool(const QString&)> write;  // writes well over 1000 bytes
  bool streams = true;                        // can write into a FIFO or device: needs no going back
};

const Writer kWriters[] = {
    {"whole file",
     [](const QString& p) {
       QString e;
       return SaveWhole(p, QByteArray(5000, 'x'), &e);
     }},
    {"bitmap",
     [](const QString& p) {
       QImage picture(810, 490, QImage::Format_RGB32);
       picture.fill(Qt::blue);
       QString e;
       return SaveBitmap(picture, p, &e);
     }},
    {"raw recording", [](const QString& p) { return WriteRecording(p, false); }},
    {"wav recording", [](const QString& p) { return WriteRecording(p, true); }, false},
    {"wav recording of known length", [](const QString& p) { return WriteRecording(p, true, true); }},
};

}  // namespace

TEST(SafeSave, ShortWriteLeavesTheOldFileAndNothingElse) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.bin"));
    {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("the old content");
    }
    bool written = true;
    {
      TFileSizeLimit limit(1000);
      ASSERT_TRUE(limit.ok());
      written = w.write(path);
    }
    EXPECT_FALSE(written);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.bin"}) << "no half-written file left";

    // Without the limit the same writer replaces the file.
    EXPECT_TRUE(w.write(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);
  }
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A FIFO or a device at the path is written into, never replaced by a
// regular file: the reader gets exactly what a regular file would hold. A
// WAV file that must go back to its header is refused there before anything
// is written.
TEST(SafeSave, AFifoOrDeviceIsWrittenIntoNeverReplaced) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath(QStringLiteral("regular.bin"));
    ASSERT_TRUE(w.write(regular));
    QFile f(regular);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected = f.readAll();
    ASSERT_GT(expected.size(), 1000);

    QStringList entries = {QStringLiteral("fifo.bin"), QStringLiteral("regular.bin")};
    {
      SCOPED_TRACE("FIFO");
      const QString path = dir.filePath(QStringLiteral("fifo.bin"));
      TFifoReader fifo(path);
      ASSERT_TRUE(fifo.Made());
      EXPECT_EQ(w.write(path), w.streams);
      EXPECT_EQ(fifo.Finish(), w.streams ? expected : QByteArray());
      EXPECT_TRUE(StillFifoOrDevice(path, true));
    }
    const struct {
      const char* name;
      bool full;
    } devices[] = {{"null device", false}, {"full device", true}};
    for (const auto& d : devices) {
      SCOPED_TRACE(d.name);
      const QString path = CharDevice(dir.filePath(QString::fromLatin1(d.name)), d.full);
      if (path.isEmpty()) {
        ADD_FAILURE() << "no character device to write into";
        continue;
      }
      if (path.startsWith(dir.path())) entries << QString::fromLatin1(d.name);
      EXPECT_EQ(w.write(path), w.streams && !d.full);
      EXPECT_TRUE(StillFifoOrDevice(path, false));
    }
    // Nothing stray beside the targets.
    entries.sort();
    EXPECT_EQ(Entries(dir.path()), entries);
  }
}

// A failed write into a device says why, in the system's words.
TEST(SafeSave, AFailedWriteInPlaceIsReported) {
  QTemporaryDir dir;
  const QString path = CharDevice(dir.filePath(QStringLiteral("full")), true);
  ASSERT_FALSE(path.isEmpty());
  QString error;
  EXPECT_FALSE(SaveWhole(path, QByteArray(100, 'x'), &error));
  EXPECT_EQ(error, QStringLiteral("No space left on device"));
  TRecordingFile file(path, true);
  EXPECT_FALSE(file.Open());
  EXPECT_TRUE(file.ErrorString().contains(QStringLiteral("is not a regular file"))) << file.ErrorString().toStdString();
}
#endif

// "Is this the same file" compares where the paths lead, not how they read.
TEST(SafeSave, SameFileFollowsLinksAndFolders) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString in = dir.filePath("in.HEX");
  QFile(in).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
  ASSERT_TRUE(QFile::link(in, dir.filePath("link.WAV")));
  ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("real/up")));
  const struct {
    const char* name;
    QString a, b;
    bool same;
  } cases[] = {
      {"one path", in, in, true},
      {"a dotted path", in, dir.filePath("real/../in.HEX"), true},
      {"a link to it", dir.filePath("link.WAV"), in, true},
      {"through a linked folder", dir.filePath("real/up/in.HEX"), in, true},
      {"a new name in a linked folder", dir.filePath("real/up/new.WAV"), dir.filePath("new.WAV"), true},
      {"another file", dir.filePath("other.WAV"), in, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.name;
}

#ifndef _WIN32
// A link that points nowhere is a name taken all the same, where QFileInfo's
// exists() follows it and says no.
TEST(SafeSave, ALinkThatPointsNowhereIsATakenName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
  ASSERT_TRUE(QFile::link(dir.filePath("file"), dir.filePath("onto-file")));
  const struct {
    const char* name;
    bool taken, dangling;
  } cases[] = {{"file", true, false}, {"dangling", true, true}, {"onto-file", true, false}, {"nothing", false, false}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    EXPECT_EQ(NameTaken(path), c.taken) << c.name;
    EXPECT_EQ(DanglingLink(path), c.dangling) << c.name;
  }
}

// Links in a sticky, world-writable folder: one that neither this user nor
// the folder's owner made is not followed, as the kernel's
// protected_symlinks rule would not follow it for opening; the user's own
// are followed as before.
TEST(SafeSave, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user's can be made only by root (lchown)";
  constexpr uid_t kOther = 65534;  // nobody
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto folder = [&](const char* name, mode_t mode, uid_t owner) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    const QByteArray native = QFile::encodeName(path);
    EXPECT_EQ(::mkdir(native.constData(), 0700), 0);
    EXPECT_EQ(::chmod(native.constData(), mode), 0);
    EXPECT_EQ(::chown(native.constData(), owner, gid_t(-1)), 0);
    return path;
  };
  const QString shared = folder("shared", 01777, 0);       // as /tmp
  const QString others = folder("others", 01777, kOther);  // shared, and the other user's own
  const QString open = folder("open", 0777, 0);            // world-writable, not sticky
  const QString mine = folder("mine", 0700, 0);            // the user's private folder

  const struct {
    const char* name;
    QString link;
    QString target;
    const char* before;  // the target's content; null: no target
    uid_t owner;         // the link's
    QString through;     // non-empty: `link` leads to this link, which leads to `target`
    bool written;
  } cases[] = {
      {"another user's link to nowhere", shared + "/a.csv", mine + "/a-new", nullptr, kOther, {}, false},
      {"another user's link onto a file", shared + "/b.csv", mine + "/b-secret", "secret", kOther, {}, false},
      {"the user's own link to nowhere", shared + "/c.csv", mine + "/c-new", nullptr, 0, {}, true},
      {"the user's own link onto a file", shared + "/d.csv", mine + "/d-file", "old", 0, {}, true},
      {"the folder owner's link", others + "/e.csv", mine + "/e-file", "old", kOther, {}, true},
      {"another user's link in a folder without the sticky bit",
       open + "/f.csv",
       mine + "/f-file",
       "old",
       kOther,
       {},
       true},
      {"the user's own link on to another user's", mine + "/g.csv", mine + "/g-secret", "secret", 0, shared + "/g-trap",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) {
      QFile target(c.target);
      ASSERT_TRUE(target.open(QIODevice::WriteOnly));
      target.write(c.before);
    }
    const QString first = c.through.isEmpty() ? c.target : c.through;
    ASSERT_EQ(::symlink(QFile::encodeName(first).constData(), QFile::encodeName(c.link).constData()), 0);
    if (!c.through.isEmpty()) {
      ASSERT_EQ(::symlink(QFile::encodeName(c.target).constData(), QFile::encodeName(c.through).constData()), 0);
      ASSERT_EQ(::lchown(QFile::encodeName(c.through).constData(), kOther, gid_t(-1)), 0);
    }
    ASSERT_EQ(::lchown(QFile::encodeName(c.link).constData(), c.owner, gid_t(-1)), 0);

    QString error;
    EXPECT_EQ(SaveWhole(c.link, "new", &error), c.written) << error.toStdString();
    QFile target(c.target);
    if (c.written) {
      EXPECT_TRUE(target.open(QIODevice::ReadOnly));
      EXPECT_EQ(target.readAll(), QByteArray("new"));
      EXPECT_TRUE(QFileInfo(c.link).isSymLink()) << "the link stays a link";
      continue;
    }
    EXPECT_TRUE(error.endsWith(QStringLiteral("is a link of another user's (nobody) in the shared folder %1 and is "
                                              "not followed")
                                   .arg(QFileInfo(c.through.isEmpty() ? c.link : c.through).absolutePath())))
        << error.toStdString();
    if (c.before) {
      EXPECT_TRUE(target.open(QIODevice::ReadOnly));
      EXPECT_EQ(target.readAll(), QByteArray(c.before)) << "the file the link points to is untouched";
    } else {
      EXPECT_FALSE(NameTaken(c.target)) << "nothing was made where the link points";
    }
  }
}
#endif
