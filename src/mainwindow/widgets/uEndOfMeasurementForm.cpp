/*
 * Shows the modeless dialog that ends a measurement: an optional pair of password fields, a
 * read-only box, the calibration state and three buttons. The decisions lie in logic_; the widgets
 * pass input to it and then mirror its state, so a change there is followed by UpdateDone, and by
 * Relayout when rows appear or vanish. The dialog acts on the program only by posting codes, and
 * closing is merely a request with code 295. The caller holds a view object, and releasing that
 * view is what removes the window.
 */
#include "mainwindow/widgets/uEndOfMeasurementForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/uDrawHelpers.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uColor32.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

// Codes handed to post_: 294 goes out with argument 5, the other two with 0.
constexpr int kCodeHints = 294;
constexpr int kCodeClosed = 295;
constexpr int kCodeVerify = 296;

void StyleLabel(QLabel* l, double sf) {
  TFont32 f;
  f.Height = UiFontHeight(sf);
  l->setFont(f.ToQFont());
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ToQColorWin(ColText));
  l->setPalette(pal);
}

// The time of t in the system's long time format.
QString TimeText(TDateTime t) {
  int y, mo, d, h, mi, sec, ms;
  try {
    DecodeDateTime(t, y, mo, d, h, mi, sec, ms);
  } catch (const std::exception&) {
    // A time that cannot be decoded gives an empty text, so the exception does not escape into the
    // layout or paint code that asks for it.
    return QString();
  }
  const QLocale locale;
  return locale.toString(QTime(h, mi, sec, ms), LongTimeFormat(locale));
}

}  // namespace

