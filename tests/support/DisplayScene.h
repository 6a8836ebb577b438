#pragma once
// Scenes for drawing the main window's displays and its level graph, shared by the tests that
// look at the pictures and the benchmarks that time them: one snapshot of results, one display
// frame, a measurement of one-second records, and the main window's graph colours.
#include <QImage>
#include <QRegion>
#include <QString>

#include <cmath>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "data/uDaten.h"
#include "display/uGrafik.h"
#include "display/uMainDisplay.h"
#include "platform/uDateTime.h"

namespace vx::test {

// Results of an evening concert at 21:14:05: Leq 96.3, short-term 99.6, projections, peaks.
inline TDisplaySnapshot SceneSnapshot(int lang) {
  TDisplaySnapshot s;
  s.hasResults = true;
  s.nks = 1;
  s.lang = lang;
  s.leq = 96.34;
  s.leqShare = 0.42;
  s.leqK = 99.6;
  s.leqKSeconds = 10;
  s.maxLeq = 97.1;
  s.maxLeqK = 101.2;
  s.maxLeqTime = EncodeDateTime(2026, 12, 12, 21, 3, 10, 0);
  s.maxLeqKTime = EncodeDateTime(2026, 12, 12, 20, 41, 55, 0);
  s.leq120 = 95.2;
  s.leqFull = 95.0;
  s.erwartungLeq = 97.8;
  s.erwartungLeqK = 99.1;
  s.rmsFast = 0.1;
  s.rmsSlow = 0.08;
  s.cPeak = 0.5;
  s.peakCorrection = 120;
  s.rmsOffset = 110;
  s.currentBlockPeak = 126.3;
  s.currentBlockPeakTime = EncodeDateTime(2026, 12, 12, 21, 10, 4, 0);
  s.maxPeak = 131.4;
  s.now = EncodeDateTime(2026, 12, 12, 21, 14, 5, 0);
  s.messDauer = 180;
  s.leqKLabel = LeqDurationText(1, 10, false, lang);
  return s;
}

// A running measurement since 20:00 with a level of -4 / -20 dBFS, 25 events, 5 closed blocks.
inline TMainDisplayFrame SceneFrame(int lang) {
  TMainDisplayFrame f;
  f.running = true;
  f.vu = {std::pow(10.0, -4 / 20.0), std::pow(10.0, -20 / 20.0), 0, 0};
  f.maxPeak = 131.4;
  f.maxPeakTime = EncodeDateTime(2026, 12, 12, 20, 58, 41, 0);
  f.startTime = EncodeDateTime(2026, 12, 12, 20, 0, 0, 0);
  f.statusTexts = {GetUiTextByLang(225, lang), QStringLiteral("PulseAudio: monitor"), QStringLiteral("127.0.0.1:8080")};
  for (int i = 0; i < 25; ++i)
    f.events.push_back(
        {f.startTime + i * 120 * kOneSecond, QStringLiteral("Event %1: LAeq above the warning level").arg(i + 1)});
  for (int i = 0; i < 5; ++i)
    f.blocks.push_back({f.startTime + (i + 1) * 1800 * kOneSecond, 95.1 + i * 0.9, 97.0 + i, 125.0 + i});
  f.eventName = QStringLiteral("Open-air concert");
  f.location = QStringLiteral("Mixing desk, 25 m from the stage");
  return f;
}

// One-second records from start with 15-minute Leq periods, the first closedBlocks of them closed
// as blocks: Leq climbs within each period (70..85 dB), short-term Leq 74..90, Peak 100..112.
inline void FillGraphMeasurement(TDaten& d, TDateTime start, int seconds, int closedBlocks) {
  d.SetStartTime(start);
  d.SetDrawInterval(1);
  d.SetGraGap(140);
  d.SetGraRange(100);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(900);
  d.SetLEQKurzDauer(60);
  for (int i = 0; i < seconds; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = AddSeconds(start, i + 1);
    const double inPeriod = ((i + 1) % 900) / 900.0;
    w.leq = 70 + 15 * std::sqrt(inPeriod);
    w.LeqK = 82 + 8 * std::sin(i / 97.0);
    w.Peak = 106 + 6 * std::sin(i / 23.0);
    d.AddWert(w);
  }
  for (int b = 0; b < closedBlocks; ++b) {
    TBlockDaten7 blk;
    blk.id = b;
    blk.start = AddSeconds(start, b * 900);
    blk.ende = AddSeconds(start, (b + 1) * 900);
    d.AddBlock(blk);
  }
}

// The pixels that differ between two pictures of a compose: all of them, and those outside the
// rectangles of the parts the compose reported as drawn.
struct TComposeChanges {
  int changed = 0, outside = 0;
};
inline TComposeChanges ComposeChanges(const QImage& before, const QImage& after, const TMainDisplay& d,
                                      unsigned drawn) {
  QRegion allowed;
  for (const TRect& r : d.PartRects(drawn)) allowed += QRect(r.Left, r.Top, r.Width(), r.Height());
  TComposeChanges c;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (after.pixel(x, y) != before.pixel(x, y)) {
        ++c.changed;
        if (!allowed.contains(QPoint(x, y))) ++c.outside;
      }
  return c;
}

// The main window's graph colours.
inline void MainWindowGraphColours(TLeqGrafik& g) {
  g.SetBackgroundColor(0xFF000000u);
  g.SetLabelColor(ColText);
  g.SetLEQcolor(0xFF0000);
  g.SetLEQKurzColor(0x00FF00);
  g.SetPeakColor(0x0000FF);
  g.SetLeqPColor(0x008000);
}

}  // namespace vx::test
