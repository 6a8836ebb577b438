#pragma once
// TIOSelect: the audio I/O dialog. It shows what TIOSelectModel holds (the path selectors, the
// group of the chosen path with its lists, the JACK picture with its details panel, the OK and
// Cancel buttons) and hands every choice of the user to the model; the main window exchanges the
// settings through the model (IOSelectHandIn / IOSelectTakeOver).
#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "audio/uIOSelectModel.h"
#include "common/uVXCheck.h"

class QComboBox;
class QLabel;
class QTimer;
class QWidget;

namespace vx {

class TPaintBox32;
class TVXButton;
class TWasAudio;

class TIOSelect : public QDialog {
 public:
  // wasIn, wasOut: the stored PulseAudio devices, which the lists select.
  TIOSelect(TWasAudio* was, bool wasAvailable, QWidget* owner = nullptr, const TAsioDriverList* drivers = nullptr,
            const QString& wasIn = QString(), const QString& wasOut = QString());
  ~TIOSelect() override;

  TIOSelectModel& Model() { return model_; }
  // The dialog as the audio input control exchanges settings with it; its Execute shows the
  // dialog modally (or runs the runner set for it) and answers whether OK closed it.
  IIOSelect& Exchange() { return exchange_; }
  void SetModalRunner(std::function<bool()> runner) { runner_ = std::move(runner); }
  // Shows the model's state again (after the main window handed the settings in).
  void Refresh();
  void ApplyScale(double sf);
  // The long press on the JACK picture, as its timer ends it.
  void AsioPictureHeld();
  // A choice in one of the lists, as the list reports it.
  void ChooseItem(QComboBox* combo, int index);

  // The controls (names as the form's).
  TPaintBox32 *pbAmWave, *pbAmAsio, *pbAmWAS, *imASIO, *pb96k, *pbCM1, *pbShowAll, *pbWasDev;
  QWidget *gbWave, *gbAsio, *gbWas, *pAsioDetails;
  QComboBox *cbSelIO, *cbWaveOut, *cbZuordnung;
  QComboBox *cbASIODevice, *cbASIOInput, *cbASIOInputV, *cbASIOOut, *cbAsioSize;
  QComboBox *cbInWas, *cbWasZuordnung, *cbOutWas;
  QLabel *lbSelIO, *lbWaveOut, *lbZuordnung, *lbASIODevice, *Label2, *lbASIOInputV, *lbASIOOut;
  QLabel *lbInWas, *lbWasZuordnung, *lbOutWas, *lbDriverError, *lbCapWave, *lbCapAsio, *lbCapWas, *lbAsioSize;
  TVXButton *pbAsioControl, *pbRescan, *pbOk, *pbCancel;
  TSelBox cbModeWave, cbModeAsio, cbModeWAS, sAsio96, sCM1, sShowAll;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  struct Binding {
    QComboBox* combo;
    TSelectList* list;
    QLabel* label;
  };
  void Relayout();
  void SelectMode(std::int32_t mode);
  TSelectList* ListOf(QComboBox* combo);

  bool RunModal();
  void EndBusyCursor();

  TIOSelectModel model_;
  TIOSelectExchange exchange_;
  std::function<bool()> runner_;
  std::vector<Binding> bindings_;
  QTimer* tAsioDetails_;
  double mySf_ = 1.0;
  bool busyCursor_ = false;
};

}  // namespace vx
