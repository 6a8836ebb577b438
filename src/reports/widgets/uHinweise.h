#pragma once
// The notes editor: the notes of the report beside the main window, also while a measurement
// runs. It never closes itself: OK reports the OK code, Cancel and the close box the cancel code,
// and the main window ends it.
#include <QDialog>

#include "reports/uReportData.h"

class QPlainTextEdit;

namespace vx {

class TVXButton;

class THinweise : public QDialog {
 public:
  explicit THinweise(QWidget* owner);

  // Where to report (the main window's codes for Cancel and OK); only edits after it count.
  void SetMessageInfo(TNotesState::TPost post, int cancelCode, int okCode);
  // The text, lines separated by CR LF.
  void SetTheHints(const QString& text);
  QString GetTheHints() const;
  bool IsChanged() const { return state_.IsChanged(); }
  void OkClick();
  void CancelClick();
  void ApplyScale(double sf);

  QWidget* Panel1;
  QPlainTextEdit* mHinweise;
  TVXButton* pbCancel;
  TVXButton* pbOk;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Relayout();
  TNotesState state_;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

}  // namespace vx
