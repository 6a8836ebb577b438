#pragma once
// The web server: HTTP or HTTPS on one acceptor per enabled address, on a small thread pool of
// its own, with the sessions of the browsers that follow the levels.
//
// Sessions: every client without a known session cookie ("VEXLO") starts a session with a
// 128-bit id from the system's random source. At most ten sessions are admitted at a time, in
// order of admission. A new session is served while a place is free, but takes its place only once its client has
// shown that it reads: its cookie comes back, or every byte of the reply that carried the cookie has been received
// (acknowledged by the client's system). So clients that never read take no place. Meanwhile the place is reserved
// for it, so that the requests its page makes next find the place the page was served for: the reservation counts as
// a taken place for other new sessions, and lapses when the reply has not arrived within kReserveFor of the request
// (looked at once its write has ended), or its connection ends first. A connection whose earlier reply has not arrived
// reserves nothing; each address holds one reservation (the newest session's). A session that finds no place is kept
// (its requests get the host's too-many-clients page, after which the connection closes) until it ends, 5 s after its
// last request, so that a waiting browser's next request starts a new session. A session is confirmed once a request
// brings its cookie back. Each remote address holds at most one admitted unconfirmed session (the newest one that was
// received) and up to ten more that wait for their reply to arrive or found no place, so that several browsers behind
// one router can start theirs at once. A request without its cookie may read documents but never runs a command, and a
// POST whose Origin names another host than the request's Host is refused. The session table has one mutex; everything
// else the handlers read comes from the host.
//
// Limits: at most 120 connections across all bindings, at most 24 of them from one remote address (four browsers
// with six each behind one router). A connection is unfinished while it waits for a request (a new connection, or one
// kept alive after its reply; also one that closes after its last reply) until that request has arrived whole; it is
// stalled while the write of its reply has made no progress for a second (its client reads nothing); it has never
// read while no reply of it has been received whole by its client. A new connection beyond either limit takes the
// place of one that has never read and is being answered or waits, one that is stalled, or one that is unfinished with
// nothing waiting to be read (a kept-alive connection between requests, closed as HTTP clients expect and retry), and
// is closed at once only when no such one exists. The one that gives way: one that carries no live browser session (a
// request with an admitted session's cookie within the last 5 s) before one that does; one that never read before a
// stalled one, before one that never completed a request, before one kept alive after a reply; at the limit of all
// from the address holding the most of that kind; then the one waiting longest.
// The request line at most 4 KiB (414, answered as soon as that much of it is in, without waiting for the end of
// the head), request line and headers at most 16 KiB (431); a body at most 1 KiB (413; a chunked body 411). A request
// (with a new connection's TLS handshake) must arrive whole within a short deadline (5 s), so that a client sending a
// byte or a line every few seconds is cut off soon: a request begun gets 408 then, a connection without one is just
// closed. The reply has a deadline of its own (10 s), and a write that makes no progress for 3 s closes the
// connection at once, its unsent bytes dropped. The next request is read only after the reply to the one before is
// written, and at most 32 KiB are read ahead; a connection's send buffer is 64 KiB
// (SO_SNDBUF, which the system doubles for its bookkeeping: less than 128 KiB of unsent bytes). TCP_NODELAY on every
// connection. Sockets take SO_REUSEADDR only, so a port another program holds is reported, never shared. No exception
// leaves a handler: it becomes a 500 reply.
//
// Requests: GET, HEAD (a GET's headers without its body) and POST; any other method gets 405 with
// an Allow header. A target in absolute form ("http://host/path") is served as its path, and its
// host stands for the Host header.
//
// With a TLS context every binding speaks TLS, whatever its port.
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/uWebTypes.h"
#include "platform/uDateTime.h"

