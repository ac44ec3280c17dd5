// Tests of the simulated device: answers, request cutting, misbehaviour and
// connection handling, seen from a client on 127.0.0.1.
#include "Blackhole.h"
#include "sim/RequestCutter.h"
#include "sim/Scan.h"
#include "sim/Upload.h"
#include "sim/ZelSim.h"
#include "core/update/UploadRequests.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using zelsim::TChunk;
using zelsim::TDrop;
using zelsim::TSimulator;

// Default bound in milliseconds for every wait on the event loop; tests that need another bound
// pass their own.
constexpr int kWaitMs = 5000;

// Keeps the event loop running until `pred` holds or `timeoutMs` has passed.
template <class Pred>
bool PumpUntil(Pred pred, int timeoutMs = kWaitMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The predicate is checked before any pumping, so a condition that already holds returns true at
  // once without running a loop.
  while (!pred()) {
    // On expiry the predicate gets one last look, so a condition met during the final slice still
    // counts as success.
    if (deadline.hasExpired()) return pred();
    // A fresh nested loop, quit by a 5 ms single-shot timer, delivers pending socket and timer
    // events in short slices between checks.
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Each value becomes one byte through the char cast, so values are meant to lie in 0..255.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(static_cast<char>(v));
  return b;
}

// Readable form for comparisons: "55 12 0a".
std::string Hex(const QByteArray& b) { return b.toHex(' ').toStdString(); }

// The answer to a status query while the status code is 85. The first four bytes are a
// little-endian length of 8 that counts the header itself, followed by the four-byte status
// record, as in the "status frame" case of the frame test.
const QByteArray kStatus85 = Bytes({0x08, 0, 0, 0, 85, 0, 0, 0});
// The answer to a version query while the versions are at their defaults. It has the same layout
// as the SetVersions cases: length 0x0C, the 0x12 code byte, the LAN value padded to three bytes,
// then the device and firmware values, two bytes each, low byte first.
const QByteArray kDefaultVersion = Bytes({0x0C, 0, 0, 0, 0x12, 0x03, 0, 0, 0x1B, 0x0A, 0x09, 0x01});

// A Qt client in the test thread; everything it receives collects in received().
class Client {
 public:
  // This only starts the connect. Success means the Qt socket reached ConnectedState within
  // kWaitMs, which shows nothing about whether the simulator has processed the accept yet.
  bool Connect(uint16_t port) {
    sock_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return PumpUntil([this] { return sock_.state() == QAbstractSocket::ConnectedState; });
  }
  void Send(const QByteArray& bytes) {
    sock_.write(bytes);
    // flush writes what the system accepts now, instead of leaving the bytes for a later
    // event-loop pass.
    sock_.flush();
  }
  // Each pump slice appends readAll to received_. The call returns false if fewer than n bytes
  // came within kWaitMs; whatever did arrive stays in received_.
  bool WaitForBytes(qsizetype n) {
    return PumpUntil([&] {
      received_.append(sock_.readAll());
      return received_.size() >= n;
    });
  }
  // Waits for exactly `expected` to arrive next and consumes it.
  std::string Expect(const QByteArray& expected) {
    // The wait's result is ignored on purpose. On timeout, left() yields the shorter prefix that
    // did arrive, so the hex comparison fails showing the actual bytes. Bytes beyond the expected
    // count stay buffered for the next Expect.
    WaitForBytes(expected.size());
    const QByteArray got = received_.left(expected.size());
    received_.remove(0, got.size());
    return Hex(got);
  }
  // Mutable access lets tests append to, inspect or clear the buffer themselves, for example when
  // waiting for a marker byte rather than a count.
  QByteArray& received() { return received_; }
  QTcpSocket& socket() { return sock_; }

 private:
  QTcpSocket sock_;
  QByteArray received_;
};

class SimFixture : public ::testing::Test {
 protected:
  // A failed Start aborts the test before its body runs, so every fixture test has a listening
  // simulator.
  void SetUp() override { ASSERT_TRUE(sim.Start()); }

  // Connects a client and waits until the simulator has accepted it.
  void Connect(Client& c) {
    // The simulator's own accept count is the signal that it has taken the connection. Tests use
    // this count as the new client's connection number, so waiting for before + 1 also fixes that
    // number.
    const int before = sim.ConnectionsAccepted();
    ASSERT_TRUE(c.Connect(sim.Port()));
    ASSERT_TRUE(PumpUntil([&] { return sim.ConnectionsAccepted() == before + 1; }));
  }
  bool WaitForLogSize(qsizetype n) {
    // Requests() is the log of cut requests. Waiting on its size is how a test knows a write has
    // been read and cut.
    return PumpUntil([&] { return sim.Requests().size() >= n; });
  }

  TSimulator sim;
};

#ifndef _WIN32
// A plain blocking socket, for what Qt does not tell apart (FIN versus RST).
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    // A blocking connect to the loopback address. On failure connected_ stays false, and any
    // descriptor that was opened is still closed by the destructor.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copies are forbidden because two copies would close the same descriptor.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool Send(const QByteArray& bytes) {
    // MSG_NOSIGNAL turns writing to a reset peer into an EPIPE error instead of a SIGPIPE that
    // ends the process. A partial send counts as failure.
    return ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
  }

  struct Outcome {
    QByteArray data;   // bytes read before the end
    bool eof = false;  // read() returned 0
    int error = 0;     // errno of a failed read()
    bool timedOut = false;
  };
  // Reads until end of stream or an error, for at most `timeoutMs`.
  Outcome ReadToEnd(int timeoutMs) {
    Outcome out;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int left = static_cast<int>(deadline.remainingTime());
      // A poll timeout and a poll error both end the read as timedOut. The bytes gathered so far
      // are kept in data.
      if (left <= 0 || ::poll(&p, 1, left) <= 0) {
        out.timedOut = true;
        return out;
      }
      char buf[256];
      // After POLLIN, read returns data, 0 on an orderly FIN, or -1 on an RST. The Drops test
      // relies on exactly this difference.
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        out.data.append(buf, static_cast<qsizetype>(n));
      } else {
        // errno is copied straight after the failed read, before any other call can overwrite it.
        out.eof = n == 0;
        out.error = n < 0 ? errno : 0;
        return out;
      }
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};
#endif