TEndOfMeasurement::TEndOfMeasurement(QWidget* owner, const TMeasurementOptions& o, TPost post)
    : QDialog(owner), logic_(o.allowPW, o.forcePW), post_(std::move(post)), allowPW_(o.allowPW) {
  setWindowTitle(GetUiText(948));
  logic_.SetLeastLength(o.pwLength);
  Label1 = new QLabel(GetUiText(o.forcePW ? 1005 : 995), this);
  labelPW2 = new QLabel(GetUiText(1033), this);
  pbSymbol = new TPaintBox32(this);
  pbTopInfo = new TPaintBox32(this);
  edPW = new QLineEdit(this);
  edPW2 = new QLineEdit(this);
  pbShowPW = new TPaintBox32(this);
  pbLine = new TPaintBox32(this);
  pbReadOnly = new TPaintBox32(this);
  pbInfo = new TPaintBox32(this);
  pbNoCal = new TPaintBox32(this);
  pbHints = new TVXButton(this, TVXButton::FamilyB);
  pbKal = new TVXButton(this, TVXButton::FamilyB);
  pbDone = new TVXButton(this, TVXButton::FamilyB);
  tPWShow = new QTimer(this);
  setObjectName(QStringLiteral("TEndOfMeasurement"));
  // Object names let code outside the dialog find a control by name, as the test channel's
  // commands address them.
  const std::pair<QWidget*, const char*> names[] = {
      {Label1, "Label1"},       {labelPW2, "labelPW2"}, {pbSymbol, "pbSymbol"},
      {pbTopInfo, "pbTopInfo"}, {edPW, "edPW"},         {edPW2, "edPW2"},
      {pbShowPW, "pbShowPW"},   {pbLine, "pbLine"},     {pbReadOnly, "pbReadOnly"},
      {pbInfo, "pbInfo"},       {pbNoCal, "pbNoCal"},   {pbHints, "pbHints"},
      {pbKal, "pbKal"},         {pbDone, "pbDone"}};
  for (const auto& [w, n] : names) w->setObjectName(QLatin1String(n));
  // Passwords shown in plain text are masked again after 3000 ms; single shot, so each showing
  // starts its own period.
  tPWShow->setInterval(3000);
  tPWShow->setSingleShot(true);
  connect(tPWShow, &QTimer::timeout, this, [this] { HidePasswordAgain(); });

  for (QLineEdit* e : {edPW, edPW2}) {
    ShowPasswordPlain(e, false);
    e->setToolTip(GetUiText(995));
    connect(e, &QLineEdit::textChanged, this, [this] { PasswordsChanged(); });
  }
  // Enter in the first field goes on to the repetition; Enter and Escape type nothing.
  InstallSuppressEnterEscape(edPW, [this] { edPW2->setFocus(); });
  InstallSuppressEnterEscape(edPW2);

  CshowPW.SetLabel(996);
  CshowPW.SetStatus(false, true);
  CheckNoCal.SetLabel(947);
  CheckNoCal.SetStatus(false, true);
  CheckReadOnly.SetLabel(943);
  CheckReadOnly.SetStatus(o.makeReadOnly, true);

  pbHints->SetCaption(GetUiText(945));
  pbKal->SetCaption(GetUiText(1087));
  pbDone->SetCaption(GetUiText(944));
  pbHints->OnAction = [this] { post_(kCodeHints, 5); };
  // The button stays visible after the calibration, so the handler itself has to ignore further
  // clicks.
  pbKal->OnAction = [this] {
    if (!logic_.CalDone()) post_(kCodeVerify, 0);
  };
  pbDone->OnAction = [this] { DoneClicked(); };

  pbSymbol->OnPaintBuffer = [this](TPaintBox32& pb) {
    pb.Buffer().Clear(Col32Background);
    // Icon 2 stands while a required calibration is still open, icon 0 once it is done or when
    // none is required.
    DrawHintIcon(pb.Buffer(), logic_.CalDone() || logic_.NoForceKal() ? 0 : 2);
  };
  pbTopInfo->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = UiFontHeight(mySf_);
    b.Font.Color = ColText;
    b.Font.Bold = true;
    const TRect need = b.CalcTextRect(pb.ClientRect(), tfWordBreak, GetUiText(1216));
    TRect r = pb.ClientRect();
    // Centres the headline: a text 30 high in a box of 50 starts at 10. A text taller than the box
    // starts at 0, so its first line is not cut off.
    r.Top = std::max(0, (r.Height() - need.Height()) / 2);
    b.TextRect(r, tfWordBreak, GetUiText(1216));
  };
  pbInfo->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = UiFontHeight(mySf_);
    b.Font.Color = ColText;
    b.TextRect(pb.ClientRect(), tfWordBreak, InfoText());
  };
  pbLine->OnPaintBuffer = [](TPaintBox32& pb) { pb.Buffer().Clear(Col32Contrast); };
  pbShowPW->OnPaintBuffer = [this](TPaintBox32& pb) {
    pb.Buffer().Clear(Col32Background);
    CshowPW.Paint(pb.Buffer(), mySf_);
  };
  pbNoCal->OnPaintBuffer = [this](TPaintBox32& pb) {
    pb.Buffer().Clear(Col32Background);
    CheckNoCal.Paint(pb.Buffer(), mySf_);
  };
  pbReadOnly->OnPaintBuffer = [this](TPaintBox32& pb) {
    pb.Buffer().Clear(Col32Background);
    CheckReadOnly.Paint(pb.Buffer(), mySf_);
  };
  pbShowPW->OnClick = [this](TPaintBox32&) { ToggleShowPassword(); };
  pbReadOnly->OnClick = [this](TPaintBox32&) { ToggleReadOnly(); };
  // This box toggles on the mouse press and through the logic; the other two toggle on a click
  // through their own DoClick.
  pbNoCal->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int, int) { ToggleNoCal(); };

  // These calls come last because ApplyScale runs Relayout, which touches the labels, fields,
  // boxes and buttons built above.
  ShowCheckStates();
  ApplyScale(ScreenScale(owner));
}

// The boxes are painted, not real check boxes, so their state is copied to a "checked" property
// that outside code can read. Call it after each change of a selection, or the property goes
// stale.
void TEndOfMeasurement::ShowCheckStates() {
  pbShowPW->setProperty("checked", CshowPW.GetIsSelected());
  pbNoCal->setProperty("checked", CheckNoCal.GetIsSelected());
  pbReadOnly->setProperty("checked", CheckReadOnly.GetIsSelected());
}

void TEndOfMeasurement::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

// Sets whether a calibration is required. The skip box shows a tick only while one is required,
// and Relayout is needed because the calibration rows come and go with this setting.
void TEndOfMeasurement::SetForceKal(bool needToKal) {
  logic_.SetForceKal(needToKal);
  CheckNoCal.SetSelected(logic_.CalIgnore() && needToKal);
  ShowCheckStates();
  Relayout();
  UpdateDone();
}

