// The device's address as the link reaches it: one resolver for the link and
// for the device's lock, so that every spelling of one device ("localhost",
// "127.1", "0x7f000001", "2130706433", "::ffff:127.0.0.1") comes out as the
// one IPv4 address the link connects to.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The IPv4 address `host` names, in host byte order: a numeric spelling as
// the system's resolver reads it (inet_aton's forms included), an
// IPv4-mapped IPv6 address as the IPv4 address in it, a name through the
// resolver's first IPv4 answer. Nothing when there is none, with the
// resolver's reason in `error`.
std::optional<uint32_t> ResolveIPv4(const QString& host, QString* error = nullptr);
// "192.168.4.1".
QString IPv4Text(uint32_t address);
