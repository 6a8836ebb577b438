/*
 * Shows a text in a frameless window made of three painted strips: a header with a close cross,
 * the text area, and a button bar that appears only when a caption is set. Set_text, Set_color and
 * ApplyScale feed Relayout, which measures the text, renders it once into bmText_ and places the
 * child widgets; the paint handlers then copy from that image or draw captions over it. Clicks and
 * the time-out end in Post, which hands a value to the reply function given by Set_mess. Until
 * Set_mess has supplied that function, clicks have no effect. Nothing here hides or closes the
 * window after a reply.
 */
#include "mainwindow/widgets/uInfoWindow.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

QRect WorkArea(const QWidget* w) {
  // Without any screen a fixed 1920 x 1080 area stands in, so the layout still has a width and
  // height to work with.
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
}

// Catalogue texts break lines with CR LF.
QString Plain(const QString& s) {
  QString t = s;
  // CR LF must go first: replacing single CRs beforehand would turn each pair into two line
  // breaks. The second step catches a CR standing alone.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

}  // namespace

TinfoWindow::TinfoWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      pbTop_(new TPaintBox32(this)),
      pbMainFull_(new TPaintBox32(this)),
      pbBottom_(new TPaintBox32(this)),
      scroller_(new QScrollBar(Qt::Vertical, this)),
      pRand_(new QWidget(this)),
      serial_(NextInfoWindowSerial()) {
  // The window takes the focus when shown, and it is slightly translucent: 240 / 255 is about 94 %
  // opacity.
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  setWindowOpacity(240 / 255.0);
  setWindowTitle(QStringLiteral("Info"));
  pRand_->setAutoFillBackground(true);
  scroller_->hide();
  pRand_->hide();
  tEnd_.setSingleShot(true);
  QObject::connect(&tEnd_, &QTimer::timeout, this, [this] { TimeOut(); });
  // The bar counts in text lines, bmText_ in pixels: with a lineStep_ of 16, bar value 3 puts
  // pixel row 48 at the top of the text area.
  QObject::connect(scroller_, &QScrollBar::valueChanged, this, [this](int v) {
    topPos_ = v * lineStep_;
    pbMainFull_->Invalidate();
  });
  pbTop_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintTop(pb); };
  pbMainFull_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintMain(pb); };
  pbBottom_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintBottom(pb); };
  // Without tracking, move events arrive only while a button is held, and the hover highlight of
  // the close square and the buttons would not follow the mouse.
  pbTop_->setMouseTracking(true);
  pbBottom_->setMouseTracking(true);
  // Only x is tested, so the close square reacts over the full height of the header. A left press
  // there returns before dragging_ is set; a left press elsewhere starts moving the window, which
  // has no system title bar to drag.
  pbTop_->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton b, int x, int) {
    if (b != Qt::LeftButton) return;
    if (InfoCloseSquareAt(m_, x, pbTop_->width())) {
      ClickTop(x);
      return;
    }
    dragging_ = true;
    // The grab point is kept relative to the window: cursor 500,300 over a window at 400,250 gives
    // 100,50, and a later cursor at 520,310 moves the window to 420,260.
    dragOffset_ = QCursor::pos() - pos();
  };
  pbTop_->OnMouseUp = [this](TPaintBox32&, Qt::MouseButton, int, int) { dragging_ = false; };
  pbTop_->OnMouseMove = [this](TPaintBox32&, int x, int) {
    if (dragging_) {
      move(QCursor::pos() - dragOffset_);
      return;
    }
    // Repaints only when the highlight changes, not on each mouse move.
    const int hot = InfoCloseSquareAt(m_, x, pbTop_->width()) ? 1 : 0;
    if (hot != hotTop_) {
      hotTop_ = hot;
      pbTop_->Invalidate();
    }
  };
  pbTop_->OnMouseLeave = [this](TPaintBox32&) {
    if (hotTop_) {
      hotTop_ = 0;
      pbTop_->Invalidate();
    }
  };
  pbBottom_->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton b, int x, int) {
    if (b == Qt::LeftButton) ClickBottom(x);
  };
  pbBottom_->OnMouseMove = [this](TPaintBox32&, int x, int) {
    const int hot = InfoButtonAt(m_, x, pbBottom_->width(), CaptionWidth(bt1_), CaptionWidth(bt2_));
    if (hot != hotBottom_) {
      hotBottom_ = hot;
      pbBottom_->Invalidate();
    }
  };
  pbBottom_->OnMouseLeave = [this](TPaintBox32&) {
    if (hotBottom_) {
      hotBottom_ = 0;
      pbBottom_->Invalidate();
    }
  };
  // Fills m_ for the current screen. No text is set yet, so this lays nothing out; the first
  // Set_text does.
  ApplyScale(ScreenScale(this));
}

