#pragma once
// The DMX page of the options dialog: the scene buttons, the use and control check boxes, the
// Art-Net address fields with their context menus, the node list with Copy and the trademark
// line. It paints a TvxpOptionenDmx and hands it every click and edit; the model acts on the live
// DMX data at once.
//
// Enter in the IP field moves the focus to the Net field and goes no further: the dialog's
// Enter (Apply) does not fire there.
#include <QWidget>

#include <memory>

#include "settings/uVXPOptionenDmx.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QTimer;

namespace vx {

class TPaintBox32;
class TVXButton;

class TvxpOptionenDmxPage : public QWidget {
 public:
  // model null: the page is shown disabled (no DMX data).
  TvxpOptionenDmxPage(TvxpOptionenDmx* model, QWidget* parent = nullptr);
  ~TvxpOptionenDmxPage() override;
  void ApplyScale(double sf);
  void Refresh();

  TvxpOptionenDmx& Model() { return *model_; }
  // The context menu of a field (header, default, last used), owned by the page; choosing an
  // entry puts its value into the field.
  QMenu* MakeMenu(TvxpOptionenDmx::TField field);
  const TDmxPageLayout& Layout() const { return layout_; }

  TVXButton* pbScene[4];
  TPaintBox32* pbChecks;
  QLabel* lIp;
  QLabel* lNode;
  QLabel* lSubNode;
  QLabel* lUniverse;
  QLineEdit* edIp;
  QSpinBox* seNode;
  QSpinBox* seSubNode;
  QSpinBox* seUniverse;
  QListWidget* lbNodes;
  TVXButton* pbCopy;
  QLabel* lTrademark;
  QTimer* tNodes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void PaintChecks(TPaintBox32& box);
  void Relayout();
  void SyncTimer();
  void StyleField(QWidget* w, bool red);

  std::unique_ptr<IOptionenDmxHost> noHost_;
  std::unique_ptr<TvxpOptionenDmx> noModel_;
  TvxpOptionenDmx* model_;
  TDmxPageLayout layout_;
  double mySf_ = 1.0;
  bool syncing_ = false;
};

}  // namespace vx
