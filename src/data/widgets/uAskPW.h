#pragma once
// The password prompt of enciphered measurement files: an info text naming the file, the
// password field (dots, or plain with the "show password" box on) and Cancel / Okay.
#include <QDialog>
#include <QString>

#include "common/uVXCheck.h"

class QLineEdit;

namespace vx {

class TPaintBox32;
class TVXButton;

class TAskPW : public QDialog {
 public:
  explicit TAskPW(QWidget* owner = nullptr);
  // Takes fn for the info text and lays the form out again, only when a file of that name exists.
  void SetFileName(const QString& fn);
  QString GetPW() const;
  void ApplyScale(double sf);
  // Switches the show-password box as a click on it does.
  void ToggleShowPassword();
  bool ShowsPassword() const { return CheckUsePw.GetIsSelected(); }

  QLineEdit* edPW;
  TPaintBox32* pbInfo;
  TPaintBox32* pbCheckUsePW;
  TVXButton* pbCancel;
  TVXButton* pbOk;
  TSelBox CheckUsePw;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  QString InfoText() const;

  QString fnl_;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

}  // namespace vx
