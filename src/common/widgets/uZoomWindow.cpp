/*
 * Shows a text in a borderless scroll area whose paint box sits on an inner surface. SetInfoText
 * does the work in order: it sets the font from the stored scale, measures the text, lays out box
 * and surface, then fits the window to the monitor. PaintBuffer later draws the stored text with
 * that same buffer font.
 */
#include "common/widgets/uZoomWindow.h"

#include "common/uMainStrings.h"
#include "common/uVerifyPos.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uMainForm.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

TZoomWindow::TZoomWindow(QWidget* owner) : QScrollArea(owner) {
  setWindowFlags(Qt::Dialog);
  setWindowOpacity(230 / 255.0);
  setFrameShape(QFrame::NoFrame);
  surface_ = new QWidget;
  surface_->setAutoFillBackground(true);
  pbMain_ = new TPaintBox32(surface_);
  pbMain_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintBuffer(pb); };
  pbMain_->OnClick = [this](TPaintBox32&) { close(); };
  setWidget(surface_);
  // The surface keeps its own size, so a window cut shorter than the text scrolls instead of
  // squeezing it.
  setWidgetResizable(false);
  mySf_ = ScreenScale(owner);
  setToolTip(GetUiText(924));
  resize(clientSize_);
  surface_->resize(clientSize_);
}

void TZoomWindow::FormAfterMonitorDpiChanged(int, int newDpi) { mySf_ = newDpi / 96.0; }

void TZoomWindow::SetInfoText(const QString& theNewInfo, const QString& theHeader) {
  theInfo_ = theNewInfo;
  setWindowTitle(theHeader);
  TBitmap32& buf = pbMain_->Buffer();
  buf.Font.Name = QStringLiteral("VERDANA");
  // Must precede CalcTextRect, which measures with this font; scale 1.5 gives -20.625, rounded to
  // -21.
  buf.Font.Height = Round32(mySf_ * -13.75);
  buf.Font.Color = ColInputText;
  buf.Font.Bold = false;
  // Lines break at line ends only; the measured box covers the longest line and all lines.
  const TRect need = buf.CalcTextRect({0, 0, 200, 20}, tfLeft, theInfo_);
  const TZoomLayout z = LayoutZoomWindow(need.Width(), need.Height());
  pbMain_->setGeometry(5, 5, z.pbWidth, z.pbHeight);
  surface_->resize(z.clientWidth, z.clientHeight);
  // Holds the full layout size, even if the window is shortened below.
  clientSize_ = QSize(z.clientWidth, z.clientHeight);
  resize(clientSize_);
  // Keep the window inside the work area of its monitor, bottom first.
  const QRect frame = frameGeometry();
  const TRect work = WorkAreaAt(frame.left(), frame.top());
  // placed[1] is a height with frame, but resize() takes one without: frame 330 and height 300
  // give 30 to subtract.
  const int extra = frame.height() - height();
  const auto placed = KeepZoomInWorkArea(frame.top(), frame.height(), work.Top, work.Bottom);
  if (placed[0] != frame.top() || placed[1] != frame.height()) {
    move(frame.left(), placed[0]);
    resize(width(), placed[1] - extra);
  }
  QPalette pal = surface_->palette();
  // Same colour as PaintBuffer's background, so the 5 pixel margin blends in.
  pal.setColor(QPalette::Window, ToQColorWin(ColInputBack));
  surface_->setPalette(pal);
  setPalette(pal);
  pbMain_->Repaint();
}

void TZoomWindow::PaintBuffer(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Color32(ColInputBack));
  b.TextRect(pb.ClientRect(), tfLeft, theInfo_);
}

}  // namespace vx
