// Whole measurements through the measurement control: started by auto-start, fed through the
// sample rings with the calculation thread's tick at far more than real time, stopped at the
// planned end or by the user, saved and loaded back; the run markers and backups on disk while it
// runs; limit events with their WAV clip read back by Python's wave module.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <set>

#include "control_sim.h"
#include "data/uFileNames.h"
#include "mainwindow/uRunState.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vxsim;

namespace {

// 1 May 2026, 20:00:00 UTC, less one tick: the first tick after the start is the set-up, at a
// whole ten seconds.
constexpr std::int64_t kMay1At20 = 1777665600000LL;

std::int64_t Ms(TDateTime t) { return DateTimeToUnixMs(t); }

qint64 Size(const QString& folder, QLatin1StringView name) {
  const QString p = FileInFolder(folder, name);
  return QFileInfo::exists(p) ? QFileInfo(p).size() : -1;
}

// The values of the program's key as the file on disk holds them.
QString RegistryOnDisk(const test::TempRegistry& reg) { return QString::fromUtf8(vxtest::ReadAll(reg.Path())); }

}  // namespace

// Auto-start with the user's definition: whole-measurement Leq, limit 99, 2 minutes planned,
// ends directly, save interval 10 s. The program stops itself at the planned end and writes a file
// named by the automatic rule with its value records at consecutive multiples of 10 s.
TEST(MeasurementRun, CleanAutoStartRunWithTheUserDefinition) {
  TzGuard tz("UTC");
  test::TempRegistry reg;
  QTemporaryDir root;
  ControlSim sim(root.path(), kMay1At20 - ControlSim::kTickMs);
  sim.SetSchedule({{0, 90.0}});
  sim.einstell.SetMessDauer(2);
  TMeasurementOptions& o = sim.control.Options();
  o.autoStart = true;
  o.DoAutoFileName = true;
  o.sRecDir = sim.user;

  // the backups grow in the rhythm of the values: every second record (about 20 s apart)
  std::vector<std::pair<int, qint64>> growth;  // records stored, total bytes of both value files
  qint64 lastBytes = 0;
  bool markersSeen = false;
  sim.onStep = [&] {
    const qint64 w1 = std::max<qint64>(Size(sim.base, kWerteBackup1), 0);
    const qint64 w2 = std::max<qint64>(Size(sim.base, kWerteBackup2), 0);
    if (w1 + w2 != lastBytes) {
      growth.emplace_back(sim.mess.GetWerteAnzahl(), w1 + w2);
      lastBytes = w1 + w2;
    }
    if (sim.control.GetMessungLaeuft() && !markersSeen) {
      markersSeen = true;
      const QString disk = RegistryOnDisk(reg);
      EXPECT_TRUE(disk.contains(QStringLiteral("\"IamRunning\"=dword:00000001"))) << disk.toStdString();
      EXPECT_TRUE(disk.contains(QStringLiteral("\"Messung\"=dword:00000001")));
      EXPECT_TRUE(disk.contains(QStringLiteral("\"Laeuft\"=dword:00000001")));
      EXPECT_TRUE(disk.contains(QStringLiteral("\"Start\"=hex:")));
      EXPECT_EQ(ReadMeasurementState(-1), 1);
    }
  };

  sim.control.StartMeasurement();
  ASSERT_TRUE(sim.control.GetMessungLaeuft());
  EXPECT_EQ(sim.mess.GetVorschrift(), QStringLiteral("Own limits (Auto-Start)"));
  // the start wrote the header images and the strings, no value or block backups yet
  EXPECT_EQ(Size(sim.base, kDatenBackup1), 600);
  EXPECT_EQ(Size(sim.base, kDatenBackup2), 600);
  EXPECT_GT(Size(sim.base, kStringBackup), 0);
  EXPECT_EQ(Size(sim.base, kWerteBackup1), -1);
  EXPECT_EQ(Size(sim.base, kBlockBackup1), -1);

  sim.RunUntilEnded(300);
  EXPECT_TRUE(markersSeen);
  ASSERT_FALSE(sim.control.IsMeasurementOpen());
  EXPECT_EQ(sim.endDialogs, 0);
  EXPECT_EQ(sim.control.FinishCount(), 1);
  // stopped at the first record at or after the planned end: 20:02:00
  EXPECT_NEAR(sim.SecondsSinceStart(), 120.05, 0.03);

  // the automatic name: the folder, "VXReport_", the start's stamp
  const QString file = QDir(sim.user).filePath(QStringLiteral("VXReport_2026-05-01_19-59-59.vxm"));
  ASSERT_TRUE(QFileInfo::exists(file)) << sim.mess.GetSaveName().toStdString();
  TDaten loaded;
  ASSERT_EQ(loaded.LoadFromFile(file, kLoadAll), kLoadOk);
  const int n = loaded.GetWerteAnzahl();
  // Twelve records in the two minutes (20:00:10 .. 20:02:00, the start at a whole ten seconds),
  // the last of them reached the queue behind the planned-end code, and the record the thread
  // makes at the stop, stamped at the stop (the header's stop time): 13.
  EXPECT_EQ(n, 13);
  for (int i = 0; i < n; ++i) {
    const TSaveIT6 w = loaded.GetWert(i);
    EXPECT_EQ(Ms(w.TimeStamp), i < n - 1 ? kMay1At20 + (i + 1) * 10000LL : Ms(loaded.GetStopTime())) << i;
    if (i < n - 1) {
      EXPECT_NEAR(w.leq, 90.0, 0.05) << i;
    }
  }
  // the stop appended one closing block (the display copy shows it); a file without fixed
  // intervals keeps no blocks, but its stop time is that block's end
  ASSERT_EQ(sim.anzeige.GetNumBlocks(), 1);
  TBlockDaten7 b;
  ASSERT_TRUE(sim.anzeige.GetBlock(0, b));
  EXPECT_NEAR(b.leq, 90.0, 0.05);
  EXPECT_EQ(Ms(b.start), kMay1At20 - ControlSim::kTickMs);
  EXPECT_EQ(Ms(b.ende), kMay1At20 + 120000LL + ControlSim::kTickMs);
  EXPECT_EQ(loaded.GetNumBlocks(), 0);
  EXPECT_EQ(Ms(loaded.GetStopTime()), Ms(b.ende));
  EXPECT_EQ(loaded.GetSmsCount(), 0);

  // values reached the backups with every second record only
  ASSERT_FALSE(growth.empty());
  for (const auto& [records, bytes] : growth) {
    EXPECT_EQ(records % 2, 0) << records;
    EXPECT_EQ(bytes % kSaveIT6Size, 0);
  }
  EXPECT_EQ(growth.front(), std::make_pair(2, qint64{2 * kSaveIT6Size}));

  // after the stop the markers are cleared, the backups stay
  const QString disk = RegistryOnDisk(reg);
  EXPECT_TRUE(disk.contains(QStringLiteral("\"Messung\"=dword:00000000")));
  EXPECT_TRUE(disk.contains(QStringLiteral("\"Laeuft\"=dword:00000000")));
  EXPECT_FALSE(IsMeasurementPending(sim.base));
  EXPECT_GT(Size(sim.base, kWerteBackup1), 0);
}

