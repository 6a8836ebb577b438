#include "net/uWebServer.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/random.h>

#include <QHostAddress>
#include <QString>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>

#include "common/uVXTools.h"
#include "platform/uNetGuard.h"

namespace vx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// ---- session ids and the session table ----

std::string TooManyClientsPageHtml(const std::string& text) {
  return "<!DOCTYPE html>\r\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>Vexlo webinterface 1.1</title></head>\r\n<body><div align=\"center\">" +
         text + "</div></body></html>\r\n";
}

std::string NewWebSessionId() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random source failed");
    }
    got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    id[2 * i] = kHex[bytes[i] >> 4];
    id[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return id;
}

TWebSessionTable::TVisit TWebSessionTable::Visit(std::string_view cookieId, const std::string& remote,
                                                 Clock::time_point now, bool& changed, bool reserve) {
  changed = false;
  TVisit v;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cookieId.empty()) {
    auto it = all_.find(cookieId);
    if (it != all_.end()) {
      TEntry& e = it->second;
      e.last = now;
      e.confirmed = true;
      // Its cookie came back: the client reads, and a session without its place takes one now.
      if (e.state == TState::kWaiting) {
        e.received = true;
        changed = Place(it);
      }
      v.sessionId = it->first;
      v.admitted = e.state == TState::kAdmitted;
      v.confirmed = true;
      return v;
    }
  }
  // A new session. The address's sessions that neither came back nor hold a place are few: the
  // oldest of them ends.
  std::size_t unplaced = 0;
  bool holdsUnconfirmed = false;
  auto oldest = all_.end();
  auto reservation = all_.end();
  for (auto it = all_.begin(); it != all_.end(); ++it) {
    const TEntry& e = it->second;
    if (e.confirmed || e.remote != remote) continue;
    if (e.state == TState::kAdmitted) {
      holdsUnconfirmed = true;
      continue;
    }
    if (e.reserved) reservation = it;
    ++unplaced;
    if (oldest == all_.end() || e.last < oldest->second.last) oldest = it;
  }
  if (unplaced >= kUnplacedPerAddress && oldest != all_.end()) {
    if (oldest == reservation) reservation = all_.end();
    Erase(oldest);
  }
  std::string id = NewWebSessionId();
  TEntry e;
  e.remote = remote;
  e.last = now;
  // Served while a place is free, its place reserved until the client has the reply (or the
  // address's unconfirmed session gives its own, or its reservation passes to the newer session).
  e.state = TState::kWaiting;
  if (!holdsUnconfirmed) {
    if (reserve && reservation != all_.end()) {
      reservation->second.reserved = false;
      e.reserved = true;
    } else if (admitted_.size() + reserved_ < kMaxClients) {
      e.reserved = reserve;
      reserved_ += reserve ? 1 : 0;
    } else {
      e.state = TState::kRefused;
    }
  }
  v.sessionId = id;
  v.started = true;
  v.admitted = e.state == TState::kWaiting;
  all_.emplace(std::move(id), std::move(e));
  changed = true;
  return v;
}

bool TWebSessionTable::Delivered(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = all_.find(id);
  if (it == all_.end() || it->second.state != TState::kWaiting || it->second.received) return false;
  it->second.received = true;
  return Place(it);
}

void TWebSessionTable::Undelivered(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = all_.find(id);
  if (it != all_.end()) Unreserve(it->second);
}

std::size_t TWebSessionTable::Reserved() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reserved_;
}

void TWebSessionTable::Unreserve(TEntry& e) {
  if (!e.reserved) return;
  e.reserved = false;
  --reserved_;
}

bool TWebSessionTable::Place(TAll::iterator it) {
  TEntry& e = it->second;
  // Its reserved place is the one it takes; a session without one finds a place not reserved.
  Unreserve(e);
  bool changed = false;
  // Each address holds one place with a session that never brought its cookie back: that one gives
  // its place to the newer session and waits for its own cookie to come back.
  for (auto o = all_.begin(); o != all_.end(); ++o) {
    if (o == it || o->second.confirmed || o->second.state != TState::kAdmitted || o->second.remote != e.remote)
      continue;
    std::erase_if(admitted_, [&](const TWebSession& s) { return s.sessionID == o->first; });
    o->second.state = TState::kWaiting;
    changed = true;
    break;
  }
  if (admitted_.size() + reserved_ < kMaxClients) {
    e.state = TState::kAdmitted;
    admitted_.push_back({e.remote, CorrectedNow(), it->first, it->first, 1});
    return true;
  }
  e.state = TState::kRefused;
  return changed;
}

