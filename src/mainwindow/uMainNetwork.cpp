#include "mainwindow/uMainNetwork.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <vector>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uUpdateTime.h"
#include "common/uVXCipher.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainWeb.h"
#include "mainwindow/uMainWebTls.h"
#include "mainwindow/uWorkerThreads.h"
#include "net/uWebCommands.h"
#include "platform/uDateTime.h"
#include "platform/uNetGuard.h"

namespace vx {

namespace {
constexpr int kTextTcpIpServer = 928;
constexpr int kCmdSwitchArtNet = 512;
constexpr int kArtNetStatusSlot = 2;
constexpr int kTextTsMissing = 1201;
constexpr int kTextTsStamp = 1202;
constexpr std::int64_t kOffsetDeadBandMs = 125;
constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;
constexpr int kCmdServerLines = 53;
constexpr int kTextProgramName = 101;
constexpr int kTextServerInfoHeader = 360;
constexpr int kTextOneAddress = 361;
constexpr int kTextAddresses = 362;
constexpr int kTextServerDisabled = 363;
constexpr int kTextClientsConnected = 364;
constexpr int kTextStartFailed = 838;
constexpr int kTextStartFailedHeader = 839;
constexpr int kTextGotIt = 1126;
constexpr int kServerInfoZoomId = 2;
const QString kCrLf = QStringLiteral("\r\n");

// The status text of the node report, in the program's language.
QString PollStatusText() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Alles klar beim Vexlo")
                                        : QStringLiteral("All clear at Vexlo");
}

TWebReply NotFound() { return UncachedReply(404, "Not Found", "text/plain; charset=utf-8", "Not found.\n"); }

// Directed broadcast addresses of the interfaces that are up and can broadcast.
std::vector<std::uint32_t> BroadcastAddresses() {
  std::vector<std::uint32_t> out;
  if (LoopbackOnly()) return {kLoopbackBroadcast};
  for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
    const auto f = nif.flags();
    if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::CanBroadcast)) continue;
    for (const QNetworkAddressEntry& e : nif.addressEntries()) {
      if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.broadcast().isNull()) continue;
      const std::uint32_t b = e.broadcast().toIPv4Address();
      if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
  }
  return out;
}
}  // namespace

TMainNetwork::TMainNetwork(TVXProMaster& logic) : m_(logic) {
  m_.SetNetwork(this);
  tArtNet_.setInterval(150);
  tArtNetPoll_.setInterval(3000);
  tArtNetPollAnswer_.setSingleShot(true);
  QObject::connect(&tArtNet_, &QTimer::timeout, &tArtNet_, [this] { SendDmx(false); });
  QObject::connect(&tArtNetPoll_, &QTimer::timeout, &tArtNetPoll_, [this] { SendArtPoll(); });
  QObject::connect(&tArtNetPollAnswer_, &QTimer::timeout, &tArtNetPollAnswer_, [this] { AnswerPolls(); });
}

TMainNetwork::~TMainNetwork() {
  if (web_) web_->Stop();
  CloseSocket();
  if (&m_.Network() == this) m_.SetNetwork(nullptr);
}

void TMainNetwork::CreateIpHandling() {
  if (!ipList_) ipList_ = std::make_unique<TIpHandling>();
}

QString TMainNetwork::AddressStripText(bool running) {
  // The web server's addresses with its stored port, prefixed "https://" while TLS is in force.
  return IpStripText(ipList_.get(), m_.settings.ipPort, WebTlsInForce(), running, GetUiText(kTextTcpIpServer));
}

// ---- Web server ----

