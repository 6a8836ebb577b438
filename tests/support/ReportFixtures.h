#pragma once
// Small measurements for the protocol tests: F1 (the DIN definition, 23:00 to 00:30 across
// midnight, three 30-minute blocks) and F2 (12 records at 60 s across midnight, limit 99.05).
#include <QString>

#include "data/uDaten.h"
#include "platform/uDateTime.h"

namespace vx::test {

inline TDateTime ReportAt(int day, int h, int m, int s) { return EncodeDateTime(2026, 6, day, h, m, s, 0); }

// The DIN definition: LAeq 30 min limited (99 dB), LAeq 5 min informative, LCpeak limited (135 dB).
inline void SetDinDefinition(TDaten& d) {
  d.SetFilter(0, 1);
  d.SetFilter(1, 1);
  d.SetFilter(2, 2);
  d.SetLEQDauer(1800);
  d.SetLEQKurzDauer(300);
  d.SetPeakWerte(2);
  d.SetMaxLEQ(99);
  d.SetMaxLeqK(99);
  d.SetMaxPeak(135);
  d.SetProtStatus(2, 1, 2);
  d.SetNKS(1);
}

inline void FillF1(TDaten& d) {
  SetDinDefinition(d);
  d.SetVeranstaltung(QStringLiteral("Summer Night"));
  d.SetLocationText(QStringLiteral("Open-air stage"));
  d.SetAdresse(QStringLiteral("Park Road 1"));
  d.SetPLZ(QStringLiteral("12345"));
  d.SetORT(QStringLiteral("Riverside"));
  d.SetVeranstalter(QStringLiteral("City Events Ltd"));
  d.SetZeitraum(QStringLiteral("23:00 - 00:30"));
  d.SetMessFirma(QStringLiteral("Sound Control"));
  d.SetUnterzeichner(QStringLiteral("Alex Meyer"));
  d.SetPAKontakt(QStringLiteral("alex@example.org"));
  d.SetPATeam(QStringLiteral("FoH crew"));
  d.SetPAText(QStringLiteral("Line array, FoH 30 m"));
  d.SetSoundCard(QStringLiteral("USB interface"));
  d.SetRechMax(140.2);
  d.SetHinweisText(QStringLiteral("No remarks."));
  d.SetLimitText(QStringLiteral("Limiter on the master bus"));
  d.SetSaveName(QStringLiteral("/tmp/SummerNight.VXM"));
  d.SetVXVersion(0x0001000200030004LL);
  d.SetStartTime(ReportAt(12, 23, 0, 0));
  d.SetStopTime(ReportAt(13, 0, 30, 0));
  d.SetKorrArt(1);
  d.SetKorrVal(1, -1.5);
  d.SetKorrVal(2, 0.0);
  d.SetLEQmax(100.38, ReportAt(13, 0, 0, 0));
  d.SetLEQKmax(103.2, ReportAt(12, 23, 47, 10));
  d.SetPeakMax(136.02, ReportAt(12, 23, 41, 5));
  struct B {
    double leq, leqK, peak;
    int clips;
    const char* remark;
  } blocks[] = {
      {97.64, 100.6, 128.27, 0, "---"}, {100.38, 103.2, 136.02, 4800, "Delta: 3.1%"}, {96.43, 99.8, 0, 48000, ""}};
  for (int i = 0; i < 3; ++i) {
    TBlockDaten7 b;
    b.id = i;
    b.start = ReportAt(12, 23, 0, 0) + i * 30 * kOneMinute;
    b.ende = b.start + 30 * kOneMinute;
    b.leq = blocks[i].leq;
    b.leqK = blocks[i].leqK;
    b.dBCMax = blocks[i].peak;
    b.clipCount = blocks[i].clips;
    b.remark.Assign(QString::fromLatin1(blocks[i].remark));
    d.AddBlock(b);
  }
  for (int i = 0; i < 90; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = ReportAt(12, 23, 1, 0) + i * kOneMinute;
    w.leq = 95 + (i % 7) * 0.5;
    w.LeqK = 96 + (i % 5);
    w.Peak = 120 + (i % 11);
    d.AddWert(w);
  }
}

// 12 records at 60 s from 23:54 (record 6 ends at midnight): records 3-5 above the Leq limit,
// record 2 exactly at it, record 7 above the peak limit (135.1).
inline void FillF2(TDaten& d) {
  SetDinDefinition(d);
  d.SetVeranstaltung(QStringLiteral("Late Show"));
  d.SetSaveName(QStringLiteral("/tmp/LateShow.VXM"));
  d.SetUnterzeichner(QStringLiteral("Alex Meyer"));
  d.SetStartTime(ReportAt(12, 23, 54, 0));
  const double leq[12] = {95, 96, 99.05, 99.5, 100.2, 99.9, 97, 96, 95, 94, 93, 92};
  for (int i = 0; i < 12; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = ReportAt(12, 23, 54, 0) + i * kOneMinute;
    w.leq = leq[i];
    w.LeqK = leq[i] + 1;
    w.Peak = i == 7 ? 135.1 : 120;
    w.clipCount = i == 7 ? 400 : 0;
    d.AddWert(w);
  }
}

// The F2 measurement as a file, stopped at 00:06; whether it was written.
inline bool WriteF2File(const QString& file) {
  TDaten d;
  FillF2(d);
  d.SetSaveName(file);
  d.SetStopTime(ReportAt(13, 0, 6, 0));
  return d.SaveToFile(file, QString());
}

}  // namespace vx::test
