// The sync folder's record: which listed recording each copy belongs to,
// what an interrupted run left behind, free names; and the WAV facts read
// back from the headers this program writes.
#include "core/recorder/SyncFolder.h"
#include "core/recorder/WavFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TSyncEntry Entry(const char* name, const char* file, bool finished = true) {
  return TSyncEntry{QString::fromUtf8(name), QString::fromUtf8(file), finished, 0, 0};
}

void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(SyncFolder, TheKthListingOfANameTakesTheKthFinishedEntryOfThatName) {
  // Two entries share the name Nacht. The Band entry is unfinished and therefore holds no copy.
  const TSyncFolder record{{Entry("Nacht", "File0.WAV"), Entry(" ", "File1.WAV"), Entry("Nacht", "File2.WAV"),
                            Entry("Band", "File3.WAV", false)}};
  const struct {
    const char* name;
    QStringList listed;
    QList<int> expected;
  } cases[] = {
      {"as copied", {"Nacht", " ", "Nacht"}, {0, 1, 2}},
      {"the first deleted: numbers shift", {" ", "Nacht"}, {1, 0}},
      {"a third of a name is new", {"Nacht", "Nacht", "Nacht"}, {0, 2, -1}},
      {"an unfinished entry holds no copy", {"Band"}, {-1}},
      {"nothing listed", {}, {}},
  };
  // The k-th listing of a name takes the k-th finished entry of that name, and -1 means no copy.
  // For example, in "Nacht", "Nacht", "Nacht" the first two listings take entries 0 and 2, and the
  // third gets -1.
  for (const auto& c : cases) EXPECT_EQ(MatchCopies(c.listed, record), c.expected) << c.name;
}

TEST(SyncFolder, AnUnfinishedEntryIsSettledByItsFile) {
  QTemporaryDir dir;
  // File1.WAV exists and File2.WAV does not: b must be kept and marked finished, and c dropped.
  Touch(dir.filePath("File1.WAV"));  // the copy was complete, the record not yet written again
  TSyncFolder record{{Entry("a", "File0.WAV"), Entry("b", "File1.WAV", false), Entry("c", "File2.WAV", false)}};
  // SettleSyncFolder returns true only when it changed the record, hence false on the second call.
  EXPECT_TRUE(SettleSyncFolder(dir.path(), record));
  EXPECT_EQ(record.entries, (QList<TSyncEntry>{Entry("a", "File0.WAV"), Entry("b", "File1.WAV")}));
  EXPECT_FALSE(SettleSyncFolder(dir.path(), record)) << "nothing left to settle";
}

TEST(SyncFolder, ANewFileNeverTakesTheNameOfAFileOrAnEntry) {
  QTemporaryDir dir;
  Touch(dir.filePath("File2.WAV"));
  Touch(dir.filePath("File2-2.WAV"));
  const TSyncFolder record{{Entry("x", "File2-3.WAV", false), Entry("y", "file5.wav")}};
  EXPECT_EQ(FreeFileName(dir.path(), record, "File1.WAV"), "File1.WAV");
  // File2 and File2-2 are files, and File2-3 is named by an entry, so the first free suffix is -4.
  EXPECT_EQ(FreeFileName(dir.path(), record, "File2.WAV"), "File2-4.WAV");
  // An entry named file5.wav blocks File5.WAV, so names are compared regardless of case.
  EXPECT_EQ(FreeFileName(dir.path(), record, "File5.WAV"), "File5-2.WAV");
}

TEST(SyncFolder, TheRecordReadsBackAndAForeignFileIsRefused) {
  QTemporaryDir dir;
  QString error;
  // A folder with no record file loads as an empty record, not as an error.
  ASSERT_TRUE(LoadSyncFolder(dir.path(), &error)) << "no record yet: an empty one";
  TSyncFolder record{{Entry("\xC3\x84nderung", "File0.WAV"), Entry(" ", "File1.WAV", false)}};
  record.entries[0].flags = 7;
  // 4000000000 is above the int32 range, so this checks that units survive the JSON round trip.
  record.entries[0].units = 4000000000u;
  ASSERT_TRUE(SaveSyncFolder(dir.path(), record, &error)) << error.toStdString();
  const std::optional<TSyncFolder> back = LoadSyncFolder(dir.path(), &error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries, record.entries);

  const struct {
    const char* name;
    QByteArray content;
  } bad[] = {{"not JSON", "{"},
             {"another version", R"({"version": 2, "recordings": []})"},
             {"a file in another folder", R"({"version": 1, "recordings": [{"name": "a", "file": "../x.WAV"}]})"}};
  for (const auto& b : bad) {
    QFile f(QDir(dir.path()).filePath(kSyncFolderFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b.content);
    f.close();
    error.clear();
    EXPECT_FALSE(LoadSyncFolder(dir.path(), &error)) << b.name;
    EXPECT_FALSE(error.isEmpty()) << b.name;
  }
}

// In these cases, each rate is 40960 times one more than the first argument of the header maker.
// For example, 3 gives 163840.
TEST(WavFacts, RateAndLengthComeBackFromEveryHeaderWritten) {
  const struct {
    const char* name;
    QByteArray header;
    uint32_t rate;
    uint64_t data;
  } cases[] = {
      {"plain, 24-bit", WavHeader(0, 6000), 40960, 6000},
      {"plain, 32-bit", WavHeader(3, 8000), 163840, 8000},
      {"wide header kept plain", WideWavHeader(1, 8000), 81920, 8000},
      {"RF64", WideWavHeader(2, 5000000000ull), 122880, 5000000000ull},
  };
  for (const auto& c : cases) {
    const std::optional<TWavFacts> facts = ReadWavFacts(c.header);
    ASSERT_TRUE(facts) << c.name;
    EXPECT_EQ(facts->sampleRate, c.rate) << c.name;
    EXPECT_EQ(facts->dataBytes, c.data) << c.name;
    // The format index is got back from the rate: 163840 / 40960 - 1 = 3. Seconds must equal the
    // data bytes divided by that format's byteRate.
    EXPECT_DOUBLE_EQ(facts->Seconds(), double(c.data) / double(SampleFormatFor(uint8_t(c.rate / 40960 - 1)).byteRate))
        << c.name;
  }
  // Each case must be refused: a bare "RIFF", a header that goes straight to a data chunk, and
  // WAVE replaced by "AVI ".
  for (const QByteArray& notWav :
       {QByteArray("RIFF"), QByteArray("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20), WavHeader(0, 10).replace(8, 4, "AVI ")})
    EXPECT_FALSE(ReadWavFacts(notWav)) << notWav.toHex().toStdString();
}