void TWebSessionTable::Erase(TAll::iterator it) {
  Unreserve(it->second);
  if (it->second.state == TState::kAdmitted) {
    // The last entry of that id, as the admission list is kept in order.
    for (auto a = admitted_.rbegin(); a != admitted_.rend(); ++a)
      if (a->sessionID == it->first) {
        admitted_.erase(std::next(a).base());
        break;
      }
  }
  all_.erase(it);
}

std::size_t TWebSessionTable::Expire(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t ended = 0;
  for (auto it = all_.begin(); it != all_.end();) {
    if (now - it->second.last < kIdleEnd) {
      ++it;
      continue;
    }
    Erase(it++);
    ++ended;
  }
  return ended;
}

std::vector<TWebSession> TWebSessionTable::Admitted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return admitted_;
}

std::size_t TWebSessionTable::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return all_.size();
}

// ---- the connection table ----

bool TWebConnectionTable::Admit(const std::shared_ptr<IMember>& member, const std::string& remote,
                                Clock::time_point now) {
  // Connections looked at are held here until the mutex is free: the last hold of one that ended
  // meanwhile removes it from the table.
  std::vector<std::shared_ptr<IMember>> held;
  std::shared_ptr<IMember> cut;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t mine = 0;
    for (const auto& [key, e] : entries_) mine += e.remote == remote ? 1 : 0;
    // At either limit a stalled or unfinished connection gives way; the new one is refused only when none can.
    // (A place freed at the address's limit is also a place below the limit of all.)
    if (mine >= kMaxPerAddress || entries_.size() >= kMaxConnections) {
      const auto victim = Victim(mine >= kMaxPerAddress ? remote : std::string(), now, held);
      if (victim == entries_.end()) return false;
      cut = victim->second.member.lock();
      entries_.erase(victim);
    }
    TEntry e;
    e.member = member;
    e.remote = remote;
    e.since = now;
    entries_.emplace(member.get(), std::move(e));
  }
  if (cut) cut->Cut();
  return true;
}

TWebConnectionTable::TMap::iterator TWebConnectionTable::Victim(const std::string& remote, Clock::time_point now,
                                                                std::vector<std::shared_ptr<IMember>>& held) {
  // The connections that may give way, each with its kind: 0 answered or waiting but never read a
  // reply, 1 stalled, 2 unfinished and never completed a request, 3 unfinished and kept alive after a
  // reply (an established browser's).
  struct TCandidate {
    TMap::iterator it;
    bool session;  // carries a live browser session: the last to give way
    int kind;
    Clock::time_point since;
  };
  std::vector<TCandidate> candidates;
  std::map<std::pair<std::string_view, int>, std::size_t> perAddress;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const TEntry& e = it->second;
    if (!remote.empty() && e.remote != remote) continue;
    std::shared_ptr<IMember> member = e.member.lock();
    if (!member) continue;
    held.push_back(member);
    TCandidate c{it, e.session != Clock::time_point{} && now - e.session < TWebSessionTable::kIdleEnd, 0, e.since};
    const auto writing = member->Writing();
    const bool idle = e.unfinished && !member->DataWaiting();
    if (e.served && !member->Delivered() && (writing || idle)) {
      c.kind = 0;
    } else if (writing && now - *writing >= kStallAfter) {
      c.kind = 1;
      c.since = *writing;
    } else if (idle) {
      c.kind = e.served ? 3 : 2;
    } else {
      continue;
    }
    ++perAddress[{e.remote, c.kind}];
    candidates.push_back(c);
  }
  const TCandidate* best = nullptr;
  std::size_t bestCount = 0;
  for (const TCandidate& c : candidates) {
    const std::size_t count = perAddress[{c.it->second.remote, c.kind}];
    if (best) {
      // No live session before one; then by kind; then from the address holding more of its kind;
      // then the one waiting longest.
      if (c.session != best->session) {
        if (c.session) continue;
      } else if (c.kind != best->kind) {
        if (c.kind > best->kind) continue;
      } else if (count != bestCount) {
        if (count < bestCount) continue;
      } else if (!(c.since < best->since)) {
        continue;
      }
    }
    best = &c;
    bestCount = count;
  }
  return best ? best->it : entries_.end();
}

