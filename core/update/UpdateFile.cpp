#include "core/update/UpdateFile.h"

#include "core/InputFile.h"
#include "core/update/UploadRequests.h"

TUpdateFileCheck CheckUpdateFile(QFile& file, const QString& path, const std::function<bool()>& interrupted) {
  TUpdateFileCheck check;
  if (!OpenInputFile(file, path, &check.reason)) {
    check.problem = TUpdateFileCheck::Unreadable;
    return check;
  }
  check.size = file.size();
  if (static_cast<uint64_t>(check.size) > UPLOAD_MAX_FILE_SIZE) {
    check.problem = TUpdateFileCheck::TooLong;
    return check;
  }
  // Every byte must read before the device is told to clear its memory.
  if (!ReadsToItsEnd(file, &check.reason, interrupted)) check.problem = TUpdateFileCheck::Unreadable;
  return check;
}

QString UpdateFileUnreadableText(const QString& reason) {
  return QStringLiteral("The update file cannot be read: %1").arg(reason);
}

QString UpdateFileTooLongText(qint64 size) {
  return QStringLiteral("The update file is %1 bytes long. The device accepts update files of at most %2 bytes; "
                        "nothing was sent.")
      .arg(size)
      .arg(UPLOAD_MAX_FILE_SIZE);
}
