#pragma once
// The regulation chooser's window: the list of definitions, the summary of the selected one
// painted from its plan, and the buttons Cancel, Import and Okay. It shows what TSelectMVList and
// SelectMVSummaryPlan compute and answers the import's questions; the caller reads the chosen
// id after a modal run that ended with OK.
#include <QDialog>

#include <cstdint>
#include <optional>

#include "settings/uSelectMV.h"

class QComboBox;

namespace vx {

class TPaintBox32;
class TVXButton;

class TSelectMV : public QDialog, public ISelectMVImportHost {
 public:
  // handler: the preset handler (an import rescans it); lastPresetId: the item selected first.
  TSelectMV(QWidget* owner, TVXPresetHandler* handler, std::int32_t lastPresetId);

  // The id of the selected item; -1 when the list is empty.
  std::int32_t GetPresetId() const { return list_.GetPresetId(); }
  // Selects the item of that description (case ignored); none keeps the selection.
  void SetCurrentPresetByName(const QString& mvN);
  const TSelectMVList& List() const { return list_; }
  // Lays the window out for a scale (the monitor's pixels per inch / 96).
  void ApplyScale(double sf);
  // The time the age warning is computed at (tests); the current time when unset.
  void SetNowForTest(TDateTime now) { now_ = now; }

  QComboBox* cbEntries;
  TPaintBox32* pbInfo;
  TVXButton* pbCancel;
  TVXButton* pbLoad;
  TVXButton* pbOk;

  // ISelectMVImportHost
  QString ChooseFile(const QString& folder, const QString& title, const QString& filter) override;
  int Ask(const QString& text, const QString& header, const QString& left, const QString& centre,
          const QString& right) override;
  std::optional<QString> InputName(const QString& caption, const QString& prompt, const QString& proposal) override;
  void Tell(const QString& text, const QString& header) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FillCombo();
  void Relayout();
  void PaintInfo(TPaintBox32& pb);
  void Import();

  TVXPresetHandler* handler_;
  std::int32_t lastPresetId_;
  TSelectMVList list_;
  double mySf_ = 1;
  bool screenHooked_ = false;
  bool filling_ = false;
  std::optional<TDateTime> now_;
};

}  // namespace vx
