// Listing and copying recordings through the window against the simulated device.
#include "WindowFixture.h"
#include "window/recorder/FileBoxes.h"
#include "sim/Recordings.h"
#include "core/slots/SlotRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>

using zelsim::BlocksOf;
using zelsim::TDrop;
using zelsim::TRecording;
using zelsim::TRecordingEncoder;

namespace {

// Builds the 4-byte little-endian form of v, lowest byte first: 0x01020304 gives 04 03 02 01.
QByteArray Le32(uint32_t v) {
  QByteArray b;
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  return b;
}

// The sample bytes a recording must decode to, straight from its signal.
QByteArray ExpectedSamples(const TRecording& r) {
  // Every block is run through the encoder first so that PairsEncoded() counts the pairs of all
  // blocks, not just the first one.
  TRecordingEncoder encoder(r.flags, r.seed);
  for (uint32_t b = 0; b < BlocksOf(r.units); ++b) encoder.NextBlock();
  // When the low two bits of flags are 0, each sample is 3 bytes (the 24-bit case that ParseWav
  // expects further down); otherwise it is 4 bytes.
  const bool narrow = (r.flags & 3) == 0;
  QByteArray out;
  // The output is interleaved per time step, channel 0 then channel 1. A narrow value is scaled by
  // 64 and its lowest three bytes are kept: v = 1 gives 64, written as 40 00 00.
  for (uint64_t t = 0; t < encoder.PairsEncoded(); ++t) {
    for (int ch = 0; ch < 2; ++ch) {
      const uint32_t v = uint32_t(zelsim::TestSignal(r.seed, r.flags, ch, t));
      out.append(narrow ? Le32(v * 64u).left(3) : Le32(v));
    }
  }
  return out;
}

// The raw blocks as the device holds them.
QByteArray ExpectedRaw(const TRecording& r) {
  // The HEX copy is compared against this: the encoder's blocks joined in order, so its size is
  // BlocksOf(units) * 4096.
  TRecordingEncoder encoder(r.flags, r.seed);
  QByteArray out;
  for (uint32_t b = 0; b < BlocksOf(r.units); ++b) out += encoder.NextBlock();
  return out;
}

// Each byte is cast to uint8_t before it is shifted, so a negative char does not spread sign bits.
// The top byte is widened to uint32_t before the shift by 24, so values of 0x80 and above stay out
// of int.
uint32_t U32(const QByteArray& b, int at) {
  return uint32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16) | uint32_t(uint8_t(b[at + 3]))
                                                                                             << 24;
}
// The 2-byte counterpart of U32, also little-endian.
uint16_t U16(const QByteArray& b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// Holds what ParseWav read; it stays zero and empty when the file is shorter than a header.
struct WavInfo {
  uint32_t rate = 0;
  uint16_t bits = 0;
  QByteArray data;
};
// Reads a 44-byte-header WAV back; fails the test on anything else.
WavInfo ParseWav(const QByteArray& f) {
  // Each field of the plain PCM header is checked against the file itself. Example: stereo 24-bit
  // at 40960 must give a block align of 6 and a byte rate of 245760.
  WavInfo w;
  EXPECT_GE(f.size(), 44);
  // Returning here keeps U32 and U16 from indexing past the end of a short file.
  if (f.size() < 44) return w;
  EXPECT_EQ(f.left(4), "RIFF");
  // The RIFF size counts everything after its own 8 bytes, and the data size at offset 40 counts
  // everything after the 44-byte header.
  EXPECT_EQ(U32(f, 4), uint32_t(f.size() - 8));
  EXPECT_EQ(f.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(f, 16), 16u);
  EXPECT_EQ(U16(f, 20), 1u);
  EXPECT_EQ(U16(f, 22), 2u);
  w.rate = U32(f, 24);
  w.bits = U16(f, 34);
  EXPECT_EQ(U16(f, 32), w.bits / 8 * 2);
  EXPECT_EQ(U32(f, 28), w.rate * (w.bits / 8 * 2));
  EXPECT_EQ(f.mid(36, 4), "data");
  EXPECT_EQ(U32(f, 40), uint32_t(f.size() - 44));
  w.data = f.mid(44);
  return w;
}

// Gives an empty array when the file cannot be opened, so a missing file fails any comparison with
// real content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Fixture for the recorder page: the window runs against the simulator, and copies land in a
// temporary folder.
class RecorderTest : public WindowTest {
 protected:
  // Used as the recorder folder; every copy is named through Target inside it.
  QTemporaryDir dir;
  zelsim::TRecordings* device = nullptr;

  void SetUp() override {
    WindowTest::SetUp();
    // The test stops here if the simulator offers no recordings function, because every test in
    // this fixture reads `device`.
    device = sim.Function<zelsim::TRecordings>();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(dir.isValid());
  }
  // Opens the window idle, shows the recorder page and points it at the temporary folder. The copy
  // targets depend on that folder.
  TFMain& OpenRecorder() {
    OpenIdle();
    w->SelectVisiblePage(PAGE_RECORDER);
    EXPECT_TRUE(SetRecorderDirectory(*w, dir.path()));
    return *w;
  }
  QStringList Rows() const {
    QStringList rows;
    for (int r = 0; r < w->SG_Files->rowCount(); ++r)
      rows << (w->SG_Files->item(r, 0) ? w->SG_Files->item(r, 0)->text() : QStringLiteral("<none>"));
    return rows;
  }
  // CB_Deco picks WAV (checked) or HEX. The grid is grown so that a row past the list can still be
  // selected. The prompts are cleared so that Infos() holds only this copy's messages.
  void Copy(int row, bool wav) {
    w->CB_Deco->setChecked(wav);
    if (w->SG_Files->rowCount() <= row) w->SG_Files->setRowCount(row + 1);
    w->SG_Files->setCurrentCell(row, 0);
    prompter.shown.clear();
    Click(*w, &TFMain::B_FilesClick);
  }
  // Example: row 7 as HEX gives "File7.HEX", the name the file box is waited on for further down.
  QString Target(int row, bool wav) const {
    return dir.filePath(QStringLiteral("File%1.%2").arg(row).arg(wav ? "WAV" : "HEX"));
  }
};

TEST_F(RecorderTest, ListShowsEveryNameInOrder) {
  struct Case {
    QList<TRecording> recordings;
    QStringList rows;
  };
  const QList<TRecording> all = zelsim::TRecordings::DefaultSet();
  const Case cases[] = {
      {all,
       {" ", "A", "REC_2026-12-10_13-45_CH1.ZR", QString::fromUtf8("€Änderung ßüÿ"), "Band 4",
        QString::fromUtf8("été §1 Ÿ"), "Nacht", "Zwischenfrequenz"}},
      {{}, {""}},  // an empty list: one empty row
      {{all[1]}, {"A"}},
  };
  // The device keeps its request log across cases, so each case is checked against the tail of
  // that log. sim's log is cleared per case and checked by its count.
  OpenRecorder();
  for (const Case& c : cases) {
    device->SetRecordings(c.recordings);
    sim.ClearLog();
    prompter.shown.clear();
    Click(*w, &TFMain::B_ListClick);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(prompter.Infos(), QStringList{"List loaded successfully!"});
    EXPECT_TRUE(w->B_List->isEnabled());
    EXPECT_TRUE(w->B_Files->isEnabled());
    // One list-start request, then one next-entry request per recording. An empty device still
    // takes the start request and leaves one empty row.
    QList<QByteArray> expected{Bytes({0x0D, 0x01, 0, 0, 0})};
    for (int i = 0; i < c.recordings.size(); ++i) expected << Bytes({0x00, 0x01, 0, 0, 0});
    EXPECT_EQ(device->RequestsTaken().mid(device->RequestsTaken().size() - expected.size()), expected);
    EXPECT_EQ(sim.Requests().size(), expected.size());
  }
}

// Each case reopens the window with "old" in the first cell. The expected rows show what the
// failed load leaves behind: the first entry it got, an empty row, or the untouched cell when no
// link exists.
TEST_F(RecorderTest, ListFailuresEndWithTheirText) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    QStringList infos;
    QStringList rows;  // what the grid keeps
  };
  // A frame with data-block framing, like block0 in the later test, sent as the answer to a list
  // request.
  const QByteArray strayBlock = zelsim::Frame(Bytes({0x0D, 0x03, 0, 0}) + QByteArray(4096, '\0'));
  const Case cases[] = {
      {"silent after the first entry",
       [this] { sim.SetFault(zelsim::TFault::Silent(0x00)); },
       {"Error on reading list!"},
       {" "}},
      {"unknown frame code",
       [this] {
         sim.SetFault(zelsim::TFault::Answered(0x0D, {zelsim::TChunk{zelsim::Frame(Bytes({0x34, 0x12, 0, 0})), 0}}));
       },
       {"Error on reading list!"},
       {""}},
      {"a status frame only: the watchdog ends it",
       [this] {
         sim.SetFault(zelsim::TFault::Answered(0x0D, {zelsim::TChunk{zelsim::Frame(zelsim::StatusRecord(85)), 0}}));
       },
       {"Error on reading list!"},
       {""}},
      {"a stray data block",
       [this, strayBlock] {
         sim.SetFault(zelsim::TFault::Answered(0x0D, {zelsim::TChunk{strayBlock, 0}}));
       },
       {"Error on reading list: unexpected answer 4 from the device!"},
       {""}},
      {"no link", [this] { w->CB_WLAN->setChecked(false); }, {"No connection available!"}, {"old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ClearFaults();
    // Both the general faults and those on code 0x00 are cleared, so that one case's fault cannot
    // reach the next.
    sim.ClearFaults(0x00);
    OpenRecorder();
    w->SG_Files->setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));
    c.setup();
    Click(*w, &TFMain::B_ListClick);
    EXPECT_EQ(prompter.Infos(), c.infos);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_TRUE(w->B_List->isEnabled());
    EXPECT_TRUE(w->B_Files->isEnabled());
    EXPECT_FALSE(LinkState.Busy);
  }
}

