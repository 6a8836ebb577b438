#pragma once
// The protocol on a printer chosen in the print dialog (or a printer set to write a PDF file).
#include <QPrinter>

#include "reports/uPrintTarget.h"

namespace vx {

class TPrinterTarget : public TPrintTarget {
 public:
  explicit TPrinterTarget(QPrinter& printer) : printer_(printer) {}
  ~TPrinterTarget() override { Abort(); }

 protected:
  QPagedPaintDevice* OpenDevice(const QString& title) override;
  bool Finish() override;
  void Discard() override {}
  void CancelOpenJob() override;

 private:
  QPrinter& printer_;
};

}  // namespace vx
