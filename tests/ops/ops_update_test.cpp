// The upload's steps without a link: the start's answer, each answer of the
// stop-and-wait, and a whole run walked answer by answer.
#include "Answers.h"
#include "core/Timings.h"
#include "ops/UploadSteps.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

const QByteArray kImage(300, '\x5A');

}  // namespace

TEST(UploadSteps, OnlyAClearingDeviceAcceptsTheStart) {
  for (const int32_t reply : {int32_t(STATUS_OK), int32_t(STATUS_BUSY), 3, REPLY_TIMEOUT}) {
    TUploadRun run(TUpdateTarget::Lan, kImage, "ZELLAN_V03.BIN", REQ_UPDATE_LAN);
    TLinkState st = Answer(reply);
    EXPECT_FALSE(run.AfterStart(st)) << reply;
    EXPECT_EQ(st.ReplyCode, REPLY_START_REFUSED);
    // The refusal is reported as the device's code 4.
    EXPECT_EQ(run.AfterReply(st).Text(), QByteArray("NACK_RX_Queue: Configuration can not be saved!"));
  }
  TUploadRun run(TUpdateTarget::Lan, kImage, "ZELLAN_V03.BIN", REQ_UPDATE_LAN);
  TLinkState st = Answer(STATUS_FACTORY);
  EXPECT_TRUE(run.AfterStart(st));
  EXPECT_EQ(st.ReplyCode, REPLY_WAITING);
  EXPECT_EQ(run.StartRequest(), QByteArray::fromHex("092c010000"));
}

