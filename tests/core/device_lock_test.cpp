// The device's lock: one holder per device however its address is spelled,
// who holds it, and a name that something else binds without being a holder.
#include "core/DeviceLock.h"
#include "core/HostAddress.h"
#include "LockSquatter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#ifdef __linux__
#include <unistd.h>

namespace {

// A port of 127.0.0.1 whose lock no other process holds: found by taking
// it, so that test runs side by side do not meet. The lock is held by the
// returned object until it is let go of.
std::unique_ptr<TDeviceLock> FreePort(uint16_t& port) {
  // Up to 1000 ports are tried, starting at a point set by the process id so that runs side by
  // side start apart. A port is kept only once its lock is actually taken.
  for (uint32_t n = 0; n < 1000; ++n) {
    // For example, pid 100 and n 0 give 20000 + 700 % 40000 = 20700. The modulus keeps every port
    // in 20000..59999, which fits in uint16_t.
    port = uint16_t(20000 + (uint32_t(::getpid()) * 7 + n) % 40000);
    auto lock = std::make_unique<TDeviceLock>(QStringLiteral("127.0.0.1"), port);
    if (lock->TryTake()) return lock;
  }
  // The test is marked failed but carries on, so each caller checks the null with ASSERT_TRUE.
  ADD_FAILURE() << "no free lock on 127.0.0.1";
  return nullptr;
}

}  // namespace

TEST(DeviceLock, NamesAreTheResolvedAddressWhateverItsSpelling) {
  const struct {
    const char* host;
    const char* address;  // empty: not resolved
  } cases[] = {{"127.0.0.1", "127.0.0.1"},
               {"localhost", "127.0.0.1"},
               {"127.1", "127.0.0.1"},
               {"127.0.0.01", "127.0.0.1"},
               {"0x7f000001", "127.0.0.1"},
               {"2130706433", "127.0.0.1"},
               {"::ffff:127.0.0.1", "127.0.0.1"},
               {"::ffff:7f00:1", "127.0.0.1"},
               {"192.0.2.7", "192.0.2.7"},
               {"::1", ""},
               {"", ""}};
  for (const auto& c : cases) {
    QString why;
    const std::optional<uint32_t> address = ResolveIPv4(QString::fromLatin1(c.host), &why);
    // An empty expected address marks a case that must fail in three ways: no address, a reason in
    // why, and a lock whose name is empty.
    if (*c.address == '\0') {
      EXPECT_FALSE(address) << c.host;
      EXPECT_FALSE(why.isEmpty()) << c.host;
      EXPECT_TRUE(TDeviceLock(QString::fromLatin1(c.host), 1).Name().isEmpty()) << c.host;
      continue;
    }
    ASSERT_TRUE(address) << c.host << ": " << why.toStdString();
    EXPECT_EQ(IPv4Text(*address), QString::fromLatin1(c.address)) << c.host;
    // The name carries the resolved address, not the spelling given, which is what makes every
    // spelling meet at one lock.
    EXPECT_EQ(TDeviceLock(QString::fromLatin1(c.host), 55555).Name(),
              QStringLiteral("@zelpocket-lock/%1:55555").arg(QString::fromLatin1(c.address)))
        << c.host;
  }
}

TEST(DeviceLock, EverySpellingOfOneDeviceIsOneLock) {
  uint16_t port = 0;
  std::unique_ptr<TDeviceLock> first = FreePort(port);
  ASSERT_TRUE(first);
  // Each spelling gets a fresh TDeviceLock on the same port while first still holds it.
  for (const char* spelling : {"localhost", "127.1", "127.0.0.01", "0x7f000001", "2130706433", "::ffff:127.0.0.1"}) {
    SCOPED_TRACE(spelling);
    TDeviceLock second(QString::fromLatin1(spelling), port);
    EXPECT_FALSE(second.TryTake()) << "a second taker is refused while the first holds";
    // Being refused by a holder is no error: Error() stays empty and the holder is reported
    // instead.
    EXPECT_TRUE(second.Error().isEmpty()) << second.Error().toStdString();
    const std::optional<TLockHolder> holder = second.Holder();
    // The holder here is this very process, so its pid, effective uid and program file name are
    // compared with our own.
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->answered);
    EXPECT_EQ(holder->pid, QCoreApplication::applicationPid());
    EXPECT_EQ(holder->uid, qint64(::geteuid()));
    EXPECT_EQ(holder->program, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  }
  // The other way round: taken through a spelling, refused through the address.
  first->Release();
  TDeviceLock spelled(QStringLiteral("0x7f000001"), port);
  ASSERT_TRUE(spelled.TryTake());
  EXPECT_FALSE(first->TryTake());
  EXPECT_TRUE(first->Holder());
  // Another port, or another address, is another device with a lock of its own.
  TDeviceLock otherAddress(QStringLiteral("127.0.0.2"), port);
  EXPECT_TRUE(otherAddress.TryTake());
}

