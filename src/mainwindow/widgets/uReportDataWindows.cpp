/*
 * Opens the modal report-data dialog and manages the one notes editor on behalf of the report-data
 * service. The constructor registers this object with the service and the destructor withdraws it,
 * so the service must outlive it. The notes editor is held through a QPointer, which turns null by
 * itself when the window is destroyed, so the notes methods test it before use. Both windows are
 * positioned through the helpers below, relative to the main window or another visible one.
 */
#include "mainwindow/widgets/uReportDataWindows.h"

#include <QApplication>
#include <QScreen>

#include "common/uVerifyPos.h"
#include "mainwindow/VXProMain.h"
#include "platform/uRound.h"
#include "reports/widgets/uHinweise.h"
#include "reports/widgets/uMessProtokoll.h"

namespace vx {

namespace {

// The work area of the screen the widget is on (the primary screen without one).
TRect WorkAreaOf(const QWidget* w) {
  QScreen* s = w ? w->screen() : nullptr;
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return {0, 0, 0, 0};
  const QRect a = s->availableGeometry();
  // Right and bottom are exclusive edges: QRect::right() would be one pixel less than left +
  // width.
  return {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
}

// Moves a window's frame to (left, top), kept inside the work area.
void PlaceInWorkArea(QWidget* w, int left, int top, const QWidget* ref) {
  const QSize size = w->frameGeometry().size().expandedTo(w->size());
  const TPoint p = FitToWorkArea({left, top, left + size.width(), top + size.height()}, WorkAreaOf(ref));
  w->move(p.X, p.Y);
}

// Centred over the reference window.
void CentreOver(QWidget* w, const QWidget* ref) {
  if (!ref) return;
  const QRect r = ref->frameGeometry();
  const QSize size = w->frameGeometry().size().expandedTo(w->size());
  PlaceInWorkArea(w, Round32(r.left() + (r.width() - size.width()) * 0.5),
                  Round32(r.top() + (r.height() - size.height()) * 0.5), ref);
}

}  // namespace

TReportDataWindows::TReportDataWindows(QWidget* mainWindow, TMainReportData& service, TVXProMaster& logic)
    : main_(mainWindow), service_(service), logic_(logic) {
  service_.SetWindows(this);
}

TReportDataWindows::~TReportDataWindows() {
  // Withdrawn first, so the service is not left with a pointer to a dying object. Deleting a null
  // pointer is harmless if no editor is open.
  service_.SetWindows(nullptr);
  delete notes_.data();
}

bool TReportDataWindows::ExecReportData(TReportFields& fields, int& page) {
  TMessProtokollEingabe dlg(main_, logic_.GetTreeBasePath(), logic_.GetUserPath());
  dlg.SetFields(fields);
  dlg.SetPage(page);
  CentreOver(&dlg, main_);
  const bool applied = dlg.exec() == QDialog::Accepted;
  // The caller's fields change only on acceptance, but the page is handed back after a cancel too.
  if (applied) fields = dlg.Fields();
  page = dlg.Page();
  return applied;
}

void TReportDataWindows::OpenNotes(const QString& text, std::int32_t mode) {
  // An editor already open keeps its text and place; the new text and mode are ignored.
  if (notes_) return;
  auto* n = new THinweise(main_);
  notes_ = n;
  n->SetTheHints(text);
  // The callback captures the logic object and not this one, so it does not depend on this
  // object's lifetime.
  TVXProMaster& logic = logic_;
  n->SetMessageInfo(
      [&logic](int code, std::intptr_t arg) {
        if (!logic.PostingFlag().load()) return false;
        logic.Post(code, arg);
        return true;
      },
      28, 29);
  QWidget* eom = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("TEndOfMeasurement") && w->isVisible()) eom = w;
  if (mode == 0) {
    CentreOver(n, main_);
  } else if (mode == 5 && eom) {
    // QRect::bottom() is the last row inside the frame: with top 100 and height 300 it is 399, so
    // the editor starts at 400, directly below.
    const QRect r = eom->frameGeometry();
    PlaceInWorkArea(n, r.left(), r.bottom() + 1, eom);
  } else if (main_) {
    PlaceInWorkArea(n, main_->frameGeometry().left(), main_->frameGeometry().top(), main_);
  }
  n->show();
}

bool TReportDataWindows::NotesExists() { return !notes_.isNull(); }

void TReportDataWindows::RaiseNotes() {
  if (!notes_) return;
  notes_->show();
  notes_->raise();
  notes_->activateWindow();
}

bool TReportDataWindows::NotesChanged() { return notes_ && notes_->IsChanged(); }

QString TReportDataWindows::NotesText() { return notes_ ? notes_->GetTheHints() : QString(); }

void TReportDataWindows::FreeNotes() {
  if (!notes_) return;
  // Deletion waits for the event loop, so the pointer is cleared by hand: NotesExists is false at
  // once and OpenNotes can create a new editor straight away.
  notes_->hide();
  notes_->deleteLater();
  notes_.clear();
}

}  // namespace vx
