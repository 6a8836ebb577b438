#pragma once
// The calibration and verification wizard as a window: the pages in a stacked widget, the
// painted buttons Cancel, middle and right, the steps panel, the six lamps, the crest, data and
// progress boxes, the status line, Enter and Escape, and the command-bus target of the codes
// 261-268. Everything it shows and decides comes from TKalibrierungLogic; its three timers call
// the logic's tick methods.
#include <QDialog>

#include <array>
#include <memory>

#include "calibration/uKalibrierung.h"
#include "common/uVXCheck.h"
#include "platform/uCommandBus.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;

namespace vx {

class TPaintBox32;
class TVXButton;

class TKalibrierung : public QDialog {
 public:
  explicit TKalibrierung(QWidget* owner);
  ~TKalibrierung() override;

  TKalibrierungLogic& Logic() { return logic_; }
  const TKalibrierungLogic& Logic() const { return logic_; }
  WindowHandle Handle() const { return handle_; }
  // Lays the wizard out at a scale; a wizard that would be larger than the work area of its screen
  // (a dense monitor of few pixels) is laid out at the smaller scale that fits it, frame included.
  void ApplyScale(double sf);
  // Shows the logic's state in the controls.
  void Refresh();
  // One line for the test channel: position in the flow, button modes, last status, results.
  QString TestState() const;

  // Set-up passed to the logic, and the description memo.
  void SetCalibratorText(const QString& text);
  void EnableCalibratorEdit(bool canEdit);

  QStackedWidget* pcSelect;
  QWidget *tsArt, *tsBeschreibung, *tsKalibrierung, *tsRef, *tsVGL, *tsEnde, *tsWarnung;
  TVXButton* pbCancel;
  TVXButton* pbMitte;
  TVXButton* pbRechts;
  TPaintBox32* pbSteps;
  TPaintBox32* pbStatus;
  // Mode page.
  QLabel *lMethod, *lMics;
  TPaintBox32 *pbCalCal, *pbCalSpl, *pbDMic, *pbDBoth, *pbDRef;
  // Description page.
  QLabel* lDescription;
  QPlainTextEdit* mCalibrator;
  // Nominal-level and reading pages.
  QLabel *lNominal1, *lNominal2, *lHintCal, *lRefInfo, *lRefCaption, *lHintRef;
  QLineEdit* Edit_Calibrator_SPL;
  QLineEdit* Edit_SPL_REF;
  // Measuring page.
  std::array<QLabel*, 4> lInfo{};
  QLabel* lKalOn;
  QLabel *lLowInput, *lLowInput2;
  std::array<TPaintBox32*, 6> sl{};
  TPaintBox32* pBCrestCheck;
  TPaintBox32* pbCalDataInfo;
  TPaintBox32* pbFortschritt;
  TPaintBox32* pbUseIp;
  // Result and warning pages.
  QLabel *lMikroInfo, *lResult, *lCalLogInfo;
  TPaintBox32* pbWarnung;
  QTimer *tLevel, *tMess, *tShowNext;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void LayoutAtScale(double sf);
  void Relayout();
  void PlaceButtons();
  void PopupCalibrator(const QPoint& pos);
  void PaintSteps(TPaintBox32& pb);
  void PaintStatus(TPaintBox32& pb);
  void PaintLamp(TPaintBox32& pb, int i);
  void PaintCrest(TPaintBox32& pb);
  void PaintData(TPaintBox32& pb);
  void PaintProgress(TPaintBox32& pb);
  void PaintWarning(TPaintBox32& pb);
  void PaintSel(TPaintBox32& pb, TSelBox& sel);
  int StepsWidth();

  TKalibrierungLogic logic_;
  WindowHandle handle_ = 0;
  TSelBox CheckCalCal, CheckCalSpl, CheckDMic, CheckDBoth, CheckDRef, checkUseIp;
  double mySf_ = 1;
  int dataHover_ = 0;
  bool refreshing_ = false;
  bool screenHooked_ = false;
};

}  // namespace vx