TEST(DeviceLock, OneHolderNamedByProgramAndProcessFreeOnceLetGo) {
  uint16_t port = 0;
  std::unique_ptr<TDeviceLock> first = FreePort(port);
  ASSERT_TRUE(first);
  TDeviceLock second(QStringLiteral("127.0.0.1"), port);
  // Taking a lock it already holds succeeds for the holder.
  EXPECT_TRUE(first->TryTake()) << "taking it again keeps it";
  // Holder() reports only someone else, so it is empty for the holder itself.
  EXPECT_FALSE(first->Holder()) << "a holder is never its own other holder";
  EXPECT_FALSE(second.TryTake());
  first->Release();
  // After Release nobody is reported, and the other lock object can then take it.
  EXPECT_FALSE(second.Holder()) << "let go of: nobody holds it";
  EXPECT_TRUE(second.TryTake());
  EXPECT_FALSE(first->TryTake());
  second.Release();
  EXPECT_TRUE(first->TryTake());
}

// A name bound by something that is no lock blocks no one silently: the
// taker is refused, and the refusal says what is there.
TEST(DeviceLock, ANameBoundByAnythingElseIsRefusedWithTheReason) {
  uint16_t port = 0;
  std::unique_ptr<TDeviceLock> probe = FreePort(port);
  ASSERT_TRUE(probe);
  // The port is known to be free of locks; it is let go of so that the squatter can bind the name
  // itself.
  probe->Release();
  {
    TLockSquatter silent(0x7f000001, port, true);  // listens, never answers
    ASSERT_TRUE(silent.Bound());
    TDeviceLock lock(QStringLiteral("localhost"), port);
    EXPECT_FALSE(lock.TryTake());
    const std::optional<TLockHolder> holder = lock.Holder();
    ASSERT_TRUE(holder);
    // A holder is found but gave no answer, so answered is false. The pid is still known, as the
    // next check expects.
    EXPECT_FALSE(holder->answered);
    EXPECT_EQ(holder->pid, QCoreApplication::applicationPid()) << "the kernel names the process behind it";
    // HolderText shows lock.Address(), which keeps the spelling given (localhost), not the
    // resolved address.
    EXPECT_EQ(HolderText(*holder, lock.Address()),
              QStringLiteral("a program that does not say what it is (pid %1) holds the lock of localhost:%2; end it "
                             "or wait until it has ended")
                  .arg(holder->pid)
                  .arg(port));
  }
  {
    TLockSquatter deaf(0x7f000001, port, false);  // binds the name, does not listen
    ASSERT_TRUE(deaf.Bound());
    TDeviceLock lock(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(lock.TryTake());
    // Bound but not listening: no holder can be named, so the reason is given in Error() instead.
    EXPECT_FALSE(lock.Holder());
    EXPECT_EQ(lock.Error(),
              QStringLiteral("the device's lock @zelpocket-lock/127.0.0.1:%1 is bound by a program that does not "
                             "listen on it (ss -xap shows which)")
                  .arg(port));
    // The address did resolve; the refusal comes from the bound name, not from resolving.
    EXPECT_FALSE(lock.Unresolved());
  }
  TDeviceLock lock(QStringLiteral("127.0.0.1"), port);
  // The squatter objects have left their scopes by now, so the name is free again.
  EXPECT_TRUE(lock.TryTake()) << "free again once the squatter has gone";
}

TEST(DeviceLock, AnAddressThatDoesNotResolveIsNoLock) {
  // ::1 is IPv6 only and has no IPv4 form, so no lock name can be made.
  TDeviceLock lock(QStringLiteral("::1"), 55555);
  EXPECT_FALSE(lock.TryTake());
  EXPECT_TRUE(lock.Unresolved());
  // The message starts with this text, and the resolver's reason follows in parentheses.
  EXPECT_TRUE(lock.Error().startsWith(QStringLiteral("the device's address ::1 cannot be resolved (")))
      << lock.Error().toStdString();
}

TEST(DeviceLock, HolderTextsSayWhatToDo) {
  const qint64 me = qint64(::geteuid());
  // 65534 is used when running as root and 0 otherwise, so other always differs from me.
  const qint64 other = me == 0 ? 65534 : 0;
  const struct {
    TLockHolder holder;
    const char* text;
  } cases[] = {
      {{QStringLiteral("zelpocket"), 4711},
       "zelpocket (pid 4711) holds the link to 192.0.2.1:55555; close its window or use it"},
      {{QStringLiteral("zelctl"), 12}, "zelctl (pid 12) holds the link to 192.0.2.1:55555; wait until it has ended"},
      {{QString(), 0}, "another program holds the link to 192.0.2.1:55555; wait until it has ended"},
      {{QStringLiteral("zelctl"), 12, me, QStringLiteral("me")},
       "zelctl (pid 12) holds the link to 192.0.2.1:55555; wait until it has ended"},
      {{QStringLiteral("zelpocket"), 13, other, QStringLiteral("bob")},
       "zelpocket (pid 13, user bob) holds the link to 192.0.2.1:55555; close its window or use it"},
      {{QString(), 14, other, QStringLiteral("bob"), false},
       "a program that does not say what it is (pid 14, user bob) holds the lock of 192.0.2.1:55555; end it or wait "
       "until it has ended"},
      {{QString(), 0, -1, QString(), false},
       "a program that does not say what it is holds the lock of 192.0.2.1:55555; end it or wait until it has ended"}};
  // Per the cases, zelpocket is told "close its window or use it" and other programs "wait until
  // it has ended". A nameless holder is "another program", and the user is named only when their
  // uid differs from ours. A holder that did not answer holds "the lock of" rather than "the link
  // to".
  for (const auto& c : cases)
    EXPECT_EQ(HolderText(c.holder, QStringLiteral("192.0.2.1:55555")), QString::fromUtf8(c.text));
}
#endif