namespace vx {

// What the server asks of the program; called on the server's threads.
class IWebServerHost {
 public:
  virtual ~IWebServerHost() = default;
  // False while the main window is not yet created or already going: requests then get 503.
  virtual bool WebPostingAllowed() = 0;
  // A session started or ended (the main window rebuilds its server lines: code 53).
  virtual void WebSessionsChanged() = 0;
  // The HTML page a client without an admitted session gets (with status 403).
  virtual std::string TooManyClientsPage() = 0;
  // A GET of an admitted session; target is the path without its query.
  virtual TWebReply WebGet(std::string_view target) = 0;
  // A POST of an admitted, confirmed session; target is the path without its query.
  virtual TWebReply WebPost(std::string_view target) = 0;
};

// One admitted client.
struct TWebSession {
  std::string ipAddress;
  TDateTime connected = 0;
  std::string sessionID;
  std::string clientId;
  std::int32_t clientMode = 1;
};

// The page a client without an admitted session gets: an HTML5 page in English ("en") titled
// "Vexlo webinterface 1.1" with `text` (HTML of the catalogue) in a centred division.
std::string TooManyClientsPageHtml(const std::string& text);

// 32 lowercase hex digits of 16 bytes from the system's random source.
std::string NewWebSessionId();

// The session table with its one mutex. Times are steady-clock points so that tests can pass
// their own.
class TWebSessionTable {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxClients = 10;
  static constexpr std::chrono::milliseconds kIdleEnd{5000};
  // Sessions of one address that wait for their first reply to arrive or for their cookie to come
  // back, or found no place, beside its one admitted unconfirmed session.
  static constexpr std::size_t kUnplacedPerAddress = kMaxClients;
  // How long a new session's place stays reserved for the reply that carries its cookie to arrive.
  static constexpr std::chrono::milliseconds kReserveFor{250};

  struct TVisit {
    std::string sessionId;   // the session the request belongs to
    bool started = false;    // a new session: its cookie goes out with the reply
    bool admitted = false;   // served: among the admitted sessions, or a new one while a place is free
    bool confirmed = false;  // the request brought the session's cookie back
  };
  // Finds the session of `cookieId` (empty: no cookie) or starts one for `remote`, and records
  // the request; a known session that has no place yet takes one now (its client reads). A new
  // session reserves its place when `reserve` is set (its connection has shown that it reads or
  // is new). `changed` is set when sessions started, ended or changed places.
  TVisit Visit(std::string_view cookieId, const std::string& remote, Clock::time_point now, bool& changed,
               bool reserve = true);
  // The reply that carried the cookie of the new session `id` has been received whole: it takes a
  // place if one is free (its reserved one), else it is refused. True when the admitted sessions changed.
  bool Delivered(const std::string& id);
  // The reply that carried the cookie of the new session `id` did not arrive in time (or its
  // connection ended): its reservation lapses; it may still take a free place when its cookie comes back.
  void Undelivered(const std::string& id);
  // How many places are reserved for new sessions.
  std::size_t Reserved() const;
  // Ends the sessions idle for kIdleEnd; returns how many ended.
  std::size_t Expire(Clock::time_point now);
  // The admitted sessions in order of admission.
  std::vector<TWebSession> Admitted() const;
  // How many sessions exist (admitted or not).
  std::size_t Count() const;

 private:
  enum class TState { kWaiting, kAdmitted, kRefused };
  struct TEntry {
    std::string remote;
    Clock::time_point last;
    TState state = TState::kWaiting;
    bool confirmed = false;
    bool received = false;  // its reply or its cookie came back
    bool reserved = false;  // a place is kept for it until its reply arrives
  };
  using TAll = std::map<std::string, TEntry, std::less<>>;
  // Gives the waiting session `it` a place if one is free (else refuses it); called with the mutex.
  bool Place(TAll::iterator it);
  void Unreserve(TEntry& e);
  void Erase(TAll::iterator it);
  mutable std::mutex mutex_;
  TAll all_;
  std::vector<TWebSession> admitted_;
  // Admitted plus reserved sessions never exceed kMaxClients.
  std::size_t reserved_ = 0;
};

// The connections the server holds, and which of them give way to a new one (see Limits above).
// One mutex; every member may be called from any thread.
class TWebConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxConnections = 120;
  static constexpr std::size_t kMaxPerAddress = 24;
  // A reply whose write has made no progress for this long is stalled.
  static constexpr std::chrono::milliseconds kStallAfter{1000};

