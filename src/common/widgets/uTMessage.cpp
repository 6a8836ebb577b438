/*
 * Shows a modal question or notice and reports which button ended it. The show routines turn text
 * ids into strings, fill a TTMessage, place it and run it; its buttons and close symbol end it
 * through done with a kModal code, which MessageResultFromModal translates. Relayout is the hub of
 * the dialog: it measures the texts at mySf_ and stores the rectangles in layout_, which the
 * painting and the header's mouse handling read. New texts and a new scale therefore both go
 * through it.
 */
#include "common/widgets/uTMessage.h"

#include <QCursor>
#include <QMouseEvent>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

// Relayout measures with this font and PaintMain draws with it; if they differed, the text could
// wrap beyond the space reserved for it.
TFont32 MessageFont(double sf) {
  TFont32 f;
  f.Name = QStringLiteral("VERDANA");
  f.Height = Round32(-13 * sf);
  f.Bold = true;
  f.Color = ColText;
  return f;
}

int CaptionWidth(const QString& caption, double sf) {
  // The tiny bitmap only carries the button font for measuring; nothing is drawn on it.
  TBitmap32 probe(1, 1);
  SetButtonFont(probe, sf);
  return probe.TextWidth(caption);
}

}  // namespace

TTMessage::TTMessage(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setModal(true);
  pbHeader_ = new TPaintBox32(this);
  pbMain_ = new TPaintBox32(this);
  pUnten_ = new QWidget(this);
  pUnten_->setAutoFillBackground(true);
  setObjectName(QStringLiteral("TTMessage"));
  pbHeader_->setObjectName(QStringLiteral("pbHeader"));
  pbMain_->setObjectName(QStringLiteral("pbMain"));
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = new TVXButton(pUnten_, TVXButton::FamilyA);
    buttons_[i]->setObjectName(QLatin1String(i == 0 ? "btnLeft" : i == 1 ? "btnCentre" : "btnRight"));
    buttons_[i]->AltBackground = true;
    buttons_[i]->hide();
  }
  buttons_[0]->OnAction = [this] { done(kModalLeft); };
  buttons_[1]->OnAction = [this] { done(kModalCentre); };
  buttons_[2]->OnAction = [this] { done(kModalRight); };
  pbMain_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintMain(pb); };
  pbHeader_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintHeader(pb); };
  pbHeader_->OnMouseMove = [this](TPaintBox32& pb, int x, int y) {
    // The close square takes the right end of the header: with a width of 400 and an icon size of
    // 30, x runs from 370 to 399. It is repainted only when the pointer crosses its border.
    const bool over = x >= pb.width() - layout_.iconSize && x < pb.width() && y >= 0 && y < layout_.iconSize;
    if (over != closeHover_) {
      closeHover_ = over;
      pb.Repaint();
    }
    // Uses the global cursor position, because local coordinates shift as the window moves under
    // the pointer.
    if (dragging_) move(QCursor::pos() - dragOffset_);
  };
  pbHeader_->OnMouseLeave = [this](TPaintBox32& pb) {
    if (closeHover_) {
      closeHover_ = false;
      pb.Repaint();
    }
  };
  pbHeader_->OnMouseDown = [this](TPaintBox32& pb, Qt::MouseButton button, int x, int) {
    if (button != Qt::LeftButton) return;
    if (x >= pb.width() - layout_.iconSize) return;  // the close square acts on release
    dragging_ = true;
    // Keeps the grip point: cursor (500, 300) over a window at (450, 280) gives (50, 20), so a
    // cursor at (510, 300) puts the window at (460, 280).
    dragOffset_ = QCursor::pos() - pos();
  };
  pbHeader_->OnMouseUp = [this](TPaintBox32& pb, Qt::MouseButton button, int x, int y) {
    // Remembered before it is cleared, so that a drag released over the close square does not
    // close the dialog. Leaving the square before release cancels the click.
    const bool wasDragging = dragging_;
    dragging_ = false;
    if (!wasDragging && button == Qt::LeftButton && x >= pb.width() - layout_.iconSize && x < pb.width() && y >= 0 &&
        y < layout_.iconSize)
      done(kModalClose);
  };
  // Has to come last, since the layout touches the child widgets made above. The captions are
  // still empty here, so the buttons stay hidden.
  ApplyScale(ScreenScale(owner));
}

void TTMessage::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Moved to a monitor of another resolution: lay out again for its scale.
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

// The window's own colour shows as a frame wherever no child covers it.
void TTMessage::ApplyColors() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(Col32Frame));
  setPalette(pal);
  setAutoFillBackground(true);
  QPalette pp = pUnten_->palette();
  pp.setColor(QPalette::Window, ToQColor(Col32Panel));
  pUnten_->setPalette(pp);
}

