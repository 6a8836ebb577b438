/*
 * Builds and runs two modal dialogs whose texts are painted in a paint box, with real buttons and,
 * in TiLevel, a memo placed around them. Content and screen scale go through a layout function,
 * which receives measured text and caption widths; the resulting rectangles place the child
 * widgets and then guide painting. Changes to the content or scale therefore have to pass through
 * UpdateDisplay or Relayout before the next paint. A button ends its dialog with done(code), and
 * the two Show functions at the end return that code to the caller, with Qt's Rejected turned into
 * the dialog's own cancel code.
 */
#include "calibration/widgets/uIKal.h"

#include <QPlainTextEdit>

#include "common/uDrawHelpers.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Both the measuring callback and the paint methods take their font from here, so the rectangles
// fit the text drawn in them. The height grows with the scale: -13 at 1.0, -26 at 2.0.
TFont32 TextFont(double sf, bool bold) {
  TFont32 f;
  f.Name = QStringLiteral("VERDANA");
  f.Height = Round32(-13 * sf);
  f.Bold = bold;
  f.Color = ColText;
  return f;
}

// The returned callback holds its own copy of sf and makes a 1x1 bitmap on each call, since only
// the font matters for measuring. Without wrap the width argument is ignored; with wrap the result
// is the size of the text broken to that width.
TCheckTextMeasure Measurer(double sf) {
  return [sf](const QString& text, int width, bool bold, bool wrap) -> TSize {
    TBitmap32 probe(1, 1);
    probe.Font = TextFont(sf, bold);
    if (!wrap) return probe.TextExtent(text);
    const TRect r = probe.CalcTextRect({0, 0, std::max(1, width), 0}, tfWordBreak, text);
    return {r.Width(), r.Height()};
  };
}

// Measures with SetButtonFont, the same font setup ScaleButtons gives the real buttons. The widths
// keep the left, centre, right order of the captions.
std::array<int, 3> CaptionWidths(const std::array<QString, 3>& captions, double sf) {
  TBitmap32 probe(1, 1);
  SetButtonFont(probe, sf);
  return {probe.TextWidth(captions[0]), probe.TextWidth(captions[1]), probe.TextWidth(captions[2])};
}

// A path shortened in its middle with an ellipsis until it fits width.
QString ShortenMiddle(TBitmap32& b, const QString& path, int width) {
  // Measures with whatever font b holds, so the caller has to set the font first.
  if (b.TextWidth(path) <= width) return path;
  const QChar dots(0x2026);
  QString head = path.left(path.size() / 2), tail = path.mid(path.size() / 2);
  // Characters go from the longer half at the cut, so both ends of the path survive longest.
  // "abcdefg" starts as "abc" and "defg", loses "d", then "c", and so on until the text fits.
  while (!head.isEmpty() || !tail.isEmpty()) {
    if (head.size() >= tail.size())
      head.chop(1);
    else
      tail.remove(0, 1);
    const QString s = head + dots + tail;
    if (b.TextWidth(s) <= width) return s;
  }
  // Reached when even the ellipsis alone is wider than width; it is returned all the same.
  return QString(dots);
}

// The icon is drawn in a bitmap of its own, as large as r, and then copied to its place. Filling
// it with the panel colour first lets its edges blend into the dialog.
void DrawBadge(TBitmap32& b, const TRect& r, int kind) {
  TBitmap32 icon(r.Width(), r.Height());
  icon.Clear(Col32Panel);
  DrawHintIcon(icon, kind);
  b.Draw(r.Left, r.Top, icon);
}

TVXButton* MakeButton(QWidget* parent, const char* name) {
  auto* b = new TVXButton(parent, TVXButton::FamilyA);
  b->setObjectName(QLatin1String(name));
  b->AltBackground = true;
  return b;
}

// Gives the dialog area outside the paint box the same colour that the paint methods clear their
// buffer to.
void PaintBackground(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ToQColor(Col32Panel));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

void ScaleButtons(const std::array<TVXButton*, 3>& buttons, double sf) {
  for (TVXButton* b : buttons) {
    InitButton(*b, sf, false);
    SetButtonFont(*b, sf);
  }
}

const char* const kButtonNames[3] = {"btnLeft", "btnCentre", "btnRight"};

