#pragma once
// The loopback switch of the network layer: with the environment variable VEXLO_LOOPBACK_ONLY=1
// every send, bind, broadcast and host-name lookup whose address lies outside 127.0.0.0/8 and ::1
// is refused with a clear error, so that a test run can never reach another machine. The
// sockets and lookups of the program ask here before they touch the network.
#include <QHostAddress>
#include <QString>

#include <cstdint>

namespace vx {

// The switch, read from the environment at each call (tests may set it late).
bool LoopbackOnly();
// 127.0.0.0/8 or ::1 (IPv4-mapped loopback counts as loopback).
bool IsLoopbackAddress(const QHostAddress& a);
// IPv4 address in host byte order.
bool IsLoopbackV4(std::uint32_t hostOrder);
// What an operation may do with an address: empty when allowed, else the reason shown to the
// user ("what" names the operation, e.g. "send", "bind", "lookup"). The wildcard address 0.0.0.0
// is refused for a bind in loopback-only mode too: it would listen on every interface.
QString RefuseAddress(const QHostAddress& a, const char* what);
// A host name may be looked up: in loopback-only mode only "localhost" and literal loopback
// addresses pass (a lookup would itself send a query to a name server).
QString RefuseLookup(const QString& host);

}  // namespace vx
