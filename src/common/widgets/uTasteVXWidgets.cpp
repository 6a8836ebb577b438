/*
 * Makes painted buttons out of paint boxes. A button's state is the integer Tag: the mouse
 * routines work out the next Tag, store it and repaint, and PaintButtonInRect receives it to draw
 * the button. TVXButton connects these routines to its own mouse events and passes clicks to
 * OnAction; a plain TPaintBox32 can use the same routines one by one.
 */
#include "common/widgets/uTasteVXWidgets.h"

#include <QWidget>

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

namespace {
void Repaint(TPaintBox32& b, int tag) {
  b.Tag = tag;
  b.Repaint();
}
}  // namespace

void PaintButton(TPaintBox32& paintBox, const QString& caption, bool exact, bool altBackground) {
  TBitmap32& buf = paintBox.Buffer();
  // Brings the buffer to the size of the box before drawing, with negative sizes taken as 0; a box
  // without area is left unpainted.
  if (buf.Width() != paintBox.width() || buf.Height() != paintBox.height())
    buf.SetSize(std::max(0, paintBox.width()), std::max(0, paintBox.height()));
  if (buf.Empty()) return;
  PaintButtonInRect(buf, paintBox.Tag, paintBox.ClientRect(), caption, exact, true, true, altBackground);
}

void PaintButtonById(TPaintBox32& paintBox, int textId) { PaintButton(paintBox, GetUiText(textId), true, false); }

// Resets the state to 0 and overwrites the buffer's font, so a font of the caller's own must be
// set afterwards.
void InitButton(TPaintBox32& paintBox, double scale, bool setSize) {
  paintBox.Buffer().Font.Name = QStringLiteral("VERDANA");
  paintBox.Buffer().Font.Height = Round32(-12.375 * scale);
  paintBox.Buffer().Font.Bold = false;
  paintBox.Tag = 0;
  if (setSize) SetDefaultButtonSize(&paintBox, scale);
}

void SetButtonFont(TPaintBox32& paintBox, double scale) { SetButtonFont(paintBox.Buffer(), scale); }
void SetButtonFontDefault(TPaintBox32& paintBox) { SetButtonFont(paintBox.Buffer(), DpiScale); }

int ButtonWidthForText(TPaintBox32& paintBox, const QString& caption, double scale) {
  return ButtonWidthForText(paintBox.Buffer(), caption, scale);
}

void SizeButtonToText(TPaintBox32& paintBox, double scale, int maxWidth, const QString& caption) {
  const TRect r = ButtonRectForText(scale, maxWidth, caption);
  paintBox.resize(r.Width(), r.Height());
}

void SetDefaultButtonSize(QWidget* control, double scale) {
  const TSize s = DefaultButtonSize(scale);
  control->resize(s.cx, s.cy);
}

void ButtonEnter(TPaintBox32& b) { Repaint(b, ButtonEnterTag(b.Tag)); }
void ButtonLeave(TPaintBox32& b) { Repaint(b, ButtonLeaveTag(b.Tag)); }
void ButtonDown(TPaintBox32& b) { Repaint(b, ButtonDownTag(b.Tag)); }
void ButtonUp(TPaintBox32& b) { Repaint(b, ButtonUpTag(b.Tag)); }
void ButtonHover(TPaintBox32& b) { Repaint(b, ButtonHoverTag(b.Tag)); }
void ButtonNormal(TPaintBox32& b) { Repaint(b, ButtonNormalTag(b.Tag)); }
void ButtonPress(TPaintBox32& b) { Repaint(b, ButtonPressTag(b.Tag)); }
// Decides by the pointer's position and not by the old Tag, as Qt delivers the release to the
// pressed widget even when the pointer has left it.
void ButtonRelease(TPaintBox32& b, int x, int y) { Repaint(b, ButtonReleaseTag(b.ClientRect(), x, y)); }

TVXButton::TVXButton(QWidget* parent, Family family) : TPaintBox32(parent) {
  setCursor(Qt::PointingHandCursor);
  OnPaintBuffer = [this](TPaintBox32& b) {
    // Caption and options are read at each painting, so a changed Exact or AltBackground shows
    // with the next repaint.
    PaintButtonInRect(b.Buffer(), b.Tag, b.ClientRect(), caption_, Exact, true, true, AltBackground);
  };
  if (family == FamilyA) {
    OnMouseEnter = [](TPaintBox32& b) { ButtonEnter(b); };
    OnMouseLeave = [](TPaintBox32& b) { ButtonLeave(b); };
    OnMouseDown = [](TPaintBox32& b, Qt::MouseButton, int, int) { ButtonDown(b); };
    OnMouseUp = [](TPaintBox32& b, Qt::MouseButton, int, int) { ButtonUp(b); };
  } else {
    OnMouseEnter = [](TPaintBox32& b) { ButtonHover(b); };
    OnMouseLeave = [](TPaintBox32& b) { ButtonNormal(b); };
    OnMouseDown = [](TPaintBox32& b, Qt::MouseButton, int, int) { ButtonPress(b); };
    OnMouseUp = [](TPaintBox32& b, Qt::MouseButton, int x, int y) { ButtonRelease(b, x, y); };
  }
  OnClick = [this](TPaintBox32&) {
    // Tested on each click, so OnAction can be set or replaced after construction.
    if (OnAction) OnAction();
  };
}

void TVXButton::SetCaption(const QString& caption) {
  caption_ = caption;
  Invalidate();
}

}  // namespace vx
