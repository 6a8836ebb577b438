#pragma once
// The time-search dialog of the protocol viewer: a date list (or the date as text for a one-day
// measurement) and a time picker; the chosen time stays inside the measurement.
#include <QDialog>

#include "reports/uProtokollModel.h"

class QComboBox;
class QLabel;
class QTimeEdit;
class QPushButton;

namespace vx {

class TTimeSelect : public QDialog {
 public:
  explicit TTimeSelect(QWidget* owner);

  // The preset time (also the time the dialog starts at).
  void SetTimeLatch(TDateTime newTime);
  // The range offered.
  void setZeiten(const TTimeRange& range);
  TDateTime GetTimeLatch() const { return timeLatch_; }

  QComboBox* cbDate;
  QLabel* Label1;
  QTimeEdit* timeSel;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* pbOk;
  QPushButton* pbCancel;

 private:
  void RefreshLabels();
  void ApplyChoice();

  TTimeRange range_;
  TDateTime timeLatch_ = 0;
  bool applying_ = false;
};

}  // namespace vx
