/*
 * Lets the user pick a certificate file and type its password, and ends with kResultOk or
 * kResultCancel; nothing here opens the file or checks the password. The caller can preset the
 * file name with SetCertFileName and read the password with GetPw. ApplyPixelsPerInch computes
 * layout_, from which controls are placed and the file box is painted, and runs again when the
 * screen scale changes. The file box and the password toggle are painted by hand, so each change
 * of their state has to ask for a repaint.
 */
#include "net/widgets/uSSLManager.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

// The eye of the password toggle in colour c inside r: open (the password is shown, icon 7) or
// struck through (hidden, icon 16).
void PaintEye(QPainter& p, const QRectF& r, const QColor& c, bool struck) {
  p.setRenderHint(QPainter::Antialiasing);
  const double w = r.width(), h = r.height();
  // A thirteenth of nothing is lost on small icons: the line is a eleventh of the width but at
  // least 1.5, so 22 wide gives 2 and 10 wide gives 1.5.
  const double line = std::max(1.5, w / 11.0);
  QPen pen(c, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF left(r.left(), r.center().y()), right(r.right(), r.center().y());
  QPainterPath lid;
  lid.moveTo(left);
  // The control points lie just outside r, but a quadratic curve goes only halfway to its control
  // point. With r 20 high the upper one is at -1 and the centre line at 10, so the lid peaks at
  // 4.5.
  lid.quadTo(QPointF(r.center().x(), r.top() - h * 0.05), right);
  lid.quadTo(QPointF(r.center().x(), r.bottom() + h * 0.05), left);
  p.drawPath(lid);
  p.setBrush(c);
  p.drawEllipse(r.center(), w * 0.14, w * 0.14);
  if (struck) {
    pen.setWidthF(line * 1.4);
    p.setPen(pen);
    p.drawLine(QPointF(r.left() + w * 0.1, r.bottom() + h * 0.05), QPointF(r.right() - w * 0.1, r.top() - h * 0.05));
  }
}

// The box is drawn anew whenever the mouse comes or goes; hover follows it.
void TrackHover(TPaintBox32& box, bool& hover) {
  // Both handlers keep a reference to the flag, so it must outlive the mouse events of the box. It
  // is set before Repaint because the paint handlers choose the background by it.
  box.OnMouseEnter = [&hover](TPaintBox32& b) {
    hover = true;
    b.Repaint();
  };
  box.OnMouseLeave = [&hover](TPaintBox32& b) {
    hover = false;
    b.Repaint();
  };
}

}  // namespace

TSSLManager::TSSLManager(QWidget* owner) : QDialog(owner) {
  setWindowTitle(GetUiText(1197));
  pbFn = new TPaintBox32(this);
  lPW = new QLabel(GetUiText(1198), this);
  ePW = new QLineEdit(this);
  ShowPasswordPlain(ePW, false);
  pbSPW = new TPaintBox32(this);
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbOk = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->SetCaption(GetUiText(403));
  pbOk->SetCaption(GetUiText(427));
  pbCancel->OnAction = [this] { done(kResultCancel); };
  pbOk->OnAction = [this] { done(kResultOk); };
  pbFn->setCursor(Qt::PointingHandCursor);
  pbFn->OnPaintBuffer = [this](TPaintBox32& b) { PaintFileBox(b); };
  pbFn->OnClick = [this](TPaintBox32&) { ChooseFile(); };
  TrackHover(*pbFn, fnHover_);
  pbSPW->OnPaintBuffer = [this](TPaintBox32& b) { PaintToggle(b); };
  pbSPW->OnClick = [this](TPaintBox32&) { TogglePasswordShown(); };
  TrackHover(*pbSPW, toggleHover_);
  // Enter in the password confirms; Escape there does not end the window.
  InstallSuppressEnterEscape(ePW, [this] { done(kResultOk); });
  // Last, because it styles and places all the controls made above. The scale comes from the
  // owner's screen: 1.5 gives 144 pixels per inch.
  ApplyPixelsPerInch(Round32(ScreenScale(owner) * 96));
}

void TSSLManager::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The scale taken from the owner in the constructor need not be that of the screen the window
  // appears on, so it is followed from here on and the whole layout is redone for a new one.
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyPixelsPerInch(Round32(sf * 96)); });
  ePW->setFocus();
}

void TSSLManager::SetCertFileName(const QString& name) {
  myFileName_ = name;
  pbFn->Repaint();
}

QString TSSLManager::GetPw() const { return ePW->text(); }

void TSSLManager::ChooseFile() {
  const QString start = SSLManagerPickerStart(myFileName_);
  const QString chosen = QFileDialog::getOpenFileName(this, GetUiText(1196), start, SSLManagerPickerFilter());
  // The picker returns an empty string when it is cancelled; the earlier choice then stays.
  if (chosen.isEmpty()) return;
  // Qt returns paths with forward slashes; the name is kept in the platform's own form.
  SetCertFileName(QDir::toNativeSeparators(chosen));
}