void TMainNetwork::StartWebServer() {
  // 1. From stopped.
  if (!web_) {
    TWebServerOptions o;
    o.serverName = GetUiText(kTextProgramName).toStdString();
    web_ = std::make_unique<TWebServer>(static_cast<IWebServerHost&>(*this), o);
  }
  web_->Stop();
  serverLines_.clear();
  // 3-4. One binding per enabled address, in list order; none: the server stays stopped.
  std::vector<std::string> addresses;
  if (ipList_)
    for (int i = 0; i < ipList_->GetNumIps(); ++i)
      if (ipList_->GetIpState(i)) addresses.push_back(ipList_->GetIp(i).toStdString());
  if (addresses.empty()) {
    m_.View().Repaint(TMainBox::pbIpInfo);
    return;
  }
  // 2. TLS when the certificate file exists, its password fits and TLS is chosen; then on every
  // binding. When it cannot be in force the server speaks plain HTTP, the user's choice stays
  // stored, and the reason is told once.
  TWebTlsChoice tlsChoice = tlsGate_.Decide(m_.settings);
  std::shared_ptr<boost::asio::ssl::context> tls = std::move(tlsChoice.ctx);
  const int port = m_.settings.ipPort;
  const QString failed = GetUiText(kTextStartFailed).replace(QStringLiteral("%s"), QString::number(port));
  if (!tls && tlsChoice.wanted && tlsChoice.showReason) {
    std::fprintf(stderr, "Vexlo: the web server runs without TLS: %s\n", qPrintable(tlsChoice.reason));
    m_.View().ShowMyMessage(tlsChoice.reason, WebTlsNoticeHeader(), QString(), QString(), GetUiText(kTextGotIt));
  }
  tooManyPage_ = TooManyClientsPageHtml(GetTooManyClientsHtml(GetUiLanguage(), 10).toStdString());
  // The documents are read and checked once per start; the connections serve those bytes.
  {
    std::shared_ptr<const TWebDocuments> docs = TWebDocuments::Load(m_.FindHtmlDocs().toStdString());
    std::lock_guard<std::mutex> g(docsMutex_);
    docs_ = std::move(docs);
  }
  if (onWebServerStarting) onWebServerStarting();
  // While no server runs the main window keeps no snapshot current: the first request finds one.
  m_.Web().Publish();
  // 5-6. A port that cannot be bound switches every address off and says which port and why.
  const std::string why = web_->Start(addresses, port, std::move(tls));
  if (!why.empty()) {
    for (int i = 0; ipList_ && i < ipList_->GetNumIps(); ++i) ipList_->SetIpState(i, false);
    UpdateServerLines();
    m_.View().Repaint(TMainBox::pbIpInfo);
    m_.View().ShowMyMessage(failed + kCrLf + kCrLf + QString::fromStdString(why), GetUiText(kTextStartFailedHeader),
                            QString(), QString(), GetUiText(kTextGotIt));
    return;
  }
  UpdateServerLines();
  m_.View().Repaint(TMainBox::pbIpInfo);
}

void TMainNetwork::StopWebServer() {
  if (!web_ || !web_->Running()) return;
  web_->Stop();
  serverLines_.clear();
  m_.View().Repaint(TMainBox::pbIpInfo);
}

void TMainNetwork::UpdateServerLines() {
  serverLines_.clear();
  QStringList enabled;
  if (ipList_)
    for (int i = 0; i < ipList_->GetNumIps(); ++i)
      if (ipList_->GetIpState(i)) enabled << ipList_->GetIp(i);
  if (enabled.isEmpty()) {
    serverLines_ << GetUiText(kTextServerDisabled);
    return;
  }
  const int port = m_.settings.ipPort;
  serverLines_ << GetUiText(enabled.size() == 1 ? kTextOneAddress : kTextAddresses);
  for (const QString& a : enabled) serverLines_ << (port == 80 ? a : a + QLatin1Char(':') + QString::number(port));
  serverLines_ << QString();
  const std::vector<TWebSession> sessions = web_ ? web_->Sessions() : std::vector<TWebSession>();
  if (!sessions.empty()) {
    serverLines_ << GetUiText(kTextClientsConnected);
    for (const TWebSession& s : sessions)
      serverLines_ << QString::fromStdString(s.ipAddress) + QStringLiteral(" (") + FormatDateTimeProgram(s.connected) +
                          QStringLiteral(" )");
  }
}

void TMainNetwork::ShowServerInfo() {
  if (!ipList_ || serverLines_.isEmpty()) return;
  QStringList lines;
  for (int i = 0; i < ipList_->GetNumIps(); ++i)
    if (ipList_->GetIpState(i)) lines << ipList_->GetIp(i) + QLatin1Char(' ') + ipList_->GetInfo(i);
  if (lines.isEmpty()) return;
  QString text = GetUiText(lines.size() == 1 ? kTextOneAddress : kTextAddresses) + kCrLf + lines.join(kCrLf);
  // The entries after the header and the address lines: the empty line and the clients.
  for (qsizetype i = 1 + lines.size(); i < serverLines_.size(); ++i) text += kCrLf + serverLines_[i];
  m_.ShowZoomWindow(text, GetUiText(kTextServerInfoHeader), kServerInfoZoomId);
}

