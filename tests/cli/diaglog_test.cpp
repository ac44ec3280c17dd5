// The diagnostic log: what zelctl writes with --log and ZEL_LOG for a copy
// and for a device that does not answer, its bound, and the window's
// Help > Save diagnostic log...
#include "WindowFixture.h"

#include "core/DiagLog.h"
#include "sim/ZelSim.h"
#include "window/Main_eng.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs zelctl against `port` on 127.0.0.1 with `env` added; its exit code.
int Zelctl(const QStringList& args, uint16_t port, const QString& folder, const QStringList& env = {}) {
  QProcess p;
  p.setWorkingDirectory(folder);
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("XDG_DATA_HOME"), folder);
  e.remove(QStringLiteral("ZEL_LOG"));
  for (const QString& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
  p.setProcessEnvironment(e);
  p.start(QStringLiteral(ZELCTL_PATH), QStringList{QStringLiteral("--device"), QStringLiteral("127.0.0.1:%1").arg(port),
                                                   QStringLiteral("--timeout"), QStringLiteral("400")} +
                                           args);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(60000));
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Each of `patterns` matches some line of `log`, in this order.
void ExpectLinesInOrder(const QByteArray& log, const std::vector<const char*>& patterns) {
  const QStringList lines = QString::fromUtf8(log).split(QLatin1Char('\n'));
  qsizetype at = 0;
  for (const char* pattern : patterns) {
    const QRegularExpression re(QString::fromUtf8(pattern));
    while (at < lines.size() && !re.match(lines[at]).hasMatch()) ++at;
    ASSERT_LT(at, lines.size()) << "no line matching \"" << pattern << "\" in order in:\n" << log.toStdString();
    ++at;
  }
}

const char* kTime = R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";

}  // namespace

TEST(DiagLog, ACopyAndATimeoutAreLoggedLineByLine) {
  zelsim::TSimulator sim;
  ASSERT_TRUE(sim.Start());
  QTemporaryDir dir;
  const QString copyLog = dir.filePath(QStringLiteral("copy.log"));
  ASSERT_EQ(Zelctl({QStringLiteral("--log"), copyLog, QStringLiteral("copy"), QStringLiteral("2"), QStringLiteral("-o"),
                    dir.path()},
                   sim.Port(), dir.path()),
            0);
  const QByteArray copy = ReadAll(copyLog);
  ExpectLinesInOrder(copy,
                     {"zel.ops zelctl .* copy$", "zel.link connect to 127\\.0\\.0\\.1:\\d+", "zel.link connected$",
                      "zel.ops operation starts$", "zel.link send \\d+ bytes: [0-9a-f]{2}( [0-9a-f]{2})*",
                      "zel.link recv \\d+ bytes: [0-9a-f]{2}", "zel.ops outcome: done: ", "zel.link closed$"});
  for (const QString& line : QString::fromUtf8(copy).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(kTime)).match(line).hasMatch()) << line.toStdString();
    // No file names: the folder the copy went to stays out of the log.
    EXPECT_FALSE(line.contains(dir.path())) << line.toStdString();
  }

  // The same through the environment, against a device that stays silent.
  sim.SetFault(zelsim::TFault::Silent(std::nullopt));
  const QString silentLog = dir.filePath(QStringLiteral("silent.log"));
  ASSERT_EQ(Zelctl({QStringLiteral("status")}, sim.Port(), dir.path(), {QStringLiteral("ZEL_LOG=") + silentLog}), 1);
  ExpectLinesInOrder(ReadAll(silentLog), {"zel.link connected$", "zel.link send \\d+ bytes: ",
                                          "zel.ops timer ran out: ", "zel.ops outcome: failed: Timeout"});
}

TEST(DiagLog, AnUnwritableLogFailsTheRunBeforeTheDevice) {
  zelsim::TSimulator sim;
  ASSERT_TRUE(sim.Start());
  QTemporaryDir dir;
  EXPECT_EQ(
      Zelctl({QStringLiteral("--log"), dir.filePath(QStringLiteral("no/such/folder.log")), QStringLiteral("status")},
             sim.Port(), dir.path()),
      1);
  EXPECT_TRUE(sim.Requests().isEmpty()) << "the device was asked before the log was checked";
}

TEST(DiagLog, TheFileIsBoundedAndKeepsItsNewestLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bound.log"));
  const qint64 bound = 4096;
  ASSERT_TRUE(diag::SetFile(path, nullptr, bound));
  for (int i = 0; i < 1000; ++i) diag::Ops(QStringLiteral("event %1").arg(i));
  diag::Outcome(QStringLiteral("the last"));
  const QByteArray current = ReadAll(path), older = ReadAll(path + QStringLiteral(".1"));
  EXPECT_LE(current.size(), bound);
  EXPECT_LE(older.size(), bound);
  EXPECT_TRUE(current.endsWith("zel.ops outcome: the last\n"));
  // The two parts hold the newest lines without a gap, each line whole.
  const QByteArray both = older + current;
  EXPECT_TRUE(both.contains("event 999\n"));
  EXPECT_TRUE(older.endsWith('\n'));
  const QList<QByteArray> lines = both.split('\n');
  int expected = -1;
  for (const QByteArray& line : lines) {
    const qsizetype at = line.indexOf("event ");
    if (at < 0) continue;
    const int n = line.mid(at + 6).toInt();
    if (expected >= 0) {
      EXPECT_EQ(n, expected);
    }
    expected = n + 1;
  }
  // A log named again goes on where it was.
  ASSERT_TRUE(diag::SetFile(path, nullptr, bound));
  diag::Outcome(QStringLiteral("next run"));
  EXPECT_TRUE(ReadAll(path).startsWith(current.left(64)));
  diag::Reset();
}

TEST_F(WindowTest, TheWindowSavesWhatThisRunLogged) {
  diag::Reset();
  TFMain& win = OpenIdle();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("window.log"));
  prompter.fileAnswers.push_back(path);
  win.findChild<QAction*>(QStringLiteral("MI_DiagLog"))->trigger();
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(path); }));
  // Start-up's Synchronize: connected, the status query and its answer.
  ExpectLinesInOrder(ReadAll(path), {"zel.link connected$", "zel.link send \\d+ bytes", "zel.link recv \\d+ bytes",
                                     "zel.ops outcome: "});

  // A failed save says why; the log is not written anywhere else.
  prompter.shown.clear();
  prompter.fileAnswers.push_back(dir.filePath(QStringLiteral("no/such/folder/w.log")));
  win.findChild<QAction*>(QStringLiteral("MI_DiagLog"))->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !prompter.shown.empty() && prompter.shown.back().kind == TPromptRecord::Error; }));
  EXPECT_TRUE(prompter.shown.back().text.startsWith(QStringLiteral("The diagnostic log was not saved: ")));
}