void TSSLManager::TogglePasswordShown() {
  // Flipped first, since both the edit field's mode and the painted eye follow the new value.
  shown_ = !shown_;
  ShowPasswordPlain(ePW, shown_);
  pbSPW->Repaint();
}

void TSSLManager::ApplyPixelsPerInch(int pixelsPerInch) {
  // The text heights are needed before the layout, which makes room for label and edit by them. At
  // 120 pixels per inch f is 1.25.
  const TSSLManagerTextHeights h = SSLManagerTextHeights(pixelsPerInch);
  const double f = pixelsPerInch / 96.0;
  layout_ = SSLManagerLayout(pixelsPerInch, h.label, h.edit, DefaultButtonSize(f));
  for (TVXButton* b : {pbCancel, pbOk}) {
    InitButton(*b, f, true);
    SetButtonFont(*b, f);
  }
  // The form and the edit field in the background colour; file box, label and edit in the text
  // colour.
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  form.setColor(QPalette::WindowText, ToQColorWin(ColText));
  setPalette(form);
  setAutoFillBackground(true);
  // Comes before the font and palette set below, so that these have the last word on the field's
  // look.
  StylePasswordEdit(ePW, f);
  TFont32 editFont;
  editFont.Height = layout_.editFontHeight;
  ePW->setFont(editFont.ToQFont());
  // Changing a copy of the field's present palette keeps the colour roles not named here.
  QPalette edit = ePW->palette();
  edit.setColor(QPalette::Base, ToQColorWin(ColBackground));
  edit.setColor(QPalette::Text, ToQColorWin(ColText));
  ePW->setPalette(edit);
  TFont32 labelFont;
  labelFont.Height = layout_.labelFontHeight;
  lPW->setFont(labelFont.ToQFont());
  QPalette label = lPW->palette();
  label.setColor(QPalette::WindowText, ToQColorWin(ColText));
  lPW->setPalette(label);

  auto place = [](QWidget* w, const TRect& r) { w->setGeometry(r.Left, r.Top, r.Width(), r.Height()); };
  place(pbFn, layout_.fileBox);
  place(lPW, layout_.label);
  place(ePW, layout_.edit);
  place(pbSPW, layout_.toggle);
  place(pbCancel, layout_.cancel);
  place(pbOk, layout_.ok);
  // The size is fixed to the layout, so the user cannot resize the window and no resize handling
  // is needed.
  setFixedSize(layout_.clientWidth, layout_.clientHeight);
  // The casts give all four entries one type, as the loop's braced list requires.
  for (TPaintBox32* pb : {pbFn, pbSPW, static_cast<TPaintBox32*>(pbCancel), static_cast<TPaintBox32*>(pbOk)})
    pb->Invalidate();
}

void TSSLManager::PaintFileBox(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  // There is nothing to draw on while the box has no size.
  if (b.Empty()) return;
  b.Clear(fnHover_ ? Col32Highlight : Color32(ColBackground));
  // The font must be set before ElideMiddle, which measures the text with this buffer's font.
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = layout_.editFontHeight;
  b.Font.Color = ColText;
  // Keeps the text off the frame on both sides: at factor 1.25 the margin is 5, so a box 300 wide
  // leaves 290 for the text.
  const int pad = Round32(4 * layout_.factor);
  const TRect r{pad, 0, b.Width() - pad, b.Height()};
  const QString text = ElideMiddle(QDir::toNativeSeparators(FileBoxText()), r.Width(),
                                   [&b](const QString& t) { return b.TextWidth(t); });
  b.TextRect(r, tfSingleLine | tfVCenter, text);
  // A thin frame in the dimmed text colour marks the box as a place to click.
  b.FrameRectS({0, 0, b.Width(), b.Height()}, Color32(ColTextDisabled));
}

void TSSLManager::PaintToggle(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  if (b.Empty()) return;
  b.Clear(toggleHover_ ? Col32Highlight : Color32(ColBackground));
  // Taken from the width for all four sides. In a box of 50 by 50 the inset is 6 and the icon 38
  // square; the eye then starts at 6 + 7.6 = 13.6 and is 22.8 high.
  const double inset = 0.12 * b.Width();
  const QRectF icon(inset, inset, b.Width() - 2 * inset, b.Height() - 2 * inset);
  // The eye sits in the middle third of the icon's height, as wide as the icon.
  const QRectF eye(icon.left(), icon.top() + icon.height() * 0.2, icon.width(), icon.height() * 0.6);
  // Paints straight into the buffer's image, so it has to follow the Clear above. The eye is
  // struck through while the password is hidden.
  QPainter p(&b.Image());
  PaintEye(p, eye, ToQColorWin(ColText), !shown_);
}

}  // namespace vx
