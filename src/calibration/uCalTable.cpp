/*
 * Keeps a filtered view of a calibration log and lays the same list out for printing. DoFilter
 * turns the log into a vector of log indices in ascending order; selection, scrolling and deletion
 * work on positions in that vector, while the screen and the printout walk it backwards so that
 * the last entry comes first. The stored indices are valid only for the log they were built from,
 * so a removal has to be followed by filtering again. Printing uses one layout run in two modes:
 * without a painter it only returns the page plan, with one it also draws at those positions.
 */
#include "calibration/uCalTable.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

namespace {

enum : int {
  kTextDevice = 1163,
  kTextNoDevice = 1162,
  kTextOnlyDevice = 1164,
  kTextOnlyNoDevice = 1166,
  kTextVerification = 1087,
  kTextCalibration = 736,
  kTextTitleVerify = 1116,
  kTextTitleCal = 1117,
  kTextTitleAll = 1009,
  kTextPage = 771,
  kTextTime = 681,
  kTextDate = 774,
  kTextWhen = 1018,
  kTextReference = 1006,
  kTextPrevious = 1007,
  kTextCalibrator = 1019,
  kTextRemark = 765,
  kTextOnStart = 1020,
  kTextOnEnd = 1021,
};

QString WithArg(int id, const QString& arg) {
  QString t = GetUiText(id);
  return t.replace(QLatin1String("%s"), arg);
}

// The combined mask falls to the calibrations too, so with every kind shown SdText and AverageText
// describe the calibrations alone.
std::int32_t Family(std::int32_t filter) {
  return filter == kCalFilterVerifications ? kCalFilterVerifications : kCalFilterCalibrations;
}

}  // namespace

TCalTable::TCalTable(TCalLog& log) : log_(log) {
  devList_ = log_.GetDevicesList();
  DoFilter(kCalFilterAll);
  Select(0, true);
}

void TCalTable::DoFilter(std::int32_t newFilter) {
  filter_ = newFilter;
  filtered_.clear();
  const bool byDevice = DevFilterActive();
  const QString device = byDevice ? devList_[devFilterId_] : QString();
  const int n = log_.NumEntries();
  for (int i = 0; i < n; ++i) {
    // An entry stays when its mode shares a bit with the mask: with mask 24, mode 8 gives 8 and
    // stays, while mode 1 gives 0 and drops out.
    if ((log_.GetEntryMode(i) & filter_) <= 0) continue;
    if (byDevice && log_.GetEntryDevice(i).compare(device, Qt::CaseInsensitive) != 0) continue;
    filtered_.push_back(i);
  }
  // The count gets the kind mask alone, so a device filter can leave fewer rows than there is room
  // for. With 20 entries of the kind and 5 of the device, canMove_ is true, yet CanScrollDown
  // stays false because 0 < 5 - 12 fails.
  const int kinds = log_.NumEntriesF(filter_);
  canMove_ = kinds >= kCalTableMaxRows + 1;
  roomRows_ = canMove_ ? kCalTableMaxRows : kinds;
  startId_ = 0;
  // Select refuses a position beyond a shorter list and leaves selId_ untouched. HasValidSelection
  // then turns false, which is the state ShowsStatistics waits for.
  Select(selId_, true);
}

void TCalTable::SetDevFilter(int id) {
  if (devList_.size() < 2) return;
  if (id < -1 || id >= devList_.size() || id == devFilterId_) return;
  devFilterId_ = id;
  DoFilter(filter_);
}

std::vector<TCalTable::TRow> TCalTable::VisibleRows() const {
  std::vector<TRow> rows;
  const int h = H();
  const int count = canMove_ ? std::min(kCalTableMaxRows, h - startId_) : h;
  for (int r = 0; r < count; ++r) {
    // Rows count down from the end of the list. With h = 20 and startId_ = 3, row 0 shows position
    // 16 and row 11 shows position 5.
    const int p = (h - 1 - startId_) - r;
    if (p < 0 || p >= h) break;
    rows.push_back({r, p, filtered_[p], p == selId_});
  }
  return rows;
}

void TCalTable::ScrollUp() {
  if (CanScrollUp()) --startId_;
}

void TCalTable::ScrollDown() {
  if (CanScrollDown()) ++startId_;
}

bool TCalTable::Select(int p, bool force) {
  if (filtered_.empty() || p < 0 || p > H() - 1) return false;
  if (!force && p == selId_) return false;
  selId_ = p;
  return true;
}

// Inverts the row formula of VisibleRows: band 2 is row 0, so H() = 20, startId_ = 3 and a = 2
// give position 16. A click below the last row of a short list gives a negative position, which
// Select rejects.
bool TCalTable::ClickBand(int a) {
  if (filtered_.empty() || a < 2) return false;
  return Select(H() - a + 1 - startId_, false);
}

