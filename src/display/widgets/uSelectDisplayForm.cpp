/*
 * Stacks a list box, a thin separator and a bottom box, passes clicks and keys to logic_, and
 * repaints from the state held there. The selection lives only in logic_, and painting reads it
 * afresh each time. Text height goes from here into logic_, which gives back the row step and the
 * heights, so sizes are renewed after a change of DPI or definition. The button rectangles are
 * computed on demand, so drawing and hit testing agree.
 */
#include "display/widgets/uSelectDisplayForm.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "common/uMainStrings.h"
#include "common/uTasteVX.h"
#include "common/uVxDrawCommon.h"
#include "platform/uRound.h"

namespace vx {

TSelectDisplay::TSelectDisplay(int ppi, QWidget* parent) : QWidget(parent), logic_(ppi) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pbTop = new TPaintBox32(this);
  pTrenn = new QWidget(this);
  pTrenn->setFixedHeight(8);
  pbBottom = new TPaintBox32(this);
  // Stretch 1 gives the list whatever height the fixed separator and bottom box leave.
  layout->addWidget(pbTop, 1);
  layout->addWidget(pTrenn);
  layout->addWidget(pbBottom);
  pbTop->OnPaintBuffer = [this](TPaintBox32& b) { PaintList(b); };
  pbBottom->OnPaintBuffer = [this](TPaintBox32& b) { PaintBottom(b); };
  pbTop->OnMouseDown = [this](TPaintBox32& b, Qt::MouseButton, int, int y) {
    if (logic_.ClickList(y, b.ClientHeight())) RepaintBoth();
  };
  pbBottom->OnMouseMove = [this](TPaintBox32& b, int x, int y) {
    const int h = OkRect().Contains(x, y) ? 1 : CancelRect().Contains(x, y) ? 2 : 0;
    // Repaints only when the pointer enters or leaves a button, not on every move.
    if (h != hover_) {
      hover_ = h;
      b.Invalidate();
    }
  };
  pbBottom->OnMouseLeave = [this](TPaintBox32& b) {
    hover_ = 0;
    b.Invalidate();
  };
  pbBottom->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int x, int y) {
    // A press only arms a button; the action follows on release over the same one, so dragging off
    // abandons it.
    bOk_ = OkRect().Contains(x, y);
    bCancel_ = CancelRect().Contains(x, y);
  };
  pbBottom->OnMouseUp = [this](TPaintBox32& b, Qt::MouseButton, int x, int y) {
    // Without a selected id "Okay" is not painted, but its rectangle still exists, so the id is
    // tested here too.
    if (bOk_ && OkRect().Contains(x, y) && logic_.GetCurrentId() >= 0) {
      bOk_ = false;
      b.Invalidate();
      logic_.SendOk();
    } else if (bCancel_ && CancelRect().Contains(x, y)) {
      bCancel_ = false;
      b.Invalidate();
      logic_.SendCancel();
    }
    // Disarms after a release elsewhere as well, so that an old press cannot complete a later
    // click.
    bOk_ = bCancel_ = false;
  };
  setFocusPolicy(Qt::StrongFocus);
  UpdateSizes();
}

void TSelectDisplay::SetCurrentId(int newId, int targetId) {
  setWindowTitle(GetUiText(logic_.SetCurrentId(newId, targetId)));
  RepaintBoth();
}

void TSelectDisplay::SetDefinition(const TVXPreset& preset, int leqDauer, int leqKDauer, const QString& leqKLabel) {
  preset_ = preset;
  leqDauer_ = leqDauer;
  leqKDauer_ = leqKDauer;
  leqKLabel_ = leqKLabel;
  // The definition's filter letters are part of the row texts and can change the widest row.
  UpdateSizes();
  RepaintBoth();
}

void TSelectDisplay::SetDpi(int ppi) {
  logic_.SetDpi(ppi);
  UpdateSizes();
  RepaintBoth();
}

void TSelectDisplay::UpdateSizes() {
  // This small bitmap only measures text and is never shown. It measures in bold, the style of the
  // group rows.
  TBitmap32 measure(4, 4);
  measure.Font.Height = logic_.FontHeight();
  measure.Font.Bold = true;
  logic_.SetTextHeight(measure.TextHeight(QStringLiteral("Igq1")));
  pbBottom->setFixedHeight(logic_.BottomHeight());
  // The window needs a width of its own: the paint boxes ask for none, and a top-level window
  // without a width is never mapped by the X server. The widest row (bold) with its margins, and
  // room for the description (70 %) beside the buttons.
  int widest = 0;
  for (const TPickerRow& r : kPickerRows_) widest = std::max(widest, measure.TextWidth(RowText(r)));
  // At font scale 1.5 the floor is 840 pixels; a widest row of 820 needs 860 and wins.
  const int minW = std::max(widest + 40, Round32(560 * std::max(1.0, logic_.FontScale())));
  setMinimumSize(minW, logic_.ClientHeight());
  // A larger width is kept, while the height is forced. The condition also ends the recursion
  // through resizeEvent: once the size fits, no further resize is asked for.
  if (width() < minW || height() != logic_.ClientHeight()) resize(std::max(width(), minW), logic_.ClientHeight());
}

