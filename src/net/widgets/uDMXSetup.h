#pragma once
// TDMXSetup: the modal editor of one DMX scene: a 10 x 8 grid of channels with a page bar, a
// level bar for the selected channel, a menu of fixed levels and Apply / Cancel. It shows what
// TDMXSetupModel computes and hands it every click, key and bar movement; the model writes the
// live scene, so the Art-Net output shows each change at once.
#include <QDialog>

#include "net/uDMXSetupModel.h"

class QMenu;
class QScrollBar;
class QSlider;

namespace vx {

class TPaintBox32;
class TVXButton;

class TDMXSetup : public QDialog {
 public:
  explicit TDMXSetup(QWidget* owner = nullptr);
  // Takes the live scene of the edit mode (16, 17, 18, 20).
  bool Init(TDMXData& dmx, int mode);
  void ApplyScale(double sf);
  TDMXSetupModel& Model() { return model_; }
  // Paints the grid into its buffer (also for pictures of the window).
  void RepaintGrid();
  // The page bar and the level bar after the model (selection, page, value), then the grid.
  void SyncControls();
  // A fixed level of the menu by its index (0..4).
  void ChooseMenuValue(int index);

  TPaintBox32* pbMatrix;
  QScrollBar* gbPos;
  QSlider* gbDMX;
  TVXButton* pbOk;
  TVXButton* pbCancel;
  QMenu* popValues;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void PaintGrid(TPaintBox32& box);
  void Relayout();

  TDMXSetupModel model_;
  double mySf_ = 1.0;
  bool syncing_ = false;
};

}  // namespace vx
