// One program per device, whoever runs it: zelctl, for a command's duration,
// and the window, while its link is open, hold the device's lock.
//
// The lock is a listening Unix socket in Linux's abstract namespace, named
// "zelpocket-lock/ADDRESS:PORT" by the IPv4 address the link connects to (the
// link's own resolver, core/HostAddress.h), so every spelling of one device
// is one lock. The namespace is the whole PC's (its network namespace), not
// a user's; the kernel lets go of the name when the holder ends, however it
// ends; there is no file to plant, make beforehand, fill with garbage or
// leave stale. The holder answers whoever connects with who it is (program,
// process id), and the kernel adds the process and user behind the socket,
// which no answer can change.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

// Who holds a device's lock.
struct TLockHolder {
  TLockHolder() = default;
  TLockHolder(QString name, qint64 processId, qint64 userId = -1, QString userName = QString(), bool said = true)
      : program(std::move(name)), pid(processId), uid(userId), user(std::move(userName)), answered(said) {}

  QString program;  // "zelpocket", "zelctl", as the holder says; empty when it does not say
  qint64 pid = 0;   // the holding process, as the kernel reports it; 0 when unknown
  qint64 uid = -1;  // its user, as the kernel reports it; -1 when unknown
  QString user;     // that user's name (the number where it has none)
  // False: something holds the lock's name but does not say who it is as
  // zelpocket and zelctl do (it does not answer, or answers garbage).
  bool answered = true;
};

class TDeviceLock {
 public:
  TDeviceLock(const QString& host, uint16_t port);
  ~TDeviceLock();
  TDeviceLock(const TDeviceLock&) = delete;
  TDeviceLock& operator=(const TDeviceLock&) = delete;

  // Takes the lock unless another live program holds it. True also when
  // this object holds it already. False with Holder() naming the holder,
  // or with Error() saying why no lock can be taken at all.
  bool TryTake();
  bool Held() const { return held_; }
  void Release();
  // The live holder other than this object, if any, as it and the kernel
  // name it. Only asks: it never takes the lock, however briefly.
  std::optional<TLockHolder> Holder() const;
  // Why the last TryTake could not take the lock when no program holds it
  // as zelpocket and zelctl do (the address does not resolve, a program
  // binds the lock's name without listening, no socket can be made); empty
  // otherwise. Says what is wrong, not what to do about it.
  QString Error() const { return error_; }
  // The last TryTake failed because the device's address does not resolve:
  // the link could not reach it either.
  bool Unresolved() const { return unresolved_; }
  // The address as given: "HOST:PORT".
  QString Address() const;
  // The lock's name, as ss and /proc/net/unix show it ("@zelpocket-lock/...");
  // empty when the address does not resolve.
  QString Name() const;

 private:
  QString host_;
  uint16_t port_;
  bool held_ = false;
  bool unresolved_ = false;
  QString error_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread answerer_;
};

// The lock's name for an IPv4 address (host byte order) and port, without
// the abstract namespace's leading NUL: "zelpocket-lock/127.0.0.1:55555".
QString DeviceLockName(uint32_t address, uint16_t port);
// "zelpocket (pid 4711) holds the link to 192.168.4.1:55555; close its
// window or use it"; for zelctl "... ; wait until it has ended". A holder of
// another user is named with it: "zelctl (pid 12, user bob) ...". One that
// does not say who it is: "a program that does not say what it is (pid 99,
// user bob) holds the lock of 192.168.4.1:55555; end it or wait until it has
// ended".
QString HolderText(const TLockHolder& holder, const QString& address);
