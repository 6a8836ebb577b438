#pragma once
// TUdpSocket: one IPv4 UDP socket of the network layer (Art-Net, the time-server query). It binds
// with address reuse and broadcast allowed and learns the local address each datagram arrived
// on (IP_PKTINFO), so one socket on the wildcard address serves every interface: on Linux a
// socket bound to one unicast address never sees broadcasts. Every bind and send asks the
// loopback switch first (uNetGuard.h). Non-blocking; the owner watches Fd() for reading.
//
// Addresses are IPv4 in host byte order.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace vx {

struct TDatagram {
  QByteArray data;
  std::uint32_t from = 0;
  std::uint16_t fromPort = 0;
  std::uint32_t localAddr = 0;  // the local address it arrived on (also for a broadcast; 0 when unknown)
};

class TUdpSocket {
 public:
  TUdpSocket() = default;
  ~TUdpSocket();
  TUdpSocket(const TUdpSocket&) = delete;
  TUdpSocket& operator=(const TUdpSocket&) = delete;

  // Opens and binds; an empty text on success, else the reason (the socket stays closed).
  // port 0 takes any free port.
  QString Bind(std::uint32_t addr, std::uint16_t port);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  std::uint16_t LocalPort() const;
  // Sends one datagram: an empty text on success, else the reason.
  QString SendTo(std::uint32_t addr, std::uint16_t port, const void* data, std::size_t size);
  QString SendTo(std::uint32_t addr, std::uint16_t port, const QByteArray& d) {
    return SendTo(addr, port, d.constData(), static_cast<std::size_t>(d.size()));
  }
  // Reads one waiting datagram (at most 2048 bytes); false when none waits.
  bool Receive(TDatagram& d);
  // Waits up to ms for a datagram to read; false on timeout.
  bool WaitReadable(int ms) const;

 private:
  int fd_ = -1;
};

// Dotted text of a host-order address, and back (false for anything but four decimal parts).
QString Ip4ToText(std::uint32_t addr);
bool TextToIp4(const QString& text, std::uint32_t& addr);
// Resolves a host name or dotted address to IPv4 (blocking; run it on a worker). An empty text
// on success, else the reason; the loopback switch refuses names outside the loopback range.
QString ResolveHostV4(const QString& host, std::uint32_t& addr);

}  // namespace vx
