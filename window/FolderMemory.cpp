/*
 * Keeps, per TFolder, the folder last used in QSettings under a fixed key, and wraps the
 * prompter's open and save dialogs so they start in that folder and store the chosen file's folder
 * afterwards. A stored folder that is no longer a directory reads as none.
 */
#include "window/FolderMemory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString Key(TFolder which) {
  switch (which) {
    case TFolder::UpdateFile: return QStringLiteral("folders/updateFile");
    case TFolder::ScanPicture: return QStringLiteral("folders/scanPicture");
    case TFolder::SlotFileOpen: return QStringLiteral("folders/slotFileOpen");
    case TFolder::SlotFileSave: return QStringLiteral("folders/slotFileSave");
    case TFolder::Recorder: return QStringLiteral("folders/recorder");
    case TFolder::DiagnosticLog: return QStringLiteral("folders/diagnosticLog");
  }
  return QString();
}

// Returns the dialog's result unchanged; a chosen "/home/u/a.rpd" stores "/home/u", while a cancel
// stores nothing.
QString Remembered(TFolder which, const QString& chosen) {
  if (!chosen.isEmpty()) RememberFolder(which, QFileInfo(chosen).absolutePath());
  return chosen;
}

}  // namespace

QString RememberedFolder(TFolder which) {
  QString folder = QSettings().value(Key(which)).toString();
  // A stored path that was deleted reads as empty rather than stale.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QString();
  return folder;
}

QString RememberedFolderOr(TFolder which, const QString& otherwise) {
  const QString folder = RememberedFolder(which);
  return folder.isEmpty() ? otherwise : folder;
}

void RememberFolder(TFolder which, const QString& folder) {
  if (folder.isEmpty()) return;
  // Stored absolute and cleaned, and written only when it differs from the stored value.
  const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QSettings settings;
  if (settings.value(Key(which)).toString() != clean) settings.setValue(Key(which), clean);
}

QString OpenFileIn(TFolder which, QWidget* parent, TFileDialog asked) {
  // A start folder the caller already set wins over the remembered one.
  if (asked.initialDir.isEmpty()) asked.initialDir = RememberedFolder(which);
  return Remembered(which, Prompter().OpenFile(parent, asked));
}

QString SaveFileIn(TFolder which, QWidget* parent, TFileDialog asked) {
  if (asked.initialDir.isEmpty()) asked.initialDir = RememberedFolder(which);
  return Remembered(which, Prompter().SaveFile(parent, asked));
}
