#pragma once
// TOptionenMessung: the modal editor of the user's own measurement definition. It shows what
// TOptionenMessungModel holds and hands it every change of a list, spin edit, check box or the
// description; the model writes each change into the preset handler at once. Load fills it from
// a preset file, Save writes the definition as a user preset file.
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

#include "settings/uOptionenMessung.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;

namespace vx {

class TPaintBox32;
class TVXButton;

class TOptionenMessung : public QDialog {
 public:
  TOptionenMessung(TVXPresetHandler& handler, QWidget* owner = nullptr);
  ~TOptionenMessung() override;

  void InitUserPreset(const TVXPreset& newPreset);
  bool IsKalStart() const { return model_->IsKalStart(); }
  bool IsMaxHeadroom() const { return model_->IsMaxHeadroom(); }
  bool IsKalEnde() const { return model_->IsKalEnde(); }
  std::int32_t GetLeqTime() const { return model_->GetLeqTime(); }
  // The index of the decimal-places list.
  int NksIndex() const { return model_->ItemIndex(TOptionenMessungModel::cbNKS); }
  TOptionenMessungModel& Model() { return *model_; }

  void ApplyScale(double sf);
  // The controls after the model.
  void SyncControls();
  // The buttons' actions. The file dialogs can be replaced (tests, test automation): each gets
  // the title, the folder, the filter and the suggested name and returns the chosen file (empty
  // when cancelled).
  using TFileAsk =
      std::function<QString(const QString& title, const QString& dir, const QString& filter, const QString& suggested)>;
  TFileAsk askOpen, askSave;
  void LoadClick();
  void SaveClick();
  // A quick value of the spin edits' menu for the spin edit entered last.
  void QuickValue(int value);

  std::array<QComboBox*, 7> lists{};  // by TOptionenMessungModel::TList
  std::array<QSpinBox*, 6> spins{};   // by TOptionenMessungModel::TSpin - 1
  std::array<TPaintBox32*, TOptionenMessungModel::kCheckCount> checkBoxes{};
  QLineEdit* edInfo;
  TVXButton* pbCancel;
  TVXButton* pbLoad;
  TVXButton* pbSave;
  TVXButton* pbOk;
  QMenu* popLimits;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Relayout();
  QLabel* AddLabel(int textId, bool header);

  std::unique_ptr<TOptionenMessungModel> model_;
  std::vector<QLabel*> headers_;
  std::vector<QLabel*> labels_;
  std::array<QLabel*, 6> spinLabels_{};
  QLabel* kFilterLabel_ = nullptr;
  double mySf_ = 1.0;
  bool syncing_ = false;
  bool screenHooked_ = false;
  int lastSpin_ = 0;  // the spin edit entered last (1..6), 0 for none
};

}  // namespace vx
