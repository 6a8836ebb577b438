#pragma once
// The protocol viewer: one stored measurement (or a copy of the running recording) as the level
// graph, the single-value table with its overview strip, or the text protocol; it loads other
// files, exports the values as CSV, prints and searches a time. It never writes a measurement;
// closing is a request to its owner, which releases it.
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "display/uGrafik.h"
#include "reports/uProtokollModel.h"

class QAction;
class QBoxLayout;
class QMenu;
class QMenuBar;
class QPlainTextEdit;

namespace vx {

class TDaten;
class TPaintBox32;

// What the viewer needs from the main window.
struct TProtokollHost {
  std::function<bool()> measurementRunning;           // also the graph's fast mode
  std::function<void(int lParam)> notifyClose;        // 2: close request, 3: destroyed
  std::function<void(TDaten& data, bool ask)> print;  // print with or without the choices
  std::function<void(TDaten& data)> savePdf;          // "Save as PDF"
  std::function<bool()> canPrintDirect;               // a printer with stored choices
  std::function<void(int langId)> switchLanguage;     // Ctrl+D / Ctrl+E
  std::function<void(const QString& header, const QString& text)> message;
};

class TProtokoll : public QDialog {
 public:
  explicit TProtokoll(QWidget* owner, TProtokollHost host);
  ~TProtokoll() override;

  TLeqGrafik& Graph() { return lg; }

  // A measurement file: true when loaded; a file that does not load changes nothing.
  bool LoadProt(const QString& fn);
  // A copy of a measurement in memory (the running recording): true with at least one record.
  bool LoadProt(TDaten& daten);
  // 1 loaded, 0 chosen but not loaded, 2 cancelled.
  int DoFileSelect();
  void SetMode(int anzeigeMode);
  int getMode() const { return lastMode; }
  void SetCaptions();
  void ApplyDpiScale(double ppi);
  // The window's background, texts, menus and paintings in the colours of the scheme in force;
  // done again whenever the scheme changes while the window is open.
  void ApplySchemeColors();

  // ---- the state the tests read ----
  int ListStart() const { return listStartID; }
  int ListSize() const { return listSize; }
  int RecordCount() const;
  // A measurement is shown (loaded from its file or copied), with or without value records.
  bool HasMeasurement() const;
  const TOverview& Overview() const { return overview; }
  // The overview strip's labels as last painted: each one's ground and its text colour.
  struct TStripLabel {
    QRect ground;
    QColor colour;
  };
  const std::vector<TStripLabel>& OverviewLabels() const { return overviewLabels_; }
  const TDaten* Data() const { return pdaten.get(); }
  QString BottomText() const { return fnt; }
  QAction* Action(const QString& name) const;
  bool ShowAll() const { return bShowAll; }
  // One step of the table as its button or key does it (posted like every navigation).
  void Step(TListStep step);
  void NextMarkedEntry();
  void PrevMarkedEntry();
  // The row of the time search for t.
  void SearchTime(TDateTime t);
  // A wheel turn of delta (120 a notch) in the current view.
  void Wheel(int delta);
  // Handles the list-position message: wParam 1 takes lParam as the first row, clamped.
  void ListPositionMessage(int wParam, int lParam);
  // The auto-repeat of a step button: down starts it, a tick repeats the step, up stops it.
  void RepeatDown(int code);
  void RepeatTick();
  void RepeatUp();
  int RepeatInterval() const { return tTasten.interval(); }
  // What is wrong with the view shown: a control out of the window or its panel, two over each
  // other, a caption wider than its button or a table narrower than its columns; empty when whole.
  QStringList LayoutFaults() const;
  bool Repeating() const { return tTasten.isActive(); }
  // The CSV export with a choice made (the dialog's result); tells the user how it went.
  void ExportWith(const TCsvChoice& choice);

  QPlainTextEdit* MemoProt = nullptr;
  TPaintBox32* pbMain = nullptr;
  TPaintBox32* pbList = nullptr;
  TPaintBox32* pbInfo = nullptr;
  TPaintBox32* pbArrow = nullptr;
  TPaintBox32* pbBottomInfo = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void BuildMenus();
  void BuildOverviewNow();
  void EnableViews(bool on);
  void ShowPanels(bool graph);
  void ShowGraphView();
  void ShowTableView();
  void ShowInfoView();
  // The text protocol in the memo, its columns on tab stops wide enough for every line's cells.
  void ShowMemoLines(const QStringList& lines);
  void CloseRequest();
  void DatenMenuPopup();
  void AnzeigeMenuPopup();
  void OptionsPopup();
  void PostListStart(int wanted);
  void GraphMove(int how, int points);
  void CsvExport();
  void PrintProt(bool ask);
  void TimeSearchDialog();
  bool Running() const;
  void LayoutNavi();
  // The widths the six text buttons' captions need.
  std::array<int, 6> TextButtonWidths() const;
  // The width the table's columns need.
  int ListLeastWidth() const;
  // The window's smallest size: the table view whole.
  void ApplyLeastSize();
  bool eventFilter(QObject* o, QEvent* e) override;

  void PaintGraph(TPaintBox32& box);
  void PaintList(TPaintBox32& box);
  void PaintInfo(TPaintBox32& box);
  void PaintArrow(TPaintBox32& box);
  void PaintBottom(TPaintBox32& box);
  void PaintTextButton(TPaintBox32& box, int textId);
  void PaintGlyph(TPaintBox32& box, int glyph);
  TPaintBox32* MakeButton(QWidget* parent, const char* name, int size);
  void ListStartFromX(int x);

  TProtokollHost host_;
  std::unique_ptr<TDaten> pdaten;
  TLeqGrafik lg;
  TOverview overview;
  std::vector<TStripLabel> overviewLabels_;
  QString proName, fnt;
  bool bShowAll = false;
  bool bkLeq = true, bkLeqK = true, bkPeak = true;
  bool bwleq = true, bwleqk = true, bwPeak = true;
  int lastMode = 0;
  bool runIt = true;
  int listStartID = 0;
  int listSize = 0;
  int moveStep = 16;
  int moveStartPos = -1;
  bool moveIt = false;
  double Adx = 1;
  double mySf = 1;
  TAutoRepeat repeat_;
  int repeatCode_ = 0;
  QTimer tTasten;

  QMenuBar* menu_ = nullptr;
  QMenu* Datei1 = nullptr;
  QMenu* Anzeige1 = nullptr;
  QMenu* Optionen1 = nullptr;
  QMenu* Obergrenze1 = nullptr;
  QMenu* Anzeigebereich1 = nullptr;
  QMenu* Kurven1 = nullptr;
  QMenu* Werte1 = nullptr;
  QWidget* graphPage_ = nullptr;
  QWidget* tablePage_ = nullptr;
  QWidget* pListNavi = nullptr;
  QBoxLayout* bodyLayout_ = nullptr;
  std::vector<TPaintBox32*> textButtons_;
  std::vector<TPaintBox32*> smallButtons_;
  std::vector<TPaintBox32*> graphButtons_;
};

}  // namespace vx
