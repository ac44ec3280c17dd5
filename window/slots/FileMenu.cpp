// The File menu's Open and Save act on the page that is shown. The routing
// follows the page itself, so it holds whichever pages are visible as tabs.
#include "window/Main_eng.h"
#include "window/Prompter.h"

#include <QTabWidget>

namespace {

bool SlotRun(TDeviceOperation op) {
  return op == TDeviceOperation::SlotRead || op == TDeviceOperation::SlotWrite || op == TDeviceOperation::SlotClear;
}

}  // namespace

void TFMain::MI_OeffnenClick() {
  const QWidget* page = PC_main->currentWidget();
  if (page == TS_Download) {
    OpenUpdateFile();
  } else if (page == TS_Speicher) {
    // A slot run reads and writes the slot table as it goes: a file put in
    // its place meanwhile would mix the file's slots with the device's.
    if (SlotRun(Operation)) {
      Prompter().Information(this, OperationRefusal(Operation));
      return;
    }
    OpenSlotFile();
  }
}

void TFMain::MI_SpeichernClick() {
  const QWidget* page = PC_main->currentWidget();
  if (page == TS_Dispcpy) {
    SaveScanPicture();
  } else if (page == TS_Speicher) {
    SaveSlotFile();
  }
}