void TEndOfMeasurement::SetKalDone(TDateTime kalTime, double pegelDiff) {
  // When the logic does not accept the result, nothing on screen changes.
  if (!logic_.SetKalDone(kalTime, pegelDiff)) return;
  // The info text changes here from the prompt to the two-line result, so its row may need another
  // height before it is repainted.
  Relayout();
  pbKal->Repaint();
  pbInfo->Repaint();
  pbSymbol->Repaint();
  // Once disabled, the skip box no longer reacts, because ToggleNoCal returns at once.
  if (CheckNoCal.SetEnable(false)) pbNoCal->Repaint();
  UpdateDone();
}

// Gives one of three texts: after a calibration its time and the deviation without sign to one
// decimal (-0.34 becomes 0.3), while a required one is open the prompt, otherwise an empty string,
// on which Relayout drops the row.
QString TEndOfMeasurement::InfoText() const {
  if (logic_.CalDone())
    return GetUiText(129) + QStringLiteral(": ") + TimeText(logic_.KalTime()) + QStringLiteral("\r\n") +
           GetUiText(951).replace(QStringLiteral("%s"), QString::number(std::fabs(logic_.Deviation()), 'f', 1));
  if (!logic_.NoForceKal()) return GetUiText(65);
  return QString();
}

void TEndOfMeasurement::PasswordsChanged() {
  logic_.SetPasswords(edPW->text(), edPW2->text());
  UpdateDone();
}

// The button's visibility is more than display: closeEvent reads it to decide whether a close
// request counts.
void TEndOfMeasurement::UpdateDone() { pbDone->setVisible(logic_.CheckAllowsClose()); }

void TEndOfMeasurement::ToggleShowPassword() {
  if (!CshowPW.DoClick()) return;
  const bool plain = CshowPW.GetIsSelected();
  for (QLineEdit* e : {edPW, edPW2}) ShowPasswordPlain(e, plain);
  // Unticking the box stops the timer, so a timeout left from an earlier showing cannot cut a
  // later one short.
  if (plain)
    tPWShow->start();
  else
    tPWShow->stop();
  pbShowPW->Repaint();
  ShowCheckStates();
}

void TEndOfMeasurement::HidePasswordAgain() {
  tPWShow->stop();
  CshowPW.SetSelected(false);
  for (QLineEdit* e : {edPW, edPW2}) ShowPasswordPlain(e, false);
  pbShowPW->Repaint();
  ShowCheckStates();
}

void TEndOfMeasurement::ToggleNoCal() {
  if (!CheckNoCal.GetIsEnabled()) return;
  // The logic holds the choice and the box copies it; skipping can change whether the dialog may
  // end, hence UpdateDone.
  logic_.SetCalIgnore(!logic_.CalIgnore());
  CheckNoCal.SetSelected(logic_.CalIgnore());
  pbNoCal->Repaint();
  UpdateDone();
  ShowCheckStates();
}

void TEndOfMeasurement::ToggleReadOnly() {
  if (CheckReadOnly.DoClick()) pbReadOnly->Repaint();
  ShowCheckStates();
}

// Passes three gates in order: the logic's closing condition, the password check and the logic's
// close action. It returns true only after code 295 was posted; each earlier return leaves the
// dialog open with its input.
bool TEndOfMeasurement::DoneClicked() {
  if (!logic_.CheckAllowsClose()) return false;
  const QString refusal = logic_.PasswordRefusalText(GetUiLanguage());
  if (!refusal.isEmpty()) {
    ShowMyMessage(refusal, GetUiText(948), QString(), QString(), GetUiText(1126), this);
    // The first field gets the focus with its text selected, so typing replaces the refused
    // password.
    edPW->setFocus();
    edPW->selectAll();
    return false;
  }
  switch (logic_.FormClose()) {
    case TEndOfMeasurementLogic::TCloseAction::Nothing: return false;
    case TEndOfMeasurementLogic::TCloseAction::AskSkipCheck:
      // Only answer 2 goes on without the calibration check; any other result returns to the
      // dialog.
      if (ShowMyMessageId(162, 948, 1143, 0, 403, this) != 2) return false;
      break;
    case TEndOfMeasurementLogic::TCloseAction::Close: break;
  }
  post_(kCodeClosed, 0);
  return true;
}