bool TMainNetwork::WebPostingAllowed() { return m_.PostingFlag().load(); }

void TMainNetwork::WebSessionsChanged() {
  if (m_.PostingFlag().load()) m_.Post(kCmdServerLines, 1);
}

std::shared_ptr<const TWebDocuments> TMainNetwork::WebDocuments() const {
  std::lock_guard<std::mutex> g(docsMutex_);
  return docs_;
}

TWebReply TMainNetwork::WebGet(std::string_view target) {
  if (serveDocument) return serveDocument(target);
  const std::shared_ptr<const TWebDocuments> docs = WebDocuments();
  return docs ? docs->Serve(target) : NotFound();
}

// A command's reply: plain text, never cached.
TWebReply TMainNetwork::WebPost(std::string_view target) {
  if (runCommand) return runCommand(target);
  TWebReply r;
  r.contentType = "text/plain; charset=utf-8";
  r.cacheControl = "no-cache";
  r.body = HandleWebCommand(target, m_.Web());
  return r;
}

// ---- DMX data and Art-Net ----

void TMainNetwork::CreateDMXData() {
  if (!dmx_) dmx_ = std::make_unique<TDMXData>();
}

void TMainNetwork::LoadDmxFromReg(TRegistry& reg) {
  if (dmx_) dmx_->LoadFromReg(reg);
}

void TMainNetwork::SaveDmxToReg(TRegistry& reg) {
  if (dmx_) dmx_->SaveToReg(reg);
}

void TMainNetwork::CreateArtNetControl() {
  artNetSetupMode_ = 0;
  if (!artNet_) artNet_ = std::make_unique<TArtNetControl>();
  // The address list is kept as it is: reading it again would clear the web server's choice.
  CreateIpHandling();
}

void TMainNetwork::SetArtNetStatus(const QString& text) { m_.Displays().SetStatusInfo(kArtNetStatusSlot, text); }

bool TMainNetwork::OpenSocket() {
  if (socket_.IsOpen()) return true;
  const std::uint32_t addr = LoopbackOnly() ? loopbackBind_ : 0;
  const QString why = socket_.Bind(addr, kArtNetPort);
  if (!why.isEmpty()) {
    if (why != artNetError_) SetArtNetStatus(QStringLiteral("ArtNet: ") + why);
    artNetError_ = why;
    return false;
  }
  artNetError_.clear();
  notifier_ = std::make_unique<QSocketNotifier>(socket_.Fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { ReadDatagrams(); });
  SetArtNetStatus(QStringLiteral("ArtNet: ") + (dmx_ ? dmx_->GetIp() : QString()));
  return true;
}

void TMainNetwork::CloseSocket() {
  notifier_.reset();
  socket_.Close();
}

void TMainNetwork::StartArtNet() {
  if (!dmx_ || !dmx_->GetUseIt() || started_) return;
  CreateArtNetControl();
  started_ = true;
  OpenSocket();  // a failure is shown and tried again at each tick
  SendArtPoll();
  tArtNet_.start();
  tArtNetPoll_.start();
  dmx_->Reset();
}

void TMainNetwork::StopArtNetTimers() {
  // The last packet, a blackout, goes out once: the close request stops the output ahead of the
  // destruction, which calls this again (directly and through StopArtNet).
  const bool sending = tArtNet_.isActive();
  artNetSetupMode_ = 0;
  tArtNet_.stop();
  tArtNetPoll_.stop();
  tArtNetPollAnswer_.stop();
  if (sending) SendDmx(true);
}

bool TMainNetwork::StopArtNet() {
  const bool was = started_;
  StopArtNetTimers();
  CloseSocket();
  started_ = false;
  artNet_.reset();
  pollers_.Take();
  artNetError_.clear();
  if (was) SetArtNetStatus(QStringLiteral("---"));
  return true;
}

void TMainNetwork::SwitchArtNet(std::int32_t type) {
  if (type == 1 || type == 2)
    StartArtNet();
  else
    StopArtNet();
}

void TMainNetwork::SetArtNetSetupMode(std::int32_t v) {
  m_.Post(kCmdSwitchArtNet, 1);
  artNetSetupMode_ = v;
  SendDmx(false);
}

