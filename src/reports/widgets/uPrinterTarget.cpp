#include "reports/widgets/uPrinterTarget.h"

namespace vx {

QPagedPaintDevice* TPrinterTarget::OpenDevice(const QString& title) {
  if (!printer_.isValid()) {
    error_ = QStringLiteral("The printer is not available.");
    return nullptr;
  }
  printer_.setDocName(title);
  printer_.setCreator(QStringLiteral("Vexlo 2026"));
  return &printer_;
}

bool TPrinterTarget::Finish() {
  if (printer_.printerState() == QPrinter::Error || printer_.printerState() == QPrinter::Aborted) {
    error_ = QStringLiteral("The printer reported an error.");
    return false;
  }
  return true;
}

void TPrinterTarget::CancelOpenJob() {
  // A job that failed is aborted, so no partial protocol is printed.
  printer_.abort();
}

}  // namespace vx