// Moves the window just far enough to hold the selection. With H() = 20 and startId_ = 0 it covers
// positions 19 to 8; selecting 7 gives startId_ = 20 - 1 - 7 - 11 = 1.
void TCalTable::ScrollIntoView() {
  if (!canMove_) return;
  const int top = H() - 1 - startId_;
  const int bottom = top - (kCalTableMaxRows - 1);
  if (selId_ > top) startId_ = H() - 1 - selId_;
  if (selId_ < bottom) startId_ = H() - 1 - selId_ - (kCalTableMaxRows - 1);
}

void TCalTable::KeyUp() {
  if (selId_ < H() - 1) {
    Select(selId_ + 1, false);
    ScrollIntoView();
  }
}

void TCalTable::KeyDown() {
  if (selId_ > 0) {
    Select(selId_ - 1, false);
    ScrollIntoView();
  }
}

bool TCalTable::ShowsStatistics() { return !HasValidSelection() && log_.NumEntriesF(filter_) > 1; }

QString TCalTable::SdText() {
  return QStringLiteral("σ") + CalFixed(log_.GetSD(Family(filter_)), 2, 4) + QStringLiteral("dB");
}

QString TCalTable::AverageText() {
  return QStringLiteral("Ø") + CalFixed(log_.GetAverage(Family(filter_)), 2, 5) + QStringLiteral("dB");
}

// An active device filter names its own device, whatever is selected. Otherwise the line follows
// the selected entry, and an empty name or the no-value text counts as no device.
QString TCalTable::DeviceLine(bool* emphasised) {
  const bool byDevice = DevFilterActive();
  if (emphasised) *emphasised = byDevice;
  if (byDevice) {
    const QString d = devList_[devFilterId_];
    return d == NoValueText() ? GetUiText(kTextOnlyNoDevice) : WithArg(kTextOnlyDevice, d);
  }
  const QString d = HasValidSelection() ? log_.GetEntryDevice(SelectedLogIndex()) : NoValueText();
  if (d.isEmpty() || d.compare(NoValueText(), Qt::CaseInsensitive) == 0) return GetUiText(kTextNoDevice);
  return WithArg(kTextDevice, d);
}

bool TCalTable::DeleteSelected() {
  const int id = SelectedLogIndex();
  if (id < 0 || !log_.RemoveEntry(id)) return false;
  // filtered_ still holds indices from before the removal, so it is rebuilt at once. selId_ keeps
  // its position: removing position 2 of 5 selects the former position 3, while removing position
  // 4 leaves no valid selection.
  DoFilter(filter_);
  return true;
}

// ---- printing ----

namespace {

struct TPrintRun {
  TCalTable& table;
  const TCalPrintMetrics& m;
  QPainter* p;  // null: plan only
  TDateTime printTime;
  std::vector<TCalPrintPage> pages;
  int y = 0;
  int L = 0, R = 0, B = 0, x0 = 0, x1 = 0, x2 = 0, x3 = 0, gap = 0;
  double k = 1;

