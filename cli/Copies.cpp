// The pieces copy and sync share (see Copies.h).
#include "cli/Copies.h"

#include "core/SafeSave.h"
#include "core/recorder/RawCopyFacts.h"
#include "core/recorder/RecorderRequests.h"
#include "core/recorder/RecordingCopy.h"
#include "ops/BlockingRun.h"
#include "ops/CopySteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

QString TargetName(const QString& pattern, const TListedRecording& r, bool wav) {
  if (pattern.isEmpty()) return RecordingFileName(r.index, wav);
  QString name = pattern;
  name.replace(QLatin1String("{index}"), QString::number(r.index));
  name.replace(QLatin1String("{name}"), r.name.trimmed());
  return SafeFileName(name) + (wav ? QLatin1String(".WAV") : QLatin1String(".HEX"));
}

namespace {

// Keeps the facts of a raw copy's header beside it; a file of facts from an
// earlier copy does not stay beside the new one.
bool KeepRawFacts(const TListedRecording& rec, const TRecorderState& r, const QString& path, QString& error) {
  const QString factsPath = RawFactsPath(path);
  TRawCopyFacts facts;
  facts.index = rec.index;
  facts.name = rec.name == QLatin1String(" ") ? QString() : rec.name;  // the list shows an empty name as a blank
  facts.header = QByteArray(reinterpret_cast<const char*>(r.Header.data()), qsizetype(r.Header.size()));
  facts.flags = r.RecordingFlags;
  facts.units = r.RecordingUnits;
  QString why;
  if (SaveWhole(factsPath, RawFactsJson(facts), &why)) return true;
  if (QFileInfo(factsPath).isFile()) QFile::remove(factsPath);  // stale facts go; a FIFO or device stays
  error = QStringLiteral("%1 was copied, but its recording's facts cannot be kept in %2: %3. Decode it with --rate %4 "
                         "--layout %5.")
              .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(factsPath), why)
              .arg(RecordingRate(facts.flags))
              .arg(RecordingLayout(facts.flags));
  return false;
}

}  // namespace

// Copies one recording into `path`. False with the reason in `error`.
bool CopyOne(const TCli& cli, TBlockingLink& link, const TListedRecording& rec, const QString& path, bool wav,
             TCopyFacts& facts, QString& error) {
  TRecorderState r;
  auto file = std::make_unique<TRecordingFile>(path, wav);
  if (!file->Open()) {
    error = QStringLiteral("%1 %2 cannot be created: %3. Choose another folder with -o.")
                .arg(QString::fromLatin1(OutcomeText(TOutcome::CopyWriteFailed)), QDir::toNativeSeparators(path),
                     file->ErrorString());
    return false;
  }
  BeginRecordingCopy(r, std::move(file), wav);
  r.Mode = TRecorderMode::Copying;
  std::optional<TProgress> progress;
  TCopyOperation copy(r, uint8_t(rec.index), [&] {
    if (!r.HeaderSeen) return;
    if (!progress) progress.emplace(cli, QFileInfo(path).fileName(), uint64_t(r.RecordingUnits) * 256u);
    progress->Update(uint64_t(std::min(r.UnitsReceived, r.RecordingUnits)) * 256u);
  });
  TStep end;
  bool done = RunOperation(link, copy, &end);
  if (!done) {
    error = link.Error();
  } else if (end.kind == TStep::Failed) {
    done = false;
    error = end.outcome == TOutcome::CopyWriteFailed
                ? QStringLiteral("%1 %2 could not be completed: %3.")
                      .arg(QString::fromLatin1(end.Text()), QDir::toNativeSeparators(path),
                           r.File ? r.File->ErrorString() : QString())
                : end.Message();
  }
  if (done && !wav && !KeepRawFacts(rec, r, path, error)) done = false;
  facts = TCopyFacts{r.BytesWritten, r.RecordingFlags, r.RecordingUnits};
  r.File.reset();  // not committed: the temporary file is removed
  return done;
}

namespace {

// The longest file name the folder takes, in bytes of the system's encoding.
qsizetype LongestName(const QString& dir) {
#ifndef _WIN32
  for (QString at = QFileInfo(dir).absoluteFilePath();; at = QFileInfo(at).path()) {
    if (QFileInfo(at).isDir()) {
      const long most = ::pathconf(QFile::encodeName(at).constData(), _PC_NAME_MAX);
      if (most > 0) return qsizetype(most);
      break;
    }
    if (QFileInfo(at).isRoot() || at.isEmpty()) break;
  }
#else
  Q_UNUSED(dir);
#endif
  return 255;
}

// A file is written beside its target under the target's name and a suffix
// of 7 characters, then put in its place.
constexpr qsizetype kTemporarySuffix = 7;

}  // namespace

QString TargetNameProblem(const QString& dir, const QString& pattern, const QList<TListedRecording>& chosen, bool wav,
                          qsizetype spare) {
  // Two recordings must not end up in one file (unless taken names get a suffix).
  QMap<QString, int> targets;
  for (const TListedRecording& r : chosen) {
    if (spare > 0) break;
    const QString name = TargetName(pattern, r, wav);
    const auto other = targets.constFind(name.toLower());
    if (other != targets.cend())
      return QStringLiteral("recordings %1 and %2 would both be written to \"%3\"; put {index} in --name")
          .arg(*other)
          .arg(r.index)
          .arg(name);
    targets.insert(name.toLower(), r.index);
  }
  // Every name must fit the folder's file system, with the temporary name
  // it is written under first (and, for a raw copy, the file of its facts).
  const qsizetype longest = LongestName(dir) - kTemporarySuffix - (wav ? 0 : 5) - spare;
  for (const TListedRecording& r : chosen) {
    const QString name = TargetName(pattern, r, wav);
    if (QFile::encodeName(name).size() > longest)
      return QStringLiteral("the file name of recording %1 would be %2 bytes long, and a name in \"%3\" may have at "
                            "most %4 here; shorten --name")
          .arg(r.index)
          .arg(QFile::encodeName(name).size())
          .arg(dir)
          .arg(longest);
  }
  return QString();
}
