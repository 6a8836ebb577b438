#pragma once
// The calibration table: the log's entries newest first, filtered by kind and device, with the
// details of the selected entry (or the statistics of the chosen family without a selection),
// Delete, Edit (the remark editor), Clear list and Print. What it shows and how clicks, keys and
// scrolling act is TCalTable's; this window draws it. Closing hides the window and reports
// through onClosed; its owner frees it.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

#include "calibration/uCalTable.h"

class QMenu;
class QMenuBar;
class QAction;

namespace vx {

class TCalLog;
class TCalLogEdit;
class TPaintBox32;
class TVXButton;

class TShowCalTable : public QDialog {
 public:
  TShowCalTable(QWidget* owner, std::shared_ptr<TCalLog> log, std::function<void()> onClosed);
  ~TShowCalTable() override;

  TCalTable& Model() { return model_; }
  void ApplyScale(double sf);
  // The menu's and the buttons' actions.
  void FilterClick(std::int32_t mask);
  void DeviceClick(int id);
  void EditClick();
  void DeleteClick();
  void ClearAllClick();
  void PrintClick();
  void CloseClick();
  // A click in the table at a height.
  void TableClick(int y);
  TCalLogEdit* RemarkEditor() const { return hce_.data(); }
  double RowHeight() const { return dyMain_; }
  void RepaintAll();

  QMenuBar* mainM;
  QMenu* mmMain;
  QMenu* miFilter;
  QMenu* mmFDSel;
  QAction *mmPrint, *mmClearAll, *mmExit, *miFilterKal, *miFilterOff, *miFilterAll;
  TPaintBox32* pbMain;
  TPaintBox32* pbRight;
  TPaintBox32* pbBottom;
  TPaintBox32* pbDevice;
  TVXButton* pbClose;
  TVXButton* pbDelete;
  TVXButton* pbEdit;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  void PaintTable(TPaintBox32& pb);
  void PaintArrows(TPaintBox32& pb);
  void PaintDetails(TPaintBox32& pb);
  void PaintDevice(TPaintBox32& pb);
  void FilterMenuPopup();
  void RemarkClosed();

  std::shared_ptr<TCalLog> log_;
  TCalTable model_;
  std::function<void()> onClosed_;
  QPointer<TCalLogEdit> hce_;
  double mySf_ = 1;
  double dyMain_ = 20;
  bool bUp_ = false, bDown_ = false;
  bool reported_ = false;
  bool screenHooked_ = false;
};

}  // namespace vx
