/*
 * Wraps one IPv4 UDP descriptor and turns failed socket calls into readable texts, where an empty
 * text means success. Bind creates the descriptor, and SendTo, Receive, WaitReadable and LocalPort
 * then work on it; while none is open they answer with an error text, false or 0. Addresses and
 * ports are in host byte order at the interface and are converted at each system call. The free
 * functions at the end convert dotted text and resolve names under the same loopback restriction.
 */
#include "platform/uUdpSocket.h"

#include <QHostAddress>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/uNetGuard.h"

namespace vx {

namespace {
QString ErrnoText(const char* what, int err) {
  return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(err)));
}
}  // namespace

TUdpSocket::~TUdpSocket() { Close(); }

// Resetting fd_ to -1 makes a repeated Close harmless; a stale number could by then belong to
// another file of the process.
void TUdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

QString TUdpSocket::Bind(std::uint32_t addr, std::uint16_t port) {
  // Closing first means that a refused or failed bind leaves the object closed instead of still
  // open on its former port.
  Close();
  // The wildcard listens on every interface: in loopback-only mode only loopback binds pass.
  if (LoopbackOnly() && !IsLoopbackV4(addr))
    return QStringLiteral("Loopback-only mode: bind to %1 refused").arg(Ip4ToText(addr));
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return ErrnoText("socket", errno);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    // close may overwrite errno, so the reason is saved before it.
    const int err = errno;
    ::close(fd);
    return ErrnoText(qPrintable(QStringLiteral("bind %1:%2").arg(Ip4ToText(addr)).arg(port)), err);
  }
  fd_ = fd;
  return QString();
}

// After a bind to port 0 this tells which port the system chose.
std::uint16_t TUdpSocket::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

QString TUdpSocket::SendTo(std::uint32_t addr, std::uint16_t port, const void* data, std::size_t size) {
  if (fd_ < 0) return QStringLiteral("socket not open");
  if (LoopbackOnly() && !IsLoopbackV4(addr))
    return QStringLiteral("Loopback-only mode: send to %1 refused").arg(Ip4ToText(addr));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  const ssize_t n = ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (n < 0) return ErrnoText(qPrintable(QStringLiteral("send to %1").arg(Ip4ToText(addr))), errno);
  if (static_cast<std::size_t>(n) != size) return QStringLiteral("send to %1: short write").arg(Ip4ToText(addr));
  return QString();
}

bool TUdpSocket::Receive(TDatagram& d) {
  if (fd_ < 0) return false;
  char buf[2048];
  char control[256];
  sockaddr_in from{};
  iovec iov{buf, sizeof buf};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // A result of 0 is a valid empty datagram, so only negative values mean that nothing was read.
  // Each call takes one whole datagram, and bytes beyond the buffer are dropped.
  const ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
  if (n < 0) return false;
  d.data = QByteArray(buf, static_cast<int>(n));
  d.from = ntohl(from.sin_addr.s_addr);
  d.fromPort = ntohs(from.sin_port);
  d.localAddr = 0;
  // The local address comes as a control message, which Bind requested with IP_PKTINFO. Without
  // that message localAddr stays 0.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      d.localAddr = ntohl(info.ipi_spec_dst.s_addr);
    }
  }
  return true;
}

bool TUdpSocket::WaitReadable(int ms) const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // An interrupted or failed poll also gives false, so false does not prove that the full time has
  // passed.
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

QString Ip4ToText(std::uint32_t a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
}

bool TextToIp4(const QString& text, std::uint32_t& addr) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  std::uint32_t v = 0;
  for (const QString& p : parts) {
    // Three digits at most keep toInt in range. Leading zeros are read as decimal, so "010" is 10.
    if (p.isEmpty() || p.size() > 3) return false;
    for (QChar c : p)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int n = p.toInt();
    if (n > 255) return false;
    v = (v << 8) | static_cast<std::uint32_t>(n);
  }
  addr = v;
  return true;
}

QString ResolveHostV4(const QString& host, std::uint32_t& addr) {
  const QString h = host.trimmed();
  if (h.isEmpty()) return QStringLiteral("no host");
  if (TextToIp4(h, addr)) {
    if (LoopbackOnly() && !IsLoopbackV4(addr)) return QStringLiteral("Loopback-only mode: %1 refused").arg(h);
    return QString();
  }
  if (QString refused = RefuseLookup(h); !refused.isEmpty()) return refused;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  const int rc = ::getaddrinfo(h.toUtf8().constData(), nullptr, &hints, &res);
  if (rc != 0 || !res) return QStringLiteral("lookup of %1: %2").arg(h, QString::fromLocal8Bit(gai_strerror(rc)));
  addr = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(res);
  // A name that RefuseLookup let through may still resolve to an outside address, so the result is
  // checked too. addr is already written here; use it only when the returned text is empty.
  if (LoopbackOnly() && !IsLoopbackV4(addr)) return QStringLiteral("Loopback-only mode: %1 refused").arg(h);
  return QString();
}

}  // namespace vx
