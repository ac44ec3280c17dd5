// The headers of the files a copied recording is written to, and the
// compression-rate text shown while copying.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

struct TSampleFormat {
  uint32_t sampleRate;
  uint16_t bitsPerSample;
  uint16_t blockAlign;  // two channels
  uint32_t byteRate;
};

// Rate and width for RecordingFlags bits 1-0.
TSampleFormat SampleFormatFor(uint8_t flags);

// A RIFF file's lengths are 32-bit: the data of a plain WAV may take at most
// this many bytes (RIFF length = data + 36). Longer data needs an RF64 file.
constexpr uint64_t kRiffDataLimit = 0xFFFFFFFFull - 36;

constexpr int kWavHeaderBytes = 44;
// The 64-bit form carries a 36-byte ds64 chunk in front of "fmt ".
constexpr int kWideHeaderBytes = 80;

// The 44-byte header of a two-channel PCM WAV with `dataBytes` of samples.
QByteArray WavHeader(uint8_t flags, uint32_t dataBytes);
// The 80-byte header of a file that may need 64-bit sizes: an RF64 file with
// its ds64 chunk when `dataBytes` passes `limit`, otherwise a plain WAV with
// the same 36 bytes kept as a JUNK chunk (the file is rewritten in place, so
// its data must not move).
QByteArray WideWavHeader(uint8_t flags, uint64_t dataBytes, uint64_t limit = kRiffDataLimit);

// "Compression Rate: " and output bytes per received byte, fixed with 3
// decimals in `locale`'s number format.
QString CompressionRateText(uint64_t bytesWritten, uint64_t bytesReceived, const QLocale& locale = QLocale());

// What a WAV file's header says about it, as this program writes them (a
// plain RIFF file, or an RF64 file whose ds64 chunk carries the sizes).
struct TWavFacts {
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint64_t dataBytes = 0;
  // The length in seconds: the data's bytes over the byte rate.
  double Seconds() const { return byteRate == 0 ? 0.0 : double(dataBytes) / double(byteRate); }
};
// Reads the facts from the start of a WAV file (`head`: at least its header;
// chunks are walked up to the "data" chunk). Nothing when `head` is no WAV
// header, or lacks its format or data chunk.
std::optional<TWavFacts> ReadWavFacts(const QByteArray& head);
// The same from a file on disk; nothing when it cannot be read.
std::optional<TWavFacts> ReadWavFactsOf(const QString& path);