void TWebConnectionTable::Waiting(const IMember* member, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(member);
  if (it == entries_.end()) return;
  it->second.unfinished = true;
  it->second.since = now;
}

void TWebConnectionTable::Arrived(const IMember* member) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(member);
  if (it == entries_.end()) return;
  it->second.unfinished = false;
  it->second.served = true;
}

void TWebConnectionTable::CarriesSession(const IMember* member, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(member);
  if (it != entries_.end()) it->second.session = now;
}

void TWebConnectionTable::Remove(const IMember* member) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(member);
}

std::size_t TWebConnectionTable::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::size_t TWebConnectionTable::Of(const std::string& remote) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const auto& [key, e] : entries_) n += e.remote == remote ? 1 : 0;
  return n;
}

// ---- request helpers ----

namespace {

constexpr char kCookieName[] = "VEXLO";

std::string_view View(boost::beast::string_view s) { return {s.data(), s.size()}; }

bool IsSessionId(std::string_view s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of our cookie in a Cookie header when it has the form of a session id.
std::string_view SessionCookie(std::string_view header) {
  while (!header.empty()) {
    const std::size_t semi = header.find(';');
    const std::string_view pair = Trimmed(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || Trimmed(pair.substr(0, eq)) != kCookieName) continue;
    const std::string_view value = Trimmed(pair.substr(eq + 1));
    if (IsSessionId(value)) return value;
  }
  return {};
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An Origin header is foreign when it names another host (and port) than Host; no Origin
// (clients other than browsers) passes, "null" does not.
bool ForeignOrigin(std::string_view origin, std::string_view host) {
  if (origin.empty()) return false;
  std::size_t p = origin.find("://");
  if (p == std::string_view::npos) return true;
  std::string_view authority = origin.substr(p + 3);
  const std::string_view scheme = origin.substr(0, p);
  while (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  host = Trimmed(host);
  if (SameTextNoCase(authority, host)) return false;
  // "http://h" matches "h:80", "https://h" matches "h:443" and the reverse.
  const std::string_view defaultPort = SameTextNoCase(scheme, "https") ? ":443" : ":80";
  auto withoutDefault = [&](std::string_view s) {
    if (s.size() > defaultPort.size() && s.substr(s.size() - defaultPort.size()) == defaultPort)
      s.remove_suffix(defaultPort.size());
    return s;
  };
  return !SameTextNoCase(withoutDefault(authority), withoutDefault(host));
}

// The path of a request target without its query. A target in absolute form
// ("http://host:port/path?q") gives its path ("/" when it has none), and its authority replaces
// `host`, as the Host header is then to be ignored.
std::string_view OriginTarget(std::string_view target, std::string_view& host) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (target.size() < scheme.size() || !SameTextNoCase(target.substr(0, scheme.size()), scheme)) continue;
    const std::string_view rest = target.substr(scheme.size());
    const std::size_t slash = rest.find_first_of("/?#");
    host = rest.substr(0, slash);
    target = slash == std::string_view::npos || rest[slash] != '/' ? std::string_view("/") : rest.substr(slash);
    break;
  }
  return target.substr(0, target.find('?'));
}

TWebReply TextReply(int status, std::string reason, std::string text) {
  return UncachedReply(status, std::move(reason), "text/plain; charset=utf-8", std::move(text));
}

std::string PortText(int port) { return std::to_string(port); }

}  // namespace

// ---- the server's machinery ----

struct TWebServer::TImpl {
  asio::io_context ioc;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::unique_ptr<asio::steady_timer> reaper;
  std::vector<std::thread> threads;
};

namespace {

struct TContext {
  IWebServerHost& host;
  TWebSessionTable& sessions;
  TWebConnectionTable& connections;
  const TWebServerOptions& options;
  bool tls = false;
};

template <class Stream>
class TConnection : public TWebConnectionTable::IMember, public std::enable_shared_from_this<TConnection<Stream>> {
 public:
  TConnection(TContext ctx, Stream&& stream, std::string remote)
      : ctx_(ctx),
        stream_(std::move(stream)),
        remote_(std::move(remote)),
        headTimer_(stream_.get_executor()),
        writeTimer_(stream_.get_executor()),
        deliveryTimer_(stream_.get_executor()) {}
  // Out of the table before the socket closes (the table may still ask about its bytes).
  ~TConnection() override {
    ctx_.connections.Remove(this);
    LetReservationLapse();
  }

