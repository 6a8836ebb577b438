/*
 * Builds the data and texts of a protocol viewer from a measurement's records and header, without
 * touching a window. BuildOverview reads the limits once, marks each record with them and folds
 * the records into strip columns; the resulting marks then feed NextMarked and PrevMarked. Table
 * steps yield a wanted row that may lie outside the table, so it has to go through ClampListStart
 * before use. SearchRange comes first in the time search, since SearchDates and ApplyTimeChoice
 * rely on its valid flag.
 */
#include "reports/uProtokollModel.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "data/uDaten.h"
#include "platform/uRound.h"

namespace vx {

// The ForceProt indices 0, 1 and 2 stand for leq, leqK and peak in that order.
TMarkLimits TMarkLimits::Of(const TDaten& d) {
  TMarkLimits l;
  l.leq = d.GetRealLeqLimit();
  l.leqK = d.GetRealLeqKLimit();
  l.peak = d.GetRealPeakLimit();
  l.forceLeq = d.ForceProt(0);
  l.forceLeqK = d.ForceProt(1);
  l.forcePeak = d.ForceProt(2);
  return l;
}

// A level exactly on its limit is not marked, only one above it. Clipping has no switch and marks
// the record whatever the force flags say.
std::int32_t MarkOf(const TSaveIT6& w, const TMarkLimits& l) {
  std::int32_t m = 0;
  if (l.forceLeq && w.leq > l.leq) m |= kMarkLeq;
  if (l.forceLeqK && w.LeqK > l.leqK) m |= kMarkLeqK;
  if (l.forcePeak && w.Peak > l.peak) m |= kMarkPeak;
  if (w.clipCount > 0) m |= kMarkClip;
  return m;
}

// Record id lands at id * f, rounded, with f chosen so that the last record falls on stripWidth.
// Five records on a strip of width 2 give f = 0.5 and the positions 0, 0, 1, 2, 2 (halves round to
// even), hence three columns.
TOverview BuildOverview(const TDaten& d, double stripWidth) {
  TOverview o;
  o.limits = TMarkLimits::Of(d);
  const int count = d.GetWerteAnzahl();
  o.marks.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
  const int n = count - 1;
  const double f = n > 0 ? stripWidth / n : 0.0;
  // Record 0 sits at position 0 and never opens a column itself, so the first one must exist
  // before the loop.
  if (n > 0) o.info.emplace_back();
  std::size_t i = 0;
  for (int id = 0; id < count; ++id) {
    const TSaveIT6 w = d.GetWert(id);
    const std::int32_t m = MarkOf(w, o.limits);
    o.marks[static_cast<std::size_t>(id)] = m;
    // A single record still gets its mark above, but there is no distance to spread it over, so
    // info stays empty.
    if (n <= 0) continue;
    const double b = std::nearbyint(id * f);
    // At most one column is opened per record, so i always indexes the last one. Five records on a
    // strip of width 100 give five columns, not one per pixel.
    if (static_cast<double>(i) < b) {
      o.info.emplace_back();
      ++i;
    }
    TInfo& e = o.info[i];
    e.leq = std::max(e.leq, w.leq);
    e.peak = std::max(e.peak, w.Peak);
    e.leqK = std::max(e.leqK, w.LeqK);
    e.mark |= m;
  }
  return o;
}

// The first loop leaves the run that from stands in, the second crosses the gap after it. With
// marks 0, 4, 4, 0, 1 and from = 1 they stop at rows 3 and 4, so the answer is 4.
int NextMarked(const std::vector<std::int32_t>& marks, int from) {
  const int last = static_cast<int>(marks.size()) - 1;
  if (last < 0) return 0;
  int r = std::clamp(from, 0, last);
  while (r < last && marks[r] != 0) ++r;
  while (r < last && marks[r] == 0) ++r;
  return r;
}

// The three loops leave the current run, cross the gap and walk through the run before it to the
// unmarked row in front. With marks 0, 0, 4, 4, 0, 1 and from = 5 they stop at 4, 3 and 1, and the
// row after that, 2, is returned.
int PrevMarked(const std::vector<std::int32_t>& marks, int from) {
  const int last = static_cast<int>(marks.size()) - 1;
  if (last < 0) return 0;
  int r = std::clamp(from, 0, last);
  while (r > 0 && marks[r] != 0) --r;
  while (r > 0 && marks[r] == 0) --r;
  while (r > 0 && marks[r] != 0) --r;
  return r > 0 ? r + 1 : 0;
}

int ClampListStart(int wanted, int count) {
  // Without records the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (count <= 0) return 0;
  return std::clamp(wanted, 0, count - 1);
}

// The search halves the span lo .. hi and so needs time stamps in ascending order. With rows at
// 10:00, 10:05 and 10:10, a search for 10:06 ends at row 2.
int RowAtTime(const TDaten& d, TDateTime t) {
  const int n = d.GetWerteAnzahl();
  if (n <= 0) return -1;
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const TDateTime ts = d.GetWert(mid).TimeStamp;
    // time stamps are compared to the millisecond; a time that is no date sorts first
    if (!IsCalendarTime(ts) || DateTimeToMs(ts) < DateTimeToMs(t))
      lo = mid + 1;
    else
      hi = mid;
  }
  // When all records lie before t, lo ends at n, one past the last row.
  return std::min(lo, n - 1);
}