// A device that lists on past the 256 entries it can number ends the load
// with a message rather than growing the list for ever.
TEST_F(RecorderTest, AListPastTheDevicesBoundEnds) {
  OpenRecorder();
  QList<TRecording> many;
  // There are 300 entries, more than a one-byte index can number.
  for (int i = 0; i < 300; ++i) many.append({QByteArray("r") + QByteArray::number(i), 0, 16, uint32_t(i)});
  device->SetRecordings(many);
  prompter.shown.clear();
  Click(*w, &TFMain::B_ListClick);
  EXPECT_EQ(prompter.Infos(), QStringList{"Error on reading list: the device lists more than 256 recordings!"});
  // 257 requests means one start plus 256 next-entry requests; the load must stop there.
  EXPECT_EQ(sim.CountRequests(REQ_RECORDER_START) + sim.CountRequests(REQ_RECORDER_NEXT), 257)
      << "nothing asked after the 257th entry";
  EXPECT_TRUE(w->B_List->isEnabled());
}

TEST_F(RecorderTest, CopyWritesEachRateAndLayoutAsWavAndHex) {
  OpenRecorder();
  // Slots read earlier: the copies must leave them for a later write or save.
  QByteArray slotTable(SLOT_TABLE_SIZE, '\0');
  for (qsizetype i = 0; i < slotTable.size(); ++i) slotTable[i] = char(i * 7);
  w->DataStream.buffer() = slotTable;
  const QList<TRecording> all = device->Recordings();
  const uint32_t rates[] = {40960, 81920, 122880, 163840};
  for (int row = 0; row < all.size(); ++row) {
    for (bool wav : {true, false}) {
      SCOPED_TRACE(QStringLiteral("row %1 %2").arg(row).arg(wav ? "WAV" : "HEX").toStdString());
      Copy(row, wav);
      EXPECT_EQ(prompter.Infos(), QStringList{"File loaded successfully!"});
      const QByteArray file = ReadAll(Target(row, wav));
      if (wav) {
        const WavInfo info = ParseWav(file);
        EXPECT_EQ(info.rate, rates[all[row].flags & 3]);
        EXPECT_EQ(info.bits, (all[row].flags & 3) == 0 ? 24 : 32);
        EXPECT_TRUE(info.data == ExpectedSamples(all[row])) << "decoded samples differ";
      } else {
        EXPECT_EQ(file.size(), qsizetype(BlocksOf(all[row].units)) * 4096);
        EXPECT_TRUE(file == ExpectedRaw(all[row])) << "raw blocks differ";
      }
      EXPECT_EQ(w->PB_Files->value(), 100);
    }
  }
  // The last copy's requests: start, then one next-block request per block
  // and none after the last.
  const auto requests = device->RequestsTaken();
  // The copy request carries the row in its third byte; 7 is the last of the default recordings.
  // lastIndexOf finds the last copy's start, so everything after it is compared.
  QList<QByteArray> expected{Bytes({0x0D, 0x02, 7, 0, 0})};
  for (uint32_t b = 0; b < BlocksOf(all.last().units); ++b) expected << Bytes({0x00, 0x02, 7, 0, 0});
  EXPECT_EQ(requests.mid(requests.lastIndexOf(expected.first())), expected);
  // Waits instead of checking once, because QFileSystemModel fills its rows asynchronously.
  EXPECT_TRUE(WaitUntil([&] {
    const QModelIndex root = w->FLB_Files->rootIndex();
    for (int r = 0; r < w->FileModel->rowCount(root); ++r)
      if (w->FileModel->fileName(w->FileModel->index(r, 0, root)) == QStringLiteral("File7.HEX")) return true;
    return false;
  })) << "the file box lists the new file";
  EXPECT_TRUE(w->DataStream.isOpen() && w->DataStream.data() == slotTable) << "the slot table is left alone";
}

