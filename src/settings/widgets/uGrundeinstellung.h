#pragma once
// The basic-settings dialog: microphones, the level meter's assignment, the password rules, the
// precision class, and the calibration and verification reminders with their intervals. It shows
// and edits a TGrundeinstellungLogic: every box is painted from it and every click goes to it.
// Apply (button or Enter) ends it with Accepted, Cancel (button, Escape or closing) with Rejected.
#include <QDialog>

#include <vector>

#include "settings/uGrundeinstellung.h"

class QLabel;
class QSpinBox;

namespace vx {

class TPaintBox32;
class TVXButton;

class TGrundeinstellung : public QDialog {
 public:
  explicit TGrundeinstellung(QWidget* owner = nullptr);

  TGrundeinstellungLogic& Logic() { return logic_; }
  // Hands the values in (the Set operations) and reads them back (the Get operations, the
  // intervals as the spin edits show them, clamped).
  void SetValues(const TBasicSettings& v);
  TBasicSettings Values();
  void ApplyScale(double sf);
  // Shows the model's state in the boxes.
  void Refresh();

  QLabel *lMics, *lVu, *lKal, *lPw, *lPrecision, *lOff, *lKalIntervall, *lOffIntervall, *lKalDays, *lOffDays;
  TPaintBox32 *pbCheckOne, *pbCheckTwo, *pbCheckVu0, *pbCheckVu1, *pbCheckVu2, *pbCheckPW, *pbCheckPwForce,
      *pbCheckClass2, *pbCheckClass1, *pbCheckClassOff, *pbCheckCalStart, *pbCheckOffStart, *pbCheckEKal, *pbCheckEoff;
  QSpinBox* seKalIntervall;
  QSpinBox* seOffIntervall;
  TVXButton* pbCancel;
  TVXButton* pbApply;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  struct Box {
    TPaintBox32* pb;
    TSelBox* box;
  };
  TPaintBox32* AddBox(const char* name, TSelBox& box, std::function<bool()> click);
  void Relayout();

  TGrundeinstellungLogic logic_;
  std::vector<Box> boxes_;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

}  // namespace vx