// Row steps are plain arithmetic and may leave the table at either end. The hour steps need at
// least one record and a positive draw interval, otherwise the start row stays where it is.
int ListStepTarget(const TDaten& d, TListStep step, int listStart, int listSize) {
  const int count = d.GetWerteAnzahl();
  switch (step) {
    case TListStep::Start: return 0;
    case TListStep::Back: return listStart > 0 ? listStart - 1 : listStart;
    case TListStep::Forward: return listStart + 1;
    // Paging moves one row less than the view holds, so one row stays visible as a link: from row
    // 40 with 20 rows in view it goes to 21 or 59.
    case TListStep::PageBack: return listStart - (listSize - 1);
    case TListStep::PageForward: return listStart + (listSize - 1);
    case TListStep::End: return count - listSize + 1;
    default: break;
  }
  // hours: by the time stamp of the first row
  if (count <= 0 || d.GetDrawInterval() <= 0) return listStart;
  const TDateTime ts = d.GetWert(ClampListStart(listStart, count)).TimeStamp;
  // The target may lie up to an hour to either side, so both neighbours must be valid dates before
  // anything is converted.
  if (!IsCalendarTime(ts) || !IsCalendarTime(ts + 1.0 / 24) || !IsCalendarTime(ts - 1.0 / 24)) return listStart;
  const std::int64_t ms = DateTimeToMs(ts);
  const std::int64_t hourMs = 3600LL * 1000;
  // A negative ms leaves a negative remainder, hence the added day and the second remainder: -1
  // becomes 86399999, which is 3599999 ms into its hour.
  const std::int64_t dayMs = 86400LL * 1000;
  // milliseconds since the full hour of the local time of day
  const std::int64_t intoHour = ((ms % dayMs) + dayMs) % dayMs % hourMs;
  std::int64_t target = ms;
  switch (step) {
    // From 14:20 this hour gives 14:00 and the next hour 15:00; from 14:00 exactly they give 13:00
    // and 15:00.
    case TListStep::ThisHour: target = intoHour == 0 ? ms - hourMs : ms - intoHour; break;
    case TListStep::NextHour: target = ms - intoHour + hourMs; break;
    case TListStep::HourEarlier: target = ms - hourMs; break;
    case TListStep::HourLater: target = ms + hourMs; break;
    default: break;
  }
  const TDateTime first = d.GetWert(0).TimeStamp;
  if (IsCalendarTime(first) && target < DateTimeToMs(first)) return 0;
  return RowAtTime(d, MsToDateTime(target));
}

QString ClipText(std::int32_t clipCount) {
  // Below 480 samples (10 ms) the text gets finer milliseconds, below 4800 (100 ms) whole ones,
  // and from there on seconds. So 2400 samples read "50ms".
  if (clipCount <= 0) return NoValueText();
  const double t = clipCount / 48000.0;
  if (t < 0.01) return FormatFixed(1000 * t, 3, 1) + QStringLiteral("ms");
  if (t < 0.1) return QString::number(Round(1000 * t)) + QStringLiteral("ms");
  return FormatFixed(t, 4, 2) + QStringLiteral("s");
}

// 42 becomes "000042"; an id with more than six digits is not cut.
QString RecordIdText(std::int32_t id) { return QString::number(id).rightJustified(6, QLatin1Char('0')); }

