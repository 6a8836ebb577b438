#pragma once
// TvxpOptionen: the modal options dialog. It paints a TvxpOptionenLogic on nine pages with
// owner-drawn tabs and hands the model every click; the DMX page is a TvxpOptionenDmxPage over
// the model's DMX part. Apply (button or Enter) ends it with Accepted, Cancel (button, Escape or
// closing) with Rejected. The dialog keeps no values of its own.
#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "platform/uColor32.h"
#include "settings/uVXPOptionen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QSpinBox;

namespace vx {

class TPaintBox32;
class TVXButton;

class TvxpOptionen : public QDialog {
 public:
  TvxpOptionen(TvxpOptionenLogic& logic, QWidget* owner = nullptr);
  ~TvxpOptionen() override;
  // Lays every page out for the display scale (pixels per inch / 96).
  void ApplyScale(double sf);
  // Shows the model's state in every control (after the Set operations).
  void Refresh();
  TvxpOptionenLogic& Logic() { return logic_; }

  // The page shown: the model's page, as a click on its tab selects it.
  void SelectPage(int page);
  int CurrentPage() const { return logic_.GetSelectedWindowID(); }
  QWidget* Page(int page) const { return pages_[static_cast<std::size_t>(page)]; }
  TPaintBox32* Tab(int page) const { return tabs_[static_cast<std::size_t>(page)]; }
  double Scale() const { return mySf_; }

  // The pickers and the message of the time check; replaceable (tests). askFolder and askFile
  // return the chosen path (empty when cancelled), askColor the chosen colour.
  std::function<QString(const QString& caption, const QString& start)> askFolder;
  std::function<QString(const QString& caption, const QString& start)> askFile;
  std::function<std::optional<TColor>(TColor current)> askColor;
  std::function<void(const QString& text)> showMessage;

  // Controls (named after their model fields; the test channel finds them by name).
  std::array<TPaintBox32*, kOptPageCount> tabs_{};
  std::array<QWidget*, kOptPageCount> pages_{};
  std::array<QComboBox*, 4> cbDisplay{};
  QComboBox *cbInterval, *cbFlash, *cbAeMode, *cbAeLimit, *cbReturn, *cbClPre, *cbClPost, *cbMinKorr;
  QSpinBox* sePort;
  QLabel* lPort;
  QLabel* lIpHeader;
  QMenu* popPort;
  QLineEdit* edTsHost;
  QMenu* popTsHost;
  std::array<QSlider*, 3> tbRec{};
  std::array<QLabel*, 3> lRec{};
  QLabel *lDnl, *lFnl;
  TPaintBox32* pbSsl;
  TPaintBox32* pbIpList;
  std::array<TPaintBox32*, 4> pbColor{};
  TVXButton *pbCancel, *pbApply, *pbDir, *pbFile, *pbCheckTs;
  // The painted check box of a model field by its object name (sAutoFn, ...); null if none.
  TPaintBox32* CheckBox(const char* name) const;

  // The rows of the address list at the current scale (row height, visible rows).
  int IpRowHeight() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Box {
    TPaintBox32* pb;
    TSelBox* box;
  };
  TPaintBox32* AddBox(QWidget* page, const char* name, TSelBox& box, std::function<bool()> click);
  // One row of a box split into rows: the click goes to the model with y inside the whole box.
  TPaintBox32* AddRowBox(QWidget* page, const char* name, TSelBox& box, int row, int rows,
                         std::function<bool(double y, double h)> click);
  QComboBox* AddList(QWidget* page, const char* name, const std::vector<TOptionItem>& items,
                     std::function<void(int)> chosen);
  QLabel* AddLabel(QWidget* page, const char* name, const QString& text, bool header);
  TVXButton* AddButton(QWidget* parent, const char* name, int textId);
  void BuildPages();
  void Relayout();
  void LayoutTabs();
  void PaintTab(TPaintBox32& pb, int page);
  void PaintSsl(TPaintBox32& pb);
  void PaintIpList(TPaintBox32& pb);
  void PaintColor(TPaintBox32& pb, int which);
  void ChooseFolder();
  void ChooseFile();
  void CheckTime();
  void Confirm();
  void TakeTypedPort();
  void FitLineFont(QLabel* line) const;
  void FitListFont(QComboBox* list) const;
  void Cancel();

  TvxpOptionenLogic& logic_;
  QWidget* dmxPage_ = nullptr;
  std::vector<Box> boxes_;
  std::vector<QLabel*> headers_;
  std::vector<QLabel*> labels_;
  std::vector<QComboBox*> lists_;
  double mySf_ = 1;
  bool syncing_ = false;
  bool screenHooked_ = false;
  bool closing_ = false;
  int tabHover_ = -1;
};

}  // namespace vx
