#pragma once
// The windows of the report data beside the main window: the report-data dialog (modal) and the
// notes editor (non-modal, at most one), for the main window's report-data service.
#include <QPointer>

#include "mainwindow/uMainReportData.h"

class QWidget;

namespace vx {

class THinweise;
class TMessProtokollEingabe;
class TVXProMaster;

class TReportDataWindows : public IReportDataWindows {
 public:
  TReportDataWindows(QWidget* mainWindow, TMainReportData& service, TVXProMaster& logic);
  ~TReportDataWindows() override;
  TReportDataWindows(const TReportDataWindows&) = delete;
  TReportDataWindows& operator=(const TReportDataWindows&) = delete;

  bool ExecReportData(TReportFields& fields, int& page) override;
  void OpenNotes(const QString& text, std::int32_t mode) override;
  bool NotesExists() override;
  void RaiseNotes() override;
  bool NotesChanged() override;
  QString NotesText() override;
  void FreeNotes() override;

 private:
  QWidget* main_;
  TMainReportData& service_;
  TVXProMaster& logic_;
  QPointer<THinweise> notes_;
};

}  // namespace vx
