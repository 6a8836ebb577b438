#pragma once
// TMainNetwork: the network outputs of the main window's logic. It implements the logic's
// INetwork: the list of local addresses that the web server listens on and the address text of
// the bottom strip; the DMX scenes and their Art-Net output with node discovery and poll
// answers on one UDP socket (port 6454); the time-server comparison, whose queries run on a
// worker with a total deadline so that the window never waits for an offline server.
//
// The Art-Net socket binds the wildcard address (with the arrival address of each datagram
// learnt from the packet info), so it sees broadcast polls and replies; ArtPoll goes out as a
// directed broadcast per interface. In loopback-only mode it binds 127.0.0.1 and broadcasts to
// 127.255.255.255. A failed bind or send shows its reason in status slot 2 and is tried again at
// the next tick; the output stays switched on.
//
// It also runs the web server on the enabled addresses (HTTPS on all of them when TLS is in
// force) and is the server's host: the server's threads ask it for the posting flag, the
// too-many-clients page, documents and commands, and report session changes as code 53.
//
// Create it after the logic and before the logic's FormCreate; it must outlive the logic's
// FormDestroy. Everything else runs on the main thread.
#include <QString>
#include <QTimer>

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mainwindow/uMainServices.h"
#include "mainwindow/uMainWebTls.h"
#include "net/uArtNetControl.h"
#include "net/uDMXData.h"
#include "net/uIpHandling.h"
#include "net/uSntpClient.h"
#include "net/uWebDocuments.h"
#include "net/uWebServer.h"
#include "platform/uUdpSocket.h"

class QSocketNotifier;

namespace vx {

class TVXProMaster;

class TMainNetwork : public INetwork, private IWebServerHost {
 public:
  explicit TMainNetwork(TVXProMaster& logic);
  ~TMainNetwork() override;
  TMainNetwork(const TMainNetwork&) = delete;
  TMainNetwork& operator=(const TMainNetwork&) = delete;

  TIpHandling* IpHandling() const override { return ipList_.get(); }
  TDMXData* DMXData() const override { return dmx_.get(); }
  TArtNetControl* ArtNetControl() const override { return artNet_.get(); }
  bool ArtNetActive() const { return socket_.IsOpen(); }
  int ArtNetSetupMode() const { return artNetSetupMode_; }
  void SetArtNetSetupModeValue(int v) { artNetSetupMode_ = v; }
  // The address the Art-Net socket binds in loopback-only mode (tests give another loopback
  // address so that a node on the same machine receives the unicast packets).
  void SetLoopbackBindAddress(std::uint32_t a) { loopbackBind_ = a; }
  // The last reason Art-Net could not bind or send; empty while it works.
  QString ArtNetError() const { return artNetError_; }

  // ---- INetwork ----
  void CreateDMXData() override;
  void FreeDMXData() override { dmx_.reset(); }
  void CreateArtNetControl() override;
  void StopArtNetTimers() override;
  bool StopArtNet() override;
  void CreateIpHandling() override;
  void FreeIpHandling() override { ipList_.reset(); }
  bool IpHandlingExists() override { return ipList_ != nullptr; }
  std::int32_t GetUseState() override { return ipList_ ? ipList_->GetUseState() : 0; }
  void SetUseState(std::int32_t state) override {
    if (ipList_) ipList_->SetUseState(state);
  }
  QString GetUseIpText() override { return ipList_ ? ipList_->GetUseIpText() : QString(); }
  void SetUseIpText(const QString& text) override {
    if (ipList_) ipList_->SetUseIpText(text);
  }
  QString AddressStripText(bool running) override;
  void LoadDmxFromReg(TRegistry& reg) override;
  void SaveDmxToReg(TRegistry& reg) override;
  void SwitchArtNet(std::int32_t type) override;
  void SetArtNetSetupMode(std::int32_t v) override;
  void SwitchTimeSync() override;
  void LogTimeServerCheck() override { LogTimeServerCheckAt(false); }
  void LogTimeServerCheckAt(bool atStart) override;
  void SetTimeServerHost(const QString& host) override { tsHost_ = host; }
  bool ReadWebTime(TDateTime& serverTime) override;
  // On a worker, at most the deadline; done runs on the main thread unless this object went.
  void CompareWithTimeServer(std::function<void(bool answered, std::int64_t offsetMs)> done) override;
  TDateTime CheckTsHost(const QString& host) override;

