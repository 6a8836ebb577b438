#include "mainwindow/widgets/uProtocolWindows.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinterInfo>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/widgets/uTMessage.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainProtocol.h"
#include "reports/widgets/uPrint.h"
#include "reports/widgets/uPrinterTarget.h"

namespace vx {

namespace {

// "description|pattern" of the catalogue as a Qt filter.
QString QtFilter(const QString& catalogueFilter) {
  const QString pattern = catalogueFilter.section(QLatin1Char('|'), 1, 1);
  return catalogueFilter.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" (") + pattern + QLatin1Char(' ') +
         pattern.toLower() + QLatin1Char(')');
}

QString SavePdfCaption() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Protokoll als PDF speichern…")
                                        : QStringLiteral("Save protocol as PDF…");
}

}  // namespace

TProtocolWindows::TProtocolWindows(QWidget* mainWindow, TMainProtocol& service, TVXProMaster& logic)
    : main_(mainWindow), service_(service), logic_(logic) {
  TProtocolHost& h = service_.Host();
  h.chooseMeasurement = [this]() -> QString {
    const QString last = logic_.settings.LastProt;
    const QString dir = QFileInfo::exists(last) ? QFileInfo(last).absolutePath() : logic_.GetUserPath();
    QFileDialog dlg(main_, GetUiText(204), dir, QtFilter(GetUiText(203)));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (AutoTest()) dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
  };
  h.askChoices = [this](TPrintChoices& choices, int& langId, const QString& header) {
    return ExecPrintDialog(main_, choices, langId, header);
  };
  h.printer = [this](bool ask) -> std::unique_ptr<TPrintTarget> {
    SelectStoredPrinter();
    // A run still going on the printer (its own event loop let another print start) is not
    // interrupted: the new one is refused with a word, in the print language.
    if (printer_.printerState() == QPrinter::Active) {
      const int lang = PrintOutLangId == kLangGerman ? kLangGerman : kLangEnglish;
      ShowMyMessage(GetUiTextByLang(953, lang).replace(QStringLiteral("%s"), printer_.printerName()),
                    GetUiTextByLang(954, lang), QString(), QString(), GetUiTextByLang(1054, lang), main_);
      return nullptr;
    }
    if (ask) {
      QPrintDialog dlg(&printer_, main_);
      if (dlg.exec() != QDialog::Accepted) return nullptr;
    }
    return std::make_unique<TPrinterTarget>(printer_);
  };
  h.choosePdf = [this](const QString& defaultPath) -> QString {
    QFileDialog dlg(main_, SavePdfCaption(), QFileInfo(defaultPath).absolutePath(), QStringLiteral("PDF (*.pdf)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    if (AutoTest()) dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.selectFile(defaultPath);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
  };
  h.message = [this](const QString& header, const QString& text) {
    ShowMyMessage(text, header, QString(), QString(), GetUiText(1126), main_);
  };
  h.rememberPrinter = [this] { RememberPrinter(); };
}

void TProtocolWindows::SelectStoredPrinter() {
  if (printerSelected_) return;
  printerSelected_ = true;
  const QString name = PrinterName;
  if (name.compare(kDefaultPrinterName, Qt::CaseInsensitive) != 0 &&
      QPrinterInfo::availablePrinterNames().contains(name))
    printer_.setPrinterName(name);
  else
    printer_.setPrinterName(QPrinterInfo::defaultPrinterName());
  PrinterName = printer_.printerName().isEmpty() ? kDefaultPrinterName : printer_.printerName();
}

void TProtocolWindows::RememberPrinter() {
  const QString name = printer_.printerName().isEmpty() ? kDefaultPrinterName : printer_.printerName();
  // The chosen groups and language are stored with the printer, so the next direct print uses them.
  WritePrintSettings(name.compare(PrinterName, Qt::CaseInsensitive) != 0 ? name : PrinterName);
}

}  // namespace vx
