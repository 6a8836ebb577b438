#pragma once
// TMainWeb: the main window's side of the web command interface. The main thread publishes the
// state the web pages read (the display texts of the last paint, the activity state, the
// calibration wizard's values, the recording's blocks, the event name, the correction wizard's
// web text) as one immutable snapshot after every command message it handles and after every
// paint of the value fields while the web server runs (and once as the server starts); the
// connection threads read that snapshot and post their codes through here. It holds the
// calibration wizard's web state and the command targets of the two wizards while they are open.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "calibration/uKalibrierung.h"
#include "net/uWebCommands.h"
#include "platform/uCommandBus.h"

namespace vx {

class TVXProMaster;

class TMainWeb : public IWebCommandHost {
 public:
  explicit TMainWeb(TVXProMaster& m);
  ~TMainWeb() override;
  TMainWeb(const TMainWeb&) = delete;
  TMainWeb& operator=(const TMainWeb&) = delete;

  // ---- Main thread ----
  // Composes the snapshot from the main window's state and publishes it.
  void Publish();
  // Publishes while the web server runs; without a server nobody reads the snapshot, and the
  // server's start publishes a current one before it takes its first request.
  void PublishIfServed();
  // What the calibration wizard publishes for the web (handed to its logic when it opens).
  std::shared_ptr<TKalWebState> KalWebState() const { return kalWeb_; }
  // The open wizards' command targets (0 when closed).
  void SetKalTarget(WindowHandle h) { kalTarget_.store(h); }
  void SetKorrTarget(WindowHandle h) { korrTarget_.store(h); }

  // ---- IWebCommandHost (any thread) ----
  std::shared_ptr<const TWebStatus> Status() const override;
  void PostToMain(int code, std::intptr_t arg) override;
  void PostToKal(int code, std::intptr_t arg) override;
  void PostToKorr(int code, std::intptr_t arg) override;
  void PeakReset() override;

 private:
  // The open correction wizard's remote-control state as the web reads it.
  TWebKorrView KorrView() const;
  std::shared_ptr<const TWebStatus> Compose() const;

  TVXProMaster& m_;
  mutable std::mutex mutex_;
  std::shared_ptr<const TWebStatus> status_ = std::make_shared<const TWebStatus>();
  std::shared_ptr<TKalWebState> kalWeb_ = std::make_shared<TKalWebState>();
  std::atomic<WindowHandle> kalTarget_{0}, korrTarget_{0};
  // Lives on the main thread: calls queued to it run there, and end with it.
  QObject mainThread_;
};

}  // namespace vx