QString ViewerCaption(const TDaten& d) {
  QString name = d.GetVeranstaltung();
  if (name.isEmpty()) name = d.GetORT();
  // A name that is only the "no value" text counts as missing too, and then the file name is taken
  // directly, without trying the location.
  if (name.isEmpty() || name.compare(NoValueText(), Qt::CaseInsensitive) == 0) name = d.GetSaveName();
  return FormatDateProgram(d.GetStartTime()) + QLatin1Char(' ') + name;
}

TTimeRange SearchRange(const TDaten& d) {
  TTimeRange r;
  r.start = d.GetStartTime();
  r.end = d.GetStopTime();
  const int n = d.GetWerteAnzahl();
  if (n > 0) {
    const TDateTime first = d.GetWert(0).TimeStamp;
    const TDateTime last = d.GetWert(n - 1).TimeStamp;
    // The header's start is kept if it is a date; the first record only stands in for a missing
    // one.
    if (!IsCalendarTime(r.start) && IsCalendarTime(first)) r.start = first;
    // A stop later than the last record is cut back to it and a missing one is replaced, while an
    // earlier stop stays as it is.
    if (IsCalendarTime(last) && (!IsCalendarTime(r.end) || r.end > last)) r.end = last;
  }
  r.valid = IsCalendarTime(r.start) && IsCalendarTime(r.end) && r.end >= r.start;
  if (r.valid && r.end < r.start) r.end = r.start;
  return r;
}

std::vector<TDateTime> SearchDates(const TTimeRange& r) {
  std::vector<TDateTime> dates;
  if (!r.valid) return dates;
  // The whole part of a TDateTime is the day, so a range from 22:00 to 02:00 the next day yields
  // two dates though it lasts only four hours.
  const double first = std::floor(r.start);
  const double last = std::floor(r.end);
  // at most a little over a year even for a range that no record bounds
  for (double day = first; day <= last && dates.size() < 400; day += 1.0) dates.push_back(day);
  return dates;
}

TDateTime ApplyTimeChoice(const TTimeRange& r, TDateTime timeOfDay, int dayOffset) {
  if (!r.valid) return r.start;
  // Only the fraction of timeOfDay counts, whatever date it carries. In a range from 22:00 to
  // 02:00, 01:00 with offset 1 is kept, but with offset 0 it lies before the start and becomes
  // 22:00.
  const double tod = timeOfDay - std::floor(timeOfDay);
  TDateTime t = std::floor(r.start) + dayOffset + tod;
  if (t < r.start) t = r.start;
  if (t > r.end) t = r.end;
  return t;
}

QString NoRecordsText() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Die Messung enthält keine Einzelwerte.")
                                        : QStringLiteral("The measurement holds no single values.");
}

QString ExportDoneText(const QString& file, int rows) {
  // The file name goes in last, so a percent sign in it cannot be taken for a placeholder.
  return GetUiLanguage() == kLangGerman ? QStringLiteral("%1 Zeilen exportiert nach:\r\n%2").arg(rows).arg(file)
                                        : QStringLiteral("%1 rows exported to:\r\n%2").arg(rows).arg(file);
}

QString ExportFailedText(const QString& file, const QString& error) {
  // Both texts go in with one arg call, so a "%2" inside the file name is not replaced by the
  // error text.
  return (GetUiLanguage() == kLangGerman ? QStringLiteral("Die Datei konnte nicht geschrieben werden:\r\n%1\r\n%2")
                                         : QStringLiteral("The file could not be written:\r\n%1\r\n%2"))
      .arg(file, error);
}

TCsvOutcome ExportCsv(TDaten& d, const TCsvChoice& c) {
  TCsvOutcome o;
  // Checked before SaveAsCSV so that a measurement without records is told apart from a save that
  // returns no rows, which counts as Kept.
  if (d.GetWerteAnzahl() <= 0) {
    o.kind = TCsvOutcome::NoRecords;
    return o;
  }
  try {
    o.rows = d.SaveAsCSV(c.file, c.separator, c.decimal, c.header, c.leq, c.leqK, c.peak);
    o.kind = o.rows > 0 ? TCsvOutcome::Written : TCsvOutcome::Kept;
  } catch (const std::exception& e) {
    o.kind = TCsvOutcome::Failed;
    o.error = QString::fromLocal8Bit(e.what());
  }
  return o;
}

}  // namespace vx