TEST_F(RecorderTest, CopyDoesNotDependOnHowFramesAreCutIntoReads) {
  OpenRecorder();
  const TRecording r = device->Recordings().at(5);
  struct Case {
    int framesPerWrite, pieces;
  };
  // Frames per write and pieces per write vary how the device cuts its output. The decoded samples
  // must come out the same each time.
  for (const Case& c : {Case{1, 0}, Case{3, 0}, Case{1, 1000}, Case{4, 1500}}) {
    SCOPED_TRACE(QStringLiteral("%1 frames per write, pieces %2").arg(c.framesPerWrite).arg(c.pieces).toStdString());
    device->SetFramesPerWrite(c.framesPerWrite);
    device->SetWritePieces(c.pieces);
    Copy(5, true);
    EXPECT_EQ(prompter.Infos(), QStringList{"File loaded successfully!"});
    EXPECT_TRUE(ParseWav(ReadAll(Target(5, true))).data == ExpectedSamples(r));
  }
}

TEST_F(RecorderTest, CopyFailuresLeaveNoFileAndKeepAnOldOne) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    QStringList infos;
  };
  const Case cases[] = {
      {"device has no such recording", [this] { device->SetAnswerNothingToCopy(true); }, {"No file to receive!"}},
      {"device has no recordings at all", [this] { device->SetRecordings({}); }, {"No file to receive!"}},
      {"wrong sequence number", [this] { device->SetWrongSequenceAt(1); }, {"Error on reading file!"}},
      {"wrong sequence in the first block", [this] { device->SetWrongSequenceAt(0); }, {"Error on reading file!"}},
      {"silent at block 2", [this] { device->SetSilentAt(2); }, {"Error: ZEL doesn't respond!"}},
      {"closed at block 1", [this] { device->SetDropAt(1, TDrop::Close); }, {"Error: ZEL doesn't respond!"}},
      {"reset at block 1",
       [this] { device->SetDropAt(1, TDrop::Reset); },
       {"ZEL doesn't respond to WLAN!", "Error: ZEL doesn't respond!"}},
      {"zero units",
       [this] { device->SetReportZeroUnits(true); },
       {"Error on reading file: the device reports an empty recording!"}},
      {"no link", [this] { w->CB_WLAN->setChecked(false); }, {"No connection available!"}},
  };
  // The device's settings persist across iterations, so each one restores all of them with -1 as
  // "off". An old file is then written at the target, and the failure must leave it untouched.
  for (const Case& c : cases) {
    for (bool wav : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (wav ? " WAV" : " HEX"));
      sim.ClearFaults(0x00);
      OpenRecorder();
      device->SetRecordings(zelsim::TRecordings::DefaultSet());
      device->SetAnswerNothingToCopy(false);
      device->SetWrongSequenceAt(-1);
      device->SetSilentAt(-1);
      device->SetDropAt(-1, TDrop::Close);
      device->SetReportZeroUnits(false);
      const QString target = Target(1, wav);
      QFile old(target);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old recording");
      old.close();
      c.setup();
      Copy(1, wav);
      EXPECT_EQ(prompter.Infos(), c.infos);
      EXPECT_EQ(ReadAll(target), "old recording");
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(target).fileName()})
          << "no other file, no temporary left";
      EXPECT_TRUE(w->B_Files->isEnabled());
      EXPECT_FALSE(LinkState.Busy);
      // WAV and HEX targets have different names. Without this removal, the next iteration's check
      // that the folder holds exactly one file would see two.
      QFile::remove(target);
    }
  }
}

