#pragma once
// The report data and the notes from the main window: the report-data dialog over the settings
// measurement (stored into it and into the default measurement file on Apply) and the notes
// editor beside the main window (its text taken into the settings measurement and the running
// recording on OK). The windows come from the window side through IReportDataWindows.
#include <QString>

#include <cstdint>

#include "reports/uReportData.h"

namespace vx {

class TVXProMaster;

class IReportDataWindows {
 public:
  virtual ~IReportDataWindows() = default;
  // The report-data dialog, modal, centred on the main window: fields and page in and out; true
  // when applied.
  virtual bool ExecReportData(TReportFields& fields, int& page) = 0;
  // The notes editor: created with the text, reporting codes 28 (cancel) and 29 (OK) to the main
  // window, placed by mode (0 centred on the main window, 5 below the end-of-measurement
  // dialog, else at the main window's corner) and shown.
  virtual void OpenNotes(const QString& text, std::int32_t mode) = 0;
  virtual bool NotesExists() = 0;
  virtual void RaiseNotes() = 0;
  virtual bool NotesChanged() = 0;
  virtual QString NotesText() = 0;
  // Hides and releases the editor.
  virtual void FreeNotes() = 0;
};

class TMainReportData {
 public:
  explicit TMainReportData(TVXProMaster& master) : m_(master) {}
  void SetWindows(IReportDataWindows* w) { w_ = w; }

  // The report-data dialog (menu "Texts and data"); asks first about unsaved notes.
  void EditProtocolData();
  // The notes editor (code 294); brought to the front when it is open already.
  void ShowHints(std::int32_t mode);
  // Codes 28 and 29: ends the notes editor, with save taking its text.
  void EndHinweise(bool save);
  bool NotesChanged();
  QString NotesText();
  // The page the report-data dialog showed last (0 event, 1 PA).
  int LastPage() const { return lastPindex_; }

 private:
  TVXProMaster& m_;
  IReportDataWindows* w_ = nullptr;
  int lastPindex_ = 0;
};

}  // namespace vx
