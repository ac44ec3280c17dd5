// The slot runs' steps without a link: what a slot message does to the
// table, and what follows each answer of a read or a store run.
#include "Answers.h"
#include "core/Bytes.h"
#include "ops/SlotSteps.h"

#include <gtest/gtest.h>

namespace {

QByteArray SlotMessage(uint32_t slot, char fill, int size = SLOT_MESSAGE_SIZE) {
  QByteArray m = QByteArray(4, '\0');
  m[0] = char(GEN_SLOT);
  AppendLE32(m, slot);
  m.append(QByteArray(size - 8, fill));
  return m;
}

}  // namespace

TEST(SlotSteps, AMessageFillsItsSlotAndNothingElse) {
  QByteArray table(SLOT_TABLE_SIZE, '\x11');
  const struct {
    const char* name;
    QByteArray message;
    bool sizeOk;
    int slot;
  } cases[] = {
      {"slot 5", SlotMessage(5, 'A'), true, 5},
      {"slot 63", SlotMessage(63, 'B'), true, 63},
      {"slot 0 names none", SlotMessage(0, 'C'), true, 0},
      {"slot 64 names none", SlotMessage(64, 'D'), true, 0},
      {"too short", SlotMessage(6, 'E', SLOT_MESSAGE_SIZE - 1), false, 0},
      {"too long", SlotMessage(6, 'E', SLOT_MESSAGE_SIZE + 4), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TSlotTaken taken =
        TakeSlotMessage(table, reinterpret_cast<const uint8_t*>(c.message.constData()), int32_t(c.message.size()));
    EXPECT_EQ(taken.sizeOk, c.sizeOk);
    EXPECT_EQ(taken.slot, c.slot);
  }
  QByteArray want(SLOT_TABLE_SIZE, '\x11');
  want.replace(SlotOffset(5), SLOT_RECEIVED_SIZE, QByteArray(SLOT_RECEIVED_SIZE, 'A'));
  want.replace(SlotOffset(63), SLOT_RECEIVED_SIZE, QByteArray(SLOT_RECEIVED_SIZE, 'B'));
  EXPECT_EQ(table, want) << "bytes 248 to 255 of an entry keep their value";
}

TEST(SlotSteps, ReadAndStoreRunsEndAfterSlot63OrAtTheFirstFailure) {
  EXPECT_EQ(SlotReadAfterReply(Answer(STATUS_OK), 1).request, ReadSlotRequest());
  EXPECT_EQ(SlotReadAfterReply(Answer(STATUS_OK), 63).Text(), QByteArray("Read from ZEL74!"));
  EXPECT_EQ(SlotReadAfterReply(Answer(REPLY_WAITING, false), 9).Message(),
            QStringLiteral("Error on reading! The device did not answer slot 9 as expected; read again."));

  const QByteArray table(SLOT_TABLE_SIZE, '\x42');
  const TSlotStore write(&table), clear(nullptr), some(&table, {4, 30}), none(&table, {});
  EXPECT_EQ(write.First(), 1);
  EXPECT_EQ(some.First(), 4);
  EXPECT_EQ(none.First(), 0) << "nothing to store";
  EXPECT_EQ(some.Count(), 2);
  EXPECT_EQ(write.Request(2), WriteSlotRequest(2, QByteArray(SLOT_RECORD_SIZE, '\x42')));
  EXPECT_EQ(clear.Request(2), ClearSlotRequest(2));
  const struct {
    const TSlotStore& store;
    int32_t reply;
    int slot;
    TStep::Kind kind;
    QByteArray text;
    int next = 0;  // Send: the slot whose request follows
  } cases[] = {
      {write, STATUS_OK, 1, TStep::Send, {}, 2},
      {write, STATUS_OK, 63, TStep::Done, "63 slots written"},
      {write, 4, 7, TStep::Failed, "Error on saving!"},
      {write, REPLY_TIMEOUT, 1, TStep::Failed, "Error on saving!"},
      {clear, STATUS_OK, 62, TStep::Send, {}, 63},
      {clear, STATUS_OK, 63, TStep::Done, "63 slots cleared"},
      {clear, STATUS_BUSY, 3, TStep::Failed, "Fehler beim Speichern!"},
      {some, STATUS_OK, 4, TStep::Send, {}, 30},
      {some, STATUS_OK, 30, TStep::Done, "63 slots written"},
      {some, 4, 4, TStep::Failed, "Error on saving!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const TStep step = c.store.AfterReply(Answer(c.reply), c.slot);
    EXPECT_EQ(step.kind, c.kind);
    if (step.kind == TStep::Send) {
      EXPECT_EQ(step.request, c.store.Request(c.next));
    } else {
      EXPECT_EQ(step.Text(), c.text);
    }
  }
}

// The window's lenient read walked exchange by exchange against a device
// that answers in order: a record is filed under the slot it names
// whenever it comes and answers the exchange it comes in; after a late
// answer the device is one exchange behind, and the last record is waited
// for after the last exchange. The read is complete unless some slot's
// record never came.
TEST(SlotSteps, TheLenientReadFilesEveryRecordUnderItsSlotAndGoesOn) {
  struct Case {
    const char* what;
    int late;       // from this slot on the device answers one exchange behind (0: never)
    int never;      // this slot's record never comes (0: none)
    int nameless;   // this slot is answered by a record naming no slot (0: none)
    int exchanges;  // how many exchanges the read waits through, the one after the last included
    TStep::Kind end;
    QByteArray text;
  };
  const QByteArray done = "Read from ZEL74!";
  const Case cases[] = {
      {"every slot in time", 0, 0, 0, 63, TStep::Done, done},
      {"slot 3 late, the rest behind it", 3, 0, 0, 64, TStep::Done, done},
      {"slot 7 never", 0, 7, 0, 63, TStep::Failed, "Read from ZEL74 not completed: slot 7 did not answer."},
      {"slot 9 answered by a record naming none", 0, 0, 9, 63, TStep::Failed,
       "Read from ZEL74 not completed: slot 9 did not answer."},
      {"slot 3 late, slot 63 never", 3, 63, 0, 64, TStep::Failed,
       "Read from ZEL74 not completed: slot 63 did not answer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray table;
    QList<int> taken;
    TSlotReadOperation::TOptions options;
    options.strict = false;
    options.taken = [&](int slot, const uint8_t*) { taken << slot; };
    TSlotReadOperation read(table, options);
    TLinkState st;
    const auto give = [&](int slot) {
      const QByteArray m = SlotMessage(uint32_t(slot), char('A' + slot % 26));
      read.Slot(st, reinterpret_cast<const uint8_t*>(m.constData()), int32_t(m.size()));
    };
    TStep step = read.First(st);
    int exchange = 0;
    while (!step.Ends()) {
      ++exchange;
      ASSERT_LE(exchange, SLOT_COUNT + 1);
      if (step.kind == TStep::Send) st = Answer(REPLY_WAITING);
      EXPECT_EQ(read.Next(st).kind, TStep::Wait);
      // The record this exchange gets: its own; none for the late slot's
      // own, and the one before for every later one (0: none).
      int record = exchange;
      if (c.late && exchange >= c.late) record = exchange == c.late ? 0 : exchange - 1;
      if (exchange == c.nameless) {
        give(64);
      } else if (record >= 1 && record <= SLOT_COUNT && record != c.never) {
        give(record);
      } else {
        st.Busy = false;  // the watchdog
        st.ReplyCode = REPLY_TIMEOUT;
      }
      step = read.Next(st);
    }
    EXPECT_EQ(exchange, c.exchanges);
    EXPECT_EQ(step.kind, c.end);
    EXPECT_EQ(step.Text(), c.text);
    for (int slot = 1; slot <= SLOT_COUNT; ++slot) {
      const bool came = slot != c.never && slot != c.nameless;
      EXPECT_EQ(table.mid(SlotOffset(slot), SLOT_RECEIVED_SIZE),
                came ? QByteArray(SLOT_RECEIVED_SIZE, char('A' + slot % 26)) : QByteArray(SLOT_RECEIVED_SIZE, '\0'))
          << "slot " << slot;
    }
    EXPECT_EQ(taken.size(), SLOT_COUNT - (c.never ? 1 : 0) - (c.nameless ? 1 : 0));
  }
}