TEST_F(RecorderTest, CopyThatCannotCreateItsFileAsksTheDeviceForNothing) {
  OpenRecorder();
  // A folder with the target's name makes the file impossible to create. The check afterwards
  // proves this is found before any request goes out.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("File2.WAV")));  // a folder where the file would go
  sim.ClearLog();
  Copy(2, true);
  EXPECT_EQ(prompter.Infos(), QStringList{"Error on writing file!"});
  EXPECT_TRUE(sim.Requests().isEmpty());
  EXPECT_TRUE(QFileInfo(Target(2, true)).isDir());
  EXPECT_TRUE(w->B_Files->isEnabled());
}

TEST_F(RecorderTest, CopyEndsOnAReplyNoRecorderFrameGives) {
  OpenRecorder();
  // Switching to another page in the middle of a copy hands the next frame
  // to the general table, which stores status 90 as the reply.
  QObject::connect(w->PB_Files, &QProgressBar::valueChanged, w.get(), [this](int v) {
    if (v < 100) w->SelectVisiblePage(PAGE_UPDATE);
  });
  // One frame per write, so each answer arrives on its own and the page switch falls between them.
  device->SetFramesPerWrite(1);
  const TRecording r = device->Recordings().at(1);
  TRecordingEncoder encoder(r.flags, r.seed);
  const QByteArray block0 = zelsim::Frame(Bytes({0x0D, 0x03, 0, 0}) + encoder.NextBlock());
  // Answers to code 0x00 are replaced by a correct first block of recording 1 and then a status-90
  // frame. The copy must end on the 90 and leave no file.
  sim.SetFault(zelsim::TFault::Answered(0x00, {zelsim::TChunk{block0, 0}}));
  sim.SetFault(zelsim::TFault::Answered(0x00, {zelsim::TChunk{zelsim::Frame(zelsim::StatusRecord(90)), 0}}));
  Copy(1, true);
  EXPECT_EQ(prompter.Infos(), QStringList{"Error on reading file: unexpected answer 90 from the device!"});
  EXPECT_FALSE(QFile::exists(Target(1, true)));
}

