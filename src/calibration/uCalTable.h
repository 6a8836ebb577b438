#pragma once
// The calibration table's logic without a window: the kind and device filters, the rows shown
// (newest first, at most 12 with scrolling), the selection and scrolling, the texts of the
// detail strip and of the device line, and the printed list. The window (TShowCalTable) draws
// what this computes and passes its clicks and keys here.
#include <QPagedPaintDevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "calibration/uCalLog.h"

class QPainter;

namespace vx {

inline constexpr int kCalTableMaxRows = 12;

class TCalTable {
 public:
  explicit TCalTable(TCalLog& log);

  // ---- Filters ----
  // Sets the kind mask (3, 24 or 27), rebuilds the filtered list, sets up the rows, scrolls to
  // the newest entry and selects the current selection again.
  void DoFilter(std::int32_t newFilter);
  std::int32_t Filter() const { return filter_; }
  const QStringList& DevList() const { return devList_; }
  int DevFilterId() const { return devFilterId_; }
  // Chooses a device of DevList (-1: none); refilters when it differs. Ignored with fewer than
  // two devices.
  void SetDevFilter(int id);
  bool DevFilterActive() const { return devFilterId_ >= 0 && devList_.size() > 1; }

  // ---- Rows ----
  const std::vector<int>& Filtered() const { return filtered_; }
  int H() const { return static_cast<int>(filtered_.size()); }
  bool CanMove() const { return canMove_; }
  // Rows the table has room for (the table's height), and the rows drawn.
  int RoomRows() const { return roomRows_; }
  struct TRow {
    int row;       // 0 = top data row
    int position;  // in the filtered list
    int logIndex;
    bool selected;
  };
  std::vector<TRow> VisibleRows() const;
  int StartId() const { return startId_; }
  bool CanScrollUp() const { return canMove_ && startId_ > 0; }
  bool CanScrollDown() const { return canMove_ && startId_ < H() - kCalTableMaxRows; }
  void ScrollUp();
  void ScrollDown();

  // ---- Selection ----
  int SelId() const { return selId_; }
  // Selects a filtered position; false (nothing changes) outside the list, or when it is the
  // selection already and force is not set.
  bool Select(int p, bool force);
  bool HasValidSelection() const { return selId_ >= 0 && selId_ < H(); }
  // The log index of the selection, -1 without a valid one.
  int SelectedLogIndex() const { return HasValidSelection() ? filtered_[selId_] : -1; }
  // A click at row band a (Floor(Y / row height)): bands 0 and 1 are the empty band and the
  // heads. True when the selection changed.
  bool ClickBand(int a);
  void KeyUp();    // the next newer entry
  void KeyDown();  // the next older entry

  // ---- Detail strip and device line ----
  // Without a valid selection, when more than one entry has the chosen kind: the statistics of
  // the chosen family ("σ0.12dB", "Ø94.10dB"); empty otherwise.
  bool ShowsStatistics();
  QString SdText();
  QString AverageText();
  // The device line: its text and whether it is the filter's (bold, emphasised).
  QString DeviceLine(bool* emphasised = nullptr);

  // ---- Deleting ----
  // Removes the selected entry from the log and filters again (the device list stays).
  bool DeleteSelected();

  TCalLog& Log() { return log_; }

 private:
  void ScrollIntoView();

  TCalLog& log_;
  std::int32_t filter_ = 0;
  QStringList devList_;
  int devFilterId_ = -1;
  std::vector<int> filtered_;
  bool canMove_ = false;
  int roomRows_ = 0;
  int startId_ = 0;
  int selId_ = 0;
};

// The printed list: its page layout, computed for a page size and a text measurer, and drawn.
struct TCalPrintBlock {
  int logIndex;
  int y;  // top of the block (after its kind line)
  int v;  // block height
  bool kindLine;
};
struct TCalPrintPage {
  std::vector<TCalPrintBlock> blocks;
};
struct TCalPrintMetrics {
  int pageWidth = 0, pageHeight = 0;
  int lh = 0;  // line height
  int titleHeight = 0;
  int smallHeight = 0;  // height of the page-number line
  int kindHeight = 0;   // height of the bold kind line
  // Word-wrapped height of a text in a box of a width.
  std::function<int(const QString& text, int width)> wrappedHeight;
};
std::vector<TCalPrintPage> PlanCalPrint(TCalTable& table, const TCalPrintMetrics& m);
// Prints the table's filtered list on a paged device; the print time is printTime. False when
// the painter could not start.
bool PrintCalTable(TCalTable& table, QPagedPaintDevice& device, TDateTime printTime);

}  // namespace vx
