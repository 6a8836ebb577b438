#pragma once
// The message dialog of all questions and notices: a borderless, stay-on-top window with a
// header line (close symbol at its right), a word-wrapped bold text and up to three painted
// buttons. The show routines return 2 for the left, 8 for the centre and 4 for the right button,
// 1 when the dialog was closed otherwise.
#include <QDialog>
#include <QString>

#include "common/uVerifyPos.h"

class QWidget;

namespace vx {

class TPaintBox32;
class TVXButton;

class TTMessage : public QDialog {
 public:
  explicit TTMessage(QWidget* owner = nullptr);
  // Stores the five texts, shows the buttons whose caption has more than one character, lays
  // the window out for the text.
  void MyMessage(const QString& header, const QString& inhalt, const QString& lText, const QString& cText,
                 const QString& rText);
  // Lays the window out for another scale (after a change of monitor; tests).
  void ApplyScale(double sf);
  const TMessageLayout& Layout() const { return layout_; }
  // The top-left point that centres the window in the work area of its monitor.
  TPoint CenterOnScreen() const;
  // Ends the dialog as the left (0), centre (1) or right (2) button or the close symbol (3) would.
  void ClickButton(int which);
  TPaintBox32* Header() const { return pbHeader_; }
  TPaintBox32* Main() const { return pbMain_; }
  TVXButton* Button(int which) const { return buttons_[which]; }
  QWidget* Panel() const { return pUnten_; }
  QString Text() const { return myText_; }
  QString HeaderText() const { return myHeader_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  void PaintMain(TPaintBox32& pb);
  void PaintHeader(TPaintBox32& pb);
  void ApplyColors();

  TPaintBox32* pbMain_;
  TPaintBox32* pbHeader_;
  QWidget* pUnten_;
  TVXButton* buttons_[3];
  double mySf_ = 1;
  QString labels_[3];
  QString myText_, myHeader_;
  TMessageLayout layout_;
  bool closeHover_ = false;
  bool dragging_ = false;
  bool screenHooked_ = false;
  QPoint dragOffset_;
};

int ShowMyMessage(const QString& inhalt, const QString& header, const QString& lText, const QString& cText,
                  const QString& rText, QWidget* owner = nullptr);
int ShowMyMessageId(int textId, int headerId, int leftId, int centreId, int rightId, QWidget* owner = nullptr);
int ShowMyMessageText(const QString& text, int headerId, int leftId, int centreId, int rightId,
                      QWidget* owner = nullptr);

// The top-left point that keeps a window's frame inside the work area of the monitor nearest to
// its top-left corner.
TPoint FitToWorkArea(const TRect& frame);
// Centres a dialog on the main window (on the screen without one) and keeps it inside the work
// area, as every dialog of the program is placed.
void PlaceDialog(QWidget* dialog);

}  // namespace vx
