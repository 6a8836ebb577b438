/*
 * Lays out a measurement report as a list of positioned items on numbered pages, without drawing
 * anything; text sizes come from a measuring callback. PlanProtocol builds one TPlanner per call,
 * whose Run works out the quantities and weightings and then adds the selected parts in a fixed
 * order: protocol, single values, graph. The parts share a cursor made of lineBox, valueBox and
 * mBox, as well as the page index and the printed page number. Most drawing steps measure into
 * mBox, break the page if needed, add their items and move the cursor down, so their order
 * matters.
 */
#include "reports/uLEQAuswertung.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "platform/uFileVersion.h"
#include "platform/uRound.h"
#include "reports/uPrintTarget.h"

namespace vx {

namespace {

// Written where a value is missing. PlaceLines also treats a stored field with exactly this text
// as not entered.
const QString kDash = QStringLiteral("---");

bool StartsWithDelta(const QString& s) { return s.left(5).compare(QStringLiteral("Delta"), Qt::CaseInsensitive) == 0; }

// One print run's layout state (the line box, the value box, the measure box, the page count).
class TPlanner {
 public:
  // The request and its data are held by reference, so both must outlive the planner, and r.data
  // must not be null; PlanProtocol checks that first.
  TPlanner(const TReportRequest& r, const QRectF& page, const TPlanMeasure& measure)
      : r_(r), d_(*r.data), P(page), measure_(measure), lang_(r.langId) {}

  TProtocolPlan Run();

  // ---- layout operations ----
  QString T(int id) const { return GetUiTextByLang(id, lang_); }
  // Items go to the page that page_ names at this moment, so a page break has to come before the
  // Add calls it should affect. The list keeps the order of the calls, which is why shading is
  // added before the text of its row.
  void Add(TPlanItem::Kind k, const QRectF& box, int font = kFontNormal, int align = kAlignNearNear,
           const QString& text = QString()) {
    TPlanItem it;
    it.kind = k;
    it.page = page_;
    it.box = box;
    it.font = font;
    it.align = align;
    it.text = text;
    plan_.items.push_back(std::move(it));
  }
  void AddLine(const QLineF& l) {
    TPlanItem it;
    it.kind = TPlanItem::Line;
    it.page = page_;
    it.line = l;
    plan_.items.push_back(std::move(it));
  }
  QRectF Measure(int font, const QRectF& box, int align, const QString& text) const {
    return measure_(font, box, align, text);
  }
  void NewPage();  // the page header on the current page
  void BreakPage() {
    ++page_;
    NewPage();
    valueBox.setY(lineBox.y());
  }
  // Moves the label line and the value column together, so that a label and its value start at the
  // same height. Both boxes keep their own heights.
  void SetLineY(double y) {
    lineBox.moveTop(y);
    valueBox.moveTop(y);
  }
  void AddGap() { SetLineY(lineBox.y() + 0.003 * P.height()); }
  // Tests the box measured last, so the caller must fill mBox first. After a break mBox still has
  // its position from the old page; callers go on from lineBox and use only the height of mBox.
  void CheckPageEnd() {
    if (mBox.y() + mBox.height() > 0.95 * P.height()) BreakPage();
  }
  // The heading gets a box of 4 % of the page height, but the next line starts 2 units below the
  // measured text, not below that box.
  void DrawSectionHeading(const QString& text) {
    AddGap();
    lineBox.setHeight(0.04 * P.height());
    mBox = Measure(kFontBold, lineBox, kAlignNearNear, text);
    Add(TPlanItem::Text, lineBox, kFontBold, kAlignNearNear, text);
    SetLineY(mBox.y() + mBox.height() + 2);
  }
  void DrawLabelValue(const QString& label, const QString& value);
  void DrawCatalogueLabelValue(int id, const QString& value) { DrawLabelValue(T(id), value); }
  // The order counts: measuring gives the height for the page check, and only after a possible
  // break is lineBox at the place where the text goes.
  void DrawParagraph(const QString& text) {
    mBox = Measure(kFontNormal, lineBox, kAlignNearNear, text);
    CheckPageEnd();
    lineBox.setHeight(mBox.height());
    Add(TPlanItem::Text, lineBox, kFontNormal, kAlignNearNear, text);
    SetLineY(lineBox.y() + mBox.height() + 2);
  }

  // ---- content ----
  void Sections();
  void Summary();
  void BlockTableHeader();
  // Column c (0..3) of the block table's current row, dy below the row's top, h high: a quarter
  // of the table's width, its text kept clear of the cell's left edge.
  QRectF BlockCell(int c, double dy, double h) const {
    const double pad = 0.012 * lineBox.width();
    return QRectF(lineBox.x() + 0.25 * c * lineBox.width() + pad, lineBox.y() + dy, 0.25 * lineBox.width() - 2 * pad,
                  h);
  }
  void BlockTable();
  void Signatory();
  void SingleValues(bool doNewPage);
  void Graphic();

