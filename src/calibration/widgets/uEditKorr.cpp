/*
 * Edits the text that describes a location, with wording chosen by a mode number. SetMode sets the
 * caption and the three labels, SetIt fills the memo, and the owner collects the result with GetIt
 * after onClosed has reported 1. A change of the memo passes through LimitMemo into UpdateButtons,
 * which swaps the Apply button and the hint symbol. Relayout depends on the label texts and fonts,
 * so SetMode and ApplyScale both end in it.
 */
#include "calibration/widgets/uEditKorr.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include "calibration/uKorrLocation.h"
#include "common/uDrawHelpers.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/uVXType.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {
// A memo holds no more than a stream string stores (1250 characters).
void LimitMemo(QPlainTextEdit* memo) {
  const QString t = memo->toPlainText();
  if (t.size() <= kMaxStreamStringChars) return;
  // Raises textChanged once more; the nested call returns at the length test, provided
  // StreamStringText keeps to kMaxStreamStringChars.
  memo->setPlainText(StreamStringText(t));
  memo->moveCursor(QTextCursor::End);
}
}  // namespace

TEditKorr::TEditKorr(QWidget* owner, std::function<void(int)> onClosed)
    : QDialog(owner), onClosed_(std::move(onClosed)) {
  setObjectName(QStringLiteral("TEditKorr"));
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  mDaten = new QPlainTextEdit(this);
  mDaten->setObjectName(QStringLiteral("mDaten"));
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbOk = new TVXButton(this, TVXButton::FamilyB);
  pbOk->setObjectName(QStringLiteral("pbOk"));
  pbLowChar = new TPaintBox32(this);
  pbLowChar->setObjectName(QStringLiteral("pbLowChar"));
  pbCancel->SetCaption(GetUiText(403));
  pbOk->SetCaption(GetUiText(427));
  pbOk->hide();
  pbCancel->OnAction = [this] {
    // Reports without hiding: what becomes of the window is left to the owner. The close box, in
    // contrast, hides it first.
    if (onClosed_) onClosed_(0);
  };
  pbOk->OnAction = [this] {
    const QString text = GetIt();
    // The length is tested again here, so a click reports 1 just for a text that UpdateButtons
    // would also accept.
    if (IsTextLongerThanFive(&text) && onClosed_) onClosed_(1);
  };
  pbLowChar->OnPaintBuffer = [this](TPaintBox32& pb) { DrawInfoSymbol(pb.Buffer(), mySf_); };
  QObject::connect(mDaten, &QPlainTextEdit::textChanged, this, [this] {
    LimitMemo(mDaten);
    UpdateButtons();
  });
  ApplyScale(ScreenScale(owner));
  UpdateButtons();
}

bool TEditKorr::SetMode(std::int32_t newMode) {
  // myMode_ starts at 0, so SetMode(0) on a new editor returns false and leaves the labels empty.
  if (newMode == myMode_) return false;
  myMode_ = newMode;
  const TEditKorrTexts t = EditKorrTexts(newMode);
  setWindowTitle(t.caption);
  Label1->setText(t.label1);
  Label2->setText(t.label2);
  Label3->setText(t.label3);
  Relayout();
  return true;
}

bool TEditKorr::SetIt(const QString& theText) {
  SetMemoText(mDaten, theText);
  UpdateButtons();
  // isVisibleTo asks whether the button would show along with the dialog; isVisible would give
  // false as long as the dialog itself is hidden.
  return pbOk->isVisibleTo(this);
}

QString TEditKorr::GetIt() const { return mDaten->toPlainText(); }

void TEditKorr::UpdateButtons() {
  // Apply is offered for a text of more than five characters, line breaks counted.
  const QString text = GetIt();
  const bool ok = IsTextLongerThanFive(&text);
  pbOk->setVisible(ok);
  pbLowChar->setVisible(!ok);
}

void TEditKorr::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
  if (onClosed_) onClosed_(0);
}

void TEditKorr::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TEditKorr::ApplyScale(double sf) {
  mySf_ = sf;
  const QPalette form = StyleEditorDialog(*this, {pbCancel, pbOk}, mDaten, sf);
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  // The fonts must be set before Relayout, which sizes the window from the labels' size hints.
  f.setPixelSize(Round32(12.375 * sf));
  for (QLabel* l : {Label1, Label2, Label3}) {
    QFont lf = f;
    lf.setBold(l == Label1);
    l->setFont(lf);
    l->setPalette(form);
  }
  Relayout();
}

void TEditKorr::Relayout() {
  const int space = Round32(16 * mySf_);
  const int d = Round32(7 * mySf_);
  int width = Round32(560 * mySf_);
  // The window grows with the widest label: at scale 1 a label of 600 pixels gives 600 + 32 = 632
  // instead of 560.
  for (QLabel* l : {Label1, Label2, Label3}) width = std::max(width, l->sizeHint().width() + 2 * space);
  int y = space;
  for (QLabel* l : {Label1, Label2, Label3}) {
    const int h = l->sizeHint().height();
    l->setGeometry(space, y, width - 2 * space, h);
    y += h + d;
  }
  const int memoTop = y;
  const int memoHeight = Round32(130 * mySf_);
  mDaten->setGeometry(space, memoTop, width - 2 * space, memoHeight);
  const TSize bs = DefaultButtonSize(mySf_);
  const int buttonTop = memoTop + memoHeight + space;
  pbCancel->setGeometry(space, buttonTop, bs.cx, bs.cy);
  pbOk->setGeometry(width - bs.cx - space, buttonTop, bs.cx, bs.cy);
  const int clientHeight = buttonTop + bs.cy + space;
  const int hintLeft = space + bs.cx + space;
  // The hint takes the room right of Cancel, where Apply also stands; UpdateButtons shows just one
  // of the two. At scale 1 it reaches 9 pixels above and below the button row.
  pbLowChar->setGeometry(hintLeft, memoTop + memoHeight + d, width - space - hintLeft,
                         clientHeight - d - (memoTop + memoHeight + d));
  setFixedSize(width, clientHeight);
  for (TPaintBox32* pb : {pbLowChar, static_cast<TPaintBox32*>(pbCancel), static_cast<TPaintBox32*>(pbOk)})
    pb->Invalidate();
}

}  // namespace vx
