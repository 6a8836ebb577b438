#pragma once
// A small, slightly transparent window that shows a multi-line text in a readable font, sizes
// itself to the text and closes when it is clicked. Texts are drawn literally ("&" included);
// lines break at line ends only.
#include <QScrollArea>
#include <QString>

namespace vx {

class TPaintBox32;

class TZoomWindow : public QScrollArea {
 public:
  explicit TZoomWindow(QWidget* owner = nullptr);
  void SetInfoText(const QString& theNewInfo, const QString& theHeader);
  // Another monitor's scale; the font follows at the next SetInfoText.
  void FormAfterMonitorDpiChanged(int oldDpi, int newDpi);
  void SetScale(double sf) { mySf_ = sf; }
  double Scale() const { return mySf_; }
  TPaintBox32* PaintBox() const { return pbMain_; }
  QString Info() const { return theInfo_; }
  QSize ClientSize() const { return clientSize_; }

 private:
  void PaintBuffer(TPaintBox32& pb);

  TPaintBox32* pbMain_;
  QWidget* surface_;
  double mySf_ = 1;
  QString theInfo_;
  QSize clientSize_{422, 250};
};

}  // namespace vx
