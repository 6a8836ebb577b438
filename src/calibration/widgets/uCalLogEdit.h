#pragma once
// The remark editor of one calibration-log entry: a header with the entry's time and calibrator,
// the remark in a memo, OK and Cancel. It addresses its entry by the run's serial, so a removal
// in the table while it is open never moves the remark to another entry. Closing (either button
// or the close box) reports once through onClosed with the editor's mode and leaves the window to
// its owner, who frees it.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class QPlainTextEdit;

namespace vx {

class TCalLog;
class TPaintBox32;
class TVXButton;

class TCalLogEdit : public QDialog {
 public:
  TCalLogEdit(QWidget* owner, std::shared_ptr<TCalLog> log, std::function<void(std::int32_t mode)> onClosed);
  // Takes the entry of a serial: false (nothing changes) when the entry does not exist.
  bool InitLog(std::uint64_t serial, std::int32_t mode);
  // OK: the memo's text becomes the remark (trimmed); when the entry is gone meanwhile, says so.
  void OkClick();
  void CancelClick();
  void ApplyScale(double sf);
  std::uint64_t Serial() const { return serial_; }
  bool IsOff() const { return isOff_; }

  TPaintBox32* pbTop;
  QPlainTextEdit* mEdit;
  TVXButton* pbOk;
  TVXButton* pbCancel;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  void Finish();
  QString HeaderText() const;

  std::shared_ptr<TCalLog> log_;
  std::function<void(std::int32_t)> onClosed_;
  std::uint64_t serial_ = 0;
  std::int32_t myMode_ = 0;
  bool isOff_ = false;
  bool reported_ = false;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

}  // namespace vx
