/*
 * Turns times, level ranges and pixel scales into grid lines, clock labels and legend slots,
 * leaving the drawing to the callers. A step comes first: GraphTimeGridStep yields the records
 * between lines, and the two time-grid builders take it as g and walk k * g + e records to the
 * right until they pass the plot. The screen builder also decides which labels are shown, while
 * the print builder leaves that to PlanPrint. The only state kept between calls is the last label
 * edge in TAxisLabelSpacing, so labels must be offered to it from left to right.
 */
#include "display/uGrafikAxes.h"

#include <algorithm>
#include <cmath>

#include "platform/uRound.h"

namespace vx {

double GraphTimeGridStep(double f, int a) {
  if (a <= 0) return 60.0;
  // Without a positive pixel width no multiplier ever reaches 50 pixels: keep the first one.
  if (!(f > 0)) return 60.0 / a;
  static constexpr int kMultipliers[] = {1, 2, 5, 10, 15, 30, 60, 120, 240};
  double c = 1;
  std::size_t idx = 0;
  double step = 60.0 * c / a;
  while (f * step < 50.0) {
    ++idx;
    // Past the end of the table the multiplier doubles, so the loop ends for any positive f. With
    // f = 1 and a = 60, 30 minutes give 30 pixels, too few, and 60 minutes give 60, so the step is
    // 60 records.
    c = idx < std::size(kMultipliers) ? kMultipliers[idx] : c * 2;
    step = 60.0 * c / a;
  }
  return step;
}

int GraphDbGridStep(int range) {
  if (range == 40 || range == 60) return 10;
  if (range == 120 || range == 140) return 25;
  return 20;
}

int GraphDrawRange(int storedRange) {
  if (storedRange < 21) return 80;
  if (storedRange > kMaxGraphRange) return kMaxGraphRange;
  return storedRange;
}

TDateTime AddSeconds(TDateTime t, std::int64_t seconds) { return MsToDateTime(DateTimeToMs(t) + seconds * 1000); }

std::int64_t WholeSecondsBetween(TDateTime a, TDateTime b) { return (DateTimeToMs(b) - DateTimeToMs(a)) / 1000; }

TDateTime ClearMs(TDateTime t) {
  const std::int64_t ms = DateTimeToMs(t);
  // The double remainder rounds down for negative values too: -1 ms becomes -1000, not 0.
  return MsToDateTime(ms - ((ms % 1000) + 1000) % 1000);
}

TDateTime GraphGridAlignedStart(TDateTime start, int interval) {
  int h, mi, se, ms;
  DecodeTime(start, h, mi, se, ms);
  const TDateTime t = ClearMs(start);
  int s = mi * 60 + se;
  if (s > 0 && interval > 0) {
    // Only minutes and seconds are snapped, so the hour never changes: 10:07:30 with an interval
    // of 300 has s = 450, cut to 300, giving 10:05:00.
    s = (s / interval) * interval;
    return AddSeconds(t, static_cast<std::int64_t>(s) - (mi * 60 + se));
  }
  return t;
}

namespace {

QString DbLabel(int gap, int s, int k) { return QString::number(Round(gap - s * (k + 0.5))) + QStringLiteral("dB"); }

}  // namespace

std::vector<TDbGridLine> DbGridLinesDirect(int top, int bottom, int gap, int range, double p) {
  std::vector<TDbGridLine> lines;
  const int s = GraphDbGridStep(range);
  if (!(s * p >= 1.0)) return lines;  // no room for a grid (also a plot without height)
  int y = Round32(s * 0.5 * p + top);
  const int step = Round32(s * p);
  for (int k = 0; y < bottom; ++k, y += step) lines.push_back({y, DbLabel(gap, s, k)});
  return lines;
}

std::vector<TDbGridLine> DbGridLinesPrint(int top, int bottom, int gap, int range, double p) {
  std::vector<TDbGridLine> lines;
  const int s = GraphDbGridStep(range);
  if (!(s * p >= 1.0)) return lines;  // Round(y + s*p) would stall for s*p <= 0.5
  int y = Round32(p * s * 0.5 + top);
  for (int k = 0; y < bottom; ++k) {
    lines.push_back({y, DbLabel(gap, s, k)});
    y = Round32(y + s * p);
  }
  return lines;
}

QString TimeGridLabel(TDateTime t) {
  int h, m, s, ms;
  DecodeTime(t, h, m, s, ms);
  QString text = QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
  if (s != 0) text += QStringLiteral(":%1").arg(s, 2, 10, QLatin1Char('0'));
  return text;
}

bool TAxisLabelSpacing::Take(double x, double width) {
  // 0.6 is half the width plus the tenth kept clear. With the last edge at 100 and a width of 30,
  // x must exceed 118. A refused label leaves lastRight_ as it was.
  if (!(x - 0.6 * width > lastRight_)) return false;
  lastRight_ = Round(x + width / 2);
  return true;
}

std::vector<TTimeGridLine> TimeGridLinesDirect(const TTimeGridInput& in, const TTextMeasure& measure) {
  std::vector<TTimeGridLine> lines;
  if (in.W < 1 || !(in.f > 0) || !(in.g > 0) || in.a < 1) return lines;
  const std::int64_t G = Round(in.a * in.g);
  TDateTime T = in.start;
  double e = 0;
  if (!in.block) {
    // The interval (seconds) is used as a count of minutes here, so that with one pixel per
    // record the first grid line falls on a multiple of the grid step.
    int h, mi, se, ms;
    DecodeTime(in.start, h, mi, se, ms);
    T = AddSeconds(ClearMs(in.start), -static_cast<std::int64_t>(se));
    T = AddSeconds(T, static_cast<std::int64_t>((mi / in.a) * in.a - mi) * 60);
    // e is the distance in records from the start to the first grid time. For 10:07:30 with a = 60
    // and g = 30, T is 10:00:00 and G is 1800, so e = (1800 - 450) / 60 = 22.5 and the first label
    // is 10:30.
    e = static_cast<double>(G - WholeSecondsBetween(T, in.start)) / in.a;
    T = AddSeconds(T, G);
  }
  // Starting at 0 keeps the first label clear of the plot's left edge, so the block mode line at x
  // = 0 gets no label.
  TAxisLabelSpacing spacing(0);
  for (int k = 0;; ++k) {
    const double x = (k * in.g + e) * in.f;
    if (!(x < in.W + 3)) break;
    const int xr = Round32(x);
    // e can be negative: a start of 10:47 with a = 60 and g = 30 puts 10:30 at -17 records. Such a
    // line is dropped, but T still advances below, so the next line at 13 records correctly reads
    // 11:00.
    if (xr >= 0) {
      TTimeGridLine line;
      line.x = xr;
      line.label = TimeGridLabel(T);
      const double lw = measure ? measure(line.label).w : 0.0;
      line.labelLeft = Round32(xr - lw / 2);
      const bool fits = in.labelLimit <= 0 || Round(x + lw / 2) <= in.labelLimit;
      // The limit is tested before Take, because a label that Take accepts claims its room even if
      // it is not written.
      line.labelShown = fits && spacing.Take(x, lw);
      lines.push_back(std::move(line));
    }
    T = AddSeconds(T, G);
  }
  return lines;
}

std::vector<TPrintTimeLine> TimeGridLinesPrint(const TPrintTimeInput& in) {
  std::vector<TPrintTimeLine> lines;
  if (in.W < 1 || !(in.f > 0) || !(in.g > 0) || in.a < 1) return lines;
  int h, mi, se, ms;
  DecodeTime(in.t0, h, mi, se, ms);
  int secs = h * 3600 + mi * 60 + se;
  if (in.firstIsZero) {
    // PlanPrint passes the time of record 1 when the drawing starts at record 0 and there are two
    // or more records, so one interval back is the time of record 0. 00:00:30 less 60 seconds
    // becomes 23:59:30.
    secs -= in.a;
    while (secs < 0) secs += 86400;  // borrowed from the previous day
    h = secs / 3600;
    mi = (secs / 60) % 60;
    se = secs % 60;
  }
  const std::int64_t G = Round(in.a * in.g);
  int labelHour = h;  // not wrapped at 24 here, so that the offset below never runs backwards
  int labelMin = mi;
  double e = 0;
  if (in.block) {
    labelMin = in.m >= 1 ? (mi / in.m) * in.m : mi;
  } else {
    // The rounder clock times are tried first within one grid step of the start. From 23:50 with G
    // = 1800 the hour changes to 24, so the label is minute 0 and e is 600 / a; the hour is
    // wrapped only after e is known.
    const std::int64_t later = secs + G;
    const int h2 = static_cast<int>(later / 3600);
    const int mi2 = static_cast<int>((later / 60) % 60);
    const int se2 = static_cast<int>(later % 60);
    labelHour = h2;
    auto firstBetween = [&](int from, int to, int by) {
      for (int v = from; v <= to; v += by)
        if (mi < v && v < mi2) return v;
      return -1;
    };
    if (h2 != h) {
      labelMin = 0;
    } else if (mi < 30 && mi2 >= 31) {
      labelMin = 30;
    } else if (mi < 15 && mi2 >= 16) {
      labelMin = 15;
    } else if (mi < 45 && mi2 >= 46) {
      labelMin = 45;
    } else if (const int v10 = firstBetween(10, 50, 10); v10 >= 0) {
      labelMin = v10;
    } else if (const int v5 = firstBetween(5, 55, 5); v5 >= 0) {
      labelMin = v5;
    } else {
      labelHour = h;
      // No multiple of five minutes lies strictly inside the step. With G in whole minutes, a
      // start on a full minute keeps that minute and any other takes the next: 10:07:30 with G =
      // 60 gives 10:08.
      labelMin = mi + (se2 >= 1 ? 1 : 0);
      if (labelMin >= 60) {
        labelMin -= 60;
        ++labelHour;
      }
    }
    e = static_cast<double>((labelHour - h) * 3600 + (labelMin - mi) * 60 - se) / in.a;
  }
  // Labels advance by whole minutes. PlanPrint doubles g until a * g reaches 60, which keeps this
  // at 1 or more; a step of 0 would repeat the same label.
  const int minuteStep = Round32(in.a * in.g / 60.0);
  labelHour %= 24;
  for (int k = 0;; ++k) {
    const double xr = (k * in.g + e) * in.f;
    if (!(xr < in.W + 3)) break;
    const int x = Round32(xr);
    if (x >= 0)
      lines.push_back(
          {x, QStringLiteral("%1:%2").arg(labelHour, 2, 10, QLatin1Char('0')).arg(labelMin, 2, 10, QLatin1Char('0'))});
    labelMin += minuteStep;
    labelHour = (labelHour + labelMin / 60) % 24;
    labelMin %= 60;
  }
  return lines;
}

std::vector<TLegendSlot> PlaceLegend(const std::vector<double>& widths, double left, double right,
                                     const TLegendSpacing& full, const TLegendSpacing& compact) {
  std::vector<TLegendSlot> places(widths.size());
  // One pass with a spacing; true when every label ends within right.
  auto place = [&](const TLegendSpacing& sp, bool wrap) {
    bool fits = true;
    double x = left;
    int row = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const double w = widths[i];
      // The test x > left keeps an entry that is too wide even for an empty row from wrapping
      // again and leaving that row blank.
      if (wrap && x > left && x + sp.line + sp.lineGap + w > right) {
        ++row;
        x = left;
      }
      double line = sp.line;
      // The line gives up just enough for the label to end at right, but keeps at least half its
      // length. With 100 units of room, a label of 75, a line of 30 and a gap of 5, it becomes 20.
      if (x == left && x + line + sp.lineGap + w > right) line = std::max(sp.line / 2, right - left - sp.lineGap - w);
      TLegendSlot& s = places[i];
      s.row = row;
      s.lineX1 = x;
      s.lineX2 = x + line;
      s.textX = static_cast<double>(Round(x + line + sp.lineGap));
      if (s.textX + w > right) fits = false;
      x = s.textX + w + static_cast<double>(Round(sp.entryGap));
    }
    return fits;
  };
  // The second pass overwrites every slot of the first. Its result is not needed, since a label
  // too wide for a row still gets its place and may reach past right.
  if (!place(full, false)) place(compact, true);
  return places;
}

}  // namespace vx