TinfoWindow::~TinfoWindow() = default;

// fontHeight is expected to be negative, a height in pixels: -13 gives a 13 pixel font. Zero or a
// positive value would end at 1, as Qt rejects pixel sizes of 0 or less.
QFont TinfoWindow::TextFont(bool bold) const {
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  f.setPixelSize(std::max(1, -m_.fontHeight));
  f.setBold(bold);
  return f;
}

// Measured in the bold font that PaintBottom draws with, so the hit test and the painted buttons
// agree. 0 stands for "no button", by the same rule of more than one character that Set_text
// applies.
int TinfoWindow::CaptionWidth(const QString& caption) const {
  if (caption.size() <= 1) return 0;
  return QFontMetrics(TextFont(true)).horizontalAdvance(caption);
}

// New metrics change the font and wrapping, so a text already set is measured and rendered again,
// which also scrolls it back to the top.
void TinfoWindow::ApplyScale(double sf) {
  m_ = InfoWindowMetrics(sf);
  if (infoIntern_.size() > 1) Relayout();
}

void TinfoWindow::Set_text(const QString& header, const QString& info, const QString& btt1, const QString& btt2,
                           int maximaleBreite) {
  head_ = header;
  infoIntern_ = info;
  // Captions too short to count are emptied here, since Relayout decides by isEmpty() whether the
  // button bar is shown.
  bt1_ = btt1.size() > 1 ? btt1 : QString();
  bt2_ = btt2.size() > 1 ? btt2 : QString();
  myMaxWidth_ = maximaleBreite;
  Relayout();
  pbTop_->Invalidate();
  pbMainFull_->Invalidate();
  pbBottom_->Invalidate();
}

void TinfoWindow::Set_mess(std::function<void(std::intptr_t)> reply, int timeoutMs, int mLeft, int mRight) {
  reply_ = std::move(reply);
  mL_ = mLeft;
  mR_ = mRight;
  // A time-out still running from an earlier call must not fire into the new reply. Zero or less
  // leaves the timer off; starting it with 0 would post almost at once.
  tEnd_.stop();
  if (timeoutMs > 0) {
    tEnd_.setInterval(timeoutMs);
    tEnd_.start();
  }
  pbTop_->Invalidate();
  pbBottom_->Invalidate();
}

void TinfoWindow::Set_color(TColor fontColor, TColor32 hgColor, TColor32 rahmenColor) {
  fontColor_ = fontColor;
  hgColor_ = hgColor;
  rahmenColor_ = rahmenColor;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(hgColor_));
  setPalette(pal);
  QPalette rp = pRand_->palette();
  rp.setColor(QPalette::Window, ToQColor(rahmenColor_));
  pRand_->setPalette(rp);
  StyleScrollBar(scroller_, ToQColor(hgColor_), ToQColorWin(fontColor_), m_.scrollWidth);
  // Text and background colour are baked into bmText_, so a repaint alone would keep the old ones;
  // the image has to be rendered again.
  if (infoIntern_.size() > 1) Relayout();
  pbTop_->Invalidate();
  pbMainFull_->Invalidate();
  pbBottom_->Invalidate();
}