  // Starts on the connection's own strand, where a cut also runs.
  void Run() {
    asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }

  bool DataWaiting() const override {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0;
  }

  bool Delivered() const override { return delivered_.load(std::memory_order_relaxed); }

  std::optional<TWebConnectionTable::Clock::time_point> Writing() const override {
    const auto since = progress_.load(std::memory_order_relaxed);
    if (since == 0) return std::nullopt;
    return TWebConnectionTable::Clock::time_point(TWebConnectionTable::Clock::duration(since));
  }

  void Cut() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Close(); });
  }

 private:
  void Begin() {
    // The new connection's request, with its TLS handshake, must arrive within the short deadline.
    StartHeadDeadline();
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      ReadRequest(false);
    } else {
      stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (!ec) self->ReadRequest(false);
      });
    }
  }

  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  // When the deadline for the request passes, the read waiting for it ends: a request begun gets 408
  // (its client may wait for an answer to a head it never ended), a connection without one just
  // closes. The stream's own expiry a second later closes the socket should the read not end.
  void StartHeadDeadline() {
    awaitingRequest_ = true;
    late_ = false;
    Lowest().expires_after(ctx_.options.headDeadline + std::chrono::seconds(1));
    headTimer_.expires_after(ctx_.options.headDeadline);
    headTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      // A wait that ended before the request arrived or its deadline moved is stale.
      if (ec || !self->awaitingRequest_ || self->closed_ ||
          self->headTimer_.expiry() > TWebConnectionTable::Clock::now())
        return;
      self->late_ = true;
      self->Lowest().cancel();
    });
  }

  // A read for the request failed: after its deadline a request begun gets 408, else the connection closes.
  void ReadFailed() {
    if (late_ && (buffer_.size() > 0 || (parser_ && parser_->got_some()))) return Refuse(408, "Request Timeout");
    Close();
  }

  void ReadRequest(bool keptAlive) {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(TWebServer::kHeaderLimit));
    parser_->body_limit(TWebServer::kBodyLimit);
    // A kept-alive connection waits for its next request as a new one does.
    if (keptAlive) {
      ctx_.connections.Waiting(this, TWebConnectionTable::Clock::now());
      StartHeadDeadline();
    }
    ReadRequestLine();
  }

  // The request line is looked at before the parser waits for the end of the head: one longer than
  // kRequestLineLimit gets its 414 as soon as that much of it is in, whether its head ever ends or
  // not (curl 7.88 ends a long request's head with an empty "Cookie: " line and no blank line after
  // it when it leaves the session's cookie out "due to header size").
  void ReadRequestLine() {
    const auto data = buffer_.data();
    const std::string_view in(static_cast<const char*>(data.data()), data.size());
    const std::size_t eol = in.find('\n', lineScanned_);
    lineScanned_ = eol == std::string_view::npos ? in.size() : 0;
    // The line so far without its CR (a last CR may be the start of its end).
    std::size_t line = eol == std::string_view::npos ? in.size() : eol;
    if (line > 0 && in[line - 1] == '\r') --line;
    if (line > TWebServer::kRequestLineLimit) {
      CheckDelivery();
      return Refuse(414, "URI Too Long");
    }
    // A read that ended as the deadline passed.
    if (late_) return ReadFailed();
    if (eol != std::string_view::npos) {
      http::async_read_header(
          stream_, buffer_, *parser_,
          [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
      return;
    }
    // Below the limit nothing is beyond the line's end: the buffer has room for more.
    const std::size_t room = std::min<std::size_t>(buffer_.max_size() - buffer_.size(), 4096);
    stream_.async_read_some(buffer_.prepare(room),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->ReadFailed();
                              self->buffer_.commit(n);
                              self->ReadRequestLine();
                            });
  }

  void OnHeader(beast::error_code ec) {
    CheckDelivery();
    if (ec && late_) return ReadFailed();
    if (ec == http::error::header_limit) return Refuse(431, "Request Header Fields Too Large");
    // The parser compares a Content-Length with the body limit already here.
    if (ec == http::error::body_limit) return Refuse(413, "Payload Too Large");
    if (ec) {
      // A malformed request is answered; a closed, reset or timed-out connection just ends.
      const bool parseError = ec.category() == beast::error_code(http::error::bad_target).category() &&
                              ec != http::error::end_of_stream && ec != http::error::partial_message;
      if (parseError) return Refuse(400, "Bad Request");
      return ReadFailed();
    }
    if (parser_->chunked()) return Refuse(411, "Length Required");
    if (const auto len = parser_->content_length(); len && *len > TWebServer::kBodyLimit)
      return Refuse(413, "Payload Too Large");
    if (parser_->is_done()) return Handle();
    if (late_) return ReadFailed();
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code e, std::size_t) { self->OnBody(e); });
  }

  void OnBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return Refuse(413, "Payload Too Large");
    if (ec) return ReadFailed();
    Handle();
  }

  // A request the server does not read to its end: the answer, then the connection closes.
  void Refuse(int status, const char* reason) {
    Send(TextReply(status, reason, std::string(reason) + "\n"), false, std::string(), false);
  }

  void Handle() {
    const auto& req = parser_->get();
    TWebReply reply;
    std::string newCookie;
    bool keepAlive = req.keep_alive();
    try {
      if (!ctx_.host.WebPostingAllowed()) {
        reply = TextReply(503, "Service Unavailable", "The program is not ready.\n");
        keepAlive = false;
      } else {
        bool changed = false;
        // A connection whose earlier reply has not arrived reserves no place for a new session.
        const TWebSessionTable::TVisit v = ctx_.sessions.Visit(SessionCookie(View(req[http::field::cookie])), remote_,
                                                               TWebSessionTable::Clock::now(), changed, !replied_);
        if (changed) ctx_.host.WebSessionsChanged();
        if (v.admitted && v.confirmed) ctx_.connections.CarriesSession(this, TWebSessionTable::Clock::now());
        if (v.started) newCookie = v.sessionId;
        // A new session takes its place once its client has this reply.
        if (v.started && v.admitted) {
          LetReservationLapse();
          newSession_ = v.sessionId;
          reservedSince_ = TWebSessionTable::Clock::now();
        }
        std::string_view host = View(req[http::field::host]);
        const std::string_view target = OriginTarget(View(req.target()), host);
        if (!v.admitted) {
          // A client without a place does not hold one of the connections either.
          keepAlive = false;
          reply.status = 403;
          reply.reason = "Forbidden";
          reply.contentType = "text/html; charset=utf-8";
          reply.cacheControl = "no-store";
          reply.body = ctx_.host.TooManyClientsPage();
        } else if (req.method() == http::verb::get || req.method() == http::verb::head) {
          reply = ctx_.host.WebGet(target);
        } else if (req.method() == http::verb::post) {
          const std::string_view origin = View(req[http::field::origin]);
          if (!v.confirmed)
            reply = TextReply(403, "Forbidden", "A command needs the session's cookie.\n");
          else if (ForeignOrigin(origin, host))
            reply = TextReply(403, "Forbidden", "Commands from another site are refused.\n");
          else
            reply = ctx_.host.WebPost(target);
        } else {
          reply = TextReply(405, "Method Not Allowed", "Only GET, HEAD and POST are served.\n");
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Vexlo: a web request failed: %s\n", e.what());
      reply = TextReply(500, "Internal Server Error", "The request failed.\n");
    } catch (...) {
      reply = TextReply(500, "Internal Server Error", "The request failed.\n");
    }
    const std::string_view accept(req[http::field::accept_encoding].data(), req[http::field::accept_encoding].size());
    Send(std::move(reply), keepAlive, newCookie, true, accept, req.method() == http::verb::head);
  }

  void Send(TWebReply reply, bool keepAlive, const std::string& newCookie, bool compress,
            std::string_view acceptEncoding = {}, bool headOnly = false) {
    // The request is in: the connection holds its place while it answers.
    ctx_.connections.Arrived(this);
    res_ = {};
    res_.version(11);
    res_.result(static_cast<unsigned>(reply.status));
    res_.reason(reply.reason);
    res_.set(http::field::server, ctx_.options.serverName);
    res_.set("X-Content-Type-Options", "nosniff");
    if (!reply.contentType.empty()) res_.set(http::field::content_type, reply.contentType);
    if (!reply.cacheControl.empty()) res_.set(http::field::cache_control, reply.cacheControl);
    if (!newCookie.empty()) {
      std::string c = std::string(kCookieName) + "=" + newCookie + "; Path=/; HttpOnly; SameSite=Strict";
      if (ctx_.tls) c += "; Secure";
      res_.set(http::field::set_cookie, c);
    }
    const std::size_t plainSize = reply.body.size();
    const int enc = compress ? SelectContentEncoding(plainSize, acceptEncoding) : 0;
    std::string packed;
    if (enc != 0 && CompressWebBody(reply.body, enc, packed)) {
      res_.set(http::field::content_encoding, ContentEncodingName(enc));
      res_.body() = std::move(packed);
    } else {
      res_.body() = std::move(reply.body);
    }
    if (compress && plainSize > 200) res_.set(http::field::vary, "Accept-Encoding");
    if (reply.status == 405) res_.set(http::field::allow, "GET, HEAD, POST");
    res_.keep_alive(keepAlive);
    res_.prepare_payload();
    if (headOnly) {
      // The headers a GET would get, its length included, without the body.
      const std::size_t length = res_.body().size();
      res_.body().clear();
      res_.content_length(length);
    }
    // The write's own deadlines replace the request's.
    awaitingRequest_ = false;
    headTimer_.cancel();
    Lowest().expires_never();
    replyEnd_ = TWebConnectionTable::Clock::now() + ctx_.options.requestDeadline;
    keepAlive_ = keepAlive;
    serializer_.emplace(res_);
    WriteSome();
  }

  // Writes what the socket takes of the reply. Its deadline runs from the write's last progress
  // and never beyond the reply's own: a client that reads nothing is cut off when it passes.
  void WriteSome() {
    const auto now = TWebConnectionTable::Clock::now();
    progress_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    writeTimer_.expires_at(std::min(replyEnd_, now + ctx_.options.writeStall));
    writeTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      // A wait that ended before the write moved its deadline (or finished) is stale.
      if (!ec && self->writeTimer_.expiry() <= TWebConnectionTable::Clock::now()) self->Close();
    });
    http::async_write_some(stream_, *serializer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      if (!self->serializer_->is_done()) return self->WriteSome();
      self->progress_.store(0, std::memory_order_relaxed);
      self->writeTimer_.expires_at(TWebConnectionTable::Clock::time_point::max());
      if (!self->delivered_.load(std::memory_order_relaxed) || !self->newSession_.empty()) {
        self->replied_ = true;
        self->CheckDelivery();
        if (self->replied_) self->CheckDeliverySoon();
      }
      if (self->keepAlive_)
        self->ReadRequest(true);
      else
        self->Finish();
    });
  }

  void Finish() {
    // Closing, it may still read what the client sends for up to a second; meanwhile its place
    // is given to a new connection as a stalled one's is.
    ctx_.connections.Waiting(this, TWebConnectionTable::Clock::now());
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      beast::error_code ec;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      Lowest().expires_after(std::chrono::seconds(1));
      Linger();
    } else {
      Lowest().expires_after(std::chrono::seconds(1));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Close(); });
    }
  }

  // After a refused request the client may still be sending; reading a little longer lets it see
  // the answer before the socket closes (a close with unread data would reset the connection).
  // At most a second in all (the deadline is set once by Finish).
  void Linger() {
    auto buf = std::make_shared<std::array<char, 4096>>();
    Lowest().async_read_some(asio::buffer(*buf),
                             [self = this->shared_from_this(), buf](beast::error_code ec, std::size_t) {
                               if (ec) return self->Close();
                               self->Linger();
                             });
  }

  // Whether the client has received every byte of the replies written so far (the system holds
  // none unacknowledged): the connection has been read, and a new session of its reply takes its place.
  void CheckDelivery() {
    if (!replied_ || closed_) return;
    int unacked = 0;
    if (::ioctl(fd_, SIOCOUTQ, &unacked) != 0 || unacked > 0) return;
    replied_ = false;
    delivered_.store(true, std::memory_order_relaxed);
    if (newSession_.empty()) return;
    const std::string id = std::move(newSession_);
    newSession_.clear();
    try {
      if (ctx_.sessions.Delivered(id)) ctx_.host.WebSessionsChanged();
    } catch (...) {
    }
  }

  // Asks again a little later (the client's acknowledgement may be delayed), unless a request or the
  // close asks first; for a new session until its reservation lapses.
  void CheckDeliverySoon() {
    deliveryTimer_.expires_after(std::chrono::milliseconds(60));
    deliveryTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->CheckDelivery();
      if (!self->replied_ || self->closed_ || self->newSession_.empty()) return;
      if (TWebSessionTable::Clock::now() - self->reservedSince_ < TWebSessionTable::kReserveFor)
        return self->CheckDeliverySoon();
      self->LetReservationLapse();
    });
  }

  // The new session whose reply has not arrived keeps no place reserved.
  void LetReservationLapse() {
    if (newSession_.empty()) return;
    try {
      ctx_.sessions.Undelivered(newSession_);
    } catch (...) {
    }
  }

  void Close() {
    CheckDelivery();
    LetReservationLapse();
    closed_ = true;
    deliveryTimer_.cancel();
    ctx_.connections.Remove(this);
    beast::error_code ec;
    // A reply still being written goes with the connection (a reset): the system keeps no bytes
    // for a client that reads nothing.
    if (progress_.load(std::memory_order_relaxed) != 0)
      Lowest().socket().set_option(asio::socket_base::linger(true, 0), ec);
    Lowest().socket().close(ec);
    headTimer_.cancel();
    writeTimer_.cancel();
  }

  TContext ctx_;
  Stream stream_;
  std::string remote_;
  // The socket's descriptor, for the table's question about waiting bytes; valid while the
  // connection is in the table.
  const int fd_ = Lowest().socket().native_handle();
  // Pipelined requests are read ahead up to this bound, each only after the reply to the one
  // before is written.
  beast::flat_buffer buffer_{TWebServer::kReadAhead};
  // How much of the buffer is known to hold no end of the request line.
  std::size_t lineScanned_ = 0;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> res_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  bool keepAlive_ = false;
  TWebConnectionTable::Clock::time_point replyEnd_;
  // The deadline for the request to arrive whole; late_ once it passed.
  asio::steady_timer headTimer_;
  bool awaitingRequest_ = false;
  bool late_ = false;
  asio::steady_timer writeTimer_;
  asio::steady_timer deliveryTimer_;
  // A reply has been written whose arrival is not yet known; the new session it carried the cookie of.
  bool replied_ = false;
  bool closed_ = false;
  std::string newSession_;
  TWebSessionTable::Clock::time_point reservedSince_;
  std::atomic<bool> delivered_{false};
  // While a reply is written: when its write began or last made progress (steady-clock ticks), else 0.
  std::atomic<TWebConnectionTable::Clock::rep> progress_{0};
};

}  // namespace

