/*
 * Shows a grid of DMX channels and passes mouse, key, menu and bar input on to model_, which holds
 * the selection, the page and the values. After a change made by click, key or menu, SyncControls
 * sets both bars from the model and repaints; a bar moved by the user goes to the model directly
 * and repaints the grid only. The flag syncing_ tells these two directions apart. Init has to
 * succeed before the dialog has a scene to edit.
 */
#include "net/widgets/uDMXSetup.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {
// Index i here belongs to TDMXSetupModel::kMenuValues[i], which ChooseMenuValue sets, so both
// lists must keep the same order.
const char* const kMenuTexts[5] = {"0%   (DMX: 0)", "25%  (DMX: 64)", "50%  (DMX: 128)", "75%   (DMX: 192)",
                                   "100% (DMX: 255)"};
}

TDMXSetup::TDMXSetup(QWidget* owner) : QDialog(owner) {
  pbMatrix = new TPaintBox32(this);
  gbPos = new QScrollBar(Qt::Vertical, this);
  // One step of the page bar stands for ten channels of the start position, hence the division
  // here and in SyncControls.
  gbPos->setRange(0, TDMXSetupModel::kLastStart / 10);
  gbDMX = new QSlider(Qt::Vertical, this);
  gbDMX->setRange(0, 255);  // the top is 255
  gbDMX->setPageStep(25);
  gbDMX->setTickInterval(10);
  gbDMX->setTickPosition(QSlider::TicksRight);
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbOk = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->SetCaption(GetUiText(403));
  pbOk->SetCaption(GetUiText(427));
  // Neither button touches the model; the two only end the dialog with a different result for the
  // caller.
  pbCancel->OnAction = [this] { reject(); };
  pbOk->OnAction = [this] { accept(); };
  popValues = new QMenu(this);
  for (int i = 0; i < 5; ++i)
    popValues->addAction(QString::fromLatin1(kMenuTexts[i]), this, [this, i] { ChooseMenuValue(i); });
  popValues->addSeparator();
  popValues->addAction(GetUiText(920), this, [this] {
    model_.ClearAll();
    SyncControls();
  });
  pbMatrix->OnPaintBuffer = [this](TPaintBox32& b) { PaintGrid(b); };
  pbMatrix->OnMouseDown = [this](TPaintBox32& b, Qt::MouseButton button, int x, int y) {
    // Only the left button selects a cell. A right click leaves the selection alone and opens the
    // menu, which acts on the model as it stands.
    if (button == Qt::LeftButton && model_.Click(x, y, b.width(), b.height())) SyncControls();
  };
  pbMatrix->setContextMenuPolicy(Qt::CustomContextMenu);
  gbDMX->setContextMenuPolicy(Qt::CustomContextMenu);
  // The casts give both list entries one type, without which the loop's braced list does not
  // compile.
  for (QWidget* w : {static_cast<QWidget*>(pbMatrix), static_cast<QWidget*>(gbDMX)})
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& p) {
      // Set at each opening, because the header text comes from the model's present state.
      popValues->setTitle(model_.HeaderText());
      popValues->popup(w->mapToGlobal(p));
    });
  connect(gbPos, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_ && model_.SetPagePosition(v)) pbMatrix->Repaint();
  });
  connect(gbDMX, &QSlider::valueChanged, this, [this](int v) {
    // A vertical slider has its maximum at the top, while the model's bar position runs the other
    // way: slider value 200 is position 55, and position 0 puts the handle at the top.
    if (!syncing_ && model_.SetLevelBarPosition(255 - v)) pbMatrix->Repaint();
  });
  ApplyScale(1.0);
}

bool TDMXSetup::Init(TDMXData& dmx, int mode) {
  // On failure the title and the bars stay as they were, and the caller gets false.
  if (!model_.Init(dmx, mode)) return false;
  setWindowTitle(model_.Caption());
  SyncControls();
  return true;
}

void TDMXSetup::ChooseMenuValue(int index) {
  if (index < 0 || index > 4) return;
  model_.SetValue(TDMXSetupModel::kMenuValues[index]);
  SyncControls();
}

void TDMXSetup::SyncControls() {
  // setValue emits valueChanged at once, while still inside this method. Without the flag the
  // handlers would write the bar positions back into the model in the middle of the update.
  syncing_ = true;
  gbDMX->setValue(255 - model_.LevelBarPosition());
  gbPos->setValue(model_.StartPos() / 10);
  syncing_ = false;
  pbMatrix->Repaint();
}

void TDMXSetup::RepaintGrid() { pbMatrix->Repaint(); }

