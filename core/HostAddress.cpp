/*
 * Turns a host's spelling into one IPv4 address in host byte order, and that number back into
 * dotted text. Literals are tried first, a dotted quad and then an IPv6 literal, so only a name
 * reaches getaddrinfo, which is asked for IPv4 answers alone.
 */
#include "core/HostAddress.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

std::optional<uint32_t> ResolveIPv4(const QString& host, QString* error) {
  const QByteArray h = host.trimmed().toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, h.constData(), &v4) == 1) return ntohl(v4.s_addr);
  // "::ffff:a.b.c.d" (or its hexadecimal form) is the IPv4 address a.b.c.d.
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.constData(), &v6) == 1) {
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6.s6_addr, mapped, sizeof mapped) == 0) {
      const unsigned char* b = v6.s6_addr + 12;
      return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    if (error) *error = QStringLiteral("an IPv6 address; the device speaks IPv4 only");
    return std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(h.constData(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    if (error) *error = rc != 0 ? QString::fromLocal8Bit(gai_strerror(rc)) : QStringLiteral("no IPv4 address");
    if (res) freeaddrinfo(res);
    return std::nullopt;
  }
  // Only the first answer is used; with AF_INET in the hints its address is a sockaddr_in.
  const uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(res);
  return address;
}

QString IPv4Text(uint32_t address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg((address >> 24) & 0xff)
      .arg((address >> 16) & 0xff)
      .arg((address >> 8) & 0xff)
      .arg(address & 0xff);
}