void TinfoWindow::Relayout() {
  const QRect area = WorkArea(this);
  const int limit = InfoTextWidthLimit(m_, myMaxWidth_, area.width());
  const QFont font = TextFont(false);
  const QFontMetrics fm(font);
  const QString text = Plain(infoIntern_);
  // The wrap width is never below minWidth: a limit of 150 with a minWidth of 200 wraps at 200.
  // The height of 100000 merely leaves the text room to grow downwards.
  const QRect measured =
      fm.boundingRect(QRect(0, 0, std::max(limit, m_.minWidth), 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
  // One scroll step is the height of a text line, and at least 1 pixel so that the bar moves the
  // text at all.
  lineStep_ = std::max(1, fm.boundingRect(QStringLiteral("Hg19")).height());
  const bool buttons = !bt1_.isEmpty() || !bt2_.isEmpty();
  layout_ = LayoutInfoWindow(m_, measured.width(), measured.height(), lineStep_, area.height(), buttons);
  // The text rendered once; the text area shows a window of it.
  bmText_ = QImage(std::max(1, layout_.textWidth), std::max(1, layout_.textHeight), QImage::Format_ARGB32);
  // The size is held at 1 x 1 or more above, because an empty text would otherwise give a null
  // image that QPainter cannot paint on.
  bmText_.fill(ToQColor(hgColor_));
  {
    QPainter p(&bmText_);
    p.setFont(font);
    p.setPen(ToQColorWin(fontColor_));
    p.drawText(QRect(0, 0, layout_.textWidth, layout_.textHeight), Qt::TextWordWrap | Qt::AlignLeft, text);
  }
  // Set directly, because the bar is not touched when the text needs no scrolling, and setValue(0)
  // sends no signal when the bar already stands at 0.
  topPos_ = 0;
  setFixedSize(layout_.client);
  pbTop_->setGeometry(0, 0, layout_.client.width(), m_.topHeight);
  pbMainFull_->setGeometry(layout_.mainFull);
  pbBottom_->setVisible(buttons);
  if (buttons)
    pbBottom_->setGeometry(0, layout_.client.height() - m_.bottomHeight, layout_.client.width(), m_.bottomHeight);
  scroller_->setVisible(layout_.scroll);
  pRand_->setVisible(layout_.scroll);
  if (layout_.scroll) {
    scroller_->setGeometry(layout_.scrollBar);
    scroller_->setRange(0, std::max(0, layout_.scrollMax));
    scroller_->setValue(0);
    // One pixel wide at the right edge, this strip carries on the frame beside the scroll bar,
    // where PaintMain leaves its right line out.
    pRand_->setGeometry(layout_.client.width() - 1, layout_.mainFull.top(), 1, layout_.mainFull.height());
  }
}

// A negative value means nothing is to be sent; 0 is a real answer, used by the close square and
// the time-out. The serial travels with the value, so the receiver can match a reply to Serial().
void TinfoWindow::Post(int value) {
  if (value < 0 || !reply_) return;
  reply_(PackInfoReply(serial_, value));
}

void TinfoWindow::ClickBottom(int x) {
  const int b = InfoButtonAt(m_, x, pbBottom_->width(), CaptionWidth(bt1_), CaptionWidth(bt2_));
  Post(InfoButtonValue(b, mL_, mR_));
}

// Tests the square again, as this can be called directly with any x.
void TinfoWindow::ClickTop(int x) {
  if (InfoCloseSquareAt(m_, x, pbTop_->width())) Post(0);
}

// The timer is single-shot, but a direct call may come while it is still running; stopping it
// avoids a second 0.
void TinfoWindow::TimeOut() {
  tEnd_.stop();
  Post(0);
}

void TinfoWindow::mouseMoveEvent(QMouseEvent* e) { QWidget::mouseMoveEvent(e); }
void TinfoWindow::mouseReleaseEvent(QMouseEvent* e) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(e);
}

void TinfoWindow::PaintTop(TPaintBox32& pb) {
  QImage& img = pb.Buffer().Image();
  img.fill(ToQColor(Col32Background));
  QPainter p(&img);
  const int w = pb.width(), h = pb.height();
  const QRect sq(w - m_.iconSize, (h - m_.iconSize) / 2, m_.iconSize, m_.iconSize);
  if (hotTop_) p.fillRect(sq, ToQColor(Col32Header));
  // The close symbol.
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ToQColorWin(fontColor_), std::max(1.5, 2.0 * m_.sf));
  p.setPen(pen);
  // The cross is inset by a quarter of the square: with an iconSize of 24 its strokes start 6
  // pixels in from the edges.
  const int d = m_.iconSize / 4;
  p.drawLine(sq.left() + d, sq.top() + d, sq.right() - d, sq.bottom() - d);
  p.drawLine(sq.right() - d, sq.top() + d, sq.left() + d, sq.bottom() - d);
  p.setRenderHint(QPainter::Antialiasing, false);
  // A frame colour equal to the background means no frame. Each strip draws its own part; the
  // header has the top and both sides.
  if (rahmenColor_ != hgColor_) {
    p.setPen(ToQColor(rahmenColor_));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
  }
  p.setFont(TextFont(true));
  p.setPen(ToQColorWin(fontColor_));
  // Room for the title between the margins and the close square: width 300, iconSize 24 and rand 8
  // leave 260 pixels. Line breaks become spaces, and a longer title ends in an ellipsis.
  const QRect tr(m_.rand, 0, std::max(0, w - m_.iconSize - 2 * m_.rand), h);
  p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(p.font()).elidedText(Plain(head_).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                               Qt::ElideRight, tr.width()));
}

