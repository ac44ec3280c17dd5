// A socket bound to a device lock's name by a test, not by a lock: one that
// listens and never answers, or one that binds the name and does not listen.
// What another user's program could leave in a lock's place.
#pragma once

#include "core/DeviceLock.h"

#ifdef __linux__
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TLockSquatter {
 public:
  // The name of `address` (host byte order) and `port`.
  TLockSquatter(uint32_t address, uint16_t port, bool listen) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = DeviceLockName(address, port).toLatin1();
    std::memcpy(addr.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) == 0 && (!listen || ::listen(fd_, 4) == 0);
  }
  ~TLockSquatter() { ::close(fd_); }
  TLockSquatter(const TLockSquatter&) = delete;
  TLockSquatter& operator=(const TLockSquatter&) = delete;
  bool Bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};
#endif
