#pragma once
// TMainWeb: the main window's side of the web command interface. The main thread publishes the
// state the web pages read (the display texts of the last paint, the activity state, the
// calibration wizard's values, the recording's blocks, the event name, the correction wizard's
// web text) as one immutable snapshot after every command message it handles and after every
// paint of the value fields while the web server runs (and once as the server starts); the
// connection threads read that snapshot and post their codes through here. It holds the
// calibration wizard's web state and the command targets of the two wizards while they are open.
// It reaches the main window through IMainWebHost, which the main window's logic (TVXProMaster)
// implements.
#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "calibration/uKalibrierung.h"
#include "mainwindow/uMainServices.h"
#include "net/uWebCommands.h"
#include "platform/uCommandBus.h"

namespace vx {

class TDaten;
struct TDisplayTexts;
class TKorrWebState;

// What the web side reads of the main window and hands to it. The state is read on the main
// thread, as a snapshot is composed; Post and ResetFindPeakMax are called from the connection
// threads (ResetFindPeakMax only through a call queued to the main thread).
class IMainWebHost {
 public:
  virtual ~IMainWebHost() = default;
  virtual INetwork& Network() = 0;
  virtual ICalibration& Calibration() = 0;
  virtual TDaten* EinstellDaten() const = 0;
  virtual TDaten* MessDaten() const = 0;
  // The run status (statusMessung, kStatus...), the count of starts and stops (statusInfo) and
  // the calibration wizard's status (kalStatus).
  virtual std::int32_t RunStatus() const = 0;
  virtual std::int32_t StartStopCount() const = 0;
  virtual std::int32_t KalWizardStatus() const = 0;
  // What the open correction wizard publishes for the web (never null).
  virtual std::shared_ptr<TKorrWebState> KorrWebState() const = 0;
  // Posts a code to the main window.
  virtual void Post(int code, std::intptr_t arg) = 0;
  // Resets the held maxima of the loudest-position search while it runs.
  virtual void ResetFindPeakMax() = 0;
};

class TMainWeb : public IWebCommandHost {
 public:
  explicit TMainWeb(IMainWebHost& m);
  ~TMainWeb() override;
  TMainWeb(const TMainWeb&) = delete;
  TMainWeb& operator=(const TMainWeb&) = delete;

  // ---- Main thread ----
  // Composes the snapshot from the main window's state and publishes it.
  void Publish();
  // Publishes while the web server runs; without a server nobody reads the snapshot, and the
  // server's start publishes a current one before it takes its first request.
  void PublishIfServed();
  // Under test automation: publishes a fresh snapshot and writes the window's value texts it is
  // made of and, from then on, those of every published snapshot whose texts differ from the last
  // written ones, each before the pages can read the snapshot: "VEXLO_WEBTEXTS" and the eight
  // "value;unit" texts, tab-separated (backslash, tab and line breaks written as \\, \t, \n,
  // \r). A test thus knows every text a page may show, however fast they change.
  void ReportTexts();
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
  std::shared_ptr<const TWebStatus> Compose(const TDisplayTexts& texts) const;
  // Writes the value texts when reporting is on and they differ from the last written ones (or
  // are the first after ReportTexts); called with reportMutex_ held.
  void ReportIfNew(const std::array<QString, 8>& texts);

  IMainWebHost& m_;
  mutable std::mutex mutex_;
  std::shared_ptr<const TWebStatus> status_ = std::make_shared<const TWebStatus>();
  // Held from a snapshot's report to its publication (taken before mutex_), so that no snapshot
  // is readable before it is reported.
  std::mutex reportMutex_;
  bool reporting_ = false;
  bool reportNext_ = false;
  std::array<QString, 8> reported_;
  std::shared_ptr<TKalWebState> kalWeb_ = std::make_shared<TKalWebState>();
  std::atomic<WindowHandle> kalTarget_{0}, korrTarget_{0};
  // Lives on the main thread: calls queued to it run there, and end with it.
  QObject mainThread_;
};

}  // namespace vx
