#pragma once
// The windows of the printing service beside the main window: the chooser of a stored
// measurement, the print choices, the system's print dialog with the stored printer, the chooser
// of the PDF file and the messages.
#include <QPointer>
#include <QPrinter>

class QWidget;

namespace vx {

class TMainProtocol;
class TProtokoll;
class TVXProMaster;
struct TWinPos;

class TProtocolWindows {
 public:
  TProtocolWindows(QWidget* mainWindow, TMainProtocol& service, TVXProMaster& logic);
  TProtocolWindows(const TProtocolWindows&) = delete;
  TProtocolWindows& operator=(const TProtocolWindows&) = delete;
  ~TProtocolWindows();

  // Selects the stored printer (the system's default for "DefaultPrinter" or a printer no longer
  // installed) and stores the name of the printer now selected.
  void SelectStoredPrinter();
  // Stores the printer of the last print dialog when it changed.
  void RememberPrinter();

 private:
  // Places a new viewer as the main window places itself (the stored position pos, which receives
  // the place taken) and, once the window manager has framed it, keeps its frame on the screen.
  void PlaceViewer(TProtokoll& v, TWinPos& pos);
  void KeepViewerFramed(int tries);

  QWidget* main_;
  TMainProtocol& service_;
  TVXProMaster& logic_;
  QPrinter printer_{QPrinter::HighResolution};
  bool printerSelected_ = false;
  QPointer<TProtokoll> viewer_;
};

}  // namespace vx
