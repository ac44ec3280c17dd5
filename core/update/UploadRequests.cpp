/*
 * Builds the byte requests of a firmware upload. Free functions make the start request and the
 * 12-byte name field, number requests with sequence bytes, map failure codes to outcomes and scale
 * progress. TUploadRequests::Next hands out, for a Pocket target, three name words and then data
 * requests, and for a LAN target data requests only. Each data request reads the next 256 image
 * bytes, pads with 0xFF, adds them to a running checksum and marks a short read or a checksum
 * mismatch before the last block is returned.
 */
#include "core/update/UploadRequests.h"

#include <algorithm>
#include <cstring>

namespace {
// 64 four-byte words per 256-byte block; each Pocket word takes five bytes, hence 320.
constexpr int kWordsPerBlock = UPLOAD_BLOCK / 4;
// Counters 1 to 3 carry the 12 name bytes, four per word.
constexpr int64_t kNameWords = 3;
constexpr int64_t kCaptionLimit = 120;  // the caption flips while the counter is below this
}  // namespace

uint8_t SequenceByte(int64_t counter) { return static_cast<uint8_t>(0x80 + counter % 128); }

QByteArray StartRequest(uint8_t requestCode, uint64_t fileSize) {
  QByteArray r(5, '\0');
  r[0] = static_cast<char>(requestCode);
  // Only the low 32 bits are sent: a size of 0x12345 goes out as 45 23 01 00.
  for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<char>((fileSize >> (8 * i)) & 0xFF);
  return r;
}

std::array<uint8_t, 12> NameField(QByteArrayView fileName8Bit) {
  std::array<uint8_t, 12> field{};
  // A name longer than ten bytes is cut to ten; bytes 0-1 and any unfilled tail stay zero from the
  // value-initialised array.
  const qsizetype n = std::min<qsizetype>(10, fileName8Bit.size());
  std::memcpy(field.data() + 2, fileName8Bit.data(), static_cast<size_t>(n));
  return field;
}

TOutcome UploadFailure(int32_t replyCode) {
  switch (replyCode) {
    case 1: return TOutcome::UploadNackTxPort;
    case 2: return TOutcome::UploadNackTxQueue;
    case 3: return TOutcome::UploadNackTxMemory;
    case 4: return TOutcome::UploadNackRxQueue;
    case 5: return TOutcome::UploadNackRxTime;
    case 6: return TOutcome::UploadNackRxData;
    // Code 0 and any code outside 1-6 both map to a driver exception.
    default: return TOutcome::UploadDriverException;
  }
}


// Example: 500 of 1000 bytes with maximum 100 gives 50. bytesSent advances by whole blocks and can
// pass fileSize; the min clamps that to maximum, and a negative count reads as 0.
int ProgressPosition(int64_t bytesSent, uint64_t fileSize, int maximum) {
  if (fileSize == 0) return maximum;
  const uint64_t sent = bytesSent > 0 ? static_cast<uint64_t>(bytesSent) : 0;
  return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(maximum), uint64_t(maximum) * sent / fileSize));
}

TUploadRequests::TUploadRequests(TUpdateTarget target, QIODevice* image, uint64_t imageSize,
                                 QByteArrayView fileName8Bit, QByteArray checksum)
    : target_(target), image_(image), imageSize_(imageSize), checksum_(std::move(checksum)),
      name_(NameField(fileName8Bit)) {
  // 320 is the longest request length, so later resizes to 5, 257 or 320 stay within this
  // reservation.
  request_.reserve(UPLOAD_POCKET_DATA_LENGTH);
}

TUploadRequests::TUploadRequests(TUpdateTarget target, QByteArrayView image, QByteArrayView fileName8Bit)
    : TUploadRequests(target, nullptr, uint64_t(image.size()), fileName8Bit) {
  // Read in place: the buffer only points at the caller's bytes.
  memory_.setData(QByteArray::fromRawData(image.data(), image.size()));
  memory_.open(QIODevice::ReadOnly);
  // The delegated constructor got nullptr; the image pointer is set only once the buffer is open.
  image_ = &memory_;
}

const QByteArray& TUploadRequests::Next(bool* bytesSentCaption) {
  *bytesSentCaption = false;
  const bool pocket = target_ == TUpdateTarget::Pocket;
  // Counter 1 sends name bytes 0-3, counter 2 bytes 4-7 and counter 3 bytes 8-11.
  if (pocket && counter_ <= kNameWords) {
    request_.resize(UPLOAD_NAME_WORD_LENGTH);
    request_[0] = static_cast<char>(SequenceByte(counter_));
    std::memcpy(request_.data() + 1, name_.data() + 4 * (counter_ - 1), 4);
    ++counter_;
    return request_;
  }
  *bytesSentCaption = pocket ? counter_ >= 65 && counter_ < kCaptionLimit : counter_ >= 2 && counter_ < kCaptionLimit;

  // The next 256 file bytes; what the file does not fill is 0xFF.
  uint8_t block[UPLOAD_BLOCK];
  std::memset(block, 0xFF, sizeof block);
  // Past the end, remaining is negative and take becomes 0, so any further block is all 0xFF.
  const int64_t remaining = static_cast<int64_t>(imageSize_) - bytesSent_;
  const auto take = static_cast<qint64>(std::clamp<int64_t>(remaining, 0, UPLOAD_BLOCK));
  qint64 got = 0;
  while (got < take) {
    const qint64 n = image_->read(reinterpret_cast<char*>(block) + got, take - got);
    // A read returning 0 or an error ends the loop; a short total then marks the read as failed.
    if (n <= 0) break;
    got += n;
  }
  if (got < take) readFailed_ = true;
  // A whole block is counted even for the padded last one, so the count can exceed imageSize_.
  bytesSent_ += UPLOAD_BLOCK;
  if (!checksum_.isEmpty()) {
    sum_.addData(QByteArrayView(reinterpret_cast<const char*>(block), got));
    // Before the last block goes out: the bytes sent are the file as taken.
    if (!readFailed_ && uint64_t(bytesSent_) >= imageSize_ && sum_.result() != checksum_) {
      changed_ = true;
      readFailed_ = true;
    }
  }

  if (pocket) {
    request_.resize(UPLOAD_POCKET_DATA_LENGTH);
    char* out = request_.data();
    // The counter advances 64 per Pocket data request: the first uses 4-67, the second starts at
    // 68, so the caption flag above is true only for the second (68 is in 65-119; 132 is not). For
    // LAN, counters 1, 2, 3 make it true only for the second as well.
    for (int w = 0; w < kWordsPerBlock; ++w, out += 5) {
      out[0] = static_cast<char>(SequenceByte(counter_++));
      std::memcpy(out + 1, block + 4 * w, 4);
    }
  } else {
    request_.resize(UPLOAD_LAN_DATA_LENGTH);
    request_[0] = static_cast<char>(SequenceByte(counter_++));
    std::memcpy(request_.data() + 1, block, UPLOAD_BLOCK);
  }
  return request_;
}
