#pragma once
// The settings of the CSV or text export of a stored measurement: separator, decimal mark,
// header row, the quantities and the target file. The export itself is the caller's.
#include <QDialog>

#include "reports/uProtokollModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vx {

class TcsvExportSettings : public QDialog {
 public:
  explicit TcsvExportSettings(QWidget* owner);

  void PresetEntries(bool eLeq, bool eLeqk, bool ePeak);
  void LabelEntries(const QString& lLeq, const QString& lLeqK, const QString& lPeak);
  // The target file (as the save dialog sets it).
  void SetFile(const QString& file);
  TCsvChoice Choice() const;

  QComboBox* cbTrenn;
  QComboBox* cbDezi;
  QCheckBox* sUseLabel;
  QCheckBox* sELeq;
  QCheckBox* sELeqK;
  QCheckBox* sEPeak;
  QPushButton* SpeedButton1;
  QLabel* Label3;
  QPushButton* pbCancel;
  QPushButton* pbOk;

 private:
  void SeparatorChanged();
  void UpdateExportButton();
  void ChooseFile();

  QString datei_;
};

}  // namespace vx
