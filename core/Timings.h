// Every interval the tool uses, in one place. The tool ships these values;
// tests may install shorter ones before creating the main window.
#pragma once

// How long the device may take to answer: the window's watchdog and
// zelctl's --timeout unless told otherwise.
inline constexpr int kWatchdogMs = 3000;
// The longest one send may wait for the link to take its bytes.
inline constexpr int kSendLimitMs = 30000;
// The bound on one D-Bus call (NetworkManager, the notification service):
// a stuck bus cannot hold zelctl.
inline constexpr int kDbusCallMs = 2000;

struct TTimings {
  int watchdogAtStart = 1000;        // Timer's interval in the layout
  int watchdog = kWatchdogMs;        // Timer before every use
  int keepAlive = 90000;             // Timer1 after every exchange
  int keepAliveAfterSearch = 60000;  // Timer1 after a WLAN search
  int ticker = 1000;                 // Timer2 before use
  int tickerAtStart = 100;           // Timer2's interval in the layout
  int probeConnect = 500;            // probe client's connect time-out
  int linkConnect = 5000;            // bound on the link client's connect
  int afterConnectWait = 200;        // wait for data after opening the link
  int searchAnswerWait = 500;        // WLAN search: wait for the version answer
  int lockAnswerWait = 1000;         // the device lock's holder: wait for it to say who it is
  int keepAliveAnswerWait = 200;     // keep-alive: wait for the status answer
  int drainWait = 100;               // close-down: drain until this long silent
  int drainLimit = 2000;             // close-down: give up draining after this long
  // firmware update
  int watchdogAfterWorking = 5000;  // Timer after the device says it is still working (85)
  // The longest a device may keep saying it is still working (85) to one
  // request, from its first such answer: the next one after it ends the
  // upload with the watchdog's text.
  int workingTotal = 60000;
  // An output that is a FIFO: how long its opening waits for a reader before
  // the write fails (zelctl: its --timeout).
  int fifoReaderWait = kWatchdogMs;
  int progressRefresh = 100;  // least time between two progress updates while sending
  // Display copy: pace of painting the column counter and bar during a scan.
  int scanPaintPace = 100;
  // Recorder: pace of painting the compression rate and the bar during a copy.
  int copyPaintPace = 100;
};

// The longest the device may take to clear its memory before an upload, in
// both programs: the keep-alive's interval, after which the window's clearing
// ticker stops, and then one watchdog interval (`watchdogMs`).
inline int ClearingLimitMs(const TTimings& t, int watchdogMs) { return t.keepAlive + watchdogMs; }

const TTimings& Timings();
void SetTimings(const TTimings& t);
