#pragma once
// A client connection to the web server on loopback for the tests and the benchmark, plain or
// over TLS (OpenSSL; the certificate is not checked here, the TLS tests check it), from a given
// loopback source address. Sends and receives wait at most the timeout given at the start.
#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string_view>

#include "LoopbackTcp.h"

namespace vx::test {

class LoopbackClient {
 public:
  LoopbackClient() = default;
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;
  ~LoopbackClient() { Close(); }

  // Connects to 127.0.0.1:port (from `from` when not 0, with a receive buffer of `receiveBuffer`
  // bytes when not 0) and, with tls, completes the handshake; false when that fails.
  bool Open(int port, bool tls, std::uint32_t from = 0, int receiveBuffer = 0, int timeoutMs = 10000) {
    Close();
    fd_ = ConnectLoopback(port, from, receiveBuffer);
    if (fd_ < 0) return false;
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (!tls) return true;
    ssl_ = SSL_new(Context());
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1) {
      Close();
      return false;
    }
    return true;
  }
  // Sends all of `s`; false when the connection failed.
  bool Send(std::string_view s) {
    while (!s.empty()) {
      const long n =
          ssl_ ? SSL_write(ssl_, s.data(), static_cast<int>(s.size())) : ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Sends as much of `s` as the connection takes without waiting, and leaves the connection so;
  // how many bytes.
  std::size_t SendWhatFits(std::string_view s) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (ssl_) SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    std::size_t sent = 0;
    while (sent < s.size()) {
      // TLS records of at most 16 KiB; plain sends as large as the system takes.
      const std::size_t part = ssl_ ? std::min<std::size_t>(s.size() - sent, 16384) : s.size() - sent;
      const long n = ssl_ ? SSL_write(ssl_, s.data() + sent, static_cast<int>(part))
                          : ::send(fd_, s.data() + sent, part, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    return sent;
  }
  // Receives some bytes; 0 or less when the connection closed or failed or nothing came in time.
  long Recv(char* buf, std::size_t size) {
    return ssl_ ? SSL_read(ssl_, buf, static_cast<int>(size)) : ::recv(fd_, buf, size, 0);
  }
  void Close() {
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

 private:
  static SSL_CTX* Context() {
    static SSL_CTX* const ctx = [] {
      // OpenSSL writes to the socket with write(), which raises SIGPIPE on a connection the
      // server has closed: a failed write is enough.
      ::signal(SIGPIPE, SIG_IGN);
      SSL_CTX* c = SSL_CTX_new(TLS_client_method());
      SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
      return c;
    }();
    return ctx;
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
};

}  // namespace vx::test