void TinfoWindow::PaintMain(TPaintBox32& pb) {
  QImage& img = pb.Buffer().Image();
  img.fill(ToQColor(hgColor_));
  QPainter p(&img);
  // Near the end fewer rows remain than the area is high: 500 rows of text at topPos_ 450 give 50,
  // and the rest keeps the background.
  const int rows = std::min(pb.height(), bmText_.height() - topPos_);
  if (rows > 0) p.drawImage(QPoint(m_.rand, 0), bmText_, QRect(0, topPos_, bmText_.width(), rows));
  if (rahmenColor_ != hgColor_) {
    const int w = pb.width(), h = pb.height();
    p.setPen(ToQColor(rahmenColor_));
    p.drawLine(0, 0, 0, h - 1);
    if (!layout_.scroll) p.drawLine(w - 1, 0, w - 1, h - 1);
    // With the button bar visible, the bottom line of the frame belongs to PaintBottom.
    if (!pbBottom_->isVisible()) p.drawLine(0, h - 1, w - 1, h - 1);
  }
}

void TinfoWindow::PaintBottom(TPaintBox32& pb) {
  QImage& img = pb.Buffer().Image();
  img.fill(ToQColor(hgColor_));
  QPainter p(&img);
  const int w = pb.width(), h = pb.height();
  p.setFont(TextFont(true));
  // hotBottom_ is 1 for the left and 2 for the right button. Each button is its caption plus rand
  // on both sides: a caption of 60 with rand 8 gives 76 pixels, highlighted over the full height
  // of the bar.
  const int lw = CaptionWidth(bt1_), rw = CaptionWidth(bt2_);
  if (lw > 0) {
    const QRect r(0, 0, lw + 2 * m_.rand, h);
    if (hotBottom_ == 1) p.fillRect(r, ToQColor(Col32Header));
    p.setPen(ToQColorWin(fontColor_));
    p.drawText(r.adjusted(m_.rand, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, bt1_);
  }
  if (rw > 0) {
    const QRect r(w - rw - 2 * m_.rand, 0, rw + 2 * m_.rand, h);
    if (hotBottom_ == 2) p.fillRect(r, ToQColor(Col32Header));
    p.setPen(ToQColorWin(fontColor_));
    p.drawText(r.adjusted(0, 0, -m_.rand, 0), Qt::AlignVCenter | Qt::AlignRight, bt2_);
  }
  if (rahmenColor_ != hgColor_) {
    p.setPen(ToQColor(rahmenColor_));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(0, 0, 0, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
  }
}

}  // namespace vx