  // What the table asks of a connection.
  class IMember {
   public:
    virtual ~IMember() = default;
    // True when the client has sent bytes that the server has not read yet: a request on its way.
    virtual bool DataWaiting() const = 0;
    // While a reply is being written: when its write began or last made progress.
    virtual std::optional<Clock::time_point> Writing() const = 0;
    // True once a reply has been received whole by the client (every byte acknowledged).
    virtual bool Delivered() const = 0;
    // Closes the connection soon, on its own thread; called without the table's mutex held.
    virtual void Cut() = 0;
  };

  // Takes a new, unfinished connection from `remote`, cutting the connections that give way to it.
  // False: it is refused (and not in the table).
  bool Admit(const std::shared_ptr<IMember>& member, const std::string& remote, Clock::time_point now);
  // The connection waits for its next request (kept alive after a reply), or only for its close.
  void Waiting(const IMember* member, Clock::time_point now);
  // Its request has arrived whole (or is being refused): it holds its place until it waits again.
  void Arrived(const IMember* member);
  // Its request brought the cookie of an admitted session: the connection carries a live browser
  // session until kIdleEnd after `now`.
  void CarriesSession(const IMember* member, Clock::time_point now);
  // The connection ends (or was cut); nothing when it is no longer in the table.
  void Remove(const IMember* member);
  std::size_t Count() const;
  // How many connections `remote` holds.
  std::size_t Of(const std::string& remote) const;

 private:
  struct TEntry {
    std::weak_ptr<IMember> member;
    std::string remote;
    Clock::time_point since;  // when it began to wait for its request
    bool unfinished = true;
    bool served = false;          // it completed a request before
    Clock::time_point session{};  // the last request with an admitted session's cookie
  };
  using TMap = std::map<const IMember*, TEntry>;
  // The connection of `remote` (any address when empty) that gives way first; end() when none can.
  // The connections it looks at are added to `held`.
  TMap::iterator Victim(const std::string& remote, Clock::time_point now, std::vector<std::shared_ptr<IMember>>& held);
  mutable std::mutex mutex_;
  TMap entries_;
};

struct TWebServerOptions {
  std::string serverName = "Vexlo";
  // For a request to arrive whole (with a new connection's TLS handshake), and for a kept-alive
  // connection's next request to begin and arrive.
  std::chrono::milliseconds headDeadline{5000};
  // For the reply.
  std::chrono::milliseconds requestDeadline{10000};
  // For a write of the reply to make progress; a client that reads nothing is cut off after it.
  std::chrono::milliseconds writeStall{3000};
  int threads = 2;
};

class TWebServer {
 public:
  static constexpr int kMaxConnections = static_cast<int>(TWebConnectionTable::kMaxConnections);
  static constexpr std::size_t kHeaderLimit = 16 * 1024;
  // The request line without its CRLF; a longer one gets 414 before the headers are read.
  static constexpr std::size_t kRequestLineLimit = 4 * 1024;
  static constexpr std::size_t kBodyLimit = 1024;
  // What a connection reads ahead of the request it handles (pipelined requests).
  static constexpr std::size_t kReadAhead = 32 * 1024;
  // The send buffer the system keeps per connection (SO_SNDBUF; the system doubles it for its own
  // accounting).
  static constexpr int kSendBuffer = 64 * 1024;

  explicit TWebServer(IWebServerHost& host, TWebServerOptions options = {});
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Starts listening on every address (IPv4 text) at `port`; TLS on all of them when tls is set.
  // Stops a running server first. Empty on success, else why (naming the port); nothing then
  // listens.
  std::string Start(const std::vector<std::string>& addresses, int port,
                    std::shared_ptr<boost::asio::ssl::context> tls);
  // Closes the acceptors and every connection and ends the threads. The sessions stay.
  void Stop();
  bool Running() const { return running_; }
  bool Tls() const { return tls_ != nullptr; }
  // The admitted sessions in order of admission (ending idle ones first).
  std::vector<TWebSession> Sessions();
  TWebSessionTable& SessionTable() { return sessions_; }
  int OpenConnections() const { return static_cast<int>(connections_.Count()); }
  const TWebConnectionTable& Connections() const { return connections_; }

  struct TImpl;

 private:
  IWebServerHost& host_;
  TWebServerOptions options_;
  TWebSessionTable sessions_;
  TWebConnectionTable connections_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::unique_ptr<TImpl> impl_;
  bool running_ = false;
};

}  // namespace vx
