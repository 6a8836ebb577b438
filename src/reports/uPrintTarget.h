#pragma once
// Where a protocol is printed: a paged device drawn in page units of 1/100 inch. The PDF target
// writes through a file that is put in place only when the whole run succeeded; a failed run
// leaves no complete-looking file behind. The printer target lives with the windows
// (reports/widgets/uPrinterTarget.h).
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QPdfWriter;
class QSaveFile;

namespace vx {

class TPrintTarget {
 public:
  virtual ~TPrintTarget();
  // Opens the device with the job title and starts the first page; false (with ErrorText) when
  // the device does not open.
  bool Begin(const QString& title);
  // The painter of the open run, scaled to page units of 1/100 inch.
  QPainter& Painter() { return painter_; }
  // The page rectangle P in page units (the printable area, origin at its top-left corner).
  QRectF PageRect() const { return page_; }
  // Starts the next page; false (with ErrorText) when the device refuses.
  bool NewPage();
  // Ends the run. True only when every page went out and the output is complete; otherwise the
  // output is discarded (or the job aborted) and ErrorText says why.
  bool End();
  // Discards the run: nothing complete-looking is left.
  void Abort();
  QString ErrorText() const { return error_; }
  bool Active() const { return painter_.isActive(); }
  // A font of the given point size in page units (the painter's scale taken into account).
  QFont PageFont(const QString& family, double points, bool bold) const;

 protected:
  // The device for the run, with its title set; nullptr (and error_ set) when it cannot open.
  virtual QPagedPaintDevice* OpenDevice(const QString& title) = 0;
  // After the painter ended: true when the output is complete (the file committed, the job sent).
  virtual bool Finish() = 0;
  virtual void Discard() = 0;
  // Called first when a run is abandoned while the device is open (a printer cancels its job).
  virtual void CancelOpenJob() {}
  QString error_;

 private:
  QPainter painter_;
  QPagedPaintDevice* device_ = nullptr;
  QRectF page_;
  double unitsPerPixel_ = 1.0;
  bool failed_ = false;
};

// A PDF file (A4 portrait, no margins), written through a temporary file and committed at the end.
class TPdfTarget : public TPrintTarget {
 public:
  explicit TPdfTarget(const QString& fileName);
  ~TPdfTarget() override;
  QString FileName() const { return fileName_; }

 protected:
  QPagedPaintDevice* OpenDevice(const QString& title) override;
  bool Finish() override;
  void Discard() override;

 private:
  QString fileName_;
  std::unique_ptr<QSaveFile> file_;
  std::unique_ptr<QPdfWriter> writer_;
};

}  // namespace vx
