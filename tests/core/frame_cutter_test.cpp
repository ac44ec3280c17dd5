// Cutting the received byte stream into frames.
#include "core/frames/FrameCutter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <random>

namespace {

// The first two bytes hold the total length, header included, low byte first. For example, 300 =
// 0x012C gives f[0] = 0x2C and f[1] = 0x01. Bytes 2 and 3 are zero.
QByteArray MakeFrame(int totalLength, char fill) {
  QByteArray f(totalLength, fill);
  f[0] = char(totalLength & 0xFF);
  f[1] = char((totalLength >> 8) & 0xFF);
  f[2] = 0;
  f[3] = 0;
  return f;
}

// Plays the transfer: every read lands in one fixed buffer of MAX_FRAME_LENGTH bytes, and the
// payloads and outcomes are recorded in order.
struct Feeder {
  uint8_t buffer[MAX_FRAME_LENGTH] = {};
  TLinkState st;
  QList<QByteArray> payloads;
  QList<TCutOutcome> outcomes;

  // The cutter works only while Busy is set; a bad length clears it.
  Feeder() { st.Busy = true; }
  // What one read does: append, then cut. A call ending on a frame boundary
  // starts the next read afresh, as the transfer does.
  TCutOutcome Read(const QByteArray& bytes) {
    // Drained means the last read ended on a frame boundary, so the next read starts at the
    // buffer's front with no length known yet.
    if (!outcomes.isEmpty() && outcomes.last() == TCutOutcome::Drained) {
      st.BytesReceived = 0;  // a new transfer call starts afresh
      st.FrameLength = 0;
    }
    std::memcpy(buffer + st.BytesReceived, bytes.constData(), size_t(bytes.size()));
    st.BytesReceived += int32_t(bytes.size());
    const TCutOutcome o = CutFrames(buffer, st, [&](const uint8_t* p, int32_t len) {
      // Every payload, including the second of one read, must start at buffer + 4. So the bytes
      // after a frame are moved to the front before the next frame is handed on.
      EXPECT_EQ(p, buffer + 4) << "payload handed on in place";
      payloads << QByteArray(reinterpret_cast<const char*>(p), len);
    });
    outcomes << o;
    return o;
  }
};

QList<QByteArray> PayloadsOf(const QList<QByteArray>& frames) {
  QList<QByteArray> out;
  // This drops the 4-byte header, which leaves what the cutter should hand on.
  for (const auto& f : frames) out << f.mid(4);
  return out;
}

}  // namespace

TEST(FrameCutter, ResultDoesNotDependOnHowTheStreamIsCut) {
  const QList<QByteArray> frames = {MakeFrame(8, 'a'), MakeFrame(12, 'b'), MakeFrame(4, 'x'), MakeFrame(300, 'c'),
                                    MakeFrame(5, 'd')};
  QByteArray stream;
  for (const auto& f : frames) stream += f;
  const auto expected = PayloadsOf(frames);

  // Every single cut point, and many random cuttings.
  for (int cut = 0; cut <= stream.size(); ++cut) {
    Feeder f;
    if (cut > 0) f.Read(stream.left(cut));
    if (cut < stream.size()) f.Read(stream.mid(cut));
    EXPECT_EQ(f.payloads, expected) << "cut at " << cut;
    // The stream ends on a frame boundary, so the last read must always drain.
    EXPECT_EQ(f.outcomes.last(), TCutOutcome::Drained);
  }
  // The fixed seed makes the 200 random cuttings the same on every run.
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    Feeder f;
    int pos = 0;
    while (pos < stream.size()) {
      // Pieces are 1 to 20 bytes long; mid() clips the last piece to what is left.
      const int n = std::uniform_int_distribution<int>(1, 20)(rng);
      f.Read(stream.mid(pos, n));
      pos += n;
    }
    EXPECT_EQ(f.payloads, expected) << "round " << round;
  }
}

TEST(FrameCutter, TwoFramesInOneReadAreDispatchedInOrderBeforeTheBufferMoves) {
  Feeder f;
  const QByteArray a = MakeFrame(8, 'a'), b = MakeFrame(10, 'b');
  EXPECT_EQ(f.Read(a + b), TCutOutcome::Drained);
  EXPECT_EQ(f.payloads, PayloadsOf({a, b}));
  EXPECT_EQ(f.st.BytesReceived, 0);
  EXPECT_EQ(f.st.FrameLength, 0) << "the next read starts with a length field";
}

TEST(FrameCutter, SplitInsideTheLengthFieldWaitsForTheSecondByte) {
  Feeder f;
  // 0x0104 is 260. Its first byte alone would read as 4, so a one-byte length must never be acted
  // on.
  const QByteArray a = MakeFrame(0x0104, 'a');  // length 260: the high byte matters
  EXPECT_EQ(f.Read(a.left(1)), TCutOutcome::NeedMore);
  EXPECT_EQ(f.st.FrameLength, 0) << "one byte is never read as a length";
  EXPECT_EQ(f.Read(a.mid(1)), TCutOutcome::Drained);
  EXPECT_EQ(f.payloads, PayloadsOf({a}));
}

