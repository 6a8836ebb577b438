#pragma once
// The display-value picker window: the grouped list of display values on top, the description
// of the highlighted value and the buttons "Okay" and "Cancel" below. It paints and forwards
// mouse and keys to TSelectDisplayLogic, which posts the choice to the main window.
#include <QWidget>

#include "display/uSelectDisplay.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

class TSelectDisplay : public QWidget {
 public:
  // ppi: pixels per inch of the monitor it opens on; the fonts are scaled from the start.
  explicit TSelectDisplay(int ppi, QWidget* parent = nullptr);

  void SetMeHa(WindowHandle h) { logic_.SetMeHa(h); }
  void SetCurrentId(int newId, int targetId);
  int GetCurrentId() const { return logic_.GetCurrentId(); }
  // The definition in force and the settings measurement's durations (s) and short-term label,
  // which the names and descriptions show.
  void SetDefinition(const TVXPreset& preset, int leqDauer, int leqKDauer, const QString& leqKLabel);
  // A change of the monitor's DPI.
  void SetDpi(int ppi);
  TSelectDisplayLogic& Logic() { return logic_; }
  TPaintBox32* pbTop = nullptr;
  TPaintBox32* pbBottom = nullptr;
  QWidget* pTrenn = nullptr;

  // Sizes the rows and the window from the list font (also on every resize).
  void UpdateSizes();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PaintList(TPaintBox32& box);
  void PaintBottom(TPaintBox32& box);
  TRect OkRect() const;
  TRect CancelRect() const;
  void RepaintBoth();
  // The text of a list row (the weighting letters of the definition put in).
  QString RowText(const TPickerRow& r) const;

  TSelectDisplayLogic logic_;
  TVXPreset preset_ = DinPreset();
  int leqDauer_ = 1800, leqKDauer_ = 10;
  QString leqKLabel_;
  int hover_ = 0;  // 1 over "Okay", 2 over "Cancel"
  bool bOk_ = false, bCancel_ = false;
};

}  // namespace vx