  // The total time a time-server query may take.
  static constexpr int kTimeServerDeadlineMs = 1500;
  QString TimeServerHost() const { return tsHost_; }
  // A time-sync query runs (its result is applied when it comes).
  bool TimeSyncPending() const { return syncPending_; }
  // Called with every applied offset (tests wait for it).
  std::function<void(std::int64_t)> onOffsetApplied;

  void StartArtNet() override;
  void StartWebServer() override;
  void StopWebServer() override;
  void UpdateServerLines() override;
  void ShowServerInfo() override;
  bool WebServerRunning() override { return web_ && web_->Running(); }
  // TLS is in force: the server runs and every binding speaks TLS.
  bool WebTlsInForce() const { return web_ && web_->Running() && web_->Tls(); }
  const QStringList& ServerLines() const { return serverLines_; }
  TWebServer* WebServer() const { return web_.get(); }
  // The handlers of documents (GET) and commands (POST) of admitted sessions; called on the
  // server's threads with the path without its query. Set them before the server starts; without
  // one the server answers 404.
  std::function<TWebReply(std::string_view)> serveDocument;
  std::function<TWebReply(std::string_view)> runCommand;
  // Called on the main thread at every start of the server, before it listens.
  std::function<void()> onWebServerStarting;
  // The documents loaded and checked at the server's last start (null before).
  std::shared_ptr<const TWebDocuments> WebDocuments() const;
  bool IsUseIp() override { return ipList_ && ipList_->IsUseIp(); }
  int GetNumActive() override { return ipList_ ? ipList_->GetNumActive() : 0; }
  bool GetDmxUseIt() override { return dmx_ && dmx_->GetUseIt(); }
  // Chooses the scene and sends one ArtDmx packet (blackout when forceBlack).
  void SendDmx(bool forceBlack);
  void SendArtPoll();

 private:
  bool OpenSocket();
  mutable std::mutex docsMutex_;
  std::shared_ptr<const TWebDocuments> docs_;
  void CloseSocket();
  void ReadDatagrams();
  void AnswerPolls();
  void SetArtNetStatus(const QString& text);
  void ApplyTimeOffset(std::int64_t offsetMs);
  void AddTimeServerEvent(const TSntpResult& r, TDateTime at);
  // ---- IWebServerHost (server threads) ----
  bool WebPostingAllowed() override;
  void WebSessionsChanged() override;
  std::string TooManyClientsPage() override { return tooManyPage_; }
  TWebReply WebGet(std::string_view target) override;
  TWebReply WebPost(std::string_view target) override;
  // The TLS context when TLS is wanted and possible; why not in `why` (empty: not wanted).

  TVXProMaster& m_;
  std::unique_ptr<TIpHandling> ipList_;
  std::unique_ptr<TDMXData> dmx_;
  std::unique_ptr<TArtNetControl> artNet_;
  TUdpSocket socket_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer tArtNet_, tArtNetPoll_, tArtNetPollAnswer_;
  TPollAnswers pollers_;
  int artNetSetupMode_ = 0;
  std::uint32_t loopbackBind_ = 0x7F000001;
  QString artNetError_;
  bool started_ = false;
  bool dmxFlowing_ = false;  // the last ArtDmx packet carried a scene and went out
  QString tsHost_;
  TSntpWorker sntp_;
  bool syncPending_ = false;
  unsigned syncGeneration_ = 0;
  std::unique_ptr<TWebServer> web_;
  QStringList serverLines_;
  std::string tooManyPage_;  // written only while the server is stopped
  TWebTlsGate tlsGate_;
};

}  // namespace vx