  QString Level(double x) const { return FormatLevel(x, 0, r_.locale) + QStringLiteral(" dB"); }
  QString DateProg(TDateTime t) const { return FormatDateProgram(t, r_.locale); }
  QString DateTimeProg(TDateTime t) const { return FormatDateTimeProgram(t, r_.locale); }
  // A time that was never stored (0) is written "---", not as the first day of the time scale.
  QString DateTimeLoc(TDateTime t) const { return t > 0 ? FormatDateTimeLocal(t, r_.locale) : kDash; }
  // The negated comparison also catches a value that is not a number. Without a level the time is
  // left out too.
  QString Maximum(double v, TDateTime t) const {
    if (!(v > 0)) return kDash;
    return Level(v) + QStringLiteral(", ") + DateTimeProg(t);
  }

  const TReportRequest& r_;
  TDaten& d_;
  QRectF P;
  TPlanMeasure measure_;
  int lang_;
  TProtocolPlan plan_;
  // Zero-based index of the page that receives the items, whereas seitenZahl is the number to
  // print on the next header. After NewPage, seitenZahl is therefore one ahead of the last printed
  // number.
  int page_ = 0;
  int seitenZahl = 1;
  // lineBox is the current line over the full text width, valueBox the column for values, and mBox
  // the result of the latest measurement, which CheckPageEnd and BlockTableHeader take as input.
  QRectF lineBox, valueBox, mBox;
  // Ids of the quantities in the protocol, in ascending order and filled up with -1: 0 is the LEQ,
  // 1 the LeqK and 2 the peak. The position in this array decides the place in the block table.
  int quantity[3] = {-1, -1, -1};
  bool KA = false, KC = false, KZ = false;
  // Set by BlockTable when a remark was given an asterisk; Summary then prints the explanation
  // below the table.
  bool delta = false;
  QString fileName;
};

// Adds the header to the page page_ already points to and resets lineBox to the top of the free
// area; callers that want a new page advance page_ themselves. valueBox is not touched here, so
// BreakPage adjusts it afterwards.
void TPlanner::NewPage() {
  ++plan_.headers;
  plan_.pages = std::max(plan_.pages, page_ + 1);
  // The title box holds the title and, under it, the subtitle and the page number, each line
  // clear of the box's border.
  const QString pageText = T(771) + QString::number(seitenZahl);
  const double pad = 0.005 * P.height(), inset = 0.015 * P.width();
  const QRectF probe(P.x() + 0.1 * P.width(), P.y(), 0.8 * P.width(), P.height());
  const double titleH = Measure(kFontTitle, probe, kAlignNearNear, T(768)).height();
  const double lineH = Measure(kFontBold, probe, kAlignNearNear, pageText).height();
  // Example with a page 1000 high starting at 0, a title of 30 and a line of 15: pad is 5, the box
  // runs from 20 to 75, and the content starts at 85.
  const QRectF box(probe.x(), P.y() + 0.02 * P.height(), probe.width(), pad + titleH + lineH + pad);
  Add(TPlanItem::Frame, box);
  Add(TPlanItem::Text, QRectF(box.x(), box.y() + pad, box.width(), titleH), kFontTitle, kAlignCenter, T(768));
  const QRectF line(box.x() + inset, box.y() + pad + titleH, box.width() - 2 * inset, lineH);
  Add(TPlanItem::Text, line, kFontBold, kAlignCenter, T(770));
  Add(TPlanItem::Text, line, kFontBold, kAlignRightCenter, pageText);
  plan_.lastPageNumber = seitenZahl;
  ++seitenZahl;
  QRectF rl(box.x(), box.bottom() + 0.01 * P.height(), box.width(), 2.5 * lineH);
  if (fileName.size() > 1)
    Add(TPlanItem::Text, QRectF(rl.x(), P.y(), rl.width(), 0.99 * P.height()), kFontSmall, kAlignBottomLeft,
        T(772) + fileName);
  lineBox = rl;
}

// Writes a label and its value side by side. A value of fewer than two characters is shown as
// "---". The value is measured in a very tall box, so that its full height is known before
// deciding whether it has to be split over pages.
void TPlanner::DrawLabelValue(const QString& label, const QString& value) {
  QString shown = value.size() > 1 ? value : kDash;
  const double pageEnd = 0.95 * P.height();
  QRectF open = valueBox;
  open.setHeight(100.0 * P.height());
  mBox = Measure(kFontBold, open, kAlignNearNear, shown);
  QString first = label;
  // A value taller than the value box flows across the page ends, word by word.
  while (mBox.height() > valueBox.height() && mBox.y() + mBox.height() > pageEnd) {
    const double room = pageEnd - valueBox.y();
    const QStringList words = shown.split(QLatin1Char(' '));
    int fit = 0;
    QRectF fitBox;
    // Finds the longest run of words that fits into the rest of the page. With the page end at 950
    // and the value starting at 900, room is 50: if seven words measure 45 and eight measure 60,
    // seven are placed here.
    for (int n = 1; n <= int(words.size()); ++n) {
      const QRectF b = Measure(kFontBold, open, kAlignNearNear, words.mid(0, n).join(QLatin1Char(' ')));
      if (b.height() > room) break;
      fit = n;
      fitBox = b;
    }
    // Not even one word fits, so nothing is written and the value starts on the next page. It
    // leaves the loop if the remaining text fits there as a whole.
    if (fit == 0) {
      BreakPage();
      open.moveTop(valueBox.y());
      mBox = Measure(kFontBold, open, kAlignNearNear, shown);
      if (mBox.height() <= pageEnd - valueBox.y()) break;
      continue;
    }
    const QString part = words.mid(0, fit).join(QLatin1Char(' '));
    lineBox.setHeight(fitBox.height());
    Add(TPlanItem::Text, lineBox, kFontNormal, kAlignNearNear, first);
    QRectF vb = valueBox;
    vb.setHeight(fitBox.height());
    Add(TPlanItem::Text, vb, kFontBold, kAlignNearNear, part);
    // The label stands only beside the first part; the parts on later pages get an empty one.
    first.clear();
    shown = words.mid(fit).join(QLatin1Char(' '));
    BreakPage();
    open.moveTop(valueBox.y());
    mBox = Measure(kFontBold, open, kAlignNearNear, shown);
  }
  if (mBox.height() > valueBox.height()) mBox.setHeight(valueBox.height());
  CheckPageEnd();
  lineBox.setHeight(mBox.height());
  Add(TPlanItem::Text, lineBox, kFontNormal, kAlignNearNear, first);
  QRectF vb = valueBox;
  vb.setHeight(std::max(mBox.height(), 1.0));
  Add(TPlanItem::Text, vb, kFontBold, kAlignNearNear, shown);
  SetLineY(lineBox.y() + mBox.height() + 2);
}

void TPlanner::Sections() {
  DrawSectionHeading(T(719));
  // Location block.
  Add(TPlanItem::Text, lineBox, kFontNormal, kAlignNearNear, T(648));
  // The value column runs from 38 % to 90 % of the page width. The place may take several lines,
  // so the cursor then moves below its measured height.
  valueBox = QRectF(P.x() + 0.38 * P.width(), lineBox.y(), 0.52 * P.width(), 0.4 * P.height());
  // With no part of the place entered it reads "---".
  const QStringList locLines = PlaceLines(d_);
  const QString loc = locLines.isEmpty() ? kDash : locLines.join(QStringLiteral("\r\n"));
  mBox = Measure(kFontBold, valueBox, kAlignNearNear, loc);
  Add(TPlanItem::Text, valueBox, kFontBold, kAlignNearNear, loc);
  SetLineY(mBox.y() + mBox.height() + 2);

  const TDateTime start = d_.GetStartTime(), stop = d_.GetStopTime();
  DrawCatalogueLabelValue(646, d_.GetVeranstaltung());
  DrawCatalogueLabelValue(720, start > 10 ? DateProg(start) : kDash);
  DrawCatalogueLabelValue(647, d_.GetVeranstalter());
  DrawCatalogueLabelValue(721, d_.GetZeitraum());

  DrawSectionHeading(T(722));
  DrawCatalogueLabelValue(654, d_.GetMessFirma());
  DrawCatalogueLabelValue(655, d_.GetUnterzeichner());
  // Contact and team are optional: without text the whole line is dropped, whereas the other
  // entries would show "---".
  if (d_.GetPAKontakt().size() > 1) DrawCatalogueLabelValue(656, d_.GetPAKontakt());
  if (d_.GetPATeam().size() > 1) DrawCatalogueLabelValue(749, d_.GetPATeam());
  DrawCatalogueLabelValue(723, start > 0 ? DateTimeProg(start) : QStringLiteral("--:--"));
  DrawCatalogueLabelValue(724, stop > 0 ? DateTimeProg(stop) : QStringLiteral("--:--"));
  DrawCatalogueLabelValue(750, d_.GetPAText());

  // Correction factors.
  DrawSectionHeading(T(728));
  // Bit 2 of the copy mode adds the line on where the correction factors were copied from. The
  // label decides about the page break; the value is measured afterwards, because a break moves
  // its column.
  if (d_.GetCopyMode() & 2) {
    mBox = Measure(kFontBold, valueBox, kAlignNearNear, T(727));
    CheckPageEnd();
    Add(TPlanItem::Text, lineBox, kFontNormal, kAlignNearNear, T(727));
    valueBox.moveTop(lineBox.y());
    const QString from = d_.GetCopyKorFrom();
    mBox = Measure(kFontBold, valueBox, kAlignNearNear, from);
    Add(TPlanItem::Text, valueBox, kFontBold, kAlignNearNear, from);
    SetLineY(mBox.y() + mBox.height() + 2);
  }
  CheckPageEnd();
  const int kind = d_.GetKorrArt();
  const TDateTime mic = d_.GetVMicCalDate();
  DrawParagraph(kind == 1   ? T(730)
                : kind == 2 ? T(731)
                : kind == 3 ? FormatPlaceholders(T(732), {DateProg(mic), FormatRoundedClock(mic)})
                            : kDash);
  const TFilterStatus fs = d_.GetFilterStatus();
  if (fs.timeCount == 1) {
    // The ids 1, 2 and 4 are the codes that Run compares the filters with and that Summary passes
    // to GetKorr. 4 is taken when neither A nor C is in use.
    const int id = fs.useA ? 1 : fs.useC ? 2 : 4;
    DrawCatalogueLabelValue(725, d_.GetKorrText(id));
    DrawCatalogueLabelValue(kind == 2 ? 1018 : 1067, DateTimeLoc(d_.GetKorrTime(id)));
    AddGap();
  }
  if (fs.timeCount > 1) {
    // With several weightings each one in use gets its own text and time, and the suffix tells
    // them apart. With a timeCount of 0 neither this block nor the one above prints anything.
    const struct {
      bool use;
      int id;
      const char* suffix;
    } ws[] = {{fs.useA, 1, " MIA"}, {fs.useC, 2, " MIC"}, {fs.useF, 4, " MI"}};
    for (const auto& w : ws) {
      if (!w.use) continue;
      DrawLabelValue(T(725) + QLatin1String(w.suffix), d_.GetKorrText(w.id));
      DrawCatalogueLabelValue(1067, DateTimeLoc(d_.GetKorrTime(w.id)));
      if (w.id != 4) AddGap();
    }
  }
  if (kind != 2) {
    DrawCatalogueLabelValue(726, d_.GetKorrText(8));
    if (kind == 3) DrawCatalogueLabelValue(1067, DateTimeLoc(d_.GetKorrTime(8)));
  }

  // Calibration.
  DrawSectionHeading(T(430));
  const int calArt = d_.GetCalArt();
  DrawParagraph(calArt == 0 ? T(733) : calArt == 1 ? T(734) : T(718));
  DrawCatalogueLabelValue(735, d_.GetCalText());
  const TDateTime calTime = d_.GetCalTime();
  DrawCatalogueLabelValue(736, calTime > 0 ? DateTimeLoc(calTime) : kDash);
  if (d_.GetPrecision() > 0) DrawCatalogueLabelValue(1076, AccuracyClassText(d_.GetPrecision(), lang_));
  if (d_.GetSplRef(1) > 0)
    DrawCatalogueLabelValue(1192, FormatFixed(d_.GetSplRef(1), 4, 1, r_.locale) + QStringLiteral("dB"));

  // Verification.
  const TDateTime tv = d_.GetOffTimeVor(), tn = d_.GetOffTimeNach();
  // The section appears only when at least one check is later than the calibration. Example:
  // calibration and first check at 100.5, second check at 100.9. The second check opens the
  // section, the first shows its time with text 1106 instead of figures, and no difference is
  // printed, since that needs both checks to be later.
  if (tv > calTime || tn > calTime) {
    DrawSectionHeading(T(1087));
    DrawCatalogueLabelValue(1019, d_.GetOffDeviceText());
    if (tv > 10) {
      DrawCatalogueLabelValue(1111, DateTimeLoc(tv));
      if (tv == calTime) {
        DrawLabelValue(QString(), T(1106));
      } else {
        if (d_.GetSplRef(3) > 0)
          DrawCatalogueLabelValue(1192, FormatFixed(d_.GetSplRef(3), 4, 1, r_.locale) + QStringLiteral("dB"));
        DrawCatalogueLabelValue(1193, FormatDeviationDb(d_.GetOffValVor(), r_.locale));
      }
      AddGap();
    }
    if (tn > calTime) {
      DrawCatalogueLabelValue(1112, DateTimeLoc(tn));
      if (d_.GetSplRef(4) > 0)
        DrawCatalogueLabelValue(1192, FormatFixed(d_.GetSplRef(4), 4, 1, r_.locale) + QStringLiteral(" dB"));
      DrawCatalogueLabelValue(1193, FormatDeviationDb(d_.GetOffValNach(), r_.locale));
      AddGap();
    }
    if (tv > calTime && tn > calTime) {
      DrawCatalogueLabelValue(1105, FormatDeviationDb(d_.GetOffValNach() - d_.GetOffValVor(), r_.locale));
      AddGap();
    }
  }

  // Information.
  DrawSectionHeading(T(745));
  AddGap();
  DrawCatalogueLabelValue(741, d_.GetLimitText());
  AddGap();
  DrawCatalogueLabelValue(
      742, T(101) + QStringLiteral(", Version: ") + MakeVersionString(static_cast<std::uint64_t>(d_.GetVXVersion())));
  DrawCatalogueLabelValue(743, d_.GetSoundCard());
  DrawCatalogueLabelValue(744, Level(d_.GetRechMax()));
  AddGap();
  DrawCatalogueLabelValue(745, d_.GetHinweisText());
}

// Starts on a new page and writes the maxima, corrections, block table, messages and signature
// block. The local arrays are indexed by quantity id (0 LEQ, 1 LeqK, 2 peak), the same index that
// ForceProt and ProtInfo take, so their order must not change.
void TPlanner::Summary() {
  BreakPage();
  DrawSectionHeading(T(746));
  const TMaxInfo mx = d_.GetMaxData();
  const bool choice[3] = {r_.pInfo.leq, r_.pInfo.leqK, r_.pInfo.peak};
  const QString labels[3] = {d_.GetLEQLabel(lang_), d_.GetLEQKLabel(lang_), d_.GetPeakLabel()};
  const double limits[3] = {double(d_.GetMaxLEQ()), double(d_.GetMaxLeqK()), double(d_.GetMaxPeak())};
  const QString maxima[3] = {Maximum(mx.maxLeqVal, mx.maxLeqTime), Maximum(mx.maxLeqKVal, mx.maxLeqKTime),
                             Maximum(mx.maxPeakVal, mx.maxPeakTime)};
  for (int id = 0; id < 3; ++id) {
    if (!choice[id] || !d_.ForceProt(id)) continue;
    DrawSectionHeading(labels[id]);
    DrawCatalogueLabelValue(753, Level(limits[id]));
    DrawCatalogueLabelValue(822, maxima[id]);
  }
  // Determined beforehand, so that the heading is printed only if at least one line will follow
  // it.
  bool informative = r_.pInfo.l120 || r_.pInfo.lFull;
  for (int id = 0; id < 3; ++id) informative = informative || (choice[id] && d_.ProtInfo(id));
  if (informative) {
    DrawSectionHeading(T(831));
    for (int id = 0; id < 3; ++id) {
      if (!choice[id] || !d_.ProtInfo(id)) continue;
      DrawLabelValue(labels[id], maxima[id]);
      AddGap();
    }
    if (r_.pInfo.l120)
      DrawLabelValue(LeqDurationText(d_.GetFilter(0), 7200, false, lang_),
                     d_.GetLEQ120() > 0 ? Level(d_.GetLEQ120()) : kDash);
    if (r_.pInfo.lFull) DrawCatalogueLabelValue(716, d_.GetLeqFull() > 0 ? Level(d_.GetLeqFull()) : kDash);
  } else {
    AddGap();
  }
  DrawSectionHeading(T(832));
  auto korr = [&](int id) {
    const double k = d_.GetKorr(id);
    // A correction of -100 or lower is treated as not present.
    return k > -100 ? FormatSignedDb(k, 5, 3, r_.locale) : kDash;
  };
  if (KA) DrawCatalogueLabelValue(759, korr(1));
  if (KC) DrawCatalogueLabelValue(758, korr(2));
  if (KZ) DrawCatalogueLabelValue(922, korr(4));
  if (d_.GetLEQDauer(false) > 0) BlockTable();
  // BlockTable leaves lineBox on its last row, so the height of that row has to be added to get
  // below the table.
  SetLineY(lineBox.y() + lineBox.height() + 0.01 * P.height() + 2);
  // Must come after BlockTable, which sets delta while it goes through the remarks.
  if (delta) DrawParagraph(T(766));
  const int sms = d_.GetSmsCount();
  if (sms > 0) {
    DrawSectionHeading(T(861));
    for (int i = 0; i < sms; ++i) {
      const TSMS m = d_.GetSms(i);
      DrawLabelValue(DateTimeProg(m.zeitpunkt), m.meldung);
    }
  }
  Signatory();
}

// Expects mBox to end where the table may begin and to be one bold line high. Two text lines share
// a box of 2.5 line heights: with a line of 10 the box is 25 high, and the lines start at 2.5 and
// 15.
void TPlanner::BlockTableHeader() {
  lineBox = QRectF(lineBox.x(), mBox.y() + mBox.height() + 0.015 * P.height(), lineBox.width(), 2.5 * mBox.height());
  const double h = mBox.height();
  Add(TPlanItem::Frame, lineBox);
  auto col = [&](int c, double dy) { return BlockCell(c, dy, h); };
  auto title = [&](int id) -> QString {
    if (id == 0) return LeqDurationText(d_.GetFilter(0), d_.GetLEQDauer(false), false, lang_);
    if (id == 1) return LeqDurationText(d_.GetFilter(1), d_.GetLEQKurzDauer(false), false, lang_);
    return d_.GetPeakLabel();
  };
  const double y1 = 0.1 * lineBox.height(), y2 = y1 + 0.5 * lineBox.height();
  Add(TPlanItem::Text, col(0, y1), kFontBold, kAlignNearNear, T(774));
  Add(TPlanItem::Text, col(1, y1), kFontBold, kAlignNearNear, T(761));
  Add(TPlanItem::Text, col(2, y1), kFontBold, kAlignNearNear, title(quantity[0]));
  // The second quantity takes the fourth column. With LEQ and peak in the protocol, quantity is
  // {0, 2, -1}, so the peak stands here; with all three it moves to the second line of the third
  // column and replaces the clip time there.
  const QString t4 = quantity[1] == 1 ? title(1) : quantity[1] == 2 ? d_.GetPeakLabel() : QString();
  if (t4.size() > 1) Add(TPlanItem::Text, col(3, y1), kFontBold, kAlignNearNear, t4);
  Add(TPlanItem::Text, col(0, y2), kFontBold, kAlignNearNear, T(762));
  Add(TPlanItem::Text, col(1, y2), kFontBold, kAlignNearNear, T(763));
  Add(TPlanItem::Text, col(2, y2), kFontBold, kAlignNearNear, quantity[2] == 2 ? d_.GetPeakLabel() : T(764));
  Add(TPlanItem::Text, col(3, y2), kFontBold, kAlignNearNear, T(765));
}

void TPlanner::BlockTable() {
  // The measure box's height is one line of the bold font.
  mBox = Measure(kFontBold, lineBox, kAlignNearNear, T(774));
  BlockTableHeader();
  const double h = mBox.height();
  const int n = d_.GetNumBlocks();
  auto cell = [&](int id, const TBlockDaten7& b) -> QString {
    if (id == 0 && r_.pInfo.leq) return FormatBlockLevel(b.leq, 0, r_.locale);
    if (id == 1 && r_.pInfo.leqK) return FormatBlockLevel(b.leqK, 0, r_.locale);
    if (id == 2 && r_.pInfo.peak) return FormatBlockLevel(b.dBCMax, 0, r_.locale);
    return kDash;
  };
  for (int i = 0; i < n; ++i) {
    TBlockDaten7 b;
    // A block that cannot be read is skipped before the cursor moves, so it leaves no empty row.
    if (!d_.GetBlock(i, b)) continue;
    lineBox.moveTop(lineBox.y() + lineBox.height());
    Add(TPlanItem::Frame, lineBox);
    auto col = [&](int c, double dy) { return BlockCell(c, dy, h); };
    const double y1 = 0.1 * lineBox.height(), y2 = y1 + 0.5 * lineBox.height();
    Add(TPlanItem::Text, col(0, y1), kFontBold, kAlignNearNear, DateProg(b.start));
    Add(TPlanItem::Text, col(1, y1), kFontBold, kAlignNearNear, FormatRoundedClock(b.ende - b.start));
    Add(TPlanItem::Text, col(2, y1), kFontBold, kAlignNearNear, cell(quantity[0], b));
    if (r_.pInfo.peak)
      Add(TPlanItem::Text, col(3, y1), kFontBold, kAlignNearNear,
          quantity[1] == 1 || quantity[1] == 2 ? cell(quantity[1], b) : kDash);
    Add(TPlanItem::Text, col(0, y2), kFontBold, kAlignNearNear, FormatRoundedClock(b.start));
    Add(TPlanItem::Text, col(1, y2), kFontBold, kAlignNearNear, FormatEndClock(b.ende, b.start));
    Add(TPlanItem::Text, col(2, y2), kFontBold, kAlignNearNear,
        quantity[2] == 2 ? FormatBlockLevel(b.dBCMax, 0, r_.locale) : FormatClipSeconds(b.clipCount, r_.locale));
    QString remark = b.remark.ToString();
    if (!remark.isEmpty()) {
      // The asterisk refers to the note that Summary prints below the table once delta is set.
      if (StartsWithDelta(remark)) {
        remark += QLatin1Char('*');
        delta = true;
      }
      Add(TPlanItem::Text, col(3, y2), kFontBold, kAlignNearNear, remark);
    }
    // A row ending below three quarters of the page closes the table on this page.
    if (lineBox.y() + lineBox.height() > 0.75 * (P.y() + P.height())) {
      BreakPage();
      // BlockTableHeader places itself below mBox, which still has its position from the old page,
      // so it is moved to the top of the new one.
      mBox.moveTop(lineBox.y());
      mBox.setHeight(h);
      if (i + 1 < n) {
        BlockTableHeader();
      } else {
        // No header follows the last block. The one-line height keeps the step that Summary makes
        // below the table small.
        lineBox.setHeight(h);
      }
    }
  }
}

void TPlanner::Signatory() {
  const QString signer = d_.GetUnterzeichner();
  const QString para = signer.size() > 1 ? T(655) + QLatin1Char(' ') + signer : T(655);
  // The whole block (gap, the signatory line, the signature space, "Place, date, signature" and
  // the closing line) moves to a new page when it would end below the page end, so the page
  // count written in the closing line is final.
  const double hPara = Measure(kFontNormal, lineBox, kAlignNearNear, para).height();
  const double hPlace = Measure(kFontNormal, lineBox, kAlignNearNear, T(767)).height();
  // Measured with a two-digit count, because the real number is known only after the page check
  // below.
  const double hClose = Measure(kFontNormal, lineBox, kAlignNearNear,
                                FormatPlaceholders(T(912), {QStringLiteral("99")}) + QLatin1Char('.'))
                            .height();
  mBox = Measure(kFontNormal, lineBox, kAlignNearNear, T(655));
  // The height of the whole block replaces that of the text, so that CheckPageEnd tests all of it
  // at once. With a page height of 1000 and three texts of 20 each this gives 3 + 20 + 2 + 60 + 20
  // + 2 + 20 = 127, so the block moves when it would start below 823.
  mBox.setHeight(0.003 * P.height() + hPara + 2 + 0.06 * P.height() + hPlace + 2 + hClose);
  CheckPageEnd();
  AddGap();
  DrawParagraph(para);
  SetLineY(lineBox.y() + 0.06 * P.height());
  Add(TPlanItem::Text, lineBox, kFontNormal, kAlignNearNear, T(767));
  mBox = Measure(kFontNormal, lineBox, kAlignNearNear, T(767));
  // NewPage has already advanced the number, hence the - 1. It counts the protocol pages only,
  // since single values and graph are planned later.
  QString closing = FormatPlaceholders(T(912), {QString::number(seitenZahl - 1)}) + QLatin1Char('.');
  if (r_.eInfo.selected || r_.gInfo.selected) {
    closing += QLatin1Char(' ');
    if (r_.eInfo.selected && r_.gInfo.selected)
      closing += T(914) + QStringLiteral(": ") + T(293) + QStringLiteral(", ") + T(294);
    else
      closing += T(913) + QStringLiteral(": ") + (r_.eInfo.selected ? T(293) : T(294));
  }
  SetLineY(mBox.y() + mBox.height() + 2);
  DrawParagraph(closing);
}

// Lists the stored records as rows with a time, the chosen levels and the clip time. When no
// protocol precedes it, page_ stays at 0 and the header goes on the first page.
void TPlanner::SingleValues(bool doNewPage) {
  if (doNewPage) ++page_;
  NewPage();
  const bool markMax = r_.eInfo.option, bwLeq = r_.eInfo.leq, bwLeqK = r_.eInfo.leqK, bwPeak = r_.eInfo.peak;
  const int nks = d_.GetNKS();
  QRectF row = lineBox;
  row.moveTop(row.y() + 0.01 * P.height());
  const double rowH = 0.02 * P.height();
  row.setHeight(rowH);
  QStringList titles{T(835)};
  if (bwLeqK) titles << d_.GetLEQKLabel(lang_);
  if (bwLeq) titles << d_.GetLEQLabel(lang_);
  if (bwPeak) titles << d_.GetPeakLabel();
  titles << T(764);
  const int n = int(titles.size());
  std::vector<double> W(static_cast<std::size_t>(n)), X(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) W[std::size_t(i)] = Measure(kFontBold, row, kAlignRightCenter, titles[i]).width();
  X[0] = double(Round(row.x() + 0.13 * row.width()));
  X[std::size_t(n - 1)] = double(Round(0.97 * row.width() + row.x()));
  double sumW = 0;
  for (int i = 1; i < n; ++i) sumW += W[std::size_t(i)];
  // Each X is the right edge of a column. The gap g spreads what the widths leave of the 84 %
  // between first and last edge. With a row of 1000 starting at 0 and widths of 200 and 100 after
  // the time column, g = 270 and the edges are 130, 600 and 970. n is at least 2, as the first and
  // last titles are not optional.
  const double g = (0.84 * row.width() - sumW) / (n - 1);
  for (int i = 1; i <= n - 2; ++i) X[std::size_t(i)] = X[std::size_t(i - 1)] + W[std::size_t(i)] + g;
  const QString note = T(848);
  auto header = [&] {
    Add(TPlanItem::Shade, row);
    Add(TPlanItem::Frame, row);
    const double cy = double(Round(row.y() + 0.1 * row.height()));
    for (int i = 0; i < n; ++i)
      Add(TPlanItem::Text, QRectF(X[std::size_t(i)], cy, 0, rowH), kFontBold, kAlignCell, titles[i]);
    // The note ends one note height above the line where NewPage puts the file name, so the two do
    // not overlap.
    const QRectF nb = Measure(kFontSmall, P, kAlignBottomLeft, note);
    Add(TPlanItem::Text, QRectF(P.x() + 0.1 * P.width(), P.y(), P.width() * 0.8, 0.99 * P.height() - nb.height()),
        kFontSmall, kAlignBottomLeft, note);
  };
  header();
  const int A = Round32(0.9 * (P.height() + P.y()));
  const int B = Round32(A - rowH);
  // Limits for the row position at which a page ends. For a page of 1000 starting at 0, rowH is 20
  // and A, B and C are 900, 880 and 800: the normal limit, one row earlier when a date line
  // follows, and five rows earlier near the end of the list.
  const int C = Round32(A - 5 * rowH);
  const int count = d_.GetWerteAnzahl();
  int j = 0;
  TSaveIT6 rec = d_.GetWert(0);
  bool newDate = true, toggle = false, prevFramed = false;
  QString lastDate;
  double framedBottom = 0;
  const double limits[3] = {d_.GetRealLeqLimit(), d_.GetRealLeqKLimit(), d_.GetRealPeakLimit()};
  auto level = [&](bool chosen, double v) { return chosen && v > 0 ? FormatLevel(v, nks, r_.locale) + " dB" : kDash; };
  while (j < count) {
    row.moveTop(double(Round(row.y() + rowH)));
    if (toggle) Add(TPlanItem::Shade, row);
    toggle = !toggle;
    // The date stands on a row of its own above the first record of a day. It flips toggle as
    // well, so the stripes keep alternating.
    if (newDate) {
      lastDate = DateProg(rec.TimeStamp);
      Add(TPlanItem::Text, QRectF(X[0], double(Round(row.y())), 0, rowH), kFontBold, kAlignCell, lastDate);
      row.moveTop(double(Round(row.y() + rowH)));
      if (toggle) Add(TPlanItem::Shade, row);
      toggle = !toggle;
    }
    const double cy = double(Round(row.y()));
    bool framed = false;
    const double vals[3] = {rec.leq, rec.LeqK, rec.Peak};
    for (int id = 0; id < 3; ++id)
      if (d_.ForceProt(id) && vals[id] > limits[id]) framed = markMax;
    int c = 0;
    auto cellAt = [&](const QString& t) {
      Add(TPlanItem::Text, QRectF(X[std::size_t(c)], cy, 0, rowH), kFontBold, kAlignCell, t);
      ++c;
    };
    cellAt(FormatRoundedClock(rec.TimeStamp));
    if (bwLeqK) cellAt(level(true, rec.LeqK));
    if (bwLeq) cellAt(level(true, rec.leq));
    if (bwPeak) cellAt(level(true, rec.Peak));
    cellAt(FormatClipSeconds(rec.clipCount, r_.locale));
    if (framed) {
      const double x = row.x(), y = row.y(), w = row.width(), h = row.height();
      // Neighbouring marked rows share one outline. After a framed row from 100 to 120, the next
      // one adds only its left, bottom and right lines down to 140. Starting at framedBottom also
      // closes the gap when a date line lies between the two.
      if (prevFramed) {
        AddLine(QLineF(x, framedBottom, x, y + h));
        AddLine(QLineF(x, y + h, x + w, y + h));
        AddLine(QLineF(x + w, y + h, x + w, framedBottom));
      } else {
        Add(TPlanItem::Frame, row);
      }
      framedBottom = y + h;
    }
    prevFramed = framed;
    ++j;
    // The next record is read before the page decision, because a change of date needs an extra
    // row.
    if (j < count) {
      rec = d_.GetWert(j);
      newDate = DateProg(rec.TimeStamp) != lastDate;
    }
    bool brk;
    // j already counts the finished rows. Near the end the page breaks earlier, to leave room for
    // the end mark and the signature, but not when only one record is left.
    if (j > count - 10)
      brk = row.y() > C && j < count - 1;
    else
      brk = row.y() > A || (newDate && row.y() > B);
    if (brk && j < count) {
      ++page_;
      NewPage();
      row = lineBox;
      row.moveTop(row.y() + 0.01 * P.height());
      row.setHeight(rowH);
      header();
      // Stripes start afresh, and an outline cannot be continued from the previous page.
      toggle = false;
      prevFramed = false;
    }
  }
  row.moveTop(row.y() + rowH);
  Add(TPlanItem::Text, row, kFontBold, kAlignCenter, T(836));
  // The signature area has a fixed place at the foot of the last page, independent of where the
  // rows ended.
  row.moveTop(P.y() + 0.87 * P.height());
  Add(TPlanItem::Text, QRectF(row.x(), row.y(), row.width(), 0.95 * P.height() - row.y()), kFontNormal,
      kAlignBottomLeft, T(767));
  AddLine(QLineF(row.x(), P.y() + 0.95 * P.height(), row.x() + 0.6 * P.width(), P.y() + 0.95 * P.height()));
  if (d_.GetUnterzeichner().size() > 1)
    Add(TPlanItem::Text, QRectF(row.x(), P.y() + 0.95 * P.height(), row.width(), 0.04 * P.height()), kFontNormal,
        kAlignNearNear, d_.GetUnterzeichner());
}

void TPlanner::Graphic() {
  // A new page is needed only if an earlier part has used the current one; a graph on its own goes
  // on the first page.
  if (r_.pInfo.selected || r_.eInfo.selected) ++page_;
  NewPage();
  // The graph fills 80 % of the page's long and short side, turned onto the portrait page.
  Add(TPlanItem::Graph, QRectF(lineBox.x(), lineBox.y(), 0.8 * P.width(), 0.8 * P.height()));
  plan_.graph = TGraphChoice{r_.gInfo.option, r_.gInfo.leq, r_.gInfo.leqK, r_.gInfo.peak, r_.colours};
}

TProtocolPlan TPlanner::Run() {
  // Collects the included ids without gaps. BlockTable and the weighting flags below rely on this,
  // so it runs before any part is laid out.
  for (int id = 0, k = 0; id < 3; ++id)
    if (d_.InsProtokoll(id)) quantity[k++] = id;
  for (int id : quantity) {
    if (id < 0) continue;
    const int f = d_.GetFilter(id);
    KA = KA || f == 1;
    KC = KC || f == 2;
    KZ = KZ || f == 4;
  }
  // Must be set before the first NewPage, which prints it at the foot of each page.
  fileName = d_.GetSaveName();
  valueBox = QRectF(P.x() + 0.38 * P.width(), 0, 0.52 * P.width(), 0.4 * P.height());
  if (r_.pInfo.selected) {
    NewPage();
    Sections();
    Summary();
    // page_ is zero-based, and the other parts have not added pages yet, so this is the number of
    // protocol pages.
    plan_.protocolPages = page_ + 1;
  }
  if (r_.eInfo.selected) SingleValues(r_.pInfo.selected);
  if (r_.gInfo.selected) Graphic();
  return plan_;
}

}  // namespace

// Without data the result is an empty plan. The planner lives only during this call, so its
// references to the request and the data stay valid.
TProtocolPlan PlanProtocol(const TReportRequest& request, const QRectF& page, const TPlanMeasure& measure) {
  if (!request.data) return {};
  TPlanner planner(request, page, measure);
  return planner.Run();
}

// Gives at most two lines, the location and the address with the town, and leaves out what was not
// entered. With location "Hall", address "---", code "3000" and town "Bern" the lines are "Hall"
// and "3000 Bern".
QStringList PlaceLines(const TDaten& d) {
  auto given = [](const QString& s) {
    const QString t = s.trimmed();
    return t == kDash ? QString() : t;
  };
  QStringList address;
  if (!given(d.GetAdresse()).isEmpty()) address << given(d.GetAdresse());
  const QString town = (given(d.GetPLZ()) + QLatin1Char(' ') + given(d.GetORT())).trimmed();
  if (!town.isEmpty()) address << town;
  QStringList lines;
  if (!given(d.GetLocationText()).isEmpty()) lines << given(d.GetLocationText());
  if (!address.isEmpty()) lines << address.join(QStringLiteral(", "));
  return lines;
}

QString PrintJobTitle(TDaten& data, int langId) {
  return GetUiTextByLang(952, langId) + QLatin1Char(' ') + data.GetVeranstaltung();
}

}  // namespace vx