void TTMessage::ApplyScale(double sf) {
  mySf_ = sf;
  for (TVXButton* b : buttons_) {
    // The size set here is provisional; Relayout gives each button its final rectangle.
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  Relayout();
}

void TTMessage::MyMessage(const QString& header, const QString& inhalt, const QString& lText, const QString& cText,
                          const QString& rText) {
  myHeader_ = header;
  myText_ = inhalt;
  labels_[0] = lText;
  labels_[1] = cText;
  labels_[2] = rText;
  for (int i = 0; i < 3; ++i) buttons_[i]->SetCaption(labels_[i]);
  Relayout();
}

void TTMessage::Relayout() {
  ApplyColors();
  TBitmap32 probe(1, 1);
  probe.Font = MessageFont(mySf_);
  const int sp = Round32(16 * mySf_);
  // The full width less a frame line on both sides: 398 at scale 1, 796 at scale 2.
  const int mainWidth = Round32(400 * mySf_) - 2 * Round32(mySf_);
  const TRect need = myText_.isEmpty()
                         ? TRect{}
                         : probe.CalcTextRect({0, 0, MessageTextWidth(mainWidth, sp), 0}, tfWordBreak, myText_);
  std::array<int, 3> widths{};
  std::array<bool, 3> visible{};
  for (int i = 0; i < 3; ++i) {
    // Hidden buttons pass a width of 0 and their flag to the layout. "OK" shows its button; an
    // empty caption or a single blank hides it.
    visible[i] = labels_[i].length() > 1;
    widths[i] = visible[i] ? CaptionWidth(labels_[i], mySf_) : 0;
  }
  layout_ = LayoutMessage(mySf_, need.Width(), need.Height(), widths, visible);
  setFixedSize(layout_.clientWidth, layout_.clientHeight);
  pbHeader_->setGeometry(layout_.header.ToQRect());
  pbMain_->setGeometry(layout_.main.ToQRect());
  pUnten_->setGeometry(layout_.panel.ToQRect());
  for (int i = 0; i < 3; ++i) {
    buttons_[i]->setGeometry(layout_.buttons[i].ToQRect());
    buttons_[i]->setVisible(visible[i]);
    // Repainted even if the geometry is unchanged, since caption, font or colours may be new.
    buttons_[i]->Invalidate();
  }
  pbHeader_->Invalidate();
  pbMain_->Invalidate();
}

void TTMessage::PaintMain(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Panel);
  b.Font = MessageFont(mySf_);
  const int sp = layout_.sp;
  b.TextRect({sp, sp, pb.width() - sp, pb.height()}, tfWordBreak, myText_);
}

void TTMessage::PaintHeader(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Header);
  const int icon = layout_.iconSize, sp = layout_.sp, w = pb.width();
  const TRect square{w - icon, 0, w, icon};
  if (closeHover_) b.FillRectS(square, Col32Highlight);
  b.Font = MessageFont(mySf_);
  b.Font.Color = ColText;
  // The title ends one margin before the close square and is shortened with an ellipsis.
  b.TextRect({sp, 0, square.Left - sp, pb.height()}, tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis, myHeader_);
  // The close symbol: a cross in the square.
  auto c = CreateCanvas32(b);
  c->Brush(0).Visible = false;
  // The line grows with the scale but stays at least 1 wide: 3 at scale 2, 1 at scale 0.5.
  SetCanvas32Colors(*c, Col32Text, 0, std::max(1.0, 1.5 * mySf_));
  // Insets the cross by 30 % on each side: in a square of 30 it runs from 9 to 21.
  const double m = icon * 0.3;
  c->Polyline({{square.Left + m, square.Top + m}, {square.Right - m, square.Bottom - m}});
  c->Polyline({{square.Right - m, square.Top + m}, {square.Left + m, square.Bottom - m}});
}

TPoint TTMessage::CenterOnScreen() const {
  const QRect g = frameGeometry();
  const TRect work = WorkAreaAt(g.center().x(), g.center().y());
  // Adds the area's own origin, which need not be 0 on a second monitor. A width of 400 in an area
  // of 1920 starts 760 to the right of it.
  return {work.Left + Round32((work.Width() - width()) * 0.5), work.Top + Round32((work.Height() - height()) * 0.5)};
}

void TTMessage::ClickButton(int which) {
  static const int results[4] = {kModalLeft, kModalCentre, kModalRight, kModalClose};
  // Numbers out of range are clamped: -1 acts as the left button, 9 as the close symbol.
  done(results[std::clamp(which, 0, 3)]);
}

TPoint FitToWorkArea(const TRect& frame) { return FitToWorkArea(frame, WorkAreaAt(frame.Left, frame.Top)); }

// Reads the dialog's present size, so it must have its final layout by now.
void PlaceDialog(QWidget* dialog) {
  QWidget* main = MainForm();
  TPoint p;
  if (main && main != dialog) {
    const QRect m = main->frameGeometry();
    p = {m.left() + Round32((m.width() - dialog->width()) * 0.5),
         m.top() + Round32((m.height() - dialog->height()) * 0.5)};
  } else {
    const TRect work = WorkAreaAt(dialog->x(), dialog->y());
    p = {work.Left + Round32((work.Width() - dialog->width()) * 0.5),
         work.Top + Round32((work.Height() - dialog->height()) * 0.5)};
  }
  // A main window partly off the screen would pull the dialog with it, so the centred position is
  // fitted to the work area at its top-left corner.
  const TPoint q = FitToWorkArea(Bounds(p.X, p.Y, dialog->width(), dialog->height()));
  dialog->move(q.X, q.Y);
}

int ShowMyMessage(const QString& inhalt, const QString& header, const QString& lText, const QString& cText,
                  const QString& rText, QWidget* owner) {
  TTMessage dlg(owner ? owner : MainForm());
  // Filling comes before placing, because the texts decide the size that PlaceDialog centres.
  dlg.MyMessage(header, inhalt, lText, cText, rText);
  PlaceDialog(&dlg);
  return MessageResultFromModal(dlg.exec());
}

namespace {
// An id of 0 or less means no button: it yields an empty caption, which Relayout hides.
QString Caption(int id) { return id > 0 ? GetUiText(id) : QString(); }
}  // namespace

int ShowMyMessageText(const QString& text, int headerId, int leftId, int centreId, int rightId, QWidget* owner) {
  return ShowMyMessage(text, GetUiText(headerId), Caption(leftId), Caption(centreId), Caption(rightId), owner);
}

int ShowMyMessageId(int textId, int headerId, int leftId, int centreId, int rightId, QWidget* owner) {
  return ShowMyMessageText(GetUiText(textId), headerId, leftId, centreId, rightId, owner);
}

}  // namespace vx
