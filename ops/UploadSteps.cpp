/*
 * Drives a firmware upload step by step. TUploadRun builds the start request, turns each device
 * answer into the next request, a wait, done or a failure, and counts acknowledged bytes.
 * TUploadOperation moves through Starting, Clearing and Sending: the start answer may open a
 * clearing that lasts one more answer, and in Sending every answer goes to the run. IUploadView
 * hears of each phase change and acknowledgement.
 */
#include "ops/UploadSteps.h"

#include "core/Timings.h"

TUploadRun::TUploadRun(TUpdateTarget target, QIODevice* image, uint64_t imageSize, QByteArrayView fileName8Bit,
                       uint8_t requestCode, QByteArray checksum)
    : requestCode_(requestCode), fileSize_(imageSize),
      requests_(target, image, imageSize, fileName8Bit, std::move(checksum)) {}

TUploadRun::TUploadRun(TUpdateTarget target, QByteArrayView image, QByteArrayView fileName8Bit, uint8_t requestCode)
    : requestCode_(requestCode), fileSize_(uint64_t(image.size())), requests_(target, image, fileName8Bit) {}

QByteArray TUploadRun::StartRequest() const { return ::StartRequest(requestCode_, fileSize_); }

bool TUploadRun::AfterStart(TLinkState& st) const {
  // Only the factory status accepts the start; resetting ReplyCode to waiting makes the device's
  // next answer, which ends the clearing, awaited instead of read as this one.
  if (st.ReplyCode == STATUS_FACTORY) {
    st.ReplyCode = REPLY_WAITING;
    return true;
  }
  st.ReplyCode = REPLY_START_REFUSED;
  return false;
}

const QByteArray& TUploadRun::NextRequest() {
  static const QByteArray kNone;
  const QByteArray& next = requests_.Next(&caption_);
  // On a failed read the static empty kNone is returned, which outlives the call, so the returned
  // reference stays valid.
  return requests_.ReadFailed() ? kNone : next;
}

TStep TUploadRun::AfterReply(const TLinkState& st) {
  if (!st.Busy) return TStep::Fail(TOutcome::UploadCannotLoad);
  if (st.ReplyCode == STATUS_BUSY) return TStep::AwaitNext();
  if (st.ReplyCode != STATUS_OK) return TStep::Fail(UploadFailure(st.ReplyCode), st.ReplyCode);
  // The OK answers the last request sent, so the bytes sent so far are what the device has taken;
  // with fileSize_ 1000 and 1000 acknowledged the run is done.
  acknowledged_ = requests_.BytesSent();
  if (uint64_t(acknowledged_) >= fileSize_) return TStep::Finished(TOutcome::UploadDone);
  const QByteArray& next = NextRequest();
  if (ReadFailed()) return TStep::Fail(Changed() ? TOutcome::UploadFileChanged : TOutcome::UploadFileUnreadable);
  return TStep::Next(next);
}

TStep TUploadOperation::Next(TLinkState& st) {
  if (st.Busy && st.ReplyCode == REPLY_WAITING) return TStep::AwaitNext();
  if (phase_ == TPhase::Starting && st.Busy && run_.AfterStart(st)) {
    phase_ = TPhase::Clearing;
    view_.Clearing();
    return TStep::AwaitNext(TDeadline::Clearing);  // the device's next answer ends the clearing
  }
  if (phase_ != TPhase::Sending) {
    // Cleared, refused or ended: the sending phase begins from 0 either way.
    phase_ = TPhase::Sending;
    view_.Cleared();
  }
  TStep step = run_.AfterReply(st);
  switch (step.kind) {
    case TStep::Wait:
      // A device may say it is still working for a while, not for ever: the
      // first such answer after the total ends the upload as the watchdog
      // would.
      if (!working_.isValid()) {
        working_.start();
      } else if (working_.hasExpired(Timings().workingTotal)) {
        st.ReplyCode = REPLY_TIMEOUT;
        return TStep::Fail(TOutcome::Timeout);
      }
      view_.Working();
      st.ReplyCode = REPLY_WAITING;
      return TStep::AwaitNext(TDeadline::Working);
    case TStep::Send:
    case TStep::Done:
      working_.invalidate();
      view_.Acknowledged(run_.Acknowledged(), run_.BytesSentCaption());
      break;
    case TStep::Failed:
      // The view hears of a failure only when the exchange was answered (Busy still set), not when
      // the watchdog ended it.
      if (st.Busy) view_.DeviceFailed();
      break;
  }
  return step;
}