void TDMXSetup::keyPressEvent(QKeyEvent* e) {
  TDmxKey k = TDmxKey::Other;
  switch (e->key()) {
    case Qt::Key_Left: k = TDmxKey::Left; break;
    case Qt::Key_Right: k = TDmxKey::Right; break;
    case Qt::Key_Up: k = TDmxKey::Up; break;
    case Qt::Key_Down: k = TDmxKey::Down; break;
    case Qt::Key_C: k = TDmxKey::C; break;
    case Qt::Key_F: k = TDmxKey::F; break;
    // Other keys, Escape and Enter among them, keep the dialog's usual behaviour and never reach
    // the model.
    default: QDialog::keyPressEvent(e); return;
  }
  const Qt::KeyboardModifiers m = e->modifiers();
  const bool consumed =
      model_.Key(k, m & Qt::ShiftModifier, m & Qt::ControlModifier, m & (Qt::AltModifier | Qt::MetaModifier));
  // Runs for unconsumed keys too; those then go on to QDialog.
  SyncControls();
  if (!consumed) QDialog::keyPressEvent(e);
}

void TDMXSetup::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  gbDMX->setFocus();
}

void TDMXSetup::ApplyScale(double sf) {
  // Stored first, since Relayout and later PaintGrid read it.
  mySf_ = sf;
  for (TVXButton* b : {pbCancel, pbOk}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  setPalette(form);
  setAutoFillBackground(true);
  StyleSchemeScrollBar(gbPos, Round32(22 * sf));
  StyleSchemeSlider(gbDMX);
  Relayout();
}

void TDMXSetup::Relayout() {
  // Each measure is rounded once and then only added up, so neighbours meet without gaps. At scale
  // 1 the level bar starts at 16 + 480 + 22 + 16 = 534, the window is 534 + 36 + 16 = 586 wide,
  // and the buttons begin at 16 + 320 + 16 = 352.
  const int m = Round32(16 * mySf_);
  const int gridW = Round32(480 * mySf_), gridH = Round32(320 * mySf_);
  const int bar = Round32(22 * mySf_), level = Round32(36 * mySf_);
  pbMatrix->setGeometry(m, m, gridW, gridH);
  gbPos->setGeometry(m + gridW + Round32(4 * mySf_), m, bar, gridH);
  gbDMX->setGeometry(m + gridW + bar + m, m, level, gridH);
  const int clientWidth = m + gridW + bar + m + level + m;
  const TSize bs = DefaultButtonSize(mySf_);
  const int buttonTop = m + gridH + m;
  pbCancel->setGeometry(m, buttonTop, bs.cx, bs.cy);
  pbOk->setGeometry(clientWidth - m - bs.cx, buttonTop, bs.cx, bs.cy);
  setFixedSize(clientWidth, buttonTop + bs.cy + m);
  pbMatrix->Invalidate();
}

void TDMXSetup::PaintGrid(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  if (b.Empty()) return;
  const TColor32 back = Color32(ColBackground);
  const TColor32 grid = Color32(ColTextDisabled);  // the grid: the dimmed text colour
  b.Clear(back);
  const int w = b.Width(), h = b.Height();
  const TDmxGridPlan p = model_.Plan(w, h);
  b.Font.Height = Round32(-9.625 * mySf_);
  // Three digits with leading zeros: 7 becomes "007".
  auto number = [](int v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); };
  // Draws the channel number, counted from 1, at the top of the cell and the value at the bottom,
  // both centred. Bold is set before each measurement because it changes the text's width; a value
  // of 0 is drawn in normal weight.
  auto texts = [&b, &number](const TDmxCell& c, TColor colour) {
    b.Font.Color = colour;
    b.Font.Bold = true;
    const QString n = number(c.channel + 1);
    const TSize ne = b.TextExtent(n);
    b.Textout(c.r.Left + (c.r.Width() - ne.cx) / 2, c.r.Top + 2, n);
    b.Font.Bold = c.value != 0;
    const QString v = number(c.value);
    const TSize ve = b.TextExtent(v);
    b.Textout(c.r.Left + (c.r.Width() - ve.cx) / 2, c.r.Bottom - 1 - ve.cy, v);
  };
  // The order of painting matters: fills come first, since they would cover lines and texts.
  for (const TDmxCell& c : p.cells)
    if (c.value != 0) b.FillRectS(c.r, Col32Highlight);
  for (const TRect& l : p.columnLines) b.VertLineS(l.Left, l.Top, l.Bottom, grid);
  for (const TDmxCell& c : p.cells) texts(c, ColText);
  for (const TRect& l : p.rowLines) b.HorzLineS(l.Left, l.Top, l.Right, grid);
  b.FrameRectS({0, 0, w, h}, grid);
  // Selected cells come last: their fill is one pixel larger on each side and covers the lines
  // around them, so the texts are drawn again on top, in the background colour.
  for (const TDmxCell& c : p.cells) {
    if (!c.selected) continue;
    b.FillRectS({c.r.Left - 1, c.r.Top - 1, c.r.Right + 1, c.r.Bottom + 1}, grid);
    texts(c, ColBackground);
  }
}

}  // namespace vx
