#pragma once
// The correction-factor wizard's window: it shows the page, buttons and step list that the
// wizard's logic (TaKorr) holds and hands clicks, keys and memo changes back to it. The painted
// texts, tick boxes and live difference monitors of a page are drawn in one paint box; the
// memos, the level field and the direct-entry fields are standard controls over it. It registers
// its own command target while it lives, so that command codes reach it.
#include <QDialog>

#include <array>
#include <memory>
#include <vector>

#include "calibration/uGetKorr.h"
#include "platform/uCommandBus.h"

class QFileSystemModel;
class QLineEdit;
class QTreeView;
class QPlainTextEdit;
class QSpinBox;
class QMenu;
class QTimer;

namespace vx {

class TBitmap32;
class TPaintBox32;
class TVXButton;

class TaKorrForm : public QDialog {
 public:
  TaKorrForm(QWidget* owner, TaKorr& logic);
  ~TaKorrForm() override;
  // Runs the opening checks and, unless they ended the wizard, shows it modally. The modal
  // result: 1 OK, 2 cancelled.
  int Run();
  void ApplyScale(double sf);
  const TKorrLayout& Layout() const { return lay_; }
  WindowHandle Handle() const { return handle_; }
  // Draws the current state at once (tests).
  void Sync();
  // What the test automation channel reports: the state, the buttons, whether an error page
  // shows, the heading of the page shown (percent-encoded) and the published web switches and
  // text (the text last, as it may hold blanks).
  QString TestState() const;

  TPaintBox32* pbPage;
  TPaintBox32* pbRects;
  TVXButton* pbTasteLinks;
  TVXButton* pbTasteMitte;
  TVXButton* pbTasteRechts;
  QPlainTextEdit* editMemo;
  QPlainTextEdit* mKorrCalc;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* edRFlat;
  QSpinBox* seOutVol;
  std::array<TVXButton*, 5> levelButtons{};
  // Where the step list draws a row (client coordinates of pbRects); empty for hidden rows.
  std::array<TRect, kKorrRows> rowRects{};
  // The monitor's underline of A, C, Z (page coordinates) after the last paint.
  std::array<TRect, 3> monitorLines{};
  // The measurement-file page: the folder tree over the main window's tree root (folders and
  // ".vxm" files), the file box and the bottom line (page coordinates after the last paint).
  QTreeView* fs2 = nullptr;
  QFileSystemModel* fs2Model = nullptr;
  TRect pbFileInfo, pbUnten;
  // The selected path of the folder tree (empty for none).
  QString SelectedPath() const;
  // Selects a path in the folder tree (the file page's preset).
  void SelectPath(const QString& path);
  // The location list's delete symbol of the row under the mouse (page coordinates).
  TRect deleteSymbol;
  // The warning page's symbol and the direct-entry page's labels (page coordinates after the
  // last paint; empty on other pages).
  TRect warnSymbol;
  std::array<TRect, 3> entryLabels{};

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  void PaintPage(TPaintBox32& pb);
  void PaintRects(TPaintBox32& pb);
  void PagePress(int x, int y);
  void HandleCommand(unsigned msg, std::intptr_t code, std::intptr_t arg);
  void PaintLocList(TBitmap32& b, int top);
  void PaintFilePage(TBitmap32& b);
  void PaintResult(TBitmap32& b, int top);
  bool fileShown_ = false;
  void PublishWeb();

  TaKorr& k_;
  TKorrLayout lay_;
  WindowHandle handle_ = 0;
  bool screenHooked_ = false;
  bool syncing_ = false;
  struct Hit {
    TRect r;
    int kind;  // 1 method, 2 duration, 3 IP box, 4 test-signal box
    int value;
  };
  std::vector<Hit> hits_;
  QMenu* korrPopVol_ = nullptr;
  // Where the web text goes (the host's), and the timer that keeps the input level in it fresh
  // while the level is set.
  std::shared_ptr<TKorrWebState> web_;
  QTimer* webTimer_ = nullptr;
};

}  // namespace vx
