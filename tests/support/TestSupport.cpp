/*
 * Records a modal dialog and may hold it open like a box, then always answers 1; a held box waits
 * holdMs in a nested event loop, so timers and sockets keep running meanwhile.
 */
#include "TestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <QDialog>

int TFakePrompter::ShowModal(QDialog* dialog) {
  shown.push_back({TPromptRecord::ShowModal, dialog ? dialog->windowTitle() : QString()});
  Hold(TPromptRecord::ShowModal, dialog ? dialog->windowTitle() : QString());
  if (onModal) onModal(dialog);
  return 1;
}

void TFakePrompter::Hold(TPromptRecord::Kind kind, const QString& text) {
  // Notes on the box just recorded how many held boxes are open under it.
  if (!shown.empty()) shown.back().openBoxes = open;
  if (holdMs <= 0 || !hold || !hold(kind, text)) return;
  ++held;
  ++open;
  QEventLoop loop;
  QTimer::singleShot(holdMs, &loop, &QEventLoop::quit);
  loop.exec();
  --open;
}