void TEndOfMeasurement::closeEvent(QCloseEvent* e) {
  // The window never closes itself: the control releases it after code 295.
  e->ignore();
  // A close request acts like a click on the done button while that button is visible, and
  // otherwise has no effect.
  if (pbDone->isVisible()) DoneClicked();
}

void TEndOfMeasurement::ApplyColors() {
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  form.setColor(QPalette::WindowText, ToQColorWin(ColText));
  setPalette(form);
  setAutoFillBackground(true);
}

void TEndOfMeasurement::ApplyScale(double sf) {
  // Stored first, because Relayout and the paint handlers read the scale from this member.
  mySf_ = sf;
  ApplyColors();
  TFont32 f;
  f.Height = UiFontHeight(sf);
  setFont(f.ToQFont());
  for (TVXButton* b : {pbHints, pbKal, pbDone}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  StylePasswordEdit(edPW, sf);
  StylePasswordEdit(edPW2, sf);
  StyleLabel(Label1, sf);
  StyleLabel(labelPW2, sf);
  Relayout();
}

// Works in two passes: first the client width as the widest of the rows in use, then the rows from
// top to bottom, with y as the top of the next one. Rows not in use are hidden and add nothing to
// y.
void TEndOfMeasurement::Relayout() {
  const double s = mySf_;
  const int m = Round32(8 * s);
  const int h = Round32(50 * s);
  const int editW = Round32(220 * s);
  const int editH = Round32(24 * s);
  const int boxH = Round32(25 * s);
  // This one-pixel bitmap is never shown; it only measures text.
  TBitmap32 probe(1, 1);
  // The boxes' own width leaves no room for rounding in the text measure: a little slack keeps
  // their labels whole.
  const int slack = Round32(6 * s);
  const int showW = CshowPW.GetWidth(probe, QString(), s) + slack;
  const int noCalW = CheckNoCal.GetWidth(probe, QString(), s) + slack;
  const int roW = CheckReadOnly.GetWidth(probe, QString(), s) + slack;
  probe.Font.Height = UiFontHeight(s);
  const int label2W = probe.TextWidth(labelPW2->text()) + Round32(4 * s);
  const int label1W = probe.TextWidth(Label1->text()) + Round32(4 * s);
  int bw = 0;
  for (TVXButton* b : {pbHints, pbKal, pbDone}) bw = std::max(bw, ButtonWidthForText(*b, b->Caption(), s));
  const int bh = DefaultButtonSize(s).cy;

  const bool needKal = !logic_.NoForceKal();
  // At scale 1 with a right column of 150 the row needs 8 + 220 + 8 + 150 + 8 = 394, so the
  // minimum of 460 below decides.
  const int pwRowW = m + editW + m + std::max(showW, label2W) + m;
  // The three buttons share the width of the widest: at 120 each they need 4 * 8 + 3 * 120 = 392.
  int clientW = std::max(allowPW_ ? pwRowW : 0, 4 * m + 3 * bw);
  clientW = std::max({clientW, 2 * m + roW, 2 * m + label1W});
  if (needKal) clientW = std::max(clientW, 2 * m + noCalW);
  // The headline needs a width in which its bold text fits beside the symbol in H.
  clientW = std::max(clientW, Round32(460 * s));

  pbSymbol->setGeometry(m, m, h, h);
  pbTopInfo->setGeometry(2 * m + h, m, clientW - m - (2 * m + h), h);
  int y = m + h + m;
  for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(labelPW2), static_cast<QWidget*>(edPW),
                     static_cast<QWidget*>(edPW2), static_cast<QWidget*>(pbShowPW)})
    w->setVisible(allowPW_);
  if (allowPW_) {
    const int labelH = probe.TextHeight(Label1->text()) + Round32(4 * s);
    Label1->setGeometry(m, y, clientW - 2 * m, labelH);
    y += labelH;
    edPW->setGeometry(m, y, editW, editH);
    pbShowPW->setGeometry(m + editW + m, y, showW, editH);
    y += editH + Round32(6 * s);
    edPW2->setGeometry(m, y, editW, editH);
    labelPW2->setGeometry(m + editW + m, y, label2W, editH);
    y += editH + m;
  }
  pbReadOnly->setGeometry(m, y, roW, boxH);
  y += boxH + m;
  const bool line = needKal && allowPW_;
  pbLine->setVisible(line);
  if (line) {
    pbLine->setGeometry(0, y, clientW, 1);
    y += 1 + m;
  }
  const QString info = InfoText();
  pbInfo->setVisible(!info.isEmpty());
  if (!info.isEmpty()) {
    // 40 and 25 are least heights at scale 1; a wrapped text that measures 52 gets 52.
    int infoH = Round32((logic_.CalDone() ? 40 : 25) * s);
    TBitmap32 p2(1, 1);
    p2.Font.Height = UiFontHeight(s);
    const TRect need = p2.CalcTextRect({0, 0, clientW - 2 * m, 0}, tfWordBreak, info);
    infoH = std::max(infoH, need.Height());
    pbInfo->setGeometry(m, y, clientW - 2 * m, infoH);
    y += infoH + m;
  }
  pbNoCal->setVisible(needKal);
  if (needKal) {
    pbNoCal->setGeometry(m, y, clientW - 2 * m, boxH);
    y += boxH + m;
  }
  pbHints->setGeometry(m, y, bw, bh);
  // With width 460 and buttons of 120 the left edges are 8, 170 and 332, which leaves equal gaps
  // of 42.
  pbKal->setGeometry((clientW - bw) / 2, y, bw, bh);
  pbDone->setGeometry(clientW - m - bw, y, bw, bh);
  // The size is fixed to the rows in use, so the user cannot resize the window and each Relayout
  // sets it anew.
  setFixedSize(clientW, y + bh + m);
  // Painted controls are redrawn even if their geometry stayed the same, since scale or text may
  // have changed. The casts give the list a single element type.
  for (TPaintBox32* pb :
       {pbSymbol, pbTopInfo, pbInfo, pbLine, pbShowPW, pbNoCal, pbReadOnly, static_cast<TPaintBox32*>(pbHints),
        static_cast<TPaintBox32*>(pbKal), static_cast<TPaintBox32*>(pbDone)})
    pb->Invalidate();
}