TEST_F(RecorderTest, RowsBeyondTheOneByteIndexAreRefused) {
  OpenRecorder();
  // 256 and 300 lie past the one-byte row index, so they are refused before sending.
  for (int row : {256, 300}) {
    sim.ClearLog();
    Copy(row, true);
    EXPECT_EQ(prompter.Infos(), QStringList{"Only the first 256 recordings of the list can be copied!"});
    EXPECT_TRUE(sim.Requests().isEmpty()) << "nothing is sent";
    EXPECT_FALSE(QFile::exists(Target(row, true)));
  }
  // Row 255, the largest value that fits the byte, is still sent.
  Copy(255, true);  // the last one the index reaches: the device has none
  EXPECT_EQ(prompter.Infos(), QStringList{"No file to receive!"});
  EXPECT_EQ(device->RequestsTaken().last(), Bytes({0x0D, 0x02, 255, 0, 0}));
}

TEST_F(RecorderTest, ProgressAndCompressionRateFollowTheCopy) {
  OpenRecorder();
  // The German locale makes the rate use a decimal comma. The C locale is restored at the end so
  // later tests are unaffected.
  QLocale::setDefault(QLocale(QLocale::German));
  const TRecording one{"one", 1, 16, 5};
  const TRecording three{"three", 2, 48, 6};
  device->SetRecordings({one, three});
  w->L_Deco->setText(QStringLiteral("Compression Rate:"));
  QList<int> progress;
  QObject::connect(w->PB_Files, &QProgressBar::valueChanged, w.get(), [&](int v) { progress << v; });
  // Setting the value to 0 and then clearing the list makes `progress` start empty before the
  // copies.
  w->PB_Files->setValue(0);
  progress.clear();
  // The rate with each next-block request: decoded bytes over received
  // bytes of the blocks in so far, in the user's number format. None
  // follows the last block, so the rate stays at the one before it.
  auto rateText = [](const TRecording& r, uint32_t blocks) {
    // Example: after 2 blocks of "three", the rate is PairsEncoded() * 8 bytes divided by 8192
    // received bytes, printed with three decimals and a comma.
    TRecordingEncoder encoder(r.flags, r.seed);
    for (uint32_t b = 0; b < blocks; ++b) encoder.NextBlock();
    const double rate = double(encoder.PairsEncoded() * 8) / double(blocks * 4096);
    return QStringLiteral("Compression Rate: ") + QString::number(rate, 'f', 3).replace('.', ',');
  };
  Copy(0, true);
  EXPECT_EQ(progress, QList<int>{100}) << "full from the start";
  EXPECT_EQ(w->L_Deco->text(), QStringLiteral("Compression Rate:")) << "one block: no next-block request";

  progress.clear();
  Copy(1, true);
  // Three blocks give 1/3, 2/3 and 3/3 in whole percent: 33, 66, 100.
  EXPECT_EQ(progress, QList<int>({33, 66, 100}));
  EXPECT_EQ(w->L_Deco->text(), rateText(three, 2));
  QLocale::setDefault(QLocale::c());
}