// Uses isHidden, not isVisible, so the answer is also right before the dialog is shown. Blanks in
// captions become underscores because blanks separate the fields of TestState: "Start now" gives
// "btnRight:Start_now".
QString VisibleButtons(const std::array<TVXButton*, 3>& buttons) {
  QStringList names;
  for (TVXButton* b : buttons)
    if (!b->isHidden())
      names << b->objectName() + QLatin1Char(':') + b->Caption().replace(QLatin1Char(' '), QLatin1Char('_'));
  return names.join(QLatin1Char(','));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TiKal

TiKal::TiKal(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setObjectName(QStringLiteral("TiKal"));
  pbMain_ = new TPaintBox32(this);
  pbMain_->setObjectName(QStringLiteral("pbMain"));
  for (int i = 0; i < 3; ++i) buttons_[i] = MakeButton(this, kButtonNames[i]);
  buttons_[0]->OnAction = [this] { done(kKalCancel); };
  buttons_[1]->OnAction = [this] { done(kKalCalibrate); };
  // The result is worked out at the click, from the content held at that moment.
  buttons_[2]->OnAction = [this] { done(CalCheckStartResult(c_.fileCheckResult)); };
  pbMain_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintMain(pb); };
  pbMain_->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton) return;
    // A result of 0 means the click hit nothing that closes the dialog.
    if (const int r = TiKalClickResult(layout_, c_, x, y)) done(r);
  };
  // The state before the caller fills it.
  c_.warnMode = -1;
  c_.fileCheckResult = 1;
  c_.doItText = QStringLiteral("Text");
  // Has to come last: it runs UpdateDisplay, which needs the buttons, the paint box and the
  // starting content.
  ApplyScale(ScreenScale(owner));
}

void TiKal::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TiKal::ApplyScale(double sf) {
  mySf_ = sf;
  ScaleButtons(buttons_, sf);
  UpdateDisplay();
}

// Returns whether the mode changed. A change only repaints; the layout stays as it was.
bool TiKal::SetWarnMode(int newWarnMode) {
  if (newWarnMode == c_.warnMode) return false;
  c_.warnMode = newWarnMode;
  pbMain_->Invalidate();
  return true;
}

void TiKal::SetContent(const TCalCheckContent& c) {
  const int warn = c.warnMode;
  c_ = c;
  // After the copy, c_ already holds the new mode and SetWarnMode would return early; the reset to
  // -1 makes any other mode count as a change.
  c_.warnMode = -1;
  SetWarnMode(warn);
  UpdateDisplay();
}

void TiKal::UpdateDisplay() {
  setWindowTitle(GetUiText(234));
  const std::array<QString, 3> captions{GetUiText(268), GetUiText(269), c_.doItText};
  for (int i = 0; i < 3; ++i) buttons_[i]->SetCaption(captions[i]);
  // Captions are set and measured first, as their widths feed the layout. Geometry, painting and
  // click handling then all read layout_.
  layout_ = LayoutTiKal(mySf_, c_, CaptionWidths(captions, mySf_), Measurer(mySf_));
  PaintBackground(this);
  setFixedSize(layout_.clientWidth, layout_.clientHeight);
  pbMain_->setGeometry(layout_.main.ToQRect());
  for (int i = 0; i < 3; ++i) buttons_[i]->setGeometry(layout_.buttons[i].ToQRect());
  buttons_[1]->setVisible(c_.showMiddle);
  // The start button only for a usable target file.
  buttons_[2]->setVisible(c_.showRight && c_.fileCheckResult == 0);
  for (TVXButton* b : buttons_) b->Invalidate();
  pbMain_->Invalidate();
}

void TiKal::PaintMain(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Panel);
  const TiKalLayout& l = layout_;
  // A negative warnMode draws no badge; other values select the icon kind.
  if (c_.warnMode >= 0) DrawBadge(b, l.badge, c_.warnMode == 2 ? 2 : c_.warnMode);
  b.Font = TextFont(mySf_, false);
  b.TextRect(l.rLoc, tfWordBreak, c_.loc.join(kCrLf));
  b.TextRect(l.rMode, tfWordBreak, c_.mode.join(kCrLf));
  const QString ds = CalCheckFileLine(c_.fileCheckResult);
  if (!ds.isEmpty()) b.TextRect(l.rFile, tfLeft | tfSingleLine, ds);
  if (c_.fileCheckResult == 0)
    b.TextRect(l.dInfoR, tfLeft | tfSingleLine, ShortenMiddle(b, c_.fileName, l.dInfoR.Width()));
  // The error text comes last because it switches the buffer's font to bold red.
  if (!c_.error.isEmpty()) {
    b.Font = TextFont(mySf_, true);
    b.Font.Color = WinColor(Col32Red);
    b.TextRect(l.rError, tfWordBreak, c_.error.join(kCrLf));
  }
}

