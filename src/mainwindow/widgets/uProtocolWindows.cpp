/*
 * Supplies the printing service with its user interface by filling the callbacks of its
 * TProtocolHost with file dialogs, message boxes, the printer and the viewer window. The service
 * calls them when it needs an answer; an empty string or a null target tells it that the user
 * cancelled or the print was refused. One QPrinter and at most one current viewer are kept between
 * calls. The viewer in turn gets callbacks that lead back to the service and the main logic, so
 * both must outlive this object.
 */
#include "mainwindow/widgets/uProtocolWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>
#include <QTimer>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/widgets/uTMessage.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainProtocol.h"
#include "mainwindow/uWindowPlacement.h"
#include "platform/uCommandBus.h"
#include "reports/widgets/uPrint.h"
#include "reports/widgets/uPrinterTarget.h"
#include "reports/widgets/uProtokoll.h"

namespace vx {

namespace {

// "description|pattern" of the catalogue as a Qt filter.
QString QtFilter(const QString& catalogueFilter) {
  // The pattern is listed as written and in lower case, since file names may be matched
  // case-sensitively: "Data|*.ABC" becomes "Data (*.ABC *.abc)".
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
    // Starts in the folder of the last protocol while that file still exists, otherwise in the
    // user's folder.
    const QString last = logic_.settings.LastProt;
    const QString dir = QFileInfo::exists(last) ? QFileInfo(last).absolutePath() : logic_.GetUserPath();
    QFileDialog dlg(main_, GetUiText(204), dir, QtFilter(GetUiText(203)));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // An automatic test gets Qt's own dialog, which consists of widgets it can reach; the system's
    // dialog does not.
    if (AutoTest()) dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
  };
  h.askChoices = [this](TPrintChoices& choices, int& langId, const QString& header, bool toPdf) {
    return ExecPrintDialog(main_, choices, langId, header, toPdf);
  };
  // Null means busy or cancelled. The stored printer is selected first, so the print dialog opens
  // with it. QPrinter cannot be copied, so the returned target works on printer_ itself and must
  // not outlive this object.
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
    // A name typed without an extension gets one: "report" is returned as "report.pdf".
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
  // An open viewer is reused and keeps its mode and place; mode and pos apply only to a new one. A
  // running measurement takes precedence over fileName, and if neither yields data the viewer asks
  // for a file.
  h.showViewer = [this](const QString& fileName, TDaten* running, int mode, TWinPos& pos) {
    const bool isNew = !viewer_;
    if (isNew) {
      TProtokollHost vh;
      vh.measurementRunning = [this] { return logic_.GetMessungLaeuft(); };
      vh.notifyClose = [this](int lParam) {
        // Closing is only announced as command 22, and only while the logic accepts posts; the
        // viewer is not destroyed from within its own close handling here.
        if (logic_.PostingFlag().load()) logic_.Post(22, lParam);
      };
      vh.print = [this](TDaten& d, bool ask) { service_.PrintData(d, ask); };
      vh.savePdf = [this](TDaten& d) { service_.SavePdfData(d, d.GetSaveName()); };
      vh.canPrintDirect = [] { return CanPrint(); };
      vh.switchLanguage = [this](int lang) { logic_.WndProc(WM_VX_COMMAND, 71, lang); };
      // The parent is looked up when the message appears, because viewer_ is not yet set while
      // these callbacks are being built.
      vh.message = [this](const QString& header, const QString& text) {
        ShowMyMessage(text, header, QString(), QString(), GetUiText(1054), viewer_ ? viewer_.data() : main_);
      };
      // a window of its own beside the main window, not on top of it
      viewer_ = new TProtokoll(nullptr, std::move(vh));
      viewer_->setWindowIcon(main_->windowIcon());
    }
    TProtokoll* v = viewer_;
    int loaded = 0;
    if (running)
      loaded = v->LoadProt(*running) ? 1 : 0;
    else if (QFileInfo::exists(fileName))
      loaded = v->LoadProt(fileName) ? 1 : 0;
    if (isNew) {
      v->SetMode(mode);
      PlaceViewer(*v, pos);
    }
    if (!loaded && !running) {
      const int r = v->DoFileSelect();
      // The file dialog runs its own event loop, in which the viewer may have been released.
      // viewer_ is then null and v must not be used any more.
      if (!viewer_) return;
      // 2 stands for a cancelled choice. A viewer that already holds a measurement just comes back
      // to the front.
      if (r == 2) {
        // nothing chosen: a viewer that holds nothing closes again
        if (!viewer_->HasMeasurement())
          logic_.Post(22, 2);
        else {
          viewer_->show();
          viewer_->raise();
        }
        return;
      }
      loaded = r;
    }
    v->showNormal();
    v->raise();
    v->activateWindow();
    // Has to follow the showing, since a hidden window has no frame to measure.
    if (isNew) KeepViewerFramed(0);
  };
  // Returns the viewer's mode and position for storing, then lets go of it. Without a viewer it
  // returns false and leaves both arguments as they were.
  h.releaseViewer = [this](int& mode, TWinPos& pos) {
    if (!viewer_) return false;
    mode = viewer_->getMode();
    pos = {viewer_->x(), viewer_->y()};
    TProtokoll* v = viewer_;
    // Cleared before hiding, so whatever runs from here on finds no viewer. deleteLater() lets a
    // handler of the viewer that is still on the call stack finish first.
    viewer_ = nullptr;
    v->hide();
    v->deleteLater();
    return true;
  };
  // Drops the pointer without deleting the window; the next showViewer creates a new one.
  h.forgetViewer = [this] { viewer_ = nullptr; };
}

TProtocolWindows::~TProtocolWindows() {
  TProtocolHost& h = service_.Host();
  // The viewer callbacks go first, so the service can no longer reach a viewer that is being
  // destroyed. The viewer has no parent widget, so it must be deleted here; with none left the
  // delete does nothing.
  h.showViewer = nullptr;
  h.releaseViewer = nullptr;
  h.forgetViewer = nullptr;
  delete viewer_.data();
  // a viewer released after the event loop ended
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TProtocolWindows::PlaceViewer(TProtokoll& v, TWinPos& pos) {
  // As the main window: at its stored place, else in the middle of the main window's screen, kept
  // to a screen's work area and no larger than it.
  const std::vector<QRect> areas = ScreenWorkAreas();
  if (areas.empty()) return;
  QRect r(QPoint(pos.x, pos.y), v.size());
  // A negative coordinate counts as "no stored place": pos -1,-1 centres the window at its present
  // size.
  if (pos.x < 0 || pos.y < 0) {
    const QScreen* sc =
        main_ && main_->isVisible() && main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
    r.moveCenter(sc ? sc->availableGeometry().center() : areas.front().center());
  }
  // The fitted rectangle may be both moved and shrunk, so size and position are applied, and pos
  // reports where the window really went.
  r = FitWindowToScreens(r, areas);
  v.resize(r.size());
  v.move(r.topLeft());
  pos = {r.left(), r.top()};
}

// Checks again every 100 ms while frame and content have the same size, up to 30 repeats or about
// 3 seconds, then gives up. The timer is bound to v, so it lapses when the viewer is deleted. A
// hidden or maximized viewer is left alone.
void TProtocolWindows::KeepViewerFramed(int tries) {
  TProtokoll* v = viewer_;
  if (!v || !v->isVisible() || v->isMaximized()) return;
  // The frame's size is known once the window manager has framed the window (a few seconds at
  // most, or never without one).
  if (v->frameGeometry().size() == v->geometry().size()) {
    if (tries < 30) QTimer::singleShot(100, v, [this, tries] { KeepViewerFramed(tries + 1); });
    return;
  }
  const QScreen* sc = v->screen() ? v->screen() : QGuiApplication::primaryScreen();
  if (!sc) return;
  // The result combines the content's size with the frame's top left corner, matching resize(),
  // which excludes the frame, and move(), which includes it.
  const QRect r = KeepFrameInArea(v->frameGeometry(), v->geometry(), sc->availableGeometry(), v->minimumSize());
  if (r.size() != v->size()) v->resize(r.size());
  if (r.topLeft() != v->pos()) v->move(r.topLeft());
}

void TProtocolWindows::SelectStoredPrinter() {
  // Runs once per object: a repeat before each print would undo the printer the user picked in the
  // last print dialog.
  if (printerSelected_) return;
  printerSelected_ = true;
  const QString name = PrinterName;
  if (name.compare(kDefaultPrinterName, Qt::CaseInsensitive) != 0 &&
      QPrinterInfo::availablePrinterNames().contains(name))
    printer_.setPrinterName(name);
  else
    printer_.setPrinterName(QPrinterInfo::defaultPrinterName());
  // With no printer installed the name is empty; the default name is stored instead, which again
  // means the system's default when it is next read.
  PrinterName = printer_.printerName().isEmpty() ? kDefaultPrinterName : printer_.printerName();
}

// Names differing only in case count as the same printer, and the stored spelling stays: with
// "Laser1" stored and "LASER1" selected, "Laser1" is written.
void TProtocolWindows::RememberPrinter() {
  const QString name = printer_.printerName().isEmpty() ? kDefaultPrinterName : printer_.printerName();
  // The chosen groups and language are stored with the printer, so the next direct print uses them.
  WritePrintSettings(name.compare(PrinterName, Qt::CaseInsensitive) != 0 ? name : PrinterName);
}

}  // namespace vx
