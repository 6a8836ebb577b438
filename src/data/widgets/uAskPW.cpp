/*
 * Runs a modal password prompt whose height follows its wrapped info text. The constructor makes
 * the child widgets once; after that, a new scale and a new file name both end in Relayout, which
 * measures the text and stacks the rest below it. Painting and layout share the current scale and
 * file name. The password is read after the dialog closes, and the dialog result tells whether it
 * counts.
 */
#include "data/widgets/uAskPW.h"

#include <QFileInfo>
#include <QLineEdit>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

TAskPW::TAskPW(QWidget* owner) : QDialog(owner) {
  setWindowTitle(GetUiText(998));
  pbInfo = new TPaintBox32(this);
  edPW = new QLineEdit(this);
  // The field starts masked to match the box, which starts off; ToggleShowPassword then keeps the
  // two in step.
  ShowPasswordPlain(edPW, false);
  pbCheckUsePW = new TPaintBox32(this);
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbOk = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->SetCaption(GetUiText(403));
  pbOk->SetCaption(GetUiText(1054));
  pbCancel->OnAction = [this] { reject(); };
  pbOk->OnAction = [this] { accept(); };
  CheckUsePw.SetLabel(996);
  CheckUsePw.SetStatus(false, true);
  pbInfo->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = UiFontHeight(mySf_);
    b.Font.Color = ColText;
    b.TextRect(pb.ClientRect(), tfWordBreak, InfoText());
  };
  pbCheckUsePW->OnPaintBuffer = [this](TPaintBox32& pb) { CheckUsePw.Paint(pb.Buffer(), mySf_); };
  pbCheckUsePW->OnClick = [this](TPaintBox32&) { ToggleShowPassword(); };
  // Enter in the field confirms; Escape does nothing there; neither types a character.
  InstallSuppressEnterEscape(edPW, [this] { accept(); });
  // Must stay last: it reaches the buttons, the field and the paint boxes, whose pointers have no
  // value until the lines above have run.
  ApplyScale(ScreenScale(owner));
}

void TAskPW::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Moved to a monitor of another resolution: lay out again for its scale.
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

QString TAskPW::InfoText() const { return GetUiText(997).replace(QLatin1String("%s"), QFileInfo(fnl_).fileName()); }

void TAskPW::SetFileName(const QString& fn) {
  // An unknown name keeps the earlier name and layout.
  if (!QFileInfo::exists(fn)) return;
  fnl_ = fn;
  Relayout();
}

QString TAskPW::GetPW() const { return edPW->text(); }

void TAskPW::ToggleShowPassword() {
  // The state is read after the click, so the field follows the new one.
  if (!CheckUsePw.DoClick()) return;
  ShowPasswordPlain(edPW, CheckUsePw.GetIsSelected());
  pbCheckUsePW->Repaint();
}

void TAskPW::ApplyScale(double sf) {
  mySf_ = sf;
  for (TVXButton* b : {pbCancel, pbOk}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  StylePasswordEdit(edPW, sf);
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  setPalette(form);
  setAutoFillBackground(true);
  Relayout();
}

void TAskPW::Relayout() {
  const int m = Round32(16 * mySf_);
  const int clientWidth = Round32(440 * mySf_);
  TBitmap32 probe(1, 1);
  probe.Font.Height = UiFontHeight(mySf_);
  // At scale 1 the margin is 16 and the width 440, so the text gets 408, and field and box get
  // (440 - 48) / 2 = 196 each. A text 30 high puts the field at 62 and the buttons at 106.
  const TRect need = probe.CalcTextRect({0, 0, clientWidth - 2 * m, 0}, tfWordBreak, InfoText());
  pbInfo->setGeometry(m, m, clientWidth - 2 * m, need.Height());
  const int fieldTop = m + need.Height() + m;
  const int fieldWidth = (clientWidth - 3 * m) / 2;
  const int fieldHeight = Round32(28 * mySf_);
  edPW->setGeometry(m, fieldTop, fieldWidth, fieldHeight);
  const int boxLeft = m + fieldWidth + m;
  pbCheckUsePW->setGeometry(boxLeft, fieldTop, clientWidth - m - boxLeft, fieldHeight);
  const int buttonTop = fieldTop + fieldHeight + m;
  const TSize bs = DefaultButtonSize(mySf_);
  pbCancel->setGeometry(m, buttonTop, bs.cx, bs.cy);
  pbOk->setGeometry(clientWidth - m - bs.cx, buttonTop, bs.cx, bs.cy);
  setFixedSize(clientWidth, buttonTop + bs.cy + m);
  for (TPaintBox32* pb : {pbInfo, pbCheckUsePW, static_cast<TPaintBox32*>(pbCancel), static_cast<TPaintBox32*>(pbOk)})
    pb->Invalidate();
}

}  // namespace vx
