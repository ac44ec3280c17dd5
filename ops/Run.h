// What every runner does with an operation's steps, whichever way it waits:
// a request is sent with Busy set and ReplyCode at the operation's waiting
// value, a wait arms the deadline the step names, and the end goes to the
// driver once. The window's runner calls Advance() from its socket's and
// timers' events, the blocking runner after each read.
#pragma once

#include "core/frames/LinkState.h"
#include "ops/Operation.h"

// Whether the running operation steps between two frames of one read: when
// it waits for a status answer (ReplyCode at REPLY_WAITING) and the first
// frame gave one. So a device's two answers in one read (an upload's 90 and
// the 0 that ends the clearing) are both taken, each in turn, as from two
// reads. The recorder's and the scan's exchanges step once a read: the
// frames of one read are one answer there (the columns of a read are
// acknowledged together).
inline bool TakesEachAnswer(const TOperation* op, const TLinkState& st) {
  return op && !op->Direct() && op->Waiting() == REPLY_WAITING && st.Busy && st.ReplyCode != REPLY_WAITING;
}

// How a runner sends and keeps time.
class IRunDriver {
 public:
  virtual ~IRunDriver() = default;
  // Sends a request. A link that fails reports it and clears Busy.
  virtual void Send(const QByteArray& request) = 0;
  // Arms the deadline for what the step waits for.
  virtual void Arm(TDeadline deadline) = 0;
  // The run ended with `end` (after the operation's Finish).
  virtual void Ended(TOperation& op, const TStep& end) = 0;
};

class TRunCore {
 public:
  TRunCore(TLinkState& st, IRunDriver& driver) : st_(st), driver_(driver) {}
  TRunCore(const TRunCore&) = delete;
  TRunCore& operator=(const TRunCore&) = delete;

  // Starts `op` (not owned; it lives until Ended): its first step is acted
  // on. Not to be called from Ended().
  void Start(TOperation& op);
  // Asks the running operation for its next step and acts on it. Safe to
  // call from anything the step itself sets off (a failed send's error
  // handler, for instance): the call is then taken up by the running one.
  void Advance();
  // Ends the running operation: Busy cleared, its cancel request sent.
  void Cancel();

  bool Running() const { return op_ != nullptr; }
  TOperation* Current() const { return op_; }
  TLinkState& State() { return st_; }

 private:
  void Act(const TStep& step);

  TLinkState& st_;
  IRunDriver& driver_;
  TOperation* op_ = nullptr;
  bool acting_ = false;
  bool again_ = false;
};