namespace {

// The control holds the view; the window itself belongs to its owner until the view releases it.
class TEndOfMeasurementView : public IEndOfMeasurementView {
 public:
  explicit TEndOfMeasurementView(TEndOfMeasurement* w) : w_(w) {}
  // Dropping the last reference to the view takes the window away, even if Release was not called.
  ~TEndOfMeasurementView() override { Release(); }
  QString GetPW() override { return w_ ? w_->GetPW() : QString(); }
  std::optional<bool> GetReadOnly() override {
    // No value means the window is gone, which the caller can tell apart from an unticked box.
    if (!w_) return std::nullopt;
    return w_->GetReadOnly();
  }
  void SetKalDone(TDateTime kalTime, double pegelDiff) override {
    if (!w_) return;
    w_->SetKalDone(kalTime, pegelDiff);
    w_->raise();
    w_->activateWindow();
  }
  void Release() override {
    if (!w_) return;
    w_->hide();
    w_->deleteLater();
    // Cleared at once, although the window lives until the event loop deletes it: later calls on
    // the view, including the destructor's Release, then do nothing.
    w_.clear();
  }

 private:
  QPointer<TEndOfMeasurement> w_;
};

}  // namespace

std::shared_ptr<IEndOfMeasurementView> ShowEndOfMeasurementDialog(QWidget* owner, bool needToKal,
                                                                  const TMeasurementOptions& o,
                                                                  TEndOfMeasurement::TPost post) {
  auto* w = new TEndOfMeasurement(owner ? owner : MainForm(), o, std::move(post));
  // Comes before PlaceDialog because it decides which rows exist and so the final size.
  w->SetForceKal(needToKal);
  PlaceDialog(w);
  w->show();
  // The caller must keep this pointer as long as the dialog is to stay open.
  return std::make_shared<TEndOfMeasurementView>(w);
}

}  // namespace vx