TWebServer::TWebServer(IWebServerHost& host, TWebServerOptions options) : host_(host), options_(std::move(options)) {}

TWebServer::~TWebServer() { Stop(); }

namespace {

// Makes the connection, takes it into the table (the connections that give way to it are cut)
// and starts it; a connection that is refused closes as it goes.
template <class Connection, class Stream>
void StartConnection(const TContext& ctx, Stream&& stream, const std::string& remote) {
  auto c = std::make_shared<Connection>(ctx, std::forward<Stream>(stream), remote);
  if (ctx.connections.Admit(c, remote, TWebConnectionTable::Clock::now())) c->Run();
}

void Accept(tcp::acceptor& acceptor, TContext ctx, std::shared_ptr<asio::ssl::context> tls) {
  acceptor.async_accept(
      asio::make_strand(acceptor.get_executor()), [&acceptor, ctx, tls](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
          try {
            beast::error_code e2;
            const std::string remote = socket.remote_endpoint(e2).address().to_string();
            if (e2) {
              socket.close(e2);
            } else {
              socket.set_option(tcp::no_delay(true), e2);
              if (tls)
                StartConnection<TConnection<beast::ssl_stream<beast::tcp_stream>>>(
                    ctx, beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), remote);
              else
                StartConnection<TConnection<beast::tcp_stream>>(ctx, beast::tcp_stream(std::move(socket)), remote);
            }
          } catch (const std::exception& e) {
            std::fprintf(stderr, "Vexlo: a web connection failed: %s\n", e.what());
          }
        }
        Accept(acceptor, ctx, tls);
      });
}