QString TSelectDisplay::RowText(const TPickerRow& r) const {
  QString text = GetUiText(r.textId);
  if (r.id == 13 || r.id == 14) text.replace(QStringLiteral("%s"), FilterLetter(preset_.messungen[0].Filter));
  if (r.id == 19 || r.id == 20) text.replace(QStringLiteral("%s"), FilterLetter(preset_.messungen[2].Filter));
  return text;
}

void TSelectDisplay::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateSizes();
}

void TSelectDisplay::RepaintBoth() {
  pbTop->Invalidate();
  pbBottom->Invalidate();
}

// The buttons: 150 x 33 design pixels at the lower right, "Cancel" above "Okay", scaled with the
// monitor like the fonts whose captions they carry.
TRect TSelectDisplay::OkRect() const {
  // For a 560 x 120 box at scale 1 this gives 404, 81, 554, 114. Scales below 1 count as 1.
  const int w = pbBottom->width(), h = pbBottom->height();
  const double sf = std::max(1.0, logic_.FontScale());
  return {w - Round32(156 * sf), h - Round32(39 * sf), w - Round32(6 * sf), h - Round32(6 * sf)};
}

// Sits 39 design pixels above "Okay": its height of 33 plus a gap of 6.
TRect TSelectDisplay::CancelRect() const {
  const int w = pbBottom->width(), h = pbBottom->height();
  const double sf = std::max(1.0, logic_.FontScale());
  return {w - Round32(156 * sf), h - Round32(78 * sf), w - Round32(6 * sf), h - Round32(45 * sf)};
}

void TSelectDisplay::PaintList(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  const int step = logic_.YStep();
  for (int row = 0; row < kPickerRows; ++row) {
    const TPickerRow& r = kPickerRows_[row];
    // With a step of 20, row 3 starts at 70. ClickList must undo the same offset and step for
    // clicks to hit the painted row.
    const int y = 10 + row * step;
    b.Font.Height = logic_.FontHeight();
    b.Font.Bold = r.id < 0;
    // Set again for each row, because the highlighted one changes the colour.
    b.Font.Color = ColText;
    if (r.id >= 0 && r.id == logic_.GetCurrentId()) {
      b.FillRectS(0, y, b.Width(), y + step, Col32Highlight);
      b.Font.Color = ColBackground;
    }
    b.Textout(10, y, RowText(r));
  }
}

void TSelectDisplay::PaintBottom(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  const int id = logic_.GetCurrentId();
  if (id >= 0) {
    b.Font.Height = logic_.FontHeight();
    b.Font.Bold = false;
    b.Font.Color = ColText;
    const QString info = GetDisplayValueInfo(id, preset_, GetUiLanguage(), leqDauer_, leqKDauer_, leqKLabel_);
    // The description ends at 392 in a box 560 wide, short of the buttons at 404.
    b.TextRect({10, 10, int(b.Width() * 0.7), b.Height()}, tfWordBreak, info);
    PaintButtonInRect(b, hover_ == 1 ? 2 : 0, OkRect(), GetUiText(1054), false, false, false, false);
  }
  PaintButtonInRect(b, hover_ == 2 ? 2 : 0, CancelRect(), GetUiText(403), false, false, false, false);
}

void TSelectDisplay::keyPressEvent(QKeyEvent* e) {
  TPickerKey key = TPickerKey::Other;
  switch (e->key()) {
    case Qt::Key_Up: key = TPickerKey::Up; break;
    case Qt::Key_Down: key = TPickerKey::Down; break;
    case Qt::Key_Home: key = TPickerKey::Home; break;
    case Qt::Key_End: key = TPickerKey::End; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = TPickerKey::Enter; break;
    case Qt::Key_Escape: key = TPickerKey::Escape; break;
    default: break;
  }
  // Unmapped keys reach logic_ as Other; a key it does not take goes on to the base class.
  if (logic_.Key(key)) {
    RepaintBoth();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace vx