// Fixed intervals of 60 s: a block ends at each full minute; the user's stop closes the last,
// partial block and the end dialog lets the user give a password.
TEST(MeasurementRun, FixedIntervalsEndAtEachFullMinute) {
  TzGuard tz("UTC");
  test::TempRegistry reg;
  QTemporaryDir root;
  ControlSim sim(root.path(), kMay1At20 + 17000);
  sim.SetSchedule({{0, 88.0}, {70, 92.0}});
  TMeasurementOptions& o = sim.control.Options();
  o.DoFileName = true;
  o.sRecFileName = QDir(sim.user).filePath(QStringLiteral("Intervals.vxm"));
  o.allowPW = true;
  auto p = UserPreset(60);
  p.endDirect = false;
  sim.control.SetCurrentPreset(p);

  sim.control.StartMeasurement();
  ASSERT_TRUE(sim.control.GetMessungLaeuft());
  sim.RunFor(200);  // until 20:03:37
  EXPECT_EQ(sim.mess.GetNumBlocks(), 3);
  sim.control.StopMessung(kStopUser);  // confirmed by the script
  ASSERT_TRUE(sim.control.EndDialogOpen());
  EXPECT_EQ(ReadMeasurementState(-1), 2);
  sim.endDialog->logic.SetPasswords(QStringLiteral("Secret1"), QStringLiteral("Secret1"));
  ASSERT_TRUE(sim.endDialog->logic.DoneVisible());
  sim.PostCommand(295, 0);
  sim.DispatchAll();
  EXPECT_FALSE(sim.control.IsMeasurementOpen());
  EXPECT_EQ(sim.endDialog->released, 1);
  EXPECT_EQ(ReadMeasurementState(-1), 0);

  struct Pw : TDatenQuestions {
    std::optional<QString> AskPassword(const QString&) override { return QStringLiteral("Secret1"); }
  };
  TDaten loaded;
  loaded.SetQuestions(std::make_shared<Pw>());
  ASSERT_EQ(loaded.LoadFromFile(o.sRecFileName, kLoadAll), kLoadOk);
  ASSERT_EQ(loaded.GetNumBlocks(), 4);
  for (int i = 0; i < 3; ++i) {
    TBlockDaten7 b;
    ASSERT_TRUE(loaded.GetBlock(i, b));
    // at the full minute, in the tick that passes it
    EXPECT_GE(Ms(b.ende), kMay1At20 + (i + 1) * 60000LL) << i;
    EXPECT_LE(Ms(b.ende), kMay1At20 + (i + 1) * 60000LL + ControlSim::kTickMs) << i;
  }
  TBlockDaten7 last;
  ASSERT_TRUE(loaded.GetBlock(3, last));
  EXPECT_NEAR(static_cast<double>(Ms(last.start)), static_cast<double>(kMay1At20 + 180000LL), ControlSim::kTickMs);
  // a period's Leq is its energy over the whole period: the partial one shows its share
  const double seconds = (Ms(last.ende) - Ms(last.start)) / 1000.0;
  EXPECT_NEAR(last.leq, 92.0 + 10.0 * std::log10(seconds / 60.0), 0.05);
  EXPECT_EQ(Ms(loaded.GetStopTime()), Ms(last.ende));
}

