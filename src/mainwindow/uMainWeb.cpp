#include "mainwindow/uMainWeb.h"

#include <exception>

#include "calibration/uCalLog.h"
#include "calibration/uGetKorr.h"
#include "data/uDaten.h"
#include "display/uDisplayTexts.h"

namespace vx {

TMainWeb::TMainWeb(IMainWebHost& m) : m_(m) {}

TMainWeb::~TMainWeb() = default;

TWebKorrView TMainWeb::KorrView() const {
  TWebKorrView v;
  const std::shared_ptr<TKorrWebState> web = m_.KorrWebState();
  const std::shared_ptr<const TKorrWebSnapshot> k = web ? web->Read() : nullptr;
  if (!k) return v;
  v.open = true;
  v.ipEnabled = k->ipEnabled;
  v.useIp = k->useIp;
  v.webString = k->webString;
  return v;
}

void TMainWeb::Publish() {
  std::shared_ptr<const TWebStatus> done;
  try {
    done = Compose();
  } catch (const std::exception&) {
    // The pages keep the last snapshot until the next one can be made.
    return;
  }
  std::lock_guard<std::mutex> g(mutex_);
  status_.swap(done);
}

void TMainWeb::PublishIfServed() {
  if (m_.Network().WebServerRunning()) Publish();
}

std::shared_ptr<const TWebStatus> TMainWeb::Compose() const {
  auto s = std::make_shared<TWebStatus>();
  const std::shared_ptr<const TDisplayTexts> texts = DisplayTextsHub().Current();
  s->feldWert = texts->feldWert;
  s->feldLabel = texts->feldLabel;
  s->statusWert = texts->statusWert;
  s->statusColor = texts->statusColor;
  s->statusLabel = texts->statusLabel;
  s->statusMessung = m_.RunStatus();
  s->statusInfo = m_.StartStopCount();
  s->kalStatus = m_.KalWizardStatus();
  if (const TDaten* mess = m_.MessDaten()) s->numBlocks = mess->GetNumBlocks();
  if (const TDaten* e = m_.EinstellDaten()) s->veranstaltung = e->GetVeranstaltung();
  s->kal = kalWeb_->Read();
  // The values shown beside the calibration status when no wizard is open.
  if (s->statusMessung == kStatusCalibrating && !s->kal) {
    if (const std::shared_ptr<TCalLog> log = m_.Calibration().CalLogShared()) {
      s->calLogPresent = true;
      s->calLogAverage = log->GetAverage();
      if (const TDaten* e = m_.EinstellDaten()) {
        s->warnPeak = e->GetWarnPeak();
        s->werteAnzahl = e->GetWerteAnzahl();
        s->offDif = e->GetOffDif();
      }
    }
  }
  s->korr = KorrView();
  return s;
}

std::shared_ptr<const TWebStatus> TMainWeb::Status() const {
  std::lock_guard<std::mutex> g(mutex_);
  return status_;
}

void TMainWeb::PostToMain(int code, std::intptr_t arg) { m_.Post(code, arg); }

void TMainWeb::PostToKal(int code, std::intptr_t arg) {
  if (const WindowHandle h = kalTarget_.load()) PostCommand(h, code, arg);
}

void TMainWeb::PostToKorr(int code, std::intptr_t arg) {
  if (const WindowHandle h = korrTarget_.load()) PostCommand(h, code, arg);
}

void TMainWeb::PeakReset() {
  QMetaObject::invokeMethod(
      &mainThread_, [this] { m_.ResetFindPeakMax(); }, Qt::QueuedConnection);
}

}  // namespace vx
