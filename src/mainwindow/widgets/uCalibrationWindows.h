#pragma once
// The windows of the calibration service beside the main window: the calibration table, the
// main window's remark editor and the location-text editor. Each reports its end with a command
// code to the main window (298, 297, 293), whose service then releases it here.
#include <QPointer>

#include "mainwindow/uMainCalibration.h"

class QWidget;

namespace vx {

class TShowCalTable;
class TCalLogEdit;
class TEditKorr;
class TVXProMaster;

class TCalibrationWindows : public ICalibrationWindows {
 public:
  TCalibrationWindows(QWidget* mainWindow, TMainCalibration& service, TVXProMaster& logic);
  ~TCalibrationWindows() override;

  void ShowCalTable() override;
  void FreeCalTable() override;
  void ShowCalLogEdit(std::uint64_t serial, std::int32_t mode) override;
  void FreeCalLogEdit() override;
  void ShowEditKorr(std::int32_t flags, const QString& text, TWinPos& pos) override;
  bool TakeEditKorr(QString& text, std::int32_t& flags, TWinPos& pos) override;
  int RunKalibrierung(TKalWizardRun& run, const std::function<void(const TKalibrierungLogic&, int)>& take) override;
  bool RaiseEditKorr() override;

  TShowCalTable* Table() const;
  TCalLogEdit* RemarkEditor() const;
  TEditKorr* LocationEditor() const;

 private:
  QWidget* main_;
  TMainCalibration& service_;
  TVXProMaster& logic_;
  QPointer<TShowCalTable> table_;
  QPointer<TCalLogEdit> cle_;
  QPointer<TEditKorr> editKorr_;
};

}  // namespace vx
