/*
 * Builds and reads WAV headers for recordings copied from the device. SampleFormatFor derives rate
 * and sizes from the header's flag bits, and PutFormatChunk writes them as a two-channel PCM "fmt
 * " chunk shared by both writers. WavHeader gives the 44-byte RIFF form with 32-bit sizes;
 * WideWavHeader gives an 80-byte form that is RIFF with a JUNK chunk or, past `limit`, RF64 with a
 * ds64 chunk of the same length. ReadWavFacts walks the chunks of a file's head to recover rate
 * and data size, taking the size from ds64 for RF64.
 */
#include "core/recorder/WavFormat.h"

#include "core/Bytes.h"
#include "core/recorder/StreamDecoder.h"

#include <QFile>

namespace {

void Put(QByteArray& b, const char* fourcc) { b.append(fourcc, 4); }
void Put16(QByteArray& b, uint16_t v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
void Put64(QByteArray& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

void PutFormatChunk(QByteArray& b, uint8_t flags) {
  const TSampleFormat f = SampleFormatFor(flags);
  Put(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 2);  // channels
  Put32(b, f.sampleRate);
  Put32(b, f.byteRate);
  Put16(b, f.blockAlign);
  Put16(b, f.bitsPerSample);
}

}  // namespace

TSampleFormat SampleFormatFor(uint8_t flags) {
  // The masked rate bits plus one, times 40960: a masked value of 0 gives 40960 Hz, and 1 gives
  // 81920 Hz.
  const uint32_t rate = (uint32_t(flags & kRateMask) + 1) * 40960u;
  const auto bytes = uint16_t(OutputSampleBytes(flags));
  // A frame holds two samples, so a 40960 Hz recording with 2-byte samples has 163840 bytes a
  // second.
  return {rate, uint16_t(bytes * 8), uint16_t(bytes * 2), rate * bytes * 2u};
}

QByteArray WavHeader(uint8_t flags, uint32_t dataBytes) {
  QByteArray b;
  b.reserve(kWavHeaderBytes);
  Put(b, "RIFF");
  // The RIFF size counts everything after its own 8 bytes, which is 36 header bytes plus the data:
  // 1000 data bytes give 1036.
  Put32(b, dataBytes + 36);
  Put(b, "WAVE");
  PutFormatChunk(b, flags);
  Put(b, "data");
  Put32(b, dataBytes);
  return b;
}

QByteArray WideWavHeader(uint8_t flags, uint64_t dataBytes, uint64_t limit) {
  // Both forms are 80 bytes, because the JUNK chunk holds the same 28 bytes a ds64 chunk does, so
  // either header can take the other's place at the file's start.
  const bool wide = dataBytes > limit;
  // The file size minus the 8 bytes of "RIFF"/"RF64" and the size field: 1000 data bytes give
  // 1072.
  const uint64_t riffBytes = dataBytes + kWideHeaderBytes - 8;
  QByteArray b;
  b.reserve(kWideHeaderBytes);
  Put(b, wide ? "RF64" : "RIFF");
  // In RF64, 0xFFFFFFFF says the real size is in ds64.
  Put32(b, wide ? 0xFFFFFFFFu : uint32_t(riffBytes));
  Put(b, "WAVE");
  Put(b, wide ? "ds64" : "JUNK");
  Put32(b, 28);
  if (wide) {
    Put64(b, riffBytes);
    Put64(b, dataBytes);
    Put64(b, dataBytes / SampleFormatFor(flags).blockAlign);  // sample frames
    Put32(b, 0);                                              // no table entries
  } else {
    b.append(QByteArray(28, '\0'));
  }
  PutFormatChunk(b, flags);
  Put(b, "data");
  Put32(b, wide ? 0xFFFFFFFFu : uint32_t(dataBytes));
  return b;
}

QString CompressionRateText(uint64_t bytesWritten, uint64_t bytesReceived, const QLocale& locale) {
  // Output bytes per received byte; nothing received gives 0.
  const double rate = bytesReceived == 0 ? 0.0 : double(bytesWritten) / double(bytesReceived);
  QLocale l = locale;
  l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
  // Up to 7 significant digits in fixed notation, scientific beyond.
  const QString number = rate >= 1e7 ? l.toString(rate, 'e', 6) : l.toString(rate, 'f', 3);
  return QStringLiteral("Compression Rate: ") + number;
}

namespace {
uint64_t ReadLE64(const uint8_t* p) { return uint64_t(ReadLE32(p)) | uint64_t(ReadLE32(p + 4)) << 32; }
}  // namespace

std::optional<TWavFacts> ReadWavFacts(const QByteArray& head) {
  const auto* b = reinterpret_cast<const uint8_t*>(head.constData());
  const qsizetype size = head.size();
  // 12 = "RIFF" or "RF64" + size + "WAVE"
  if (size < 12 || head.mid(8, 4) != "WAVE") return std::nullopt;
  const bool wide = head.first(4) == "RF64";
  if (!wide && head.first(4) != "RIFF") return std::nullopt;
  TWavFacts facts;
  bool format = false;
  std::optional<uint64_t> wideData;  // the data's size from ds64
  // Each chunk: 4 bytes of name, 4 of length, the body padded to an even length.
  for (qsizetype at = 12; at + 8 <= size;) {
    const QByteArray name = head.mid(at, 4);
    const uint32_t length = ReadLE32(b + at + 4);
    const qsizetype body = at + 8;
    if (name == "ds64" && length >= 16 && body + 16 <= size) {
      // The ds64 body starts with the 64-bit RIFF size, followed by the 64-bit data size.
      wideData = ReadLE64(b + body + 8);  // after the RIFF size
    } else if (name == "fmt " && length >= 16 && body + 16 <= size) {
      facts.sampleRate = ReadLE32(b + body + 4);
      facts.byteRate = ReadLE32(b + body + 8);
      format = true;
    } else if (name == "data") {
      if (!format) return std::nullopt;
      // Uses ds64's size only in RF64 when the 32-bit field is the 0xFFFFFFFF marker and a ds64
      // came before; otherwise the 32-bit length is used.
      facts.dataBytes = wide && length == 0xFFFFFFFFu && wideData ? *wideData : length;
      return facts;
    }
    // Odd bodies carry a pad byte, so a length of 5 puts the next chunk at body + 6. The data
    // chunk returns before this, so its body need not be present in `head`.
    at = body + qsizetype(length) + (length & 1);
  }
  return std::nullopt;
}

std::optional<TWavFacts> ReadWavFactsOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Our headers are 44 or 80 bytes; other writers' extra chunks fit in far less than this.
  constexpr qint64 kHeadBytes = 64 * 1024;
  return ReadWavFacts(file.read(kHeadBytes));
}