void TMainNetwork::SendDmx(bool forceBlack) {
  if (!dmx_ || !started_) return;
  if (!OpenSocket()) return;
  int mode = 4;
  if (m_.GetMessungLaeuft()) {
    int leq = 0, leqK = 0, peak = 0;
    m_.Measurement().GetLimitStates(leq, leqK, peak);
    const std::uint32_t show = dmx_->GetDMXShowBits();
    if (show == 0) {
      mode = 3;
    } else {
      mode = 0;
      if (show & 2u) mode = std::max(mode, leq);
      if (show & 4u) mode = std::max(mode, leqK);
      if (show & 1u) mode = std::max(mode, peak);
      mode = std::clamp(mode, 0, 2);
    }
  } else if (artNetSetupMode_ < 1) {
    mode = 4;
  } else if (artNetSetupMode_ == 255 || artNetSetupMode_ == 254) {
    mode = 3;
    if (artNetSetupMode_ == 254) artNetSetupMode_ = 0;
  } else {
    mode = artNetSetupMode_;
  }
  if (forceBlack) mode = 3;
  std::uint32_t target = 0;
  dmxFlowing_ = false;
  if (!TextToIp4(dmx_->GetIp(), target)) return;  // refused where it is entered; never stored
  if (!dmx_->UniverseInRange()) {
    // A stored universe the packets cannot carry: nothing goes out until it is corrected.
    const QString why = QStringLiteral("Universe %1 > 15").arg(dmx_->GetUniverse());
    if (why != artNetError_) SetArtNetStatus(QStringLiteral("ArtNet: ") + why);
    artNetError_ = why;
    return;
  }
  const std::uint8_t* packet = dmx_->GetSendData(mode);
  const QString why = socket_.SendTo(target, kArtNetPort, packet, kArtDmxSize);
  if (!why.isEmpty()) {
    if (why != artNetError_) SetArtNetStatus(QStringLiteral("ArtNet: ") + why);
    artNetError_ = why;
    return;
  }
  dmxFlowing_ = !forceBlack;
  if (!artNetError_.isEmpty()) {
    artNetError_.clear();
    SetArtNetStatus(QStringLiteral("ArtNet: ") + dmx_->GetIp());
  }
}

void TMainNetwork::SendArtPoll() {
  if (!dmx_ || !dmx_->GetUseIt() || !OpenSocket()) return;
  const QByteArray poll = TArtNetControl::GetPoll();
  for (std::uint32_t b : BroadcastAddresses()) socket_.SendTo(b, kArtNetPort, poll);
}

void TMainNetwork::ReadDatagrams() {
  TDatagram d;
  // A bounded batch per event keeps a flood from holding the main thread.
  for (int i = 0; i < 256 && socket_.Receive(d); ++i) {
    if (!artNet_) continue;
    const int op = TArtNetControl::GetCommand(d.data);
    if (op == kOpPoll) {
      if (pollers_.Add({d.from, d.fromPort, d.localAddr}) && !tArtNetPollAnswer_.isActive())
        tArtNetPollAnswer_.start(QRandomGenerator::global()->bounded(50, 850));
    } else if (op == kOpPollReply) {
      artNet_->CheckOpPollReply(d.data);
    }
  }
}

void TMainNetwork::AnswerPolls() {
  const std::vector<TPoller> waiting = pollers_.Take();
  if (!socket_.IsOpen() || !artNet_) return;
  // The reply announces the port address the ArtDmx packets carry (byte 14: sub-net and
  // universe, byte 15: net), so that a controller lists the program where its scenes arrive.
  const int subUni = dmx_ ? dmx_->Packet()[14] : 0;
  const int net = dmx_ ? dmx_->Packet()[15] : 0;
  const bool sending = dmxFlowing_ && started_;
  for (const TPoller& p : waiting) {
    const std::uint32_t own = p.local ? p.local : loopbackBind_;
    const QByteArray reply = artNet_->AnswerToPoll(own, subUni & 15, subUni >> 4, net, sending, 1, PollStatusText());
    socket_.SendTo(p.from, p.port, reply);
  }
}

// ---- Time server ----

void TMainNetwork::ApplyTimeOffset(std::int64_t off) {
  // Below 125 ms the clock counts as right.
  if (off > -kOffsetDeadBandMs && off < kOffsetDeadBandMs) off = 0;
  SetTimeOffset(off);
  if (TCalcer* calc = m_.Calcer()) calc->NewOffset(off);
  if (TWorkerThreads* w = m_.WorkerThreads())
    if (auto* tick = dynamic_cast<TUpdateTime*>(w->hUpdateTime())) tick->SyncNew();
  if (onOffsetApplied) onOffsetApplied(off);
}

