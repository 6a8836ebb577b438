#pragma once
// The two windows that may come before a measurement starts: the pre-start check (TiKal: the
// settings, the calibration state and the target file, with "Cancel Measurement", "Perform
// Calibration" and the start button) and the max-level warning (TiLevel: the input cannot reach
// the peak limit; a memo for the precautions taken). Both stay on top, are painted on paint boxes
// with the painted buttons, size themselves to their texts and follow the monitor's scale. What
// they show and where comes from calibration/uIKal.
#include <QDialog>
#include <QString>

#include <array>
#include <functional>

#include "calibration/uIKal.h"

class QPlainTextEdit;

namespace vx {

class TPaintBox32;
class TVXButton;

class TiKal : public QDialog {
 public:
  explicit TiKal(QWidget* owner = nullptr);

  // True when the mode changed (the badge follows).
  bool SetWarnMode(int newWarnMode);
  void UpdateDisplay();
  // Fills the window: the blocks, the target file and its check (the start button shows only
  // for a usable file), the buttons' captions and visibility, the badge.
  void SetContent(const TCalCheckContent& c);

  // Lays the window out for another scale (a change of monitor; tests).
  void ApplyScale(double sf);
  const TiKalLayout& Layout() const { return layout_; }
  const TCalCheckContent& Content() const { return c_; }
  int WarnMode() const { return c_.warnMode; }
  TPaintBox32* Main() const { return pbMain_; }
  TVXButton* Button(int which) const { return buttons_[which]; }
  // "buttons=btnLeft,btnCentre,btnRight warn=<mode>": the visible buttons and the badge.
  QString TestState() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void PaintMain(TPaintBox32& pb);

  TPaintBox32* pbMain_;
  std::array<TVXButton*, 3> buttons_{};
  TCalCheckContent c_;
  TiKalLayout layout_;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

class TiLevel : public QDialog {
 public:
  explicit TiLevel(QWidget* owner = nullptr);
  void SetHeader(const QString& headerText);
  void SetText(const QString& anzeige);
  void SetLimitText(const QString& newText);
  QString GetLimitText() const;

  void ApplyScale(double sf);
  const TiLevelLayout& Layout() const { return layout_; }
  TVXButton* Button(int which) const { return buttons_[which]; }
  QPlainTextEdit* Memo() const { return mLimit_; }
  QString TestState() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  void PaintMain(TPaintBox32& pb);

  TPaintBox32* pbMain_;
  QPlainTextEdit* mLimit_;
  std::array<TVXButton*, 3> buttons_{};
  QString header_text_, info_text_;
  TiLevelLayout layout_;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

// Shows a window modally, centred on the main window and inside the work area; its result.
// shown runs just before the window's own loop starts.
int ShowCalibrationCheckWindow(const TCalCheckContent& c, QWidget* owner = nullptr,
                               const std::function<void(QDialog&)>& shown = {});
// Shows the max-level window; limitText is the precautions memo before and after. Its result.
int ShowMaxLevelWindow(const QString& header, const QString& text, QString& limitText, QWidget* owner = nullptr);

}  // namespace vx
