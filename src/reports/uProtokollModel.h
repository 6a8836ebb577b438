#pragma once
// The protocol viewer's logic without a window: the marks of the value records and the overview
// strip built once per load, the navigation targets of the single-value table (all looked up by
// time stamp, so gaps in the records never shift a time), the texts of the table, the
// auto-repeat of the step buttons, the rules of the CSV export and time-search dialogs, and the
// CSV export with its outcome.
#include <QString>

#include <cstdint>
#include <vector>

#include "platform/uDateTime.h"

namespace vx {

class TDaten;
struct TSaveIT6;

// Mark bits of a value record.
inline constexpr std::int32_t kMarkLeq = 1;
inline constexpr std::int32_t kMarkLeqK = 2;
inline constexpr std::int32_t kMarkPeak = 4;
inline constexpr std::int32_t kMarkClip = 8;

// One column of the overview strip: the highest levels and the OR of the marks of the records
// that fall on it.
struct TInfo {
  double leq = 0;
  double peak = 0;
  double leqK = 0;
  std::int32_t mark = 0;
};

// The limits that mark a record; a quantity whose protocol is not forced never marks.
struct TMarkLimits {
  double leq = 0, leqK = 0, peak = 0;
  bool forceLeq = false, forceLeqK = false, forcePeak = false;
  static TMarkLimits Of(const TDaten& d);
};

std::int32_t MarkOf(const TSaveIT6& w, const TMarkLimits& limits);

struct TOverview {
  std::vector<std::int32_t> marks;  // one per record
  std::vector<TInfo> info;          // one per strip column; empty for fewer than two records
  TMarkLimits limits;
};

// Marks every record and sums the records up into columns of a strip stripWidth pixels wide
// (at most one new column per record).
TOverview BuildOverview(const TDaten& d, double stripWidth);

// The first row of the next run of marked records after the run at from (or the last row).
int NextMarked(const std::vector<std::int32_t>& marks, int from);
// The first row of the run of marked records before the one at from (or row 0).
int PrevMarked(const std::vector<std::int32_t>& marks, int from);

// A wanted first row kept inside 0 .. count - 1 (0 without records).
int ClampListStart(int wanted, int count);

// The first record whose time stamp is at or after t (binary search over the time stamps); the
// last record when all lie before t; -1 without records.
int RowAtTime(const TDaten& d, TDateTime t);

// Steps of the table navigation.
enum class TListStep { Start, Back, Forward, PageBack, PageForward, End, ThisHour, NextHour, HourEarlier, HourLater };
// The wanted first row after a step from listStart with listSize rows in view (not yet clamped).
// The hour steps look their row up by time stamp; "this hour" on a full hour goes back one hour.
int ListStepTarget(const TDaten& d, TListStep step, int listStart, int listSize);

// The clipping cell: "---" without clipped samples, else the clipped time at 48 kHz as ms or s.
QString ClipText(std::int32_t clipCount);
// The record id padded to six digits.
QString RecordIdText(std::int32_t id);
// The window caption: the start date, a blank and the event name (else the location, else the
// file's own path).
QString ViewerCaption(const TDaten& d);

// The auto-repeat of the step buttons: Start gives the first interval; each Tick counts and
// gives the next one (500 ms, then 15 at 125 ms, then 65 ms).
class TAutoRepeat {
 public:
  int Start() {
    speedCounter_ = 0;
    return 500;
  }
  int Tick() {
    ++speedCounter_;
    return speedCounter_ <= 15 ? 125 : 65;
  }
  int Count() const { return speedCounter_; }

 private:
  int speedCounter_ = 0;
};

// ---- time search ----
// The range the time search offers: the measurement's start to its stop, the stop bounded by
// the last record's time (a damaged stop far in the future offers no days without records).
struct TTimeRange {
  TDateTime start = 0, end = 0;
  bool valid = false;  // both are dates and end is not before start
};
TTimeRange SearchRange(const TDaten& d);
// The dates (midnights) of the days the range touches, the start's day first.
std::vector<TDateTime> SearchDates(const TTimeRange& r);
// The time of day of timeOfDay placed on day dayOffset after the start's day, clamped to the
// range.
TDateTime ApplyTimeChoice(const TTimeRange& r, TDateTime timeOfDay, int dayOffset);

// ---- CSV export ----
struct TCsvChoice {
  QString file;
  QChar separator = QLatin1Char(',');
  QChar decimal = QLatin1Char('.');
  bool header = false;
  bool leq = false, leqK = false, peak = false;
};
// The decimal-mark list is offered only when the separator is not the comma.
inline bool DecimalChoiceEnabled(QChar separator) { return separator != QLatin1Char(','); }
// Export can start with a file name longer than three characters and at least one quantity.
inline bool ExportAllowed(const TCsvChoice& c) { return c.file.size() > 3 && (c.leq || c.leqK || c.peak); }

struct TCsvOutcome {
  enum Kind { Written, NoRecords, Kept, Failed } kind = Failed;
  int rows = 0;
  QString error;
};
// What the export tells the user: no records to export, the rows written to a file, a file
// that could not be written.
QString NoRecordsText();
QString ExportDoneText(const QString& file, int rows);
QString ExportFailedText(const QString& file, const QString& error);
// Writes the value records with the choice (asking before replacing a file, through the
// measurement's message hook) and says how it went; never raises.
TCsvOutcome ExportCsv(TDaten& d, const TCsvChoice& c);

}  // namespace vx