void Reap(asio::steady_timer& timer, TWebSessionTable& sessions, IWebServerHost& host) {
  timer.expires_after(std::chrono::milliseconds(250));
  timer.async_wait([&timer, &sessions, &host](beast::error_code ec) {
    if (ec) return;
    try {
      if (sessions.Expire(TWebSessionTable::Clock::now()) > 0) host.WebSessionsChanged();
    } catch (...) {
    }
    Reap(timer, sessions, host);
  });
}

}  // namespace

std::string TWebServer::Start(const std::vector<std::string>& addresses, int port,
                              std::shared_ptr<asio::ssl::context> tls) {
  Stop();
  if (port <= 0 || port > 65535)
    return "Port " + PortText(port) + " is no port to listen on: choose one from 1 to 65535.";
  if (addresses.empty()) return "No address is enabled for the web server.";
  auto impl = std::make_unique<TImpl>();
  for (const std::string& a : addresses) {
    beast::error_code ec;
    const asio::ip::address_v4 addr = asio::ip::make_address_v4(a, ec);
    if (ec) return "Port " + PortText(port) + ": \"" + a + "\" is no IPv4 address.";
    const QString refused = RefuseAddress(QHostAddress(QString::fromStdString(a)), "bind");
    if (!refused.isEmpty()) return "Port " + PortText(port) + ": " + refused.toStdString();
    auto acc = std::make_unique<tcp::acceptor>(impl->ioc);
    const tcp::endpoint ep(addr, static_cast<unsigned short>(port));
    acc->open(ep.protocol(), ec);
    if (!ec) acc->set_option(asio::socket_base::reuse_address(true), ec);
    // Taken over by every accepted connection: it bounds what the system holds of unsent replies.
    if (!ec) acc->set_option(asio::socket_base::send_buffer_size(kSendBuffer), ec);
    if (!ec) acc->bind(ep, ec);
    if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      if (ec == asio::error::address_in_use)
        return "Port " + PortText(port) + " on " + a + " is in use by another program.";
      if (ec == asio::error::access_denied)
        return "Port " + PortText(port) + " on " + a +
               (port < 1024 ? " is below 1024: listening there needs privileges." : ": permission denied.");
      if (ec == boost::system::errc::address_not_available)
        return "Port " + PortText(port) + ": the address " + a + " does not belong to this computer.";
      return "Port " + PortText(port) + " on " + a + ": " + ec.message();
    }
    impl->acceptors.push_back(std::move(acc));
  }
  tls_ = std::move(tls);
  const TContext ctx{host_, sessions_, connections_, options_, tls_ != nullptr};
  for (auto& acc : impl->acceptors) Accept(*acc, ctx, tls_);
  impl->reaper = std::make_unique<asio::steady_timer>(impl->ioc);
  Reap(*impl->reaper, sessions_, host_);
  const int n = std::max(1, options_.threads);
  for (int i = 0; i < n; ++i)
    impl->threads.emplace_back([io = &impl->ioc] {
      for (;;) {
        try {
          io->run();
          return;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "Vexlo: the web server caught: %s\n", e.what());
        }
      }
    });
  impl_ = std::move(impl);
  running_ = true;
  return {};
}

void TWebServer::Stop() {
  if (!impl_) return;
  asio::post(impl_->ioc, [impl = impl_.get()] {
    beast::error_code ec;
    for (auto& a : impl->acceptors) a->close(ec);
    if (impl->reaper) impl->reaper->cancel();
  });
  impl_->ioc.stop();
  for (std::thread& t : impl_->threads) t.join();
  // Destroying the context frees every connection with its socket.
  impl_.reset();
  tls_.reset();
  running_ = false;
}

std::vector<TWebSession> TWebServer::Sessions() {
  sessions_.Expire(TWebSessionTable::Clock::now());
  return sessions_.Admitted();
}

}  // namespace vx
