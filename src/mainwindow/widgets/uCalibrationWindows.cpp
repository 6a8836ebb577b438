/*
 * Opens, places and releases the calibration windows for the calibration service, which reaches
 * them through the pointer the constructor registers. The table and the two editors are modeless:
 * each posts its code to the main logic, and a later Free or Take call hides the window and queues
 * its deletion. The calibration wizard instead runs modally inside one call and is gone on return.
 * QPointer members read as null once their window has been destroyed elsewhere.
 */
#include "mainwindow/widgets/uCalibrationWindows.h"

#include <QWidget>

#include "calibration/widgets/uCalLogEdit.h"
#include "calibration/widgets/uEditKorr.h"
#include "calibration/widgets/uKalibrierung.h"
#include "calibration/widgets/uShowCalTable.h"
#include "common/widgets/uTMessage.h"
#include "mainwindow/VXProMain.h"
#include "platform/uRound.h"

namespace vx {

namespace {
// Keeps a window inside the work area of its monitor.
void FitWindow(QWidget* w) {
  // The edges are left + width because QRect::right() is one less: a frame at 100 with width 300
  // ends at 400, not 399.
  const QRect f = w->frameGeometry();
  const TPoint p = FitToWorkArea(TRect{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()});
  w->move(p.X, p.Y);
}
// Released once the event that reported the end has returned.
void Release(QWidget* w) {
  if (!w) return;
  w->hide();
  w->deleteLater();
}
}  // namespace

TCalibrationWindows::TCalibrationWindows(QWidget* mainWindow, TMainCalibration& service, TVXProMaster& logic)
    : main_(mainWindow), service_(service), logic_(logic) {
  service_.SetWindows(this);
}

TCalibrationWindows::~TCalibrationWindows() {
  // The service is told first so that it keeps no pointer to a dying object; it must therefore
  // outlive this one.
  service_.SetWindows(nullptr);
  delete table_.data();
  delete cle_.data();
  delete editKorr_.data();
}

TShowCalTable* TCalibrationWindows::Table() const { return table_.data(); }
TCalLogEdit* TCalibrationWindows::RemarkEditor() const { return cle_.data(); }
TEditKorr* TCalibrationWindows::LocationEditor() const { return editKorr_.data(); }

void TCalibrationWindows::ShowCalTable() {
  FreeCalTable();
  std::shared_ptr<TCalLog> log = service_.CalLogShared();
  if (!log) return;
  table_ = new TShowCalTable(main_, log, [this] { logic_.Post(298, 0); });
  table_->adjustSize();
  const QRect m = main_->frameGeometry();
  // Centres over the main frame: left 100, width 1000 and a table 400 wide give 100 + 300 = 400.
  table_->move(Round32(m.left() + (m.width() - table_->width()) * 0.5),
               Round32(m.top() + (m.height() - table_->height()) * 0.5));
  FitWindow(table_);
  table_->show();
  table_->raise();
  table_->activateWindow();
}

void TCalibrationWindows::FreeCalTable() {
  Release(table_);
  table_ = nullptr;
}

void TCalibrationWindows::ShowCalLogEdit(std::uint64_t serial, std::int32_t mode) {
  std::shared_ptr<TCalLog> log = service_.CalLogShared();
  if (!log) return;
  // An open editor is reloaded with the new entry and stays where it is; only a new one is placed.
  const bool existed = !cle_.isNull();
  if (!existed) cle_ = new TCalLogEdit(main_, log, [this](std::int32_t m) { logic_.Post(297, m); });
  cle_->InitLog(serial, mode);
  if (!existed) PlaceDialog(cle_);
  cle_->show();
  cle_->raise();
  cle_->activateWindow();
}

void TCalibrationWindows::FreeCalLogEdit() {
  Release(cle_);
  cle_ = nullptr;
}

void TCalibrationWindows::ShowEditKorr(std::int32_t flags, const QString& text, TWinPos& pos) {
  if (!editKorr_) editKorr_ = new TEditKorr(main_, [this](int accepted) { logic_.Post(293, accepted); });
  editKorr_->SetMode(flags);
  editKorr_->SetIt(text);
  // A negative coordinate means no stored position. The fitted position is written back to the
  // caller.
  if (pos.x >= 0 && pos.y >= 0)
    editKorr_->move(pos.x, pos.y);
  else
    PlaceDialog(editKorr_);
  FitWindow(editKorr_);
  pos.x = editKorr_->x();
  pos.y = editKorr_->y();
  editKorr_->show();
  editKorr_->raise();
  editKorr_->activateWindow();
}

bool TCalibrationWindows::TakeEditKorr(QString& text, std::int32_t& flags, TWinPos& pos) {
  // Without an editor the output arguments stay untouched.
  if (!editKorr_) return false;
  text = editKorr_->GetIt();
  flags = editKorr_->Getmode();
  pos.x = editKorr_->x();
  pos.y = editKorr_->y();
  Release(editKorr_);
  editKorr_ = nullptr;
  return true;
}

bool TCalibrationWindows::RaiseEditKorr() {
  if (!editKorr_ || !editKorr_->isVisible()) return false;
  editKorr_->raise();
  editKorr_->activateWindow();
  return true;
}

int TCalibrationWindows::RunKalibrierung(TKalWizardRun& run,
                                         const std::function<void(const TKalibrierungLogic&, int)>& take) {
  QPointer<TKalibrierung> w = new TKalibrierung(main_);
  w->SetCalibratorText(run.calibratorText);
  if (run.setUp) run.setUp(w->Logic());
  w->Logic().EnableModeSelect(run.modeSelect);
  w->EnableCalibratorEdit(run.canEdit);
  w->Refresh();
  w->adjustSize();
  if (run.pos.x >= 0 && run.pos.y >= 0)
    w->move(run.pos.x, run.pos.y);
  else
    PlaceDialog(w);
  FitWindow(w);
  const int result = w->exec();
  // exec runs its own event loop, in which the window can be destroyed; then take is not called
  // and run.pos keeps its old value.
  if (!w) return 0;
  run.pos = {w->x(), w->y()};
  const int modal = w->Logic().Closed() ? w->Logic().ModalResult() : result;
  // take has to read the logic before the delete below destroys it with the window.
  if (take) take(w->Logic(), modal);
  delete w.data();
  return modal;
}

}  // namespace vx