  void SetFont(int points, bool bold) {
    if (!p) return;
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(std::max(1, points));
    f.setBold(bold);
    p->setFont(f);
  }
  void Text(int x, int yy, const QString& t) {
    if (p) p->drawText(QRect(x, yy, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, t);
  }
  void PageHead(bool newPage) {
    // The first page exists as soon as the painter has begun, so only later heads ask for one. The
    // cast holds because PrintCalTable begins the painter on a QPagedPaintDevice.
    if (newPage && p) static_cast<QPagedPaintDevice*>(p->device())->newPage();
    pages.emplace_back();
    const int number = static_cast<int>(pages.size());
    const int w = m.pageWidth;
    y = Round32(0.07 * m.pageHeight);
    const std::int32_t f = table.Filter();
    const int titleId = f == kCalFilterVerifications  ? kTextTitleVerify
                        : f == kCalFilterCalibrations ? kTextTitleCal
                                                      : kTextTitleAll;
    SetFont(Round32(k * 20), true);
    if (p) p->drawText(QRect(0, y, w, m.titleHeight), Qt::AlignHCenter | Qt::AlignTop, GetUiText(titleId));
    y += m.titleHeight;
    SetFont(Round32(k * 10), false);
    const QString foot =
        CalDateTimeText(printTime) + QStringLiteral(" • ") + GetUiText(kTextPage) + QString::number(number);
    if (p) {
      const int tw = p->fontMetrics().horizontalAdvance(foot);
      p->drawText(QRect(R - tw, B, tw + 1, m.smallHeight), Qt::AlignLeft | Qt::AlignTop, foot);
      p->drawLine(R - tw, B, R, B);
    }
    y += m.smallHeight;
    SetFont(Round32(k * 10), true);
    const int lh = m.lh;
    Text(x0, y, GetUiText(kTextTime));
    Text(x0, y + lh, GetUiText(kTextDate));
    Text(x0, y + 2 * lh, GetUiText(kTextWhen));
    Text(x1, y, GetUiText(kTextReference));
    Text(x1, y + lh, QStringLiteral("Δ:") + GetUiText(kTextPrevious));
    Text(x2, y + 2 * lh, GetUiText(kTextCalibrator));
    Text(x3, y + 2 * lh, GetUiText(kTextRemark));
    y += 2 * (2 * lh + gap);
  }
  void Run() {
    const int W = m.pageWidth;
    k = W / 4961.0;
    L = Round32(0.1 * W);
    R = Round32(0.9 * W);
    B = Round32(0.9 * m.pageHeight);
    gap = Round32(0.3 * m.lh);
    x0 = L;
    x1 = Round32(L + 0.12 * W);
    x2 = Round32(L + 0.24 * W);
    x3 = Round32(L + 0.52 * W);
    const int calBox = x3 - Round32(0.01 * W) - x2;
    const int remBox = R - x3;
    const bool all = table.Filter() == kCalFilterAll;
    TCalLog& log = table.Log();
    PageHead(false);
    const std::vector<int>& list = table.Filtered();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const int id = *it;
      const TCalLogData e = log.GetEntry(id);
      const int lh = m.lh;
      // The first column needs three lines for time, date and occasion; wrapped texts in the two
      // right columns can raise the height further.
      int v = (all ? 4 : 3) * lh;
      v = std::max(v, m.wrappedHeight(e.calibrator, calBox));
      v = std::max(v, m.wrappedHeight(e.Remark, remBox));
      const bool verification = (e.TheInfo.cMode & 24) != 0;
      const int kindH = all ? m.kindHeight : 0;
      // The kind line is counted in and the check comes before drawing, so an entry and its kind
      // line land on the same page.
      if (y + v + kindH > B) PageHead(true);
      if (all) {
        SetFont(Round32(k * 10), true);
        Text(x0, y, GetUiText(verification ? kTextVerification : kTextCalibration));
        y += kindH;
      }
      pages.back().blocks.push_back({id, y, v, all});
      if (p) {
        SetFont(Round32(k * 10), false);
        Text(x0, y, CalTimeText(e.TheInfo.Zeit));
        Text(x0, y + lh, CalDateText(e.TheInfo.Zeit));
        const bool pre = e.TheInfo.cMode == 1 || e.TheInfo.cMode == 8;
        Text(x0, y + 2 * lh, GetUiText(pre ? kTextOnStart : kTextOnEnd));
        const double delta = log.GetDelta(id);
        Text(x1, y + lh, delta > -200 ? CalFixed(delta, 2, 5) + QStringLiteral("dB") : NoValueText());
        p->drawText(QRect(x2, y, calBox, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, e.calibrator);
        p->drawText(QRect(x3, y, remBox, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, e.Remark);
        SetFont(Round32(k * 10), true);
        Text(x1, y, CalFixed(e.TheInfo.RefVal, 2, 5) + QStringLiteral("dB"));
        const int ly = Round32(y + v + gap / 2.0);
        p->drawLine(L, ly, R, ly);
      }
      y += v + gap;
    }
    // No further page: one would hold nothing but its head.
  }
};

}  // namespace

// m.wrappedHeight must be set once the list holds an entry, since calling an empty std::function
// throws. An empty list still gives one page, without blocks.
std::vector<TCalPrintPage> PlanCalPrint(TCalTable& table, const TCalPrintMetrics& m) {
  TPrintRun run{table, m, nullptr, 0.0, {}};
  run.Run();
  return std::move(run.pages);
}

bool PrintCalTable(TCalTable& table, QPagedPaintDevice& device, TDateTime printTime) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  painter.setPen(Qt::black);
  TCalPrintMetrics m;
  m.pageWidth = device.width();
  m.pageHeight = device.height();
  const double k = m.pageWidth / 4961.0;
  // Measuring against the device gives heights in its own resolution, the units the painter draws
  // in.
  auto metrics = [&](int points, bool bold) {
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(std::max(1, points));
    f.setBold(bold);
    return QFontMetrics(f, &device);
  };
  m.lh = Round32(1.1 * metrics(10, false).boundingRect(QStringLiteral("AgmjpT")).height());
  m.titleHeight = metrics(Round32(k * 20), true).height();
  m.smallHeight = metrics(Round32(k * 10), false).height();
  m.kindHeight = metrics(Round32(k * 10), true).height();
  const QFontMetrics body = metrics(Round32(k * 10), false);
  m.wrappedHeight = [body](const QString& text, int width) {
    if (text.isEmpty()) return 0;
    return body.boundingRect(QRect(0, 0, width, 1000000), Qt::AlignLeft | Qt::TextWordWrap, text).height();
  };
  TPrintRun run{table, m, &painter, printTime, {}};
  run.Run();
  painter.end();
  return true;
}

}  // namespace vx
