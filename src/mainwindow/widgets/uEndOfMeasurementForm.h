#pragma once
// The end-of-measurement dialog: the last chance to run the verification after the measurement,
// to edit the notes and to protect the file with a password (typed twice) or mark it read-only.
// It is shown without blocking; its buttons post their codes to the main window (294 with 5 the
// notes, 296 the verification, 295 the close). The rules come from TEndOfMeasurementLogic; the
// window draws them with the painted controls.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/uVXCheck.h"
#include "mainwindow/uEndOfMeasurement.h"
#include "mainwindow/uMeasurementControl.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace vx {

class TPaintBox32;
class TVXButton;

class TEndOfMeasurement : public QDialog {
 public:
  using TPost = std::function<void(int code, std::intptr_t arg)>;
  TEndOfMeasurement(QWidget* owner, const TMeasurementOptions& o, TPost post);

  void SetForceKal(bool needToKal);
  void SetKalDone(TDateTime kalTime, double pegelDiff);
  QString GetPW() const { return logic_.GetPW(); }
  bool GetReadOnly() const { return CheckReadOnly.GetIsSelected(); }
  const TEndOfMeasurementLogic& Logic() const { return logic_; }

  void ApplyScale(double sf);
  // What pressing Done does: a refused password is told by a message and the dialog stays; a
  // skipped verification is asked about first; otherwise code 295 is posted. True when posted.
  bool DoneClicked();
  // A click on the show-password box, the skip box and the read-only box.
  void ToggleShowPassword();
  void ToggleNoCal();
  void ToggleReadOnly();
  // The timer's end: the passwords are masked again.
  void HidePasswordAgain();

  QLabel* Label1;
  QLabel* labelPW2;
  TVXButton* pbDone;
  TVXButton* pbHints;
  TVXButton* pbKal;
  TPaintBox32* pbInfo;
  TPaintBox32* pbSymbol;
  QLineEdit* edPW;
  QLineEdit* edPW2;
  TPaintBox32* pbLine;
  TPaintBox32* pbNoCal;
  TPaintBox32* pbShowPW;
  TPaintBox32* pbReadOnly;
  TPaintBox32* pbTopInfo;
  QTimer* tPWShow;
  TSelBox CshowPW;
  TSelBox CheckNoCal;
  TSelBox CheckReadOnly;

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Escape does not end the dialog either: only Done (or the close button) does.
  void reject() override {}
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  // Keeps each painted check box's state in its "checked" property, where tools read it.
  void ShowCheckStates();
  void UpdateDone();
  void PasswordsChanged();
  QString InfoText() const;
  void ApplyColors();

  TEndOfMeasurementLogic logic_;
  TPost post_;
  bool allowPW_;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

// Creates and shows the dialog for the measurement control (owner: the main window); the view
// hides and releases the window when the control is done with it. post reaches the main
// window's command queue.
std::shared_ptr<IEndOfMeasurementView> ShowEndOfMeasurementDialog(QWidget* owner, bool needToKal,
                                                                  const TMeasurementOptions& o,
                                                                  TEndOfMeasurement::TPost post);

}  // namespace vx
