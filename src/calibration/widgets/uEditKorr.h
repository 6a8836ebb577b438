#pragma once
// The location-text editor: the description of the immission location of one or more weightings,
// or of the measuring position, in a memo. Apply is offered from six characters (a hint stands in
// its place until then). Apply reports 1, Cancel and the close box 0 through onClosed; the window
// stays until its owner releases it.
#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;

namespace vx {

class TPaintBox32;
class TVXButton;

class TEditKorr : public QDialog {
 public:
  TEditKorr(QWidget* owner, std::function<void(int accepted)> onClosed);
  // Stores the pattern and sets the texts; whether it changed.
  bool SetMode(std::int32_t newMode);
  std::int32_t Getmode() const { return myMode_; }
  // Replaces the memo's text; whether Apply is now shown.
  bool SetIt(const QString& theText);
  QString GetIt() const;
  void ApplyScale(double sf);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPlainTextEdit* mDaten;
  TVXButton* pbCancel;
  TVXButton* pbOk;
  TPaintBox32* pbLowChar;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void UpdateButtons();
  void Relayout();

  std::function<void(int)> onClosed_;
  std::int32_t myMode_ = 0;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

}  // namespace vx
