/*
 * Simulates the device's memory slots: 63 records of 256 bytes, filled with generated test
 * content, served by read requests and replaced by write requests. RequestLength tells the framing
 * how many bytes a pending request takes. Handle then picks the slot and passes it to Read or
 * Write. Both first go through Misbehave, so per-slot faults set by tests can drop or silence the
 * answer. All state sits behind mu_, which is held only briefly and released before anything is
 * sent on the link.
 */
#include "sim/Slots.h"

#include "sim/BoundedLog.h"
#include "sim/ZelSim.h"

#include <QMutexLocker>

#include <algorithm>
#include <limits>
#include <optional>

namespace zelsim {

namespace {

constexpr uint8_t kRead = 0x10;
constexpr uint8_t kWrite = 0x11;
constexpr int kNamedReadLength = 5;
// A write carries four leading bytes (the code at 0, the slot number at 1) and then a full
// 256-byte record, 260 bytes in all.
constexpr int kWriteLength = 4 + TSlotsFunction::kSlotSize;
// Only the first 248 of a slot's 256 bytes are sent; with the 8-byte header the default answer is
// 256 bytes.
constexpr int kSentRecordBytes = 248;

// Reads four bytes starting at `at` as a little-endian unsigned value; the caller must make sure
// at+3 is in range.
uint32_t Le32(QByteArrayView b, int at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// Writes the low `width` bytes of v, least significant first; b must already be long enough. Width
// 2 keeps only the low 16 bits.
void PutLe(QByteArray& b, int at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

bool ValidSlot(int64_t k) { return k >= 1 && k <= TSlotsFunction::kSlots; }

}  // namespace

QByteArray TSlotsFunction::InitialSlot(int k) {
  QByteArray r(kSlotSize, '\0');
  // Unnamed bytes: never zero, different in every slot.
  for (int i = 0; i < kSlotSize; ++i) r[i] = char(1 + (k * 37 + i * 11) % 255);
  // Name at 18, 17 bytes.
  QByteArray name;
  // k % 4 picks the name's shape, and every case is cut or zero-padded to exactly 17 bytes below.
  // For k=4 the name is "Speicher 04" plus six 8-bit bytes, 17 bytes with no zero; for k=1 it is
  // 'B', 'b' and 15 zeros.
  switch (k % 4) {
    case 0:
      name = QByteArray("Speicher ") + QByteArray::number(k).rightJustified(2, '0') + "\xC4\xD6\xDC\xDF\xE9\x80";
      break;
    case 1: name = QByteArray(1, char('A' + k % 26)) + char('a' + k % 26); break;
    case 2: name = "Sender " + QByteArray::number(k); break;
    default: name = ("Kanal " + QByteArray::number(k)).leftJustified(17, ' '); break;
  }
  name = name.left(17);
  name.append(17 - name.size(), '\0');
  r.replace(18, 17, name);
  r[1] = char((k * 0x13) & 0xFF);          // DigitByte, high nibble varies
  r[45] = char(k % 3 == 0 ? 255 : k % 8);  // Filter2, 255 outside the table
  r[46] = char(k % 9);                     // Filter1, 8 outside the table
  r[47] = char(k & 1 ? 0 : 3);             // Impedance
  r[48] = char(k & 2 ? 0 : 200);           // Step20dB
  r[49] = char(k & 4 ? 0 : 1);             // Select1kHz
  r[51] = char(k % 7);                     // Mode, 6 outside the table
  static const int32_t frequencies[] = {
      0, 999999999, 1000000000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -5, 1407400};
  // Slots 1 to 7 take the table's values; later slots get k*1407400+k. For slot 63 that is
  // 88666263, which still fits in 32 bits.
  const int32_t frequency = k <= 7 ? frequencies[k - 1] : int32_t(k * 1407400 + k);
  PutLe(r, 156, uint32_t(frequency), 4);
  static const int16_t params[] = {-32768, 32767, 0, 250, -1500};
  // Slots 1 to 5 take the table and later slots k*100-3000 (slot 6 gives -2400), stored as its
  // 16-bit two's complement.
  PutLe(r, 202, uint16_t(k <= 5 ? params[k - 1] : int16_t(k * 100 - 3000)), 2);
  static const uint16_t unsignedParams[] = {65535, 0, 2700};
  // Slots 1 to 3 take the table and later slots k*1000, at most 63000 for slot 63, which is within
  // 16 bits.
  PutLe(r, 204, k <= 3 ? unsignedParams[k - 1] : uint16_t(k * 1000), 2);
  return r;
}

TSlotsFunction::TSlotsFunction() {
  clock_.start();
  for (int k = 1; k <= kSlots; ++k) slots_[size_t(k - 1)] = InitialSlot(k);
}

QByteArray TSlotsFunction::Slot(int k) const {
  QMutexLocker lock(&mu_);
  // An out-of-range k yields an empty array instead of a record.
  return ValidSlot(k) ? slots_[size_t(k - 1)] : QByteArray();
}

void TSlotsFunction::SetSlot(int k, const QByteArray& record) {
  if (!ValidSlot(k)) return;
  // The record is cut or zero-padded before locking, so the stored record is always exactly 256
  // bytes.
  QByteArray r = record.left(kSlotSize);
  r.append(kSlotSize - r.size(), '\0');
  QMutexLocker lock(&mu_);
  slots_[size_t(k - 1)] = r;
}

QList<int> TSlotsFunction::ReadsServed() const {
  QMutexLocker lock(&mu_);
  return reads_;
}

QList<int> TSlotsFunction::WritesStored() const {
  QMutexLocker lock(&mu_);
  return writes_;
}

void TSlotsFunction::SetSilentAt(int k, bool silent) {
  QMutexLocker lock(&mu_);
  if (silent) {
    silent_.insert(k);
  } else {
    silent_.erase(k);
  }
}

void TSlotsFunction::SetReplyLengthAt(int k, int messageLength) {
  QMutexLocker lock(&mu_);
  replyLength_[k] = messageLength;
}

void TSlotsFunction::SetReportedSlotAt(int k, uint32_t reported) {
  QMutexLocker lock(&mu_);
  reported_[k] = reported;
}

void TSlotsFunction::SetWriteStatusAt(int k, uint8_t status) {
  QMutexLocker lock(&mu_);
  writeStatus_[k] = status;
}

void TSlotsFunction::SetDropAt(int k, TDrop how) {
  QMutexLocker lock(&mu_);
  drop_[k] = how;
}

void TSlotsFunction::SetDelayAt(int k, int ms) {
  QMutexLocker lock(&mu_);
  delay_[k] = ms;
}

void TSlotsFunction::ClearMisbehaviour() {
  QMutexLocker lock(&mu_);
  silent_.clear();
  replyLength_.clear();
  reported_.clear();
  writeStatus_.clear();
  drop_.clear();
  delay_.clear();
}

void TSlotsFunction::Reset() {
  // ClearMisbehaviour takes mu_ itself, so it runs before this function locks; QMutex is not
  // recursive.
  ClearMisbehaviour();
  QMutexLocker lock(&mu_);
  for (int k = 1; k <= kSlots; ++k) slots_[size_t(k - 1)] = InitialSlot(k);
  reads_.clear();
  writes_.clear();
  next_ = 1;
}

int TSlotsFunction::RequestLength(QByteArrayView pending) {
  switch (uint8_t(pending.front())) {
    // A read counts as named only when five bytes are already pending and bytes 1..4 give a slot
    // from 1 to 63. Otherwise it is a one-byte bare read: 10 40 00 00 00 names no slot, so it
    // consumes just the 10.
    case kRead:
      // The slot number follows only when the PC names the slot; a bare read
      // is one byte.
      return pending.size() >= kNamedReadLength && ValidSlot(Le32(pending, 1)) ? kNamedReadLength : 1;
    // A write always takes the full 260 bytes, whatever its slot byte says.
    case kWrite: return kWriteLength;
    default: return kNotMine;
  }
}

void TSlotsFunction::ConnectionOpened() {
  QMutexLocker lock(&mu_);
  next_ = 1;
}

void TSlotsFunction::Handle(const QByteArray& request, TDeviceLink& link) {
  if (uint8_t(request.at(0)) == kRead) {
    int k = 0;
    {
      QMutexLocker lock(&mu_);
      // A named read's slot was checked in RequestLength, and a bare read takes next_. Either way
      // next_ moves to the slot after k, wrapping 63 to 1 (63 % 63 + 1).
      k = request.size() >= kNamedReadLength ? int(Le32(request, 1)) : next_;
      next_ = k % kSlots + 1;
    }
    Read(k, link);
  } else {
    // The write's slot number is the single byte at offset 1, so a value above 63 reaches Write's
    // range check.
    Write(uint8_t(request.at(1)), request, link);
  }
}

// A drop set for k closes the link and wins over silence; silence just suppresses the answer.
bool TSlotsFunction::Misbehave(int k, TDeviceLink& link) {
  std::optional<TDrop> drop;
  {
    QMutexLocker lock(&mu_);
    if (auto it = drop_.find(k); it != drop_.end()) drop = it->second;
    if (!drop && silent_.count(k)) return false;
  }
  if (drop) {
    link.DropConnection(*drop);
    return false;
  }
  return true;
}

void TSlotsFunction::Read(int k, TDeviceLink& link) {
  if (!Misbehave(k, link)) return;
  // The 8-byte header holds code 0x10 at 0, zeros at 1..3 and the reported slot number,
  // little-endian, at 4..7.
  QByteArray message(8, '\0');
  int length = 8 + kSentRecordBytes;
  int delay = 0;
  {
    QMutexLocker lock(&mu_);
    message[0] = char(kRead);
    auto reported = reported_.find(k);
    PutLe(message, 4, reported != reported_.end() ? reported->second : uint32_t(k), 4);
    message.append(slots_[size_t(k - 1)].left(kSentRecordBytes));
    if (auto it = replyLength_.find(k); it != replyLength_.end()) length = it->second;
    if (auto it = delay_.find(k); it != delay_.end()) delay = it->second;
    // Never before an answer written earlier.
    const qint64 now = clock_.elapsed();
    // due keeps answers in request order. If slot 5 is delayed 500 ms at t=1000 (due 1500) and a
    // plain read arrives at t=1100, its due is max(1100, 1500) = 1500, so it waits 400 ms.
    const qint64 due = std::max(now + delay, lastDueMs_);
    lastDueMs_ = due;
    delay = int(due - now);
    AppendBounded(reads_, k);
  }
  message = message.left(length);
  message.append(length - message.size(), '\0');
  link.SendAfter(delay, Frame(message));
}

void TSlotsFunction::Write(int k, const QByteArray& request, TDeviceLink& link) {
  if (!ValidSlot(k)) {
    // An out-of-range slot is answered with status 90 before any per-slot fault is checked.
    link.Send(Frame(StatusRecord(90)));
    return;
  }
  if (!Misbehave(k, link)) return;
  uint8_t status = 0;
  {
    QMutexLocker lock(&mu_);
    if (auto it = writeStatus_.find(k); it != writeStatus_.end()) status = it->second;
    // A non-zero status override leaves the slot untouched and the write unlogged, but the status
    // is still sent as the answer.
    if (status == 0) {
      slots_[size_t(k - 1)] = request.mid(4, kSlotSize);
      AppendBounded(writes_, k);
    }
  }
  link.Send(Frame(StatusRecord(status)));
}

}  // namespace zelsim
