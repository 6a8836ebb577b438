#pragma once
// The report-data dialog: the event page, the PA page and the import page that copies the event
// data, the PA data or both from an earlier measurement file. It shows and edits TReportFields;
// the caller fills it and, after Apply, stores what it returns.
#include <QDialog>

#include <map>

#include "reports/uReportData.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeView;

namespace vx {

class TPaintBox32;
class TVXButton;

class TMessProtokollEingabe : public QDialog {
 public:
  // treeRoot: the folder the file tree starts at; userPath: the folder selected at first.
  TMessProtokollEingabe(QWidget* owner, const QString& treeRoot, const QString& userPath);

  // The fields; memo lines are separated by CR LF.
  void SetFields(const TReportFields& f);
  TReportFields Fields() const;
  void SetPage(int page);
  int Page() const;

  // Reset: empties the fields of the page shown.
  void ClearClick();
  QString SelectedPath() const;
  void UpdateImportPreview();
  QString PreviewText() const { return display_text; }
  bool ImportShown() const;
  // Imports the selected file as the kind chosen (kImportPA, kImportEvent, kImportAll).
  void ImportClick();
  // Whether Enter confirms the dialog: not while a memo has the focus.
  bool CanConfirmWithEnter() const;
  void ApplyScale(double sf);

  QTabWidget* pcMain;
  QWidget *tsEvent, *tsPA, *tsImport;
  std::map<QString, QLineEdit*> edits;
  QPlainTextEdit *mVAOrt, *mHinweise, *mPAInfo;
  QLabel* lFooter;
  QTreeView* fs2;
  QFileSystemModel* model;
  TPaintBox32* pbFileName;
  QLabel* lImportArt;
  QComboBox* cbImportArt;
  TPaintBox32* pProtDaten;
  TVXButton *pbImport, *pbCancel, *pbOk, *pbClear;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QPlainTextEdit* Memo(const char* name) const;
  void PlaceButtons();
  void ShowClearButton();
  std::vector<QLabel*> labels_;
  std::vector<bool> required_;
  QString display_text;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

}  // namespace vx