TEST(FrameCutter, LengthLimits) {
  struct Case {
    int length;
    bool accepted;
  };
  // A length of 4 is a header with an empty payload, and it is accepted. Anything shorter, or
  // above MAX_FRAME_LENGTH, is refused.
  for (const Case c : {Case{MAX_FRAME_LENGTH, true}, Case{MAX_FRAME_LENGTH + 1, false}, Case{4, true}, Case{3, false},
                       Case{1, false}, Case{0, false}, Case{0xFFFF, false}}) {
    Feeder f;
    // For a refused length only 8 bytes are built and then given the bad length field. The cutter
    // must decide from the field alone, not from the bytes present.
    QByteArray frame = MakeFrame(c.accepted ? c.length : 8, 'z');
    frame[0] = char(c.length & 0xFF);
    frame[1] = char(c.length >> 8);
    const TCutOutcome o = f.Read(frame);
    if (c.accepted) {
      EXPECT_EQ(o, TCutOutcome::Drained) << c.length;
      ASSERT_EQ(f.payloads.size(), 1) << c.length;
      EXPECT_EQ(f.payloads[0].size(), c.length - 4);
      EXPECT_TRUE(f.st.Busy);
    } else {
      EXPECT_EQ(o, TCutOutcome::BadLength) << c.length;
      EXPECT_TRUE(f.payloads.isEmpty()) << c.length;
      // A bad length also clears Busy, which ends the exchange.
      EXPECT_FALSE(f.st.Busy) << c.length;
    }
  }
}

TEST(FrameCutter, HandlerThatClearsBusyStopsLaterFrames) {
  Feeder f;
  int calls = 0;
  QByteArray two = MakeFrame(8, 'a') + MakeFrame(8, 'b');
  std::memcpy(f.buffer, two.constData(), size_t(two.size()));
  f.st.BytesReceived = int32_t(two.size());
  // The handler ends the exchange on the first frame, so the second frame, already in the buffer,
  // must not be handed on.
  const TCutOutcome o = CutFrames(f.buffer, f.st, [&](const uint8_t*, int32_t) {
    ++calls;
    f.st.Busy = false;
  });
  EXPECT_EQ(o, TCutOutcome::Stopped);
  EXPECT_EQ(calls, 1);
}

TEST(FrameCutter, NestedRestartOfTheBufferIsNotCompactedAgain) {
  Feeder f;
  QByteArray two = MakeFrame(8, 'a') + MakeFrame(8, 'b');
  std::memcpy(f.buffer, two.constData(), size_t(two.size()));
  f.st.BytesReceived = int32_t(two.size());
  int calls = 0;
  // The handler resets the counters as a new exchange would. The cutter must then stop and leave
  // that state alone rather than moving the old remainder over it.
  const TCutOutcome o = CutFrames(f.buffer, f.st, [&](const uint8_t*, int32_t) {
    ++calls;
    f.st.BytesReceived = 0;  // another exchange started from inside the handler
    f.st.FrameLength = 0;
  });
  EXPECT_EQ(o, TCutOutcome::Stopped);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.st.BytesReceived, 0);
}

// Frames cut out of one read are taken as out of reads of their own: the
// step between two frames sees the first one's answer alone, whatever the
// next one would set; a step that ends the exchange leaves the rest.
TEST(FrameCutter, TheStepBetweenFramesSeesEachFramesAnswerInTurn) {
  struct Case {
    const char* what;
    bool endsAfterFirst;
    QList<char> seen;  // what each step between frames saw
    int handled;
    TCutOutcome outcome;
  };
  // With three frames, the step runs twice, between a and b and between b and c, seeing 'a' then
  // 'b'. If the first step ends the exchange, only one frame is handled.
  const Case cases[] = {
      {"goes on", false, {'a', 'b'}, 3, TCutOutcome::Drained},
      {"ends after the first", true, {'a'}, 1, TCutOutcome::Stopped},
  };
  for (const Case& c : cases) {
    Feeder f;
    const QByteArray three = MakeFrame(8, 'a') + MakeFrame(8, 'b') + MakeFrame(8, 'c');
    std::memcpy(f.buffer, three.constData(), size_t(three.size()));
    f.st.BytesReceived = int32_t(three.size());
    char answer = 0;
    int handled = 0;
    QList<char> seen;
    const TCutOutcome o = CutFrames(
        f.buffer, f.st,
        [&](const uint8_t* p, int32_t) {
          // p[0] is the frame's fill character, so answer records which frame came last.
          answer = char(p[0]);
          ++handled;
        },
        [&] {
          seen << answer;
          if (c.endsAfterFirst) f.st.Busy = false;
        });
    EXPECT_EQ(seen, c.seen) << c.what;
    EXPECT_EQ(handled, c.handled) << c.what;
    EXPECT_EQ(o, c.outcome) << c.what;
  }
}