// --- frames -------------------------------------------------------------------

// A port already taken: Start() says why, and zelsim says so once, with
// the system's reason, and exits 1.
TEST(SimProgram, APortInUseIsReportedOnce) {
  // The first simulator takes a free port. The second, asked for that same port, must fail and
  // give its reason through StartError.
  TSimulator first;
  ASSERT_TRUE(first.Start());
  TSimulator second;
  EXPECT_FALSE(second.Start(first.Port()));
  const QString why = second.StartError();
  EXPECT_FALSE(why.isEmpty());
  QProcess p;
  // ZELSIM_PATH names the standalone simulator executable. It is started on the port the first
  // simulator already holds.
  p.start(QStringLiteral(ZELSIM_PATH), {QStringLiteral("--port"), QString::number(first.Port())});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  const QByteArray err = p.readAllStandardError();
  // An exact match requires a single stderr line whose reason equals the in-process StartError
  // text. A repeated message or a different reason fails.
  EXPECT_EQ(err,
            QStringLiteral("zelsim: cannot listen on 127.0.0.1:%1: %2\n").arg(first.Port()).arg(why).toLocal8Bit());
}

TEST(SimFrames, HelpersBuildExactBytes) {
  struct Case {
    const char* name;
    QByteArray built;
    QByteArray expected;
  };
  // 14356 payload bytes give a frame length of 14360 = 0x3818, shown in the header as 18 38 00 00,
  // because the length includes the four header bytes.
  const QByteArray big(14356, 'x');
  // FrameWithLength writes the length it is given, here 0xBEEF low byte first, regardless of the
  // two payload bytes, so tests can build inconsistent frames. VersionRecord writes code 0x12, the
  // first argument plus two zero bytes, then the other two arguments low byte first.
  const Case cases[] = {
      {"empty frame", zelsim::Frame({}), Bytes({0x04, 0, 0, 0})},
      {"status frame", zelsim::Frame(zelsim::StatusRecord(90)), Bytes({0x08, 0, 0, 0, 90, 0, 0, 0})},
      {"largest frame header", zelsim::Frame(big).left(4), Bytes({0x18, 0x38, 0, 0})},
      {"forced length", zelsim::FrameWithLength(Bytes({1, 2}), 0xBEEF), Bytes({0xEF, 0xBE, 0, 0, 1, 2})},
      {"version record", zelsim::VersionRecord(0xA5, 0x1234, 0xFFFE),
       Bytes({0x12, 0xA5, 0, 0, 0x34, 0x12, 0xFE, 0xFF})},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure with the case name, since all cases run in one loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.built), Hex(c.expected));
  }
}

// --- normal answers -----------------------------------------------------------

using SimAnswers = SimFixture;

TEST_F(SimAnswers, StatusQueryAnswersTheConfiguredCode) {
  Client c;
  Connect(c);
  c.Send(Bytes({0x55}));
  // Before any SetStatusReply call, the first query is answered with code 85.
  EXPECT_EQ(c.Expect(kStatus85), Hex(kStatus85)) << "default: application running";

  // 0 and 255 test the ends of the byte range, and 85 after 90 shows the code can be set back.
  for (int code : {90, 85, 0, 255}) {
    SCOPED_TRACE(code);
    sim.SetStatusReply(static_cast<uint8_t>(code));
    c.Send(Bytes({0x55}));
    const QByteArray expected = Bytes({0x08, 0, 0, 0, code, 0, 0, 0});
    EXPECT_EQ(c.Expect(expected), Hex(expected));
  }
  // One default query plus four in the loop make five entries. All come from connection 1, the
  // only client this fixture's simulator has accepted.
  ASSERT_EQ(sim.Requests().size(), 5);
  for (const zelsim::TLoggedRequest& r : sim.Requests()) {
    EXPECT_EQ(r.connection, 1);
    EXPECT_EQ(Hex(r.bytes), "55");
  }
}