TEST_F(RecorderTest, CopyAcrossTheSequenceWrap) {
  OpenRecorder();
  const TRecording longOne{"long", 1 | 4, 65536 + 40, 9};
  device->SetRecordings({longOne});
  device->SetFramesPerWrite(3);
  Copy(0, true);
  EXPECT_EQ(prompter.Infos(), QStringList{"File loaded successfully!"});
  // Every block counts once even past the sequence wrap: none is lost or repeated.
  EXPECT_EQ(device->BlocksSent(), int(BlocksOf(longOne.units)));
  EXPECT_TRUE(ParseWav(ReadAll(Target(0, true))).data == ExpectedSamples(longOne));
}

TEST_F(RecorderTest, WavPastTheSizeLimitBecomesRf64) {
  OpenRecorder();
  const TRecording r = device->Recordings().at(3);
  const QByteArray samples = ExpectedSamples(r);
  // A limit one byte below the sample data forces the RF64 layout for this copy.
  w->Recorder.RiffDataLimit = uint64_t(samples.size()) - 1;
  Copy(3, true);
  EXPECT_EQ(prompter.Infos(), QStringList{"File loaded successfully!"});
  const QByteArray f = ReadAll(Target(3, true));
  // The 80-byte header is 12 bytes of RF64 plus WAVE, a 36-byte ds64 chunk, a 24-byte fmt chunk
  // and 8 bytes of data header.
  ASSERT_EQ(f.size(), samples.size() + 80);
  EXPECT_EQ(f.left(4), "RF64");
  EXPECT_EQ(f.mid(12, 4), "ds64");
  // The ds64 chunk holds the 64-bit sizes as low and high 32-bit words: the RIFF size at 20 and
  // the data size at 28.
  EXPECT_EQ(U32(f, 20) | uint64_t(U32(f, 24)) << 32, uint64_t(f.size() - 8));
  EXPECT_EQ(U32(f, 28) | uint64_t(U32(f, 32)) << 32, uint64_t(samples.size()));
  // The fmt chunk starts at 48, so its rate sits 12 bytes in, as it does at offset 24 in a plain
  // WAV.
  EXPECT_EQ(U32(f, 48 + 12), 163840u);
  EXPECT_TRUE(f.mid(80) == samples);
}

TEST_F(RecorderTest, FileBoxesStartAtHomeAndFollowTheFolder) {
  // Open() sets no recorder folder, so the boxes must fall back to the home folder.
  Open();
  const QString home = QDir::homePath();
  EXPECT_TRUE(WaitUntil([&] { return RecorderDirectory(*w) == home; }));
  EXPECT_EQ(QDir::cleanPath(w->FileModel->rootPath()), QDir::cleanPath(home));
  // Every ancestor of the selected folder must be expanded, so the selection is visible in the
  // tree.
  for (QModelIndex p = w->DLB_RFile->currentIndex().parent(); p.isValid(); p = p.parent())
    EXPECT_TRUE(w->DLB_RFile->isExpanded(p)) << w->DirModel->filePath(p).toStdString();
  EXPECT_FALSE(w->DirModel->fileIcon(w->DLB_RFile->currentIndex()).isNull()) << "folders have icons";
  EXPECT_GE(w->DCB_Rec->count(), 1);

  QDir(dir.path()).mkpath(QStringLiteral("sub"));
  QFile f(dir.filePath(QStringLiteral("sub/x.WAV")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ASSERT_TRUE(SetRecorderDirectory(*w, dir.filePath(QStringLiteral("sub"))));
  EXPECT_EQ(RecorderDirectory(*w), dir.filePath(QStringLiteral("sub")));
  EXPECT_TRUE(WaitUntil([&] {
    return w->FileModel->rowCount(w->FLB_Files->rootIndex()) == 1 &&
           w->FileModel->fileName(w->FileModel->index(0, 0, w->FLB_Files->rootIndex())) == QStringLiteral("x.WAV");
  }));
  // A path to a file is refused, and the folder stays where it was.
  EXPECT_FALSE(SetRecorderDirectory(*w, dir.filePath(QStringLiteral("sub/x.WAV")))) << "not a folder";
}
