/*
 * Runs a modeless text editor whose buttons, Escape key and close box only send codes through
 * TNotesState. Edits reach the state through the textChanged signal, and the owner reads the text
 * back with GetTheHints. The children are placed by hand: ApplyScale stores the scale and styles
 * them, and Relayout derives all positions from scale and window size.
 */
#include "reports/widgets/uHinweise.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

THinweise::THinweise(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("THinweise"));
  setWindowTitle(GetUiText(670));
  setModal(false);
  mHinweise = new QPlainTextEdit(this);
  mHinweise->setObjectName(QStringLiteral("mHinweise"));
  mHinweise->setTabChangesFocus(true);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  pbCancel = new TVXButton(Panel1, TVXButton::FamilyB);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbOk = new TVXButton(Panel1, TVXButton::FamilyB);
  pbOk->setObjectName(QStringLiteral("pbOk"));
  pbCancel->SetCaption(GetUiText(403));
  pbOk->SetCaption(GetUiText(427));
  // The keyboard reaches the buttons with Tab; Enter there reports OK.
  for (TVXButton* b : {pbCancel, pbOk}) b->setFocusPolicy(Qt::TabFocus);
  pbOk->OnAction = [this] { OkClick(); };
  pbCancel->OnAction = [this] { CancelClick(); };
  QObject::connect(mHinweise, &QPlainTextEdit::textChanged, this, [this] { state_.TextEdited(); });
  // Must come after the children exist, since styling and layout reach all of them; the resize
  // below needs the scale it stores.
  ApplyScale(ScreenScale(owner));
  resize(Round32(480 * mySf_), Round32(360 * mySf_));
}

void THinweise::SetMessageInfo(TNotesState::TPost post, int cancelCode, int okCode) {
  state_.SetMessageInfo(std::move(post), cancelCode, okCode);
}

void THinweise::SetTheHints(const QString& text) { SetMemoText(mHinweise, text); }

QString THinweise::GetTheHints() const {
  // The memo separates lines with a bare LF, while the report text uses CR LF.
  return mHinweise->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void THinweise::OkClick() { state_.ReportOk(); }

void THinweise::CancelClick() { state_.ReportCancel(); }

void THinweise::closeEvent(QCloseEvent* e) {
  // The main window ends the editor on the report; with nobody to report to it goes by itself.
  if (state_.ReportCancel()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
  deleteLater();
}

void THinweise::keyPressEvent(QKeyEvent* e) {
  // True for both buttons, since both sit on Panel1: Enter on Cancel also reports OK.
  const bool onOk = Panel1->isAncestorOf(focusWidget());
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onOk) {
    OkClick();
    return;
  }
  // Handled here because QDialog would reject and hide the window on Escape.
  if (e->key() == Qt::Key_Escape) {
    CancelClick();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;  // never the dialog's default button
  QDialog::keyPressEvent(e);
}

void THinweise::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
  activateWindow();
  mHinweise->setFocus();
}

void THinweise::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  Relayout();
}

void THinweise::ApplyScale(double sf) {
  mySf_ = sf;
  StyleEditorDialog(*this, {pbCancel, pbOk}, mHinweise, sf);
  Relayout();
}

void THinweise::Relayout() {
  const int g = Round32(16 * mySf_);
  const TSize bs = DefaultButtonSize(mySf_);
  const int panelHeight = 2 * g + bs.cy;
  Panel1->setGeometry(0, height() - panelHeight, width(), panelHeight);
  pbCancel->setGeometry(g, g, bs.cx, bs.cy);
  pbOk->setGeometry(width() - g - bs.cx, g, bs.cx, bs.cy);
  // The memo gets what the button panel leaves; the bound at 0 keeps a very small window from
  // giving negative sizes.
  mHinweise->setGeometry(g, g, std::max(0, width() - 2 * g), std::max(0, height() - panelHeight - g));
  // Leaves room for both buttons with a gap at each side and between them.
  setMinimumSize(2 * bs.cx + 3 * g, panelHeight + 4 * g);
}

}  // namespace vx
