#pragma once
// The print dialog: the measurement's header, the three groups of print choices (report, single
// values, graph) as painted tick boxes, the language of the printout, Cancel and Print. The
// choices and their rules are TPrintChoices; the dialog paints them and passes clicks on.
#include <QDialog>

#include "reports/uPrintConfig.h"

class QComboBox;
class QGroupBox;

namespace vx {

class TPaintBox32;
class TVXButton;

class TfPrint : public QDialog {
 public:
  TfPrint(QWidget* owner, TPrintChoices& choices);
  void SetHeader(const QString& header);
  // The protocol goes to a PDF file: the confirming button says "Save" instead of "Print".
  void SetSavesPdf(bool savesPdf);
  // Selects the entry with that language; false when there is none.
  bool SetLanguage(int langId);
  // The selected entry's language, 1 when none is selected.
  int GetLanguageId() const;
  void ApplyScale(double sf);
  void SetCaptions();
  // A click at (x, y) of a group's paint box (0 report, 1 single values, 2 graph).
  void ClickGroup(int group, int x, int y);

  QGroupBox* gbHeader;
  TPaintBox32* pbHeader;
  QGroupBox* GroupBox3;
  TPaintBox32* pbProt;
  QGroupBox* GroupBox1;
  TPaintBox32* pbEinzel;
  QGroupBox* GroupBox2;
  TPaintBox32* pbGrafik;
  QGroupBox* gbSprache;
  QComboBox* cbSprache;
  TVXButton* pbCancel;
  TVXButton* pbPrint;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Relayout();
  void Refresh();
  void PaintGroup(TPaintBox32& pb, int group);

  TPrintChoices& c_;
  QString myHeader;
  double mySf = 1;
  bool screenHooked_ = false;
  bool savesPdf_ = false;
};

// Runs the dialog for the choices; true when the user pressed Print (Save, toPdf). langId comes
// in as the language to select and goes out as the one chosen.
bool ExecPrintDialog(QWidget* owner, TPrintChoices& choices, int& langId, const QString& header, bool toPdf = false);

}  // namespace vx