// For the constructor's starting content the text ends in "warn=-1 file=1".
QString TiKal::TestState() const {
  return QStringLiteral("buttons=%1 warn=%2 file=%3")
      .arg(VisibleButtons(buttons_))
      .arg(c_.warnMode)
      .arg(c_.fileCheckResult);
}

// ---------------------------------------------------------------------------------------------
// TiLevel

TiLevel::TiLevel(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setObjectName(QStringLiteral("TiLevel"));
  pbMain_ = new TPaintBox32(this);
  pbMain_->setObjectName(QStringLiteral("pbMain"));
  mLimit_ = new QPlainTextEdit(this);
  mLimit_->setObjectName(QStringLiteral("mLimit"));
  for (int i = 0; i < 3; ++i) buttons_[i] = MakeButton(this, kButtonNames[i]);
  buttons_[0]->OnAction = [this] { done(kLevelCancel); };
  buttons_[1]->OnAction = [this] { done(kLevelCalibrate); };
  buttons_[2]->OnAction = [this] { done(kLevelStart); };
  pbMain_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintMain(pb); };
  // The first layout runs with empty header and text; SetHeader and SetText each lay the dialog
  // out again.
  ApplyScale(ScreenScale(owner));
}

void TiLevel::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TiLevel::ApplyScale(double sf) {
  mySf_ = sf;
  ScaleButtons(buttons_, sf);
  StyleMemo(mLimit_, sf);
  Relayout();
}

void TiLevel::SetHeader(const QString& headerText) {
  header_text_ = headerText;
  Relayout();
}

void TiLevel::SetText(const QString& anzeige) {
  info_text_ = anzeige;
  Relayout();
}

// Needs no new layout, because the memo's rectangle doesn't depend on its text.
void TiLevel::SetLimitText(const QString& newText) { SetMemoText(mLimit_, newText); }

QString TiLevel::GetLimitText() const { return mLimit_->toPlainText(); }

void TiLevel::Relayout() {
  setWindowTitle(GetUiText(317));
  const std::array<QString, 3> captions{GetUiText(268), GetUiText(269), GetUiText(270)};
  for (int i = 0; i < 3; ++i) buttons_[i]->SetCaption(captions[i]);
  layout_ = LayoutTiLevel(mySf_, header_text_, info_text_, CaptionWidths(captions, mySf_), Measurer(mySf_));
  PaintBackground(this);
  setFixedSize(layout_.clientWidth, layout_.clientHeight);
  // The paint box starts at the dialog's origin, so layout rectangles serve unchanged as paint
  // coordinates. It ends where the memo begins.
  pbMain_->setGeometry(0, 0, layout_.clientWidth, layout_.memo.Top);
  mLimit_->setGeometry(layout_.memo.ToQRect());
  for (int i = 0; i < 3; ++i) {
    buttons_[i]->setGeometry(layout_.buttons[i].ToQRect());
    buttons_[i]->Invalidate();
  }
  pbMain_->Invalidate();
}

void TiLevel::PaintMain(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Panel);
  DrawBadge(b, layout_.badge, 2);
  b.Font = TextFont(mySf_, true);
  b.TextRect(layout_.header, tfWordBreak, header_text_);
  b.Font = TextFont(mySf_, false);
  b.Font.Color = WinColor(Col32Red);
  b.TextRect(layout_.text, tfWordBreak, info_text_);
}

QString TiLevel::TestState() const { return QStringLiteral("buttons=%1").arg(VisibleButtons(buttons_)); }

// ---------------------------------------------------------------------------------------------

int ShowCalibrationCheckWindow(const TCalCheckContent& c, QWidget* owner, const std::function<void(QDialog&)>& shown) {
  TiKal dlg(owner ? owner : MainForm());
  dlg.SetContent(c);
  // Placed after SetContent, which fixes the dialog's size.
  PlaceDialog(&dlg);
  // Runs before exec, when the dialog is filled and placed; an empty function is skipped.
  if (shown) shown(dlg);
  const int r = dlg.exec();
  // Escape and the close box end exec with Rejected, which counts as cancel here.
  return r == QDialog::Rejected ? kKalCancel : r;
}

int ShowMaxLevelWindow(const QString& header, const QString& text, QString& limitText, QWidget* owner) {
  TiLevel dlg(owner ? owner : MainForm());
  dlg.SetHeader(header);
  dlg.SetText(text);
  dlg.SetLimitText(limitText);
  PlaceDialog(&dlg);
  const int r = dlg.exec();
  // The memo text is written back on every outcome, cancel included, so the caller must check the
  // result before using it.
  limitText = dlg.GetLimitText();
  return r == QDialog::Rejected ? kLevelCancel : r;
}

}  // namespace vx