TEST(UploadSteps, EachAnswerLeadsToItsStep) {
  const struct {
    const char* name;
    TLinkState answer;
    TStep::Kind kind;
    QByteArray text;
  } cases[] = {
      {"exchange ended", Answer(STATUS_OK, false), TStep::Failed, "File cannot be loaded into ZEL!"},
      {"still working", Answer(STATUS_BUSY), TStep::Wait, {}},
      {"acknowledged", Answer(STATUS_OK), TStep::Send, {}},
      {"code 1", Answer(1), TStep::Failed, "NACK_TX_Port: Data can not be sent to external task!"},
      {"code 2", Answer(2), TStep::Failed, "NACK_TX_Queue: Data can not be sent to external task!"},
      {"code 3", Answer(3), TStep::Failed, "NACK_TX_Memory: Data can not be sent to external task!"},
      {"code 5", Answer(5), TStep::Failed, "NACK_RX_Time: Timeout at transfer!"},
      {"code 6", Answer(6), TStep::Failed, "NACK_RX_Data: Data failure at transfer!"},
      {"clearing again", Answer(STATUS_FACTORY), TStep::Failed, "Exception caused by device driver!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUploadRun run(TUpdateTarget::Lan, kImage, "ZELLAN_V03.BIN", REQ_UPDATE_LAN);
    const TStep step = run.AfterReply(c.answer);
    EXPECT_EQ(step.kind, c.kind);
    if (step.Ends()) {
      EXPECT_EQ(step.Text(), c.text);
    }
  }
}

TEST(UploadSteps, AWholeRunSendsEveryByteOnceAndEndsDone) {
  for (const auto& [target, name] :
       {std::pair{TUpdateTarget::Lan, "ZELLAN_V03.BIN"}, std::pair{TUpdateTarget::Pocket, "ZEL74_V119.RPD"}}) {
    TUploadRun run(target, kImage, name, target == TUpdateTarget::Lan ? REQ_UPDATE_LAN : REQ_UPDATE_POCKET);
    int requests = 0;
    TStep step = run.AfterReply(Answer(STATUS_OK));
    while (step.kind == TStep::Send) {
      ++requests;
      EXPECT_GE(uint8_t(step.request[0]), 0x80) << "every request is led by a sequence byte";
      // The device still working in between changes nothing.
      EXPECT_EQ(run.AfterReply(Answer(STATUS_BUSY)).kind, TStep::Wait);
      step = run.AfterReply(Answer(STATUS_OK));
      ASSERT_LT(requests, 100);
    }
    EXPECT_EQ(step.kind, TStep::Done);
    EXPECT_EQ(step.Text(), QByteArray("File transfer finished successfully!"));
    // Whole blocks go out, the last one filled up.
    EXPECT_EQ(run.Acknowledged(), 512);
    // LAN: 256 bytes a request; Pocket: three name words first, 256 bytes a request.
    EXPECT_EQ(requests, target == TUpdateTarget::Lan ? 2 : 5);
  }
}

// What is sent is the file as it was taken at Start: a byte changed before
// it was read stops the upload before its last block; a byte changed after
// it went out changes nothing the device gets.
TEST(UploadSteps, AFileChangedSinceStartNeverGoesOutWhole) {
  const QByteArray original(1000, 'a');
  const QByteArray checksum = QCryptographicHash::hash(original, UPLOAD_CHECKSUM);
  const struct {
    const char* name;
    qsizetype at;  // the byte changed once the first block is out; -1: none
    TStep::Kind end;
    int requests;  // data requests built
  } cases[] = {
      {"unchanged", -1, TStep::Done, 4},
      {"a byte already sent", 10, TStep::Done, 4},
      {"a byte of the second block", 300, TStep::Failed, 3},
      {"a byte of the last block", 999, TStep::Failed, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = original;
    QBuffer file(&bytes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TUploadRun run(TUpdateTarget::Lan, &file, uint64_t(original.size()), "ZELLAN_V03.BIN", REQ_UPDATE_LAN, checksum);
    TStep step = run.AfterReply(Answer(STATUS_OK));
    int requests = 0;
    while (step.kind == TStep::Send) {
      if (++requests == 1 && c.at >= 0) bytes[c.at] = 'b';
      step = run.AfterReply(Answer(STATUS_OK));
      ASSERT_LT(requests, 10);
    }
    EXPECT_EQ(step.kind, c.end);
    EXPECT_EQ(requests, c.requests) << "the last block is never sent of a changed file";
    if (c.end == TStep::Failed) {
      EXPECT_EQ(step.outcome, TOutcome::UploadFileChanged);
      EXPECT_TRUE(run.Changed());
    }
  }
}

// A device may say "still working" (85) to one request for a total time;
// the first such answer after it ends the upload as the watchdog does. Each
// request has the total anew.
TEST(UploadSteps, StillWorkingIsGivenItsTotalForEachRequest) {
  struct TView : IUploadView {
    int working = 0;
    void Working() override { ++working; }
  } view;
  TTimings t;
  t.workingTotal = 30;
  SetTimings(t);
  struct TRestore {
    ~TRestore() { SetTimings(TTimings{}); }
  } restore;
  TUploadRun run(TUpdateTarget::Lan, kImage, "ZELLAN_V03.BIN", REQ_UPDATE_LAN);
  TUploadOperation op(run, view);
  TLinkState st;
  ASSERT_EQ(op.First(st).kind, TStep::Send);
  auto answer = [&](int32_t code) {
    st = Answer(code);
    return op.Next(st);
  };
  ASSERT_EQ(answer(STATUS_FACTORY).kind, TStep::Wait);  // clearing
  ASSERT_EQ(answer(STATUS_OK).kind, TStep::Send);       // the first block
  ASSERT_EQ(answer(STATUS_BUSY).kind, TStep::Wait);
  QElapsedTimer since;
  since.start();
  while (!since.hasExpired(t.workingTotal)) {
  }
  // Acknowledged after all: the next request has its own total.
  ASSERT_EQ(answer(STATUS_OK).kind, TStep::Send);
  EXPECT_EQ(answer(STATUS_BUSY).kind, TStep::Wait);
  TStep step = answer(STATUS_BUSY);
  QDeadlineTimer bound(5000);
  while (step.kind == TStep::Wait && !bound.hasExpired()) step = answer(STATUS_BUSY);
  EXPECT_EQ(step.kind, TStep::Failed);
  EXPECT_EQ(step.Text(), QByteArray("Timeout: Device doesn't respond!"));
  EXPECT_EQ(st.ReplyCode, REPLY_TIMEOUT);
  EXPECT_GE(view.working, 2);
}
