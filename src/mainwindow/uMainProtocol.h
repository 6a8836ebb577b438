#pragma once
// Printing stored measurements from the main window: print a measurement file (with the print
// choices asked, or directly with the stored ones), choose one first, or save its protocol as a
// PDF file. The windows it needs (file choosers, the print choices, the system's print dialog,
// messages) come from the window side through TProtocolHost.
#include <QString>

#include <functional>
#include <memory>

#include "mainwindow/uMainReportData.h"
#include "mainwindow/uMainServices.h"
#include "reports/uPrintConfig.h"
#include "settings/uMainSettings.h"

namespace vx {

class TVXProMaster;
class TPrintTarget;
class TDaten;

struct TProtocolHost {
  // A stored measurement chosen by the user; empty when cancelled.
  std::function<QString()> chooseMeasurement;
  // Shows the print choices for the measurement; true when confirmed. toPdf: the protocol is
  // saved as a PDF file, and the confirming button says so.
  std::function<bool(TPrintChoices& choices, int& langId, const QString& header, bool toPdf)> askChoices;
  // The printer to print on: with ask, after the system's print dialog (nullptr when cancelled),
  // else the stored printer. The target keeps its printer.
  std::function<std::unique_ptr<TPrintTarget>(bool ask)> printer;
  // The PDF file to write, proposed as defaultPath; empty when cancelled.
  std::function<QString(const QString& defaultPath)> choosePdf;
  // A message with a header and one OK button.
  std::function<void(const QString& header, const QString& text)> message;
  // The printer that the last print dialog chose becomes the stored one.
  std::function<void()> rememberPrinter;
  // The protocol viewer: shows it (made when there is none) for a file or the running
  // recording (running is then non-null) in mode when it is new, at pos; releases it and tells
  // its view mode and place (false when there was none); forgets it after it ended.
  std::function<void(const QString& fileName, TDaten* running, int mode, TWinPos& pos)> showViewer;
  std::function<bool(int& mode, TWinPos& pos)> releaseViewer;
  std::function<void()> forgetViewer;
};

class TMainProtocol : public IProtocol {
 public:
  // Registers itself with the logic (SetProtocol) and unregisters when it ends first.
  explicit TMainProtocol(TVXProMaster& master);
  TMainProtocol(const TMainProtocol&) = delete;
  TMainProtocol& operator=(const TMainProtocol&) = delete;
  ~TMainProtocol() override;

  TProtocolHost& Host() { return host_; }

  // Prints the file when it exists, else says that it was not found.
  void PrintProtocol(const QString& fileName, bool askSettings) override;
  void SelectAndPrint(bool askSettings) override;
  void SaveProtocolPdf(const QString& fileName) override;
  bool CanPrintDirect() override;
  // The protocol viewer (codes 20 and 22).
  void OpenProtocolWindow(const QString& fileName) override;
  void CloseProtocolWindow() override;
  void ForgetProtocolWindow() override;
  // Prints or saves as PDF a measurement already loaded (the viewer's copy).
  void PrintData(TDaten& data, bool askSettings);
  void SavePdfData(TDaten& data, const QString& measurementFile);

  // The report data and the notes.
  TMainReportData& ReportData() { return reportData_; }
  void EditProtocolData() override { reportData_.EditProtocolData(); }
  void ShowHints(std::int32_t mode) override { reportData_.ShowHints(mode); }
  void EndHinweise(bool takeText) override { reportData_.EndHinweise(takeText); }
  bool NotesChanged() override { return reportData_.NotesChanged(); }
  QString NotesText() override { return reportData_.NotesText(); }

  // The default PDF name of a measurement file: its name with ".pdf" beside it.
  static QString DefaultPdfPath(const QString& measurementFile);

 private:
  // Loads a measurement for printing; nullptr when it does not load.
  std::unique_ptr<TDaten> Load(const QString& fileName);
  // Asks the print choices (stored into the print globals); false when cancelled.
  bool AskChoices(TDaten& data, bool toPdf);
  // Runs the protocol on target; tells the user when it fails.
  bool Run(TDaten& data, TPrintTarget& target);

  TVXProMaster& m_;
  TProtocolHost host_;
  TMainReportData reportData_{m_};
};

}  // namespace vx
