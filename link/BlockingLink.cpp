/*
 * Runs blocking exchanges over one connection. Begin marks the link busy with the awaited reply
 * code, Send writes the request, connecting first when needed, and Pump or PumpUntilDrained let
 * the session gather frames through a TDriver. The driver routes each frame, watches its deadline
 * and the interruption callback, and records any failure in the link's outcome and message.
 * Exchange is that sequence in one call.
 */
#include "link/BlockingLink.h"

#include "core/DiagLog.h"

#include <QDeadlineTimer>

#include <algorithm>

// Waits with the link's deadline; every frame restarts it.
class TBlockingLink::TDriver : public ILinkDriver {
 public:
  // The watchdog starts when the driver is made, at the start of a Pump.
  TDriver(TBlockingLink& link, int limitMs) : link_(link), limitMs_(limitMs), deadline_(limitMs) {}
  // A deadline that no frame moves: it counts from the request.
  TDriver(TBlockingLink& link, const QDeadlineTimer& fixed)
      : link_(link), limitMs_(0), deadline_(fixed), restarts_(false) {}

  // Interruption is checked before the deadline, so an interruption after expiry reports
  // Interrupted, not Timeout.
  void BetweenReads() override {
    TLinkState& st = link_.st_;
    if (link_.Interrupted && link_.Interrupted()) {
      st.Busy = false;
      Fail(TOutcome::Interrupted);
    } else if (deadline_.hasExpired()) {
      // limitMs_ is 0 only for a fixed deadline, which has no per-frame limit to name.
      diag::Ops(limitMs_ ? QStringLiteral("timer ran out: no answer within %1 ms").arg(limitMs_)
                         : QStringLiteral("timer ran out: the step's deadline passed"));
      st.Busy = false;
      st.ReplyCode = REPLY_TIMEOUT;
      Fail(TOutcome::Timeout);
    }
  }
  // At least 1 ms, even after expiry, so the wait returns and the next BetweenReads reports the
  // time-out.
  int WaitLimitMs() override { return int(std::max<qint64>(1, deadline_.remainingTime())); }
  bool StopWaiting() override { return (link_.Interrupted && link_.Interrupted()) || link_.LinkLost(); }
  void NoData() override {
    // No data on a live link is only a quiet read; a lost link closes the client and fails the
    // exchange.
    if (!link_.LinkLost()) return;
    link_.st_.Busy = false;
    link_.client_.Close();
    Fail(TOutcome::LinkClosed);
  }
  void Deliver(const uint8_t* payload, int32_t length) override {
    // Only Pump's driver restarts; a PumpUntilDrained deadline stays where it was set.
    if (restarts_) deadline_.setRemainingTime(limitMs_);
    ++link_.framesReceived_;
    DispatchFrame(payload, length, link_.st_, link_);
  }
  void BetweenFrames() override {
    if (link_.BetweenFrames) link_.BetweenFrames();
  }
  void BadLength() override { Fail(TOutcome::BadFrame); }
  bool Failed() const { return failed_; }

 private:
  void Fail(TOutcome outcome) {
    link_.Fail(outcome);
    failed_ = true;
  }
  TBlockingLink& link_;
  int limitMs_;
  QDeadlineTimer deadline_;
  bool restarts_ = true;
  bool failed_ = false;
};

TBlockingLink::TBlockingLink(const QString& host, uint16_t port, int watchdogMs)
    : host_(host), port_(port), watchdogMs_(watchdogMs) {
  client_.SetRemote(host, port);
  // An error reported with code 0 is kept as -1, so socketError_ stays non-zero and LinkLost sees
  // it.
  client_.OnError = [this](int code) { socketError_ = code == 0 ? -1 : code; };
}

bool TBlockingLink::LinkLost() const { return client_.PeerClosed() || socketError_ != 0 || !client_.Connected(); }

bool TBlockingLink::Open() {
  // Cleared so an error from a former connection does not mark the new one lost.
  socketError_ = 0;
  if (client_.Open(connectMs_)) return true;
  failure_ = TOutcome::NoConnection;
  error_ = DeviceUnreachableMessage(host_, port_);
  return false;
}

void TBlockingLink::Begin(int32_t waitingCode) {
  st_.Busy = true;
  st_.ReplyCode = waitingCode;
  session_.ResetBuffer();
}

bool TBlockingLink::Send(const QByteArray& request) {
  // An empty request sends nothing and succeeds, so an exchange can simply wait for frames.
  if (request.isEmpty()) return true;
  socketError_ = 0;
  if (!client_.Connected() && !Open()) return false;
  if (client_.Send(request.constData(), int(request.size()))) return true;
  st_.Busy = false;
  Fail(TOutcome::LinkBroken);
  return false;
}

void TBlockingLink::Fail(TOutcome outcome) {
  failure_ = outcome;
  error_ = OutcomeMessage(outcome);
  diag::Outcome(QStringLiteral("failed: ") + error_);
}

bool TBlockingLink::Pump(const std::function<bool()>& keepWaiting, int watchdogMs) {
  // A watchdogMs of 0 or below uses the link's own.
  TDriver driver(*this, watchdogMs > 0 ? watchdogMs : watchdogMs_);
  session_.Gather(driver, false, keepWaiting);
  return !driver.Failed();
}

bool TBlockingLink::PumpUntilDrained(const QDeadlineTimer& deadline) {
  TDriver driver(*this, deadline);
  session_.Gather(driver, true);
  return !driver.Failed();
}

bool TBlockingLink::Exchange(const QByteArray& request, int32_t waitingCode) {
  Begin(waitingCode);
  if (!Send(request)) return false;
  // The wait lasts while ReplyCode still equals waitingCode; a frame whose dispatch changes it
  // ends the exchange.
  return Pump([&] { return st_.ReplyCode == waitingCode; });
}