// A limit exceedance makes its event and a WAV clip beside the measurement file; a second
// exceedance while the clip runs extends it. The clip read by Python's wave module holds the raw
// samples within one quantisation step, the pre-trigger seconds included.
TEST(MeasurementRun, ExceedanceMakesEventAndClipExtendedByASecond) {
  TzGuard tz("UTC");
  test::TempRegistry reg;
  QTemporaryDir root;
  ControlSim sim(root.path(), kMay1At20);
  auto p = UserPreset(-2);
  p.messungen[2].Rot = 100;  // LCpeak limit 100: a 105-dB tone (peak 108) exceeds it
  p.messungen[2].Gelb = 98;
  sim.control.SetCurrentPreset(p);
  // the peak holds its highest value for a while, so its state falls back some seconds later
  sim.SetSchedule({{0, 85.0}, {20, 105.0}, {21, 85.0}, {30, 105.0}, {30.5, 85.0}});
  sim.keepSamples = true;
  TMeasurementOptions& o = sim.control.Options();
  o.DoFileName = true;
  o.sRecFileName = QDir(sim.user).filePath(QStringLiteral("Show.vxm"));
  o.recRecordP = true;
  o.recVor = 2;
  o.recNach = 10;
  o.recMax = 30;

  sim.control.StartMeasurement();
  ASSERT_TRUE(sim.control.GetMessungLaeuft());
  sim.RunFor(22);
  ASSERT_TRUE(sim.control.Recorder());
  const std::int64_t clipStart = sim.clipBeginSample - 2 * 48000;
  sim.RunFor(31);
  EXPECT_FALSE(sim.control.Recorder()) << "the clip ended and told the control";
  EXPECT_EQ(sim.control.RecId(), 1) << "the second exceedance extended the first clip";
  sim.control.StopMessung(kStopUser);
  EXPECT_FALSE(sim.control.IsMeasurementOpen());

  const QString wav = QDir(sim.user).filePath(QStringLiteral("Show_REC_1.WAV"));
  ASSERT_TRUE(QFileInfo::exists(wav));
  EXPECT_FALSE(QFileInfo::exists(QDir(sim.user).filePath(QStringLiteral("Show_REC_2.WAV"))));

  TDaten loaded;
  ASSERT_EQ(loaded.LoadFromFile(o.sRecFileName, kLoadAll), kLoadOk);
  std::vector<QString> events;
  for (int i = 0; i < loaded.GetSmsCount(); ++i) events.push_back(loaded.GetSms(i).meldung);
  const QString peak = loaded.GetPeakLabel();
  EXPECT_EQ(events, (std::vector<QString>{"Exceed " + peak, wav.right(100), "Fall below " + peak, "Exceed " + peak,
                                          "Fall below " + peak}));
  EXPECT_EQ(sim.balloons.size(), 2u);

  // the clip: from 2 s before the first exceedance to 10 s after the last fall below (and at
  // most one 250-ms pass more)
  const double lastFall = (Ms(loaded.GetSms(4).zeitpunkt) - kMay1At20) / 1000.0;
  const QJsonObject w = [&] {
    std::vector<double> expected(sim.samples.begin() + clipStart, sim.samples.end());
    const QString raw = root.filePath(QStringLiteral("expected.f64"));
    vxtest::WriteAll(raw, QByteArray(reinterpret_cast<const char*>(expected.data()),
                                     static_cast<qsizetype>(expected.size() * sizeof(double))));
    const vxtest::TPythonRun r = vxtest::RunPythonScript(QStringLiteral("audio/wav_check.py"), {wav, raw});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
  }();
  EXPECT_EQ(w["channels"].toInt(), 1);
  EXPECT_EQ(w["sampwidth"].toInt(), 2);
  EXPECT_EQ(w["rate"].toInt(), 48000);
  EXPECT_EQ(w["riff_size"].toInt(), w["file_size"].toInt() - 8);
  EXPECT_LE(w["max_step_diff"].toDouble(), 1.0);
  const double seconds = w["frames"].toInt() / 48000.0;
  const double triggerAt = static_cast<double>(sim.clipBeginSample) / 48000.0;
  EXPECT_GE(seconds, 2.0 + (lastFall - triggerAt) + 10.0);
  EXPECT_LE(seconds, 2.0 + (lastFall - triggerAt) + 10.0 + 0.6);
  const QJsonObject info = w["info"].toObject();
  EXPECT_EQ(info["INAM"].toObject()["text"].toString(), "Open Air");
  EXPECT_EQ(info["ITRK"].toObject()["text"].toString(), "1");
  // the pre-trigger: two seconds of the 85-dB tone before the 105-dB burst
  EXPECT_LT(std::abs(w["first"].toArray()[1].toInt()), 300);
}
