/*
 * Runs a print job on a paged device, from Begin through NewPage to End or Abort. The base class
 * owns the painter and the order of steps, while the subclass opens, completes or discards the
 * output. The painter is always ended before Finish or Discard, because these may destroy the
 * device it draws on.
 */
#include "reports/uPrintTarget.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

#include "platform/uBitmap32.h"

namespace vx {

namespace {
// Device pixels of the PDF page per inch; the painter scales them to 1/100 inch.
constexpr int kPdfResolution = 1200;
}  // namespace

TPrintTarget::~TPrintTarget() = default;

bool TPrintTarget::Begin(const QString& title) {
  error_.clear();
  failed_ = false;
  device_ = OpenDevice(title);
  if (!device_) {
    if (error_.isEmpty()) error_ = QStringLiteral("The output could not be opened.");
    Discard();
    return false;
  }
  if (!painter_.begin(device_)) {
    error_ = QStringLiteral("The output could not be started.");
    device_ = nullptr;
    Discard();
    return false;
  }
  const double dpi = device_->logicalDpiX() > 0 ? device_->logicalDpiX() : 100;
  // At 1200 pixels per inch the scale is 12, so one page unit covers 12 pixels.
  const double scale = dpi / 100.0;
  unitsPerPixel_ = 1.0 / scale;
  painter_.scale(scale, scale);
  page_ = QRectF(0, 0, device_->width() / scale, device_->height() / scale);
  painter_.setRenderHint(QPainter::Antialiasing, true);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  return true;
}

bool TPrintTarget::NewPage() {
  if (!painter_.isActive() || !device_) return false;
  if (!device_->newPage()) {
    error_ = QStringLiteral("The output refused a new page.");
    // Remembered until the next Begin, so End discards the output even if later calls succeed.
    failed_ = true;
    return false;
  }
  return true;
}

bool TPrintTarget::End() {
  if (!painter_.isActive()) {
    Discard();
    if (error_.isEmpty()) error_ = QStringLiteral("The output was not open.");
    return false;
  }
  if (failed_) CancelOpenJob();
  const bool ended = painter_.end();
  device_ = nullptr;
  if (!ended || failed_) {
    if (error_.isEmpty()) error_ = QStringLiteral("The output could not be completed.");
    Discard();
    return false;
  }
  return Finish();
}

void TPrintTarget::Abort() {
  if (painter_.isActive()) {
    CancelOpenJob();
    painter_.end();
  }
  device_ = nullptr;
  Discard();
}

QFont TPrintTarget::PageFont(const QString& family, double points, bool bold) const {
  QFont f(ResolveFontFamily(family));
  // The device turns points into pixels and the painter's scale enlarges them once more.
  f.setPointSizeF(points * unitsPerPixel_);
  f.setBold(bold);
  f.setKerning(false);
  return f;
}

TPdfTarget::TPdfTarget(const QString& fileName) : fileName_(fileName) {}

// Must happen here: in the base destructor the overridden Discard would no longer be reachable.
// After a successful End there is nothing left to discard.
TPdfTarget::~TPdfTarget() { Abort(); }

QPagedPaintDevice* TPdfTarget::OpenDevice(const QString& title) {
  file_ = std::make_unique<QSaveFile>(fileName_);
  if (!file_->open(QIODevice::WriteOnly)) {
    error_ = file_->errorString();
    file_.reset();
    return nullptr;
  }
  writer_ = std::make_unique<QPdfWriter>(file_.get());
  writer_->setTitle(title);
  writer_->setCreator(QStringLiteral("Vexlo 2026"));
  writer_->setResolution(kPdfResolution);
  writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  return writer_.get();
}

bool TPdfTarget::Finish() {
  // The writer holds a plain pointer to the file, so it has to go first.
  writer_.reset();
  if (!file_) return false;
  const bool ok = file_->commit();
  if (!ok)
    error_ = file_->errorString().isEmpty() ? QStringLiteral("The file could not be written.") : file_->errorString();
  file_.reset();
  return ok;
}

void TPdfTarget::Discard() {
  writer_.reset();
  // A cancelled QSaveFile leaves an existing file of that name untouched.
  if (file_) file_->cancelWriting();
  file_.reset();
}

}  // namespace vx
