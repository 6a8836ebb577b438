#pragma once
// The info window: the one non-modal, stay-on-top message window (hints, the welcome text, the
// about text, the current parameters). It does not act on its buttons itself: it posts the chosen
// value, packed with the window's own serial, through the reply function its owner gives it, and
// lets the owner close it. A close square in the header and the time-out post 0.
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "mainwindow/uInfoWindowLayout.h"
#include "platform/uBitmap32.h"
#include "platform/uColor32.h"

class QScrollBar;

namespace vx {

class TPaintBox32;

class TinfoWindow : public QWidget {
 public:
  explicit TinfoWindow(QWidget* owner = nullptr);
  ~TinfoWindow() override;

  // Texts, the two button captions (one character or less: no button) and the widest text the
  // caller allows (below the minimum width: 30 % of the work area).
  void Set_text(const QString& header, const QString& info, const QString& btt1, const QString& btt2,
                int maximaleBreite);
  // Where replies go (the packed reply: serial and value), the time-out (0: none) and the values
  // of the left and right button.
  void Set_mess(std::function<void(std::intptr_t)> reply, int timeoutMs, int mLeft, int mRight);
  // Text colour, background and frame.
  void Set_color(TColor fontColor, TColor32 hgColor, TColor32 rahmenColor);
  // Lays the window out for another scale (after a change of monitor; tests).
  void ApplyScale(double sf);

  std::uint32_t Serial() const { return serial_; }
  const TInfoLayout& Layout() const { return layout_; }
  const TInfoMetrics& Metrics() const { return m_; }
  bool TimerRunning() const { return tEnd_.isActive(); }
  int TopPos() const { return topPos_; }
  QScrollBar* Scroller() const { return scroller_; }
  TPaintBox32* Top() const { return pbTop_; }
  TPaintBox32* Main() const { return pbMainFull_; }
  TPaintBox32* Bottom() const { return pbBottom_; }

  // What a click at x of the button bar, of the header bar, or the time-out does (tests).
  void ClickBottom(int x);
  void ClickTop(int x);
  void TimeOut();

 protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Relayout();
  void Post(int value);
  void PaintTop(TPaintBox32& pb);
  void PaintMain(TPaintBox32& pb);
  void PaintBottom(TPaintBox32& pb);
  QFont TextFont(bool bold) const;
  int CaptionWidth(const QString& caption) const;

  TPaintBox32* pbTop_;
  TPaintBox32* pbMainFull_;
  TPaintBox32* pbBottom_;
  QScrollBar* scroller_;
  QWidget* pRand_;
  QTimer tEnd_;
  QString head_, infoIntern_, bt1_, bt2_;
  int mL_ = 0, mR_ = 0;
  std::function<void(std::intptr_t)> reply_;
  TColor fontColor_ = 0xFFFFFF;
  TColor32 hgColor_ = 0xFF202020u, rahmenColor_ = 0xFF808080u;
  TInfoMetrics m_;
  int myMaxWidth_ = -1;
  QImage bmText_;
  int topPos_ = 0;
  int lineStep_ = 0;
  TInfoLayout layout_;
  int hotTop_ = 0, hotBottom_ = 0;
  bool dragging_ = false;
  QPoint dragOffset_;
  std::uint32_t serial_;
};

}  // namespace vx