TEST_F(SimAnswers, VersionQueryAnswersTheConfiguredVersions) {
  Client c;
  Connect(c);
  c.Send(Bytes({0x12}));
  EXPECT_EQ(c.Expect(kDefaultVersion), Hex(kDefaultVersion)) << "defaults";

  struct Case {
    zelsim::TVersions v;
    QByteArray expected;
  };
  // The cases cover all zeros and all maxima (0xFF padded with zeros, 0xFFFF twice), plus mixed
  // values that expose byte order: 0x8001 travels as 01 80.
  const Case cases[] = {
      {{0, 0, 0}, Bytes({0x0C, 0, 0, 0, 0x12, 0, 0, 0, 0, 0, 0, 0})},
      {{0xFF, 0xFFFF, 0xFFFF}, Bytes({0x0C, 0, 0, 0, 0x12, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
      {{7, 0x1234, 0x8001}, Bytes({0x0C, 0, 0, 0, 0x12, 0x07, 0, 0, 0x34, 0x12, 0x01, 0x80})},
      {{4, 0x0A1B, 0x0200}, Bytes({0x0C, 0, 0, 0, 0x12, 0x04, 0, 0, 0x1B, 0x0A, 0x00, 0x02})},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(Hex(tc.expected));
    sim.SetVersions(tc.v);
    c.Send(Bytes({0x12}));
    EXPECT_EQ(c.Expect(tc.expected), Hex(tc.expected));
  }
  // CountRequests counts log entries by request code: five version queries and no status query.
  EXPECT_EQ(sim.CountRequests(0x12), 5);
  EXPECT_EQ(sim.CountRequests(0x55), 0);
}

// --- cutting requests from the stream -------------------------------------------

TEST(SimCutting, CutterKeepsIncompleteRequestsUntilTheyAreComplete) {
  // Lengths as the device will know them: a 10-byte and a 5-byte request.
  auto lengthOf = [](uint8_t code) {
    // Only the first byte decides a request's length. kRestOfAvailable makes the cutter take
    // everything pending as one request.
    switch (code) {
      case 0x08: return 10;
      case 0x0D: return 5;
      case 0x55: return 1;
      default: return zelsim::kRestOfAvailable;
    }
  };
  struct Step {
    QByteArray piece;
    std::vector<QByteArray> requests;  // cut after this piece arrived
    QByteArray pending;                // left waiting afterwards
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Example from the second case: 0x0D takes five bytes, 0D 01 02 03 04, and 0x55 takes one. 0x08
  // needs ten bytes but only two remain, so 08 01 stays pending. In the last case the next piece's
  // four zeros complete the ten bytes, and unknown 0x77 then takes 77 01.
  const Case cases[] = {
      {"request split in two",
       {{Bytes({0x08, 1, 2}), {}, Bytes({0x08, 1, 2})},
        {Bytes({3, 4, 5, 6, 7, 8, 9}), {Bytes({0x08, 1, 2, 3, 4, 5, 6, 7, 8, 9})}, {}}}},
      {"several in one piece, last incomplete",
       {{Bytes({0x0D, 1, 2, 3, 4, 0x55, 0x08, 1}), {Bytes({0x0D, 1, 2, 3, 4}), Bytes({0x55})}, Bytes({0x08, 1})}}},
      {"byte by byte",
       {{Bytes({0x0D}), {}, Bytes({0x0D})},
        {Bytes({1}), {}, Bytes({0x0D, 1})},
        {Bytes({2, 3}), {}, Bytes({0x0D, 1, 2, 3})},
        {Bytes({4, 0x55}), {Bytes({0x0D, 1, 2, 3, 4}), Bytes({0x55})}, {}}}},
      {"unknown code takes the rest",
       {{Bytes({0x55, 0x99, 0x55, 0x0D}), {Bytes({0x55}), Bytes({0x99, 0x55, 0x0D})}, {}}}},
      {"completion followed by unknown",
       {{Bytes({0x08, 0, 0, 0, 0, 0}), {}, Bytes({0x08, 0, 0, 0, 0, 0})},
        {Bytes({0, 0, 0, 0, 0x77, 1}), {Bytes({0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes({0x77, 1})}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray pending;
    for (const Step& step : c.steps) {
      pending.append(step.piece);
      // CutRequests removes complete requests from the front of pending and leaves an incomplete
      // tail there. The caller must keep appending to that same buffer, as this loop does with
      // each piece.
      const QList<QByteArray> cut = zelsim::CutRequests(pending, lengthOf);
      std::vector<std::string> got, want;
      for (const QByteArray& r : cut) got.push_back(Hex(r));
      for (const QByteArray& r : step.requests) want.push_back(Hex(r));
      EXPECT_EQ(got, want);
      EXPECT_EQ(Hex(pending), Hex(step.pending));
    }
  }
}

using SimCuttingStream = SimFixture;

TEST_F(SimCuttingStream, RequestsAreCutLoggedAndAnsweredHoweverTheyArrive) {
  struct Write {
    QByteArray bytes;
    std::vector<QByteArray> requests;  // logged once this write has arrived
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;  // each case ends with a known query, so its answer comes last
    QByteArray answers;
  };
  // In the fourth case 0x99 is unknown and swallows 55 12 as its own bytes, so only the later
  // separate 0x55 is answered. In the last case, 02 03 arrives in a new write and starts its own
  // request with unknown code 0x02.
  const Case cases[] = {
      {"two queries in one write",
       {{Bytes({0x55, 0x12}), {Bytes({0x55}), Bytes({0x12})}}},
       kStatus85 + kDefaultVersion},
      {"one query per write",
       {{Bytes({0x12}), {Bytes({0x12})}}, {Bytes({0x55}), {Bytes({0x55})}}, {Bytes({0x12}), {Bytes({0x12})}}},
       kDefaultVersion + kStatus85 + kDefaultVersion},
      {"query then unknown in one write",
       {{Bytes({0x55, 0x99, 1, 2}), {Bytes({0x55}), Bytes({0x99, 1, 2})}}, {Bytes({0x12}), {Bytes({0x12})}}},
       kStatus85 + kDefaultVersion},
      {"unknown takes the queries behind it in the same write",
       {{Bytes({0x99, 0x55, 0x12}), {Bytes({0x99, 0x55, 0x12})}}, {Bytes({0x55}), {Bytes({0x55})}}},
       kStatus85},
      {"unknown split over writes",
       {{Bytes({0x20, 1}), {Bytes({0x20, 1})}}, {Bytes({2, 3}), {Bytes({2, 3})}}, {Bytes({0x55}), {Bytes({0x55})}}},
       kStatus85},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The log is cleared per case so that it holds only this case's requests; otherwise it
    // accumulates across cases.
    sim.ClearLog();
    Client c;
    Connect(c);
    // Right after Connect, the accept count equals this client's connection number.
    const int connection = sim.ConnectionsAccepted();
    std::vector<std::string> want;
    for (const Write& w : tc.writes) {
      c.Send(w.bytes);
      for (const QByteArray& r : w.requests) want.push_back(Hex(r));
      // Wait until this write is logged, so the next one arrives separately.
      ASSERT_TRUE(WaitForLogSize(static_cast<qsizetype>(want.size())));
    }
    // Expect consumes exactly the answers. The following check then requires that nothing else had
    // arrived by that point.
    EXPECT_EQ(c.Expect(tc.answers), Hex(tc.answers));
    EXPECT_EQ(Hex(c.received()), "") << "nothing after the last answer";
    std::vector<std::string> got;
    for (const zelsim::TLoggedRequest& r : sim.Requests()) {
      got.push_back(Hex(r.bytes));
      EXPECT_EQ(r.connection, connection);
    }
    EXPECT_EQ(got, want);
  }
}

// --- misbehaviour ---------------------------------------------------------------

using SimSilence = SimFixture;

TEST_F(SimSilence, SilencedRequestsAreLoggedButNotAnswered) {
  struct Case {
    const char* name;
    void (*setUp)(TSimulator&);
    QByteArray answers;  // to 0x55 then 0x12
  };
  const Case cases[] = {
      {"status silent", [](TSimulator& s) { s.SetFault(zelsim::TFault::Silent(0x55)); }, kDefaultVersion},
      {"version silent", [](TSimulator& s) { s.SetFault(zelsim::TFault::Silent(0x12)); }, kStatus85},
      {"all silent", [](TSimulator& s) { s.SetFault(zelsim::TFault::Silent(std::nullopt)); }, {}},
      {"silence lifted",
       [](TSimulator& s) {
         s.SetFault(zelsim::TFault::Silent(0x55));
         s.ClearFaults(0x55);
       },
       kStatus85 + kDefaultVersion},
  };
  // A script answers even when silent: its reply marks the end of the answers.
  const QByteArray marker("END");
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Global and per-code faults are all cleared, since the previous case may have left a silence
    // in place.
    sim.ClearFaults();
    sim.ClearFaults(0x55);
    sim.ClearFaults(0x12);
    sim.ClearLog();
    tc.setUp(sim);
    // The marker script is set after the case's setup, so even "all silent" lets 0x7E answer.
    // Answers keep request order, so END arriving means any answer to the two queries would
    // already have come.
    sim.SetFault(zelsim::TFault::Answered(0x7E, {TChunk{marker, 0}}));
    Client c;
    Connect(c);
    c.Send(Bytes({0x55}));
    c.Send(Bytes({0x12}));
    c.Send(Bytes({0x7E}));
    EXPECT_EQ(c.Expect(tc.answers + marker), Hex(tc.answers + marker));
    // Silenced requests are still logged, all three in the order sent.
    EXPECT_EQ(sim.RequestCodes(), (QList<uint8_t>{0x55, 0x12, 0x7E}));
  }
}

using SimScripts = SimFixture;

TEST_F(SimScripts, OneShotChunksArriveInOrderThenTheNormalAnswerReturns) {
  // Each TChunk holds bytes plus a hold-back. The four pieces join into a 12-byte reply shaped
  // like a version frame but with non-default values, so the script can be told apart from the
  // normal answer.
  const QList<TChunk> chunks = {TChunk{Bytes({0x0C, 0, 0, 0}), 0}, TChunk{Bytes({0x12, 9, 0, 0}), 30},
                                TChunk{Bytes({1, 2}), 0}, TChunk{Bytes({3, 4}), 40}};
  sim.SetFault(zelsim::TFault::Answered(0x12, chunks));
  Client c;
  Connect(c);
  c.Send(Bytes({0x12}));
  const QByteArray scripted = Bytes({0x0C, 0, 0, 0, 0x12, 9, 0, 0, 1, 2, 3, 4});
  EXPECT_EQ(c.Expect(scripted), Hex(scripted));
  c.Send(Bytes({0x12}));
  // The script was one-shot, so the second query gets the normal answer.
  EXPECT_EQ(c.Expect(kDefaultVersion), Hex(kDefaultVersion)) << "the script was used up";
  EXPECT_EQ(Hex(c.received()), "");
}

TEST_F(SimScripts, QueuedScriptsPlayInTurnAndPersistentOnesUntilCleared) {
  // Two scripts on one code queue up: the first plays "first", and the second plays "sec" then
  // "ond", read together as "second". After both, 0x55 answers normally.
  sim.SetFault(zelsim::TFault::Answered(0x55, {TChunk{"first", 0}}));
  sim.SetFault(zelsim::TFault::Answered(0x55, {TChunk{"sec", 10}, TChunk{"ond", 10}}));
  // The third argument true keeps the script after use. 0x99 has no normal answer, so every reply
  // to it comes from the script.
  sim.SetFault(zelsim::TFault::Answered(0x99, {TChunk{"again", 5}}, true));  // a code without a normal answer
  Client c;
  Connect(c);
  const struct {
    uint8_t code;
    QByteArray answer;
  } exchanges[] = {
      {0x55, "first"}, {0x99, "again"}, {0x55, "second"}, {0x99, "again"}, {0x55, kStatus85}, {0x99, "again"},
  };
  for (const auto& e : exchanges) {
    SCOPED_TRACE(Hex(e.answer));
    c.Send(Bytes({e.code}));
    EXPECT_EQ(c.Expect(e.answer), Hex(e.answer));
  }
  // ClearFaults without a code also removes the persistent 0x99 script.
  sim.ClearFaults();
  c.Send(Bytes({0x99}));
  // Answers keep order, so if the version frame is the first thing received, the 0x99 sent before
  // it got nothing.
  c.Send(Bytes({0x12}));
  EXPECT_EQ(c.Expect(kDefaultVersion), Hex(kDefaultVersion)) << "nothing for 0x99 once cleared";
  // Three 0x99 exchanges in the loop plus the one after clearing.
  EXPECT_EQ(sim.CountRequests(0x99), 4);
}

#ifndef _WIN32
using SimDrops = SimFixture;

TEST_F(SimDrops, CloseEndsTheStreamAndResetFailsTheRead) {
  struct Case {
    const char* name;
    TDrop how;
    bool onRequest;  // else DropNow()
  };
  const Case cases[] = {
      {"close on request", TDrop::Close, true},
      {"reset on request", TDrop::Reset, true},
      {"close now", TDrop::Close, false},
      {"reset now", TDrop::Reset, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    sim.ClearLog();
    const int accepted = sim.ConnectionsAccepted();
    RawClient raw(sim.Port());
    ASSERT_TRUE(raw.connected());
    // The test waits for both the new accept and exactly one open connection, so the previous
    // case's connection has closed and DropNow has a single target.
    ASSERT_TRUE(PumpUntil([&] { return sim.ConnectionsAccepted() == accepted + 1 && sim.OpenConnections() == 1; }));
    if (tc.onRequest) {
      // The fault is set before the request, so the 0x55 triggers the drop instead of an answer.
      sim.SetFault(zelsim::TFault::Dropped(0x55, tc.how));
      ASSERT_TRUE(raw.Send(Bytes({0x55})));
    } else {
      // DropNow acts on the open connection with no request sent, so nothing is logged and the
      // expected count below is 0.
      sim.DropNow(tc.how);
    }
    const RawClient::Outcome out = raw.ReadToEnd(kWaitMs);
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(Hex(out.data), "") << "dropped instead of answering";
    // Close ends the stream with FIN: read returns 0 with no error. Reset sends RST: read fails
    // with ECONNRESET and eof stays false.
    if (tc.how == TDrop::Close) {
      EXPECT_TRUE(out.eof);
      EXPECT_EQ(out.error, 0);
    } else {
      EXPECT_FALSE(out.eof);
      EXPECT_EQ(out.error, ECONNRESET);
    }
    EXPECT_TRUE(PumpUntil([&] { return sim.OpenConnections() == 0; }));
    EXPECT_EQ(sim.CountRequests(0x55), tc.onRequest ? 1 : 0);
  }
  // The drop was one-shot: a new connection gets its answer.
  Client c;
  // A fresh client through the fixture shows the dropped code answers normally again.
  Connect(c);
  c.Send(Bytes({0x55}));
  EXPECT_EQ(c.Expect(kStatus85), Hex(kStatus85));
}
#endif

// --- connections ------------------------------------------------------------------

using SimConnections = SimFixture;

TEST_F(SimConnections, AreNumberedAnsweredOnTheirOwnAndNewestGetsSendNow) {
  {
    // probe becomes connection 1 and leaves without sending. It still counts as accepted, which
    // shifts a to 2 and b to 3.
    Client probe;  // opens and closes without a word
    Connect(probe);
    probe.socket().disconnectFromHost();
  }
  ASSERT_TRUE(PumpUntil([&] { return sim.OpenConnections() == 0; }));
  Client a, b;
  Connect(a);
  Connect(b);
  EXPECT_EQ(sim.ConnectionsAccepted(), 3);
  EXPECT_EQ(sim.OpenConnections(), 2);

  b.Send(Bytes({0x12}));
  EXPECT_EQ(b.Expect(kDefaultVersion), Hex(kDefaultVersion));
  a.Send(Bytes({0x55}));
  EXPECT_EQ(a.Expect(kStatus85), Hex(kStatus85));
  // The log is kept in arrival order across connections: b's 0x12 as connection 3, then a's 0x55
  // as connection 2. Each answer came only on its own socket.
  const QList<zelsim::TLoggedRequest> log = sim.Requests();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].connection, 3);
  EXPECT_EQ(Hex(log[0].bytes), "12");
  EXPECT_EQ(log[1].connection, 2);
  EXPECT_EQ(Hex(log[1].bytes), "55");

  // SendNow goes to the newest open connection, b. Once b closes it goes to a, and with no
  // connection open it returns false.
  EXPECT_TRUE(sim.SendNow("to b"));
  EXPECT_EQ(b.Expect("to b"), Hex("to b"));
  b.socket().disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return sim.OpenConnections() == 1; }));
  EXPECT_TRUE(sim.SendNow("to a"));
  EXPECT_EQ(a.Expect("to a"), Hex("to a"));
  EXPECT_EQ(Hex(b.received()), "");
  a.socket().disconnectFromHost();
  ASSERT_TRUE(PumpUntil([&] { return sim.OpenConnections() == 0; }));
  EXPECT_FALSE(sim.SendNow("nobody"));
}

TEST_F(SimConnections, NotListeningRefusesNewConnectionsButKeepsOpenOnes) {
  Client kept;
  Connect(kept);
  const uint16_t port = sim.Port();
  // Listening stops, but the connection already accepted keeps being served.
  sim.SetListening(false);

  Client refused;
  refused.socket().connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  // The connect must end with ConnectionRefusedError rather than time out, so the port is really
  // closed while not listening.
  ASSERT_TRUE(PumpUntil([&] { return refused.socket().state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(refused.socket().error(), QAbstractSocket::ConnectionRefusedError);

  kept.Send(Bytes({0x55}));
  EXPECT_EQ(kept.Expect(kStatus85), Hex(kStatus85));

  sim.SetListening(true);
  // Listening again reuses the same port, so clients can reconnect to the address they had.
  EXPECT_EQ(sim.Port(), port);
  Client again;
  Connect(again);
  again.Send(Bytes({0x12}));
  EXPECT_EQ(again.Expect(kDefaultVersion), Hex(kDefaultVersion));
  // Only kept and again count; the refused attempt never reached an accept.
  EXPECT_EQ(sim.ConnectionsAccepted(), 2);
}

TEST_F(SimConnections, StreamRepeatsOnTheNewestUntilStopped) {
  Client c;
  Connect(c);
  // "ab" is sent repeatedly to the newest connection every 5 units until a second call with 0
  // stops it. Eight bytes means at least four repeats have arrived.
  sim.SetStream("ab", 5);
  ASSERT_TRUE(c.WaitForBytes(8));
  sim.SetStream("ab", 0);  // stops, whatever the bytes
  // "|" goes out behind every stream byte already sent, so everything before it is stream output.
  ASSERT_TRUE(sim.SendNow("|"));
  ASSERT_TRUE(PumpUntil([&] {
    c.received().append(c.socket().readAll());
    return c.received().endsWith('|');
  }));
  const QByteArray streamed = c.received().chopped(1);
  // The received bytes must be whole "ab" repeats; a stray or torn byte makes the comparison fail.
  EXPECT_EQ(streamed, QByteArray("ab").repeated(streamed.size() / 2)) << streamed.constData();
  c.received().clear();
  // A reply the simulator holds back for ten stream intervals: a stream still
  // running would have put bytes in front of it.
  sim.SetFault(zelsim::TFault::Answered(0x7E, {TChunk{"END", 50}}));
  c.Send(Bytes({0x7E}));
  EXPECT_EQ(c.Expect("END"), Hex("END")) << "no stream bytes after it was stopped";
}

TEST(SimLifecycle, StartFailsOnABusyPortAndStopClosesConnections) {
  TSimulator first;
  ASSERT_TRUE(first.Start());
  TSimulator second;
  EXPECT_FALSE(second.Start(first.Port()));

  Client c;
  ASSERT_TRUE(c.Connect(first.Port()));
  ASSERT_TRUE(PumpUntil([&] { return first.OpenConnections() == 1; }));
  // Stop closes the open connection, which the client sees as UnconnectedState. It also releases
  // the port, as second's later Start on it shows.
  first.Stop();
  EXPECT_TRUE(PumpUntil([&] { return c.socket().state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_FALSE(first.SendNow("x"));

  ASSERT_TRUE(second.Start(first.Port())) << "the port is free again";
  Client d;
  ASSERT_TRUE(d.Connect(second.Port()));
  d.Send(Bytes({0x55}));
  EXPECT_EQ(d.Expect(kStatus85), Hex(kStatus85));
}

// --- blackhole ------------------------------------------------------------------

#ifndef _WIN32
TEST(SimBlackhole, ConnectNeitherSucceedsNorFailsQuickly) {
  // Blackhole opens a loopback port whose connects, per the test name, neither succeed nor fail
  // quickly.
  Blackhole hole;
  ASSERT_TRUE(hole.ok());
  ASSERT_NE(hole.port(), 0);

  // The socket is non-blocking, so connect returns at once with EINPROGRESS instead of waiting.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(hole.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // errno is saved immediately, before the assertion macros run other code.
  const int connectErrno = errno;
  ASSERT_EQ(r, -1);
  EXPECT_EQ(connectErrno, EINPROGRESS);
  pollfd p{fd, POLLOUT, 0};
  // A completed or failed connect would make poll report the socket within 300 ms; 0 means neither
  // happened.
  EXPECT_EQ(::poll(&p, 1, 300), 0) << "the connect completed (or failed) within 300 ms";
  ::close(fd);
}
#endif

}  // namespace

// The request log holds only the requests' own bytes: a device that serves
// connection after connection does not grow by a read buffer each time.
TEST(SimLog, KeepsOnlyTheRequestsOwnBytes) {
  TSimulator sim;
  ASSERT_TRUE(sim.Start());
  constexpr int kConnections = 300;
  // Each round opens a fresh connection, sends one status query and waits for its answer before
  // leaving. That makes 300 separate reads of one byte each.
  for (int i = 0; i < kConnections; ++i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sim.Port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(QByteArray(1, char(0x55)));
    ASSERT_TRUE(s.waitForReadyRead(5000));
    s.disconnectFromHost();
  }
  ASSERT_TRUE(PumpUntil([&] { return sim.Requests().size() == kConnections; }));
  // The bound allows 64 bytes per one-byte entry, 19200 in total.
  EXPECT_LE(sim.LoggedBytes(), qsizetype(kConnections) * 64)
      << "bytes held for " << kConnections << " one-byte requests";
}

// What a device function keeps of a request is the request's bytes alone,
// however much the read that brought it held: a scan request kept per
// screenshot must not hold a read buffer of kilobytes.
TEST(SimLog, FunctionsKeepOnlyTheRequestsOwnBytes) {
  TSimulator sim;
  ASSERT_TRUE(sim.Start());
  // Function<T>() reaches the simulator's scan function. Its ScanRequests keeps every scan request
  // received.
  auto* scan = sim.Function<zelsim::TScanFunction>();
  constexpr int kScans = 20;
  for (int i = 0; i < kScans; ++i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, sim.Port());
    ASSERT_TRUE(s.waitForConnected(5000));
    // A scan of one column at (0,0), 1 x 1, alone in its write.
    s.write(QByteArray::fromHex("08000000000100010000"));
    ASSERT_TRUE(s.waitForReadyRead(5000));
    s.disconnectFromHost();
  }
  ASSERT_TRUE(PumpUntil([&] { return scan->ScanRequests().size() == kScans; }));
  for (const QByteArray& r : scan->ScanRequests()) {
    EXPECT_EQ(r.size(), 10);
    // Capacity, not just size, is checked, so what each stored array actually holds is bounded.
    EXPECT_LE(r.capacity(), 64) << "bytes held for a 10-byte request";
  }
}

// --- a delayed link -------------------------------------------------------------

using SimLatency = SimFixture;

TEST_F(SimLatency, AnswersLeaveAfterTheDelayInOrderWhileTheDeviceKeepsReading) {
  Client c;
  Connect(c);
  // Each answer is delayed by 200, so the time from send to full answer must be at least that.
  sim.SetLatency(200);
  QElapsedTimer took;
  took.start();
  c.Send(Bytes({0x55}));
  ASSERT_EQ(c.Expect(kStatus85), Hex(kStatus85));
  EXPECT_GE(took.elapsed(), 200) << "the answer came before the latency";

  // Each answer 200 to 400 ms late at random: they still come in the order
  // asked, and the device has read every request before the first leaves.
  sim.SetLatency(300, 100);
  QByteArray requests, expected;
  for (int i = 0; i < 30; ++i) {
    // Every third request (i = 0, 3, ...) is a version query and the rest are status queries: ten
    // version and twenty status answers, expected in exactly this interleaving.
    requests.append(char(i % 3 ? 0x55 : 0x12));
    expected.append(i % 3 ? kStatus85 : kDefaultVersion);
  }
  took.restart();
  c.Send(requests);
  // The log already holds the first 0x55, so 1 + 30 entries means all thirty new requests were
  // read.
  ASSERT_TRUE(WaitForLogSize(1 + requests.size()));
  // With every request read and no bytes available yet, the device kept reading while its answers
  // waited out their delays. This holds only if logging finishes within 200 of the send.
  EXPECT_EQ(c.socket().bytesAvailable(), 0) << "an answer left before its delay";
  EXPECT_EQ(c.Expect(expected), Hex(expected));
  EXPECT_GE(took.elapsed(), 200);

  sim.SetLatency(0);
  took.restart();
  c.Send(Bytes({0x55}));
  EXPECT_EQ(c.Expect(kStatus85), Hex(kStatus85));
  // Latency 0 switches the delay off; the single answer must come in under the earlier minimum.
  EXPECT_LT(took.elapsed(), 200) << "without a latency the answer comes at once";
}

// --- the restart after an update ------------------------------------------------

namespace {

// Sends a whole image through `c`, every request acknowledged.
void UploadThrough(Client& c, TUpdateTarget target, const QByteArray& image, const char* name) {
  // After the start request the device sends status 90 first, then status 0. Status 0 also
  // acknowledges every later request.
  const QByteArray clearing = zelsim::Frame(zelsim::StatusRecord(90)), ack = zelsim::Frame(zelsim::StatusRecord(0));
  // The start request code is 0x0C for Pocket and 0x09 for any other target, together with the
  // image size.
  c.Send(StartRequest(target == TUpdateTarget::Pocket ? 0x0C : 0x09, uint64_t(image.size())));
  ASSERT_EQ(c.Expect(clearing), Hex(clearing));
  ASSERT_EQ(c.Expect(ack), Hex(ack));
  TUploadRequests requests(target, image, name);
  // TUploadRequests splits the image into requests, and the loop runs until BytesSent covers the
  // image. Each request waits for its acknowledgement before the next is sent.
  while (requests.BytesSent() < image.size()) {
    bool caption = false;
    c.Send(requests.Next(&caption));
    ASSERT_EQ(c.Expect(ack), Hex(ack));
  }
}

// Connects `c` as soon as the device accepts again.
bool ConnectWhenBack(Client& c, uint16_t port, int timeoutMs) {
  return PumpUntil(
      [&] {
        QTcpSocket& s = c.socket();
        // Whenever the socket is back in UnconnectedState, for example after a refusal, a new
        // connect starts. Retries continue until the device listens again or timeoutMs passes.
        if (s.state() == QAbstractSocket::UnconnectedState)
          s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        return s.state() == QAbstractSocket::ConnectedState;
      },
      timeoutMs);
}

}  // namespace

TEST(SimRestart, AfterACompleteImageTheDeviceClosesRefusesThenComesBackWithItsVersion) {
  using zelsim::TAfterUpdate;
  // A default TVersions holds the starting versions, and every expected result below is built from
  // it.
  const zelsim::TVersions old;  // LAN V03, firmware V109
  // Worked cases: ZELPOCKETB turns firmware 0x0109 into 0x010B, while Z is no digit and leaves it
  // alone. A given LAN value 0x07 is taken as is; with none given, LAN goes from 0x03 to 0x04.
  // TAfterUpdate::Old keeps every version despite a complete image.
  const struct {
    const char* what;
    TUpdateTarget target;
    const char* name;
    zelsim::TRestartPlan plan;
    zelsim::TVersions after;
  } cases[] = {
      {"firmware: the name's version character becomes its last digit",
       TUpdateTarget::Pocket,
       "ZELPOCKETB.RPD",
       {true, 1000, TAfterUpdate::New, std::nullopt},
       {old.lan, old.device, 0x010B}},
      {"firmware: a version character that is no digit changes nothing",
       TUpdateTarget::Pocket,
       "ZELPOCKETZ.RPD",
       {true, 1000, TAfterUpdate::New, std::nullopt},
       old},
      {"LAN driver: the one given",
       TUpdateTarget::Lan,
       "ZELLANDRV7.BIN",
       {true, 1000, TAfterUpdate::New, 0x07},
       {0x07, old.device, old.firmware}},
      {"LAN driver: one above without one given",
       TUpdateTarget::Lan,
       "ZELLANDRV7.BIN",
       {true, 1000, TAfterUpdate::New, std::nullopt},
       {0x04, old.device, old.firmware}},
      {"the update did not take",
       TUpdateTarget::Pocket,
       "ZELPOCKETB.RPD",
       {true, 1000, TAfterUpdate::Old, std::nullopt},
       old},
  };
  const QByteArray image(700, '\x42');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh simulator, so restart counts and versions start from scratch.
    TSimulator sim;
    ASSERT_TRUE(sim.Start());
    const uint16_t port = sim.Port();
    sim.Function<zelsim::TUploadFunction>()->SetRestart(c.plan);
    Client up;
    ASSERT_TRUE(up.Connect(port));
    UploadThrough(up, c.target, image, c.name);
    ASSERT_TRUE(PumpUntil([&] { return up.socket().state() == QAbstractSocket::UnconnectedState; }))
        << "the device closes the link after the last acknowledgement";
    EXPECT_EQ(sim.Function<zelsim::TUploadFunction>()->Restarts(), 1);

    Client refused;
    refused.socket().connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(PumpUntil([&] { return refused.socket().state() == QAbstractSocket::UnconnectedState; }));
    // Right after the close the port refuses connects, which marks the restart under way.
    EXPECT_EQ(refused.socket().error(), QAbstractSocket::ConnectionRefusedError) << "refused while it restarts";

    Client back;
    ASSERT_TRUE(ConnectWhenBack(back, port, kWaitMs));
    back.Send(Bytes({0x12}));
    const QByteArray version = zelsim::Frame(zelsim::VersionRecord(c.after.lan, c.after.device, c.after.firmware));
    EXPECT_EQ(back.Expect(version), Hex(version));
    // Whatever version the device reports afterwards, Image() holds exactly the 700 bytes
    // received.
    EXPECT_EQ(sim.Function<zelsim::TUploadFunction>()->Image(), image);
  }
}

TEST(SimRestart, NeverComesBackWhenToldAndNeverRestartsUnlessToldTo) {
  const QByteArray image(300, '\x42');
  {
    TSimulator sim;
    ASSERT_TRUE(sim.Start());
    // With TAfterUpdate::Never the device closes and does not listen again. A 500 ms retry window
    // must end without a connection.
    sim.Function<zelsim::TUploadFunction>()->SetRestart({true, 0, zelsim::TAfterUpdate::Never, std::nullopt});
    Client up;
    ASSERT_TRUE(up.Connect(sim.Port()));
    UploadThrough(up, TUpdateTarget::Pocket, image, "ZELPOCKETB.RPD");
    ASSERT_TRUE(PumpUntil([&] { return up.socket().state() == QAbstractSocket::UnconnectedState; }));
    Client again;
    EXPECT_FALSE(ConnectWhenBack(again, sim.Port(), 500)) << "back although told never to come back";
  }
  {
    // The in-process default: the device keeps the link and its versions.
    TSimulator sim;
    ASSERT_TRUE(sim.Start());
    Client up;
    ASSERT_TRUE(up.Connect(sim.Port()));
    UploadThrough(up, TUpdateTarget::Pocket, image, "ZELPOCKETB.RPD");
    up.Send(Bytes({0x12}));
    EXPECT_EQ(up.Expect(kDefaultVersion), Hex(kDefaultVersion));
    // Without SetRestart, a complete upload changes nothing: the link stays open, versions stay at
    // their defaults, there is no restart and only one accept.
    EXPECT_EQ(sim.Function<zelsim::TUploadFunction>()->Restarts(), 0);
    EXPECT_EQ(sim.ConnectionsAccepted(), 1);
  }
}

TEST(SimRestart, TheRestartFollowsTheLastAnswerThroughADelayedLink) {
  TSimulator sim;
  ASSERT_TRUE(sim.Start());
  // Each answer is delayed by 10 to 50, so the restart has to come after the last acknowledgement,
  // which is itself delayed.
  sim.SetLatency(30, 20);
  sim.Function<zelsim::TUploadFunction>()->SetRestart({true, 200, zelsim::TAfterUpdate::New, std::nullopt});
  Client up;
  ASSERT_TRUE(up.Connect(sim.Port()));
  UploadThrough(up, TUpdateTarget::Pocket, QByteArray(1000, '\x42'), "ZELPOCKETC.RPD");
  ASSERT_TRUE(PumpUntil([&] { return up.socket().state() == QAbstractSocket::UnconnectedState; }));
  Client back;
  ASSERT_TRUE(ConnectWhenBack(back, sim.Port(), kWaitMs));
  back.Send(Bytes({0x12}));
  // Firmware 0x010C comes from the C in the image name.
  const QByteArray version = zelsim::Frame(zelsim::VersionRecord(0x03, 0x0A1B, 0x010C));
  EXPECT_EQ(back.Expect(version), Hex(version));
}

#ifndef _WIN32
// A client that sends request after request and never reads an answer: the
// device stops reading while its answers cannot leave, as its own buffers
// would, so what it holds for the connection stays bounded and the client's
// sending stops.
TEST(SimMemory, AClientThatDoesNotReadCannotFillTheDevice) {
  TSimulator sim;
  ASSERT_TRUE(sim.Start());
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // A 4096-byte receive buffer leaves little room for the answers this client never reads. It is
  // set before connect so that it applies to the connection.
  const int small = 4096;  // little room for answers on the client's side
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(sim.Port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  // Each 4096-byte block holds 4096 one-byte requests, which call for 32768 bytes of answers.
  const QByteArray requests(4096, char(0x55));  // status queries, 8 bytes of answer each
  // 16 << 20 is 16777216 bytes at most, within 120 s overall.
  constexpr qint64 kMost = 16 << 20;
  qint64 sent = 0;
  bool stalled = false;
  const QDeadlineTimer bound(120000);
  while (sent < kMost && !bound.hasExpired()) {
    pollfd ready{fd, POLLOUT, 0};
    // Two seconds without POLLOUT counts as the device having stopped taking bytes.
    if (::poll(&ready, 1, 2000) == 0) {
      stalled = true;  // the device takes no more
      break;
    }
    const ssize_t n = ::send(fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL);
    if (n > 0) sent += n;
    // A send that fails with EAGAIN despite POLLOUT is tolerated; any other error fails the test.
    ASSERT_TRUE(n > 0 || errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
  }
  // The device has handled what it will: every request sent, or none for a while.
  int handled = -1;
  QElapsedTimer unchanged;
  unchanged.start();
  ASSERT_TRUE(PumpUntil(
      [&] {
        // Requests are one byte each, so the 0x55 count equals the bytes handled. The wait ends
        // when all sent bytes are handled or the count has not moved for a second.
        const int now = sim.CountRequests(0x55);
        if (now != handled) {
          handled = now;
          unchanged.restart();
        }
        return now == sent || unchanged.hasExpired(1000);
      },
      60000));
  // Read before close, while the connection and its buffers still exist.
  const qsizetype held = sim.BufferedBytes();
  ::close(fd);
  EXPECT_TRUE(stalled) << sent << " bytes of requests taken without a pause";
  // At most 512 KiB may be held, against as much as 16 MiB offered.
  EXPECT_LE(held, qsizetype(512 * 1024)) << "bytes held for one connection";
  EXPECT_GT(handled, 0);
}
#endif
