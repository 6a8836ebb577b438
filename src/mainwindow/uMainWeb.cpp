/*
 * Builds immutable status snapshots for the web pages from the display texts and the host's state,
 * and carries commands back to the windows. Publish composes a snapshot and swaps it in under a
 * mutex, so a reader calling Status holds a complete one even while the next replaces it. The
 * value texts can also be written as test report lines, in the order in which their snapshots take
 * force.
 */
#include "mainwindow/uMainWeb.h"

#include <exception>

#include <QStringList>

#include "calibration/uCalLog.h"
#include "calibration/uGetKorr.h"
#include "common/uAutoTest.h"
#include "data/uDaten.h"
#include "display/uDisplayTexts.h"

namespace vx {

namespace {

// One line "VEXLO_WEBTEXTS <text>\t<text>..." of the eight value texts.
void WriteTexts(const std::array<QString, 8>& texts) {
  QStringList fields;
  for (QString t : texts) {
    // Backslashes must be doubled first: done last, this would also double the one that a tab's
    // escape has just added.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    t.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    fields << t;
  }
  AutoTestReport("VEXLO_WEBTEXTS", fields.join(QLatin1Char('\t')));
}

}  // namespace

TMainWeb::TMainWeb(IMainWebHost& m) : m_(m) {}

TMainWeb::~TMainWeb() = default;

TWebKorrView TMainWeb::KorrView() const {
  TWebKorrView v;
  const std::shared_ptr<TKorrWebState> web = m_.KorrWebState();
  // A single read serves all fields, so they belong to the same snapshot; without one the view
  // keeps its defaults.
  const std::shared_ptr<const TKorrWebSnapshot> k = web ? web->Read() : nullptr;
  if (!k) return v;
  v.open = true;
  v.ipEnabled = k->ipEnabled;
  v.useIp = k->useIp;
  v.webString = k->webString;
  return v;
}

void TMainWeb::Publish() {
  const std::shared_ptr<const TDisplayTexts> texts = DisplayTextsHub().Current();
  std::shared_ptr<const TWebStatus> done;
  try {
    // Composing runs before either lock is taken, so readers of Status never wait for it.
    done = Compose(*texts);
  } catch (const std::exception&) {
    // The pages keep the last snapshot until the next one can be made.
    return;
  }
  std::lock_guard<std::mutex> r(reportMutex_);
  ReportIfNew(texts->feldWert);
  std::lock_guard<std::mutex> g(mutex_);
  // After the swap, done holds the previous snapshot; declared before the locks, it is released
  // only once both are free.
  status_.swap(done);
}

void TMainWeb::ReportTexts() {
  if (!AutoTest()) return;
  {
    std::lock_guard<std::mutex> r(reportMutex_);
    reporting_ = true;
    reportNext_ = true;
  }
  // A fresh snapshot, reported as it replaces the one in force.
  Publish();
  // Publish takes this mutex itself, so it must be free during that call.
  std::lock_guard<std::mutex> r(reportMutex_);
  // None could be made: the one in force stays and is reported.
  if (reportNext_) ReportIfNew(Status()->feldWert);
}

void TMainWeb::ReportIfNew(const std::array<QString, 8>& texts) {
  // Callers hold reportMutex_. Unchanged texts are skipped unless reportNext_ forces one report.
  if (!reporting_ || (!reportNext_ && texts == reported_)) return;
  reportNext_ = false;
  reported_ = texts;
  WriteTexts(reported_);
}

void TMainWeb::PublishIfServed() {
  if (m_.Network().WebServerRunning()) Publish();
}

std::shared_ptr<const TWebStatus> TMainWeb::Compose(const TDisplayTexts& texts) const {
  auto s = std::make_shared<TWebStatus>();
  s->feldWert = texts.feldWert;
  s->feldLabel = texts.feldLabel;
  s->statusWert = texts.statusWert;
  s->statusColor = texts.statusColor;
  s->statusLabel = texts.statusLabel;
  s->statusMessung = m_.RunStatus();
  s->statusInfo = m_.StartStopCount();
  s->kalStatus = m_.KalWizardStatus();
  if (const TDaten* mess = m_.MessDaten()) s->numBlocks = mess->GetNumBlocks();
  if (const TDaten* e = m_.EinstellDaten()) s->veranstaltung = e->GetVeranstaltung();
  s->kal = kalWeb_->Read();
  // The values shown beside the calibration status when no wizard is open.
  if (s->statusMessung == kStatusCalibrating && !s->kal) {
    // The shared pointer keeps the log alive while its average is read.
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
  // Loaded once, so the handle tested is the one posted to; with a null handle the command is
  // dropped.
  if (const WindowHandle h = kalTarget_.load()) PostCommand(h, code, arg);
}

void TMainWeb::PostToKorr(int code, std::intptr_t arg) {
  if (const WindowHandle h = korrTarget_.load()) PostCommand(h, code, arg);
}

void TMainWeb::PeakReset() {
  // Queued to the thread mainThread_ lives in, so this returns before the reset has run.
  QMetaObject::invokeMethod(
      &mainThread_, [this] { m_.ResetFindPeakMax(); }, Qt::QueuedConnection);
}

}  // namespace vx
