#include "core/update/UpdateFile.h"

#include "core/InputFile.h"
#include "core/update/UploadRequests.h"

#include <QCryptographicHash>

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
  // Every byte must read before the device is told to clear its memory, and
  // what is sent must be what was read now.
  QCryptographicHash sum(UPLOAD_CHECKSUM);
  if (!ReadsToItsEnd(file, &check.reason, interrupted, &sum)) {
    check.problem = TUpdateFileCheck::Unreadable;
    return check;
  }
  // After the read-through: a file the system sizes 0 that does read is
  // unreadable above, not empty.
  if (file.size() == 0) {
    check.problem = TUpdateFileCheck::Empty;
    return check;
  }
  check.checksum = sum.result();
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
