// The update file's own checks, made before anything goes to the device and
// before the checks against the device's versions: it opens as a regular
// file, is no longer than the device takes, every byte of it reads, and it
// is not empty. Its checksum is taken as it is read: the upload compares what
// it sends with it, so the device never gets another file than the one
// checked. The
// window and zelctl make them alike and say them in the same words.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

struct TUpdateFileCheck {
  enum TProblem { None, Unreadable, TooLong, Empty } problem = None;
  QString reason;  // Unreadable: why, in the system's words
  qint64 size = 0;
  QByteArray checksum;  // None: the file's UPLOAD_CHECKSUM as read now
};

// Opens `path` into `file`, which the upload then reads as it goes, and
// checks it; `interrupted` may end the reading early (Unreadable then).
TUpdateFileCheck CheckUpdateFile(QFile& file, const QString& path, const std::function<bool()>& interrupted = {});

// "The update file cannot be read: REASON"
QString UpdateFileUnreadableText(const QString& reason);
// "The update file is SIZE bytes long. The device accepts update files of at
// most 4294967295 bytes; nothing was sent."
QString UpdateFileTooLongText(qint64 size);