void TMainNetwork::SwitchTimeSync() {
  if (m_.settings.syncWebTime) {
    // A newer switch (another host, another start) makes the answer of an older one stale.
    const unsigned generation = ++syncGeneration_;
    syncPending_ = true;
    sntp_.Start(tsHost_, kTimeServerDeadlineMs, [this, generation](const TSntpResult& r) {
      if (generation != syncGeneration_) return;
      syncPending_ = false;
      if (!m_.settings.syncWebTime) return;
      if (r.ok) {
        ApplyTimeOffset(r.offsetMs);
      } else if (r.noSocket) {
        // The client cannot work at all: synchronisation off, the plain clock.
        m_.settings.syncWebTime = false;
        SetTimeOffset(0);
        if (TCalcer* calc = m_.Calcer()) calc->NewOffset(0);
      }
      // An unreachable server keeps the offset in force.
      m_.View().Repaint(TMainBox::pbInfoMessung);
    });
  }
  if (!m_.settings.syncWebTime) {
    ++syncGeneration_;
    syncPending_ = false;
    SetTimeOffset(0);
    if (TCalcer* calc = m_.Calcer()) calc->NewOffset(0);
  }
  m_.View().Repaint(TMainBox::pbInfoMessung);
}

void TMainNetwork::AddTimeServerEvent(const TSntpResult& r, TDateTime at) {
  TDaten* d = m_.MessDaten();
  if (!d) return;
  QString text;
  if (r.ok && r.serverUnixMs > 0) {
    int h = 0, mi = 0, se = 0, ms = 0;
    DecodeTime(UtcToLocal(UnixMsToDateTime(r.serverUnixMs)), h, mi, se, ms);
    text = GetUiText(kTextTsStamp).replace(QStringLiteral("%s"), tsHost_) + QLatin1Char(' ') +
           QStringLiteral("%1:%2:%3")
               .arg(h, 2, 10, QLatin1Char('0'))
               .arg(mi, 2, 10, QLatin1Char('0'))
               .arg(se, 2, 10, QLatin1Char('0'));
  } else {
    text = GetUiText(kTextTsMissing).replace(QStringLiteral("%s"), tsHost_);
  }
  // The line carries the moment of the check, also when its answer came later.
  TSMS line;
  line.zeitpunkt = at;
  line.meldung = text;
  d->AddSmsAt(line);
  m_.View().Repaint(TMainBox::pbInfoMessung);
}

void TMainNetwork::LogTimeServerCheckAt(bool atStart) {
  const TDateTime at = CorrectedNow();
  if (!atStart) {
    // The recording closes right after: wait for the answer, at most the deadline.
    AddTimeServerEvent(SntpQueryWithin(tsHost_, kTimeServerDeadlineMs), at);
    return;
  }
  TDaten* started = m_.MessDaten();
  sntp_.Start(tsHost_, kTimeServerDeadlineMs, [this, at, started](const TSntpResult& r) {
    // Only into the measurement that asked, while it still records.
    if (m_.MessDaten() == started && m_.GetMessungLaeuft()) AddTimeServerEvent(r, at);
  });
}

bool TMainNetwork::ReadWebTime(TDateTime& serverTime) {
  const TSntpResult r = SntpQueryWithin(tsHost_, kTimeServerDeadlineMs);
  if (!r.ok) return false;
  serverTime = UtcToLocal(UnixMsToDateTime(r.serverUnixMs));
  return true;
}

void TMainNetwork::CompareWithTimeServer(std::function<void(bool, std::int64_t)> done) {
  sntp_.Start(tsHost_, kTimeServerDeadlineMs, [done = std::move(done)](const TSntpResult& r) {
    done(r.ok && r.serverUnixMs > 0, r.ok ? r.offsetMs : 0);
  });
}

TDateTime TMainNetwork::CheckTsHost(const QString& host) {
  const TSntpResult r = SntpQueryWithin(host, kTimeServerDeadlineMs);
  return r.ok ? UtcToLocal(UnixMsToDateTime(r.serverUnixMs)) : 0.0;
}

}  // namespace vx
