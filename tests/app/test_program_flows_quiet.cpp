// A measurement whose input goes quiet, tried on the real program with a tone fed through the
// pipe source of a PulseAudio server of the test's own: the writer pauses (the source then
// delivers nothing, as a stalled server or a capture that lost its device), or the server is
// killed, and the person stops the measurement. What the file holds afterwards is read back
// through the program's own loader and compared with the Leq that numpy computes of the very
// samples fed; the level meter is read through the test channel while nothing arrives. The peaks
// of a measurement started while a tone plays, and of the first record after a gap in the input,
// are compared with the C-weighted peak that scipy computes of the samples fed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/Wait.h"

namespace {

using vxtest::ClearOfTheHalfHour;
using vxtest::Do;
using vxtest::Field;
using vxtest::Program;
using vxtest::StartFromMenu;

constexpr double kAmplitude = 0.5;
constexpr double kToneSeconds = 11.0;  // longer than the 10-s short-term Leq: it reads the tone

QString Dump(const Program& p) { return p.Lines().join(QLatin1Char('\n')); }

std::unique_ptr<vx::TDaten> Load(const QString& file) {
  auto d = std::make_unique<vx::TDaten>();
  if (d->LoadFromFile(file, vx::kLoadAll) != vx::kLoadOk) return nullptr;
  return d;
}

// Stops the measurement from the menu as a person does: confirms the question, leaves out the
// check after the measurement, closes the notices (a program that lost its input has stopped the
// measurement itself and says so); true once the program says it is idle.
bool StopFromMenu(Program& p) {
  p.Send(QStringLiteral("menu aStopMessung"));
  for (int step = 0; step < 30; ++step) {
    const QString front = vxtest::FrontDialog(p);
    if (front.isNull()) {
      ADD_FAILURE() << "the program does not answer\n" << p.Diagnosis().toStdString();
      return false;
    }
    const QString name = front.section(QLatin1Char(' '), 0, 0);
    if (name == QLatin1String("none")) {
      p.Send(QStringLiteral("state"));
      if (Field(p.WaitFor(QStringLiteral("VEXLO_STATE"), 20000), QStringLiteral("running")) == QLatin1String("no"))
        return true;
      QThread::msleep(200);
      continue;
    }
    if (name == QLatin1String("QDialog") || front.contains(QStringLiteral("AUDIO I/O NOT RUNNING!"))) {
      // The audio set-up the program offers after it lost its input, and the message that tells
      // of the lost input: closed, as their close buttons do.
      p.Send(QStringLiteral("closeall"));
      p.WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000);
      continue;
    }
    if (name == QLatin1String("TEndOfMeasurement")) {
      Do(p, QStringLiteral("check pbNoCal 1"));
      Do(p, QStringLiteral("click pbDone"));
    } else {
      Do(p, front.contains(QStringLiteral("calibrat"), Qt::CaseInsensitive) ? QStringLiteral("click btnLeft")
                                                                            : QStringLiteral("click btnRight"));
    }
  }
  return false;
}

// The level meter's RMS and held peak of the next level line the program prints (dB; -999: no
// signal), read after the lines printed so far.
std::pair<double, double> Meter(Program& p) {
  p.WaitFor(QStringLiteral("VEXLO_NO_SUCH_LINE"), 0);  // the lines printed so far
  const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (f.size() < 5) return {0.0, 0.0};
  return {f[3].toDouble(), f[4].toDouble()};
}

// numpy's Leq over periodS of `frames` frames of the fed tone of freq Hz, and the steady tone's level.
std::pair<double, double> ToneLeq(double freq, std::uint64_t frames, double periodS, double offsetDb,
                                  double amplitude = kAmplitude, bool square = false) {
  QProcess py;
  QStringList args{QStringLiteral(VEXLO_TEST_DIR "/app/tone_leq.py"),
                   QString::number(amplitude, 'g', 17),
                   QString::number(freq),
                   QString::number(frames),
                   QString::number(periodS),
                   QString::number(offsetDb, 'f', 6)};
  if (square) args << QStringLiteral("square");
  py.start(QStringLiteral("/usr/bin/python3"), args);
  if (!py.waitForFinished(60000) || py.exitCode() != 0) {
    ADD_FAILURE() << "tone_leq.py: " << py.readAllStandardError().toStdString();
    return {0.0, 0.0};
  }
  const QStringList f = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return {f.value(0).toDouble(), f.value(1).toDouble()};
}

// scipy's highest C-weighted two-sample peak (dB) of the steady tone (or square wave) the writer feeds.
double ToneCPeak(double amplitude, double freq, double offsetDb, bool square = false) {
  QProcess py;
  QStringList args{QStringLiteral(VEXLO_TEST_DIR "/app/tone_cpeak.py"), QString::number(amplitude, 'g', 17),
                   QString::number(freq), QString::number(offsetDb, 'f', 6)};
  if (square) args << QStringLiteral("square");
  py.start(QStringLiteral("/usr/bin/python3"), args);
  if (!py.waitForFinished(60000) || py.exitCode() != 0) {
    ADD_FAILURE() << "tone_cpeak.py: " << py.readAllStandardError().toStdString();
    return 0.0;
  }
  return QString::fromUtf8(py.readAllStandardOutput()).trimmed().toDouble();
}

// The file's records (seconds after t0) and event messages, for a failure's message.
QString Describe(const vx::TDaten& d, vx::TDateTime t0) {
  QString text;
  for (int i = 0; i < d.GetWerteAnzahl(); ++i) {
    const vx::TSaveIT6 w = d.GetWert(i);
    text += QStringLiteral("%1 s: peak %2\n").arg((w.TimeStamp - t0) * 86400.0, 0, 'f', 2).arg(w.Peak, 0, 'f', 2);
  }
  for (int i = 0; i < d.GetSmsCount(); ++i) text += d.GetSms(i).meldung + QLatin1Char('\n');
  return text;
}

}  // namespace

TEST(ProgramQuietInput, PeaksAtAStartInRunningSoundAndAfterAGapComeFromTheSamplesFed) {
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  constexpr double kOffset = 140.0;  // the user's calibration, without correction (checked below)

  // A steady tone plays while the measurement starts, 1 dB below the LCpeak limit of 135 dB(C):
  // every record and the measurement's highest peak read the tone's peak, and no limit is passed.
  for (const double freq : {31.5, 125.0}) {
    SCOPED_TRACE(testing::Message() << freq << " Hz");
    const double amplitude = 0.5 * std::pow(10.0, (134.0 - ToneCPeak(0.5, freq, kOffset)) / 20.0);
    const double peak = ToneCPeak(amplitude, freq, kOffset);
    vxtest::PipeSine tone(venue.room.Fifo(), {amplitude, amplitude}, freq);
    ASSERT_TRUE(tone.ok());
    QThread::msleep(2000);
    const vx::TDateTime t0 = vx::Now();
    const QString file = StartFromMenu(p);
    ASSERT_FALSE(file.isEmpty()) << Dump(p).toStdString();
    QThread::msleep(4000);
    ASSERT_TRUE(StopFromMenu(p)) << Dump(p).toStdString();
    const auto d = Load(file);
    ASSERT_TRUE(d) << file.toStdString();
    ASSERT_DOUBLE_EQ(d->GetCalVal() + d->GetKorr(2), kOffset);
    SCOPED_TRACE(("scipy's peak " + QString::number(peak, 'f', 2) + "\n" + Describe(*d, t0)).toStdString());
    const int n = d->GetWerteAnzahl();
    ASSERT_GE(n, 3);
    for (int i = 0; i < n; ++i) {
      // The first and the last record may hold too little of the tone to meet its crest.
      const double w = d->GetWert(i).Peak;
      EXPECT_LE(w, peak + 0.2) << "record " << i;
      if (i > 0 && i < n - 1) {
        EXPECT_GE(w, peak - 0.2) << "record " << i;
      }
    }
    EXPECT_NEAR(d->GetMaxData().maxPeakVal, peak, 0.2);
    for (int i = 0; i < d->GetSmsCount(); ++i)
      EXPECT_FALSE(d->GetSms(i).meldung.contains(QStringLiteral("LCpeak"))) << d->GetSms(i).meldung.toStdString();
  }

  // A loud tone, a gap of 2.7 s in the input, a quiet tone: the first record after the gap reads
  // the quiet tone's peak, nothing of the loud one.
  const double loud = 0.5, quiet = 0.005;
  vxtest::PipeSine tone(venue.room.Fifo(), {loud, loud}, 1000.0);
  ASSERT_TRUE(tone.ok());
  QThread::msleep(1000);
  const vx::TDateTime t0 = vx::Now();
  const QString file = StartFromMenu(p);
  ASSERT_FALSE(file.isEmpty()) << Dump(p).toStdString();
  QThread::msleep(2500);
  tone.Pause(true);
  QThread::msleep(2700);
  tone.SetAmplitude(quiet / loud);
  const vx::TDateTime resumed = vx::Now();
  tone.Pause(false);
  QThread::msleep(3000);
  ASSERT_TRUE(StopFromMenu(p)) << Dump(p).toStdString();
  const auto d = Load(file);
  ASSERT_TRUE(d) << file.toStdString();
  const double quietPeak = ToneCPeak(quiet, 1000.0, d->GetCalVal() + d->GetKorr(2));
  SCOPED_TRACE(("scipy's quiet peak " + QString::number(quietPeak, 'f', 2) + ", resumed at " +
                QString::number((resumed - t0) * 86400.0, 'f', 2) + " s\n" + Describe(*d, t0))
                   .toStdString());
  int gaps = 0;
  for (int i = 0; i < d->GetSmsCount(); ++i) gaps += d->GetSms(i).meldung.startsWith(QStringLiteral("Audio gap"));
  EXPECT_EQ(gaps, 1);
  int first = -1;
  for (int i = 0; i < d->GetWerteAnzahl() && first < 0; ++i)
    if (d->GetWert(i).TimeStamp > resumed) first = i;
  ASSERT_GE(first, 0);
  EXPECT_NEAR(d->GetWert(first).Peak, quietPeak, 0.5);
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(30000));
}

// The program starts, and with it the measurement, while a steady sound plays 1 dB below the
// LCpeak limit: a 31.5 Hz tone, or a 100 Hz square wave (bass clipped hard, as a PA driven into its
// limiter gives). Its first samples are weighted as the sound's, wherever in its cycle they begin,
// and no peak reads above the sound's own: no limit event. Launched many times, so that the
// input's first sample lands on many phases.
TEST(ProgramQuietInput, AnAutomaticStartAmidALowToneReadsTheToneFromTheFirstSample) {
  constexpr double kOffset = 140.0;  // the user's calibration, without correction (checked below)
  struct Row {
    double freq;
    bool square;
    int launches;
  };
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  venue.home.Write([](vx::TRegistry& r) { r.WriteBool(QStringLiteral("AutoStart"), true); });
  for (const Row row : {Row{31.5, false, 12}, Row{100.0, true, 6}}) {
    SCOPED_TRACE(testing::Message() << row.freq << " Hz" << (row.square ? " square wave" : " tone"));
    const double amplitude = 0.5 * std::pow(10.0, (134.0 - ToneCPeak(0.5, row.freq, kOffset, row.square)) / 20.0);
    const double peak = ToneCPeak(amplitude, row.freq, kOffset, row.square);
    vxtest::PipeSine tone(venue.room.Fifo(), {amplitude, amplitude}, row.freq);
    ASSERT_TRUE(tone.ok());
    tone.Square(row.square);
    QThread::msleep(1000);
    double laeq = 0;
    for (int launch = 0; launch < row.launches; ++launch) {
      SCOPED_TRACE(testing::Message() << "launch " << launch);
      ClearOfTheHalfHour(20);
      Program p(venue.Env());
      ASSERT_TRUE(vxtest::Ready(p));
      const vx::TDateTime t0 = vx::Now();
      const QString state = vxtest::StateWhen(p, true);
      const QString file = Field(state, QStringLiteral("file"));
      ASSERT_FALSE(file.isEmpty()) << Dump(p).toStdString();
      QThread::msleep(3000);
      ASSERT_TRUE(StopFromMenu(p)) << Dump(p).toStdString();
      p.Signal(SIGTERM);
      EXPECT_TRUE(p.Ended(30000));
      const auto d = Load(file);
      ASSERT_TRUE(d) << file.toStdString();
      ASSERT_DOUBLE_EQ(d->GetCalVal() + d->GetKorr(2), kOffset);
      if (launch == 0)
        laeq = ToneLeq(row.freq, 4 * 48000, 4.0, d->GetCalVal() + d->GetKorr(1), amplitude, row.square).second;
      SCOPED_TRACE(("scipy's peak " + QString::number(peak, 'f', 2) + ", LAeq " + QString::number(laeq, 'f', 3) + "\n" +
                    Describe(*d, t0))
                       .toStdString());
      ASSERT_GE(d->GetWerteAnzahl(), 2);
      EXPECT_NEAR(d->GetWert(0).Peak, peak, 0.2);
      EXPECT_NEAR(d->GetMaxData().maxPeakVal, peak, 0.2);
      EXPECT_NEAR(d->GetLeqFull(), laeq, 0.1);
      for (int i = 0; i < d->GetSmsCount(); ++i)
        EXPECT_FALSE(d->GetSms(i).meldung.contains(QStringLiteral("LCpeak"))) << d->GetSms(i).meldung.toStdString();
    }
  }
}

// A source that stalls and then sends the sound it owes at once (a busy machine, or a sound server
// that hiccuped), several times in a measurement, while a 31.5 Hz tone plays 1 dB below the LCpeak
// limit: a backlog of 0.6 s is taken whole and reads as the tone, no gap; one of 5 s is dropped
// beyond about two seconds (and the slack of the stream's fragments), and the weighting starts
// afresh after the drop: a gap in the input where a second or more is lost, told once for a stall
// however many parts the drop came in (the capture may drop the backlog in several flushes and
// take the rest late; it then loses less than the stall, at times less than a second). (At 3.5 s
// the loss is close to a second, less what the pipe and the server held: a gap or not by a few
// hundredths.) No record and no maximum reads above the tone's peak, no limit is passed, and no
// record is written without samples (its LCpeak, LeqK and Leq all 0).
TEST(ProgramQuietInput, SoundThatArrivesLateAndAtOnceReadsAsTheToneAndPassesNoLimit) {
  constexpr double kOffset = 140.0;  // the user's calibration, without correction (checked below)
  constexpr double kFreq = 31.5;
  struct Row {
    int stallMs;
    int stalls;
    bool gap;
  };
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  const double amplitude = 0.5 * std::pow(10.0, (134.0 - ToneCPeak(0.5, kFreq, kOffset)) / 20.0);
  const double peak = ToneCPeak(amplitude, kFreq, kOffset);
  vxtest::PipeSine tone(venue.room.Fifo(), {amplitude, amplitude}, kFreq);
  ASSERT_TRUE(tone.ok());
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  for (const Row row : {Row{600, 3, false}, Row{5000, 2, true}}) {
    SCOPED_TRACE(testing::Message() << row.stalls << " stalls of " << row.stallMs << " ms");
    ClearOfTheHalfHour(40);
    const vx::TDateTime t0 = vx::Now();
    const QString file = StartFromMenu(p);
    ASSERT_FALSE(file.isEmpty()) << Dump(p).toStdString();
    QThread::msleep(3000);
    QString stalls;
    for (int i = 0; i < row.stalls; ++i) {
      stalls += QString::number((vx::Now() - t0) * 86400.0, 'f', 2) + QStringLiteral(" s ");
      tone.Stall(std::chrono::milliseconds(row.stallMs));
      QThread::msleep(static_cast<unsigned long>(row.stallMs) + 50);
      ASSERT_TRUE(vxtest::WaitFor([&] { return tone.CaughtUp(); }, 10000));
      QThread::msleep(3000);
    }
    ASSERT_TRUE(StopFromMenu(p)) << Dump(p).toStdString();
    const auto d = Load(file);
    ASSERT_TRUE(d) << file.toStdString();
    ASSERT_DOUBLE_EQ(d->GetCalVal() + d->GetKorr(2), kOffset);
    SCOPED_TRACE(("scipy's peak " + QString::number(peak, 'f', 2) + ", stalls at " + stalls + "\n" + Describe(*d, t0))
                     .toStdString());
    const int n = d->GetWerteAnzahl();
    ASSERT_GE(n, 5);
    for (int i = 0; i < n; ++i) {
      const vx::TSaveIT6 w = d->GetWert(i);
      EXPECT_LE(w.Peak, peak + 0.3) << "record " << i;
      EXPECT_FALSE(w.Peak == 0 && w.LeqK == 0 && w.leq == 0) << "record " << i << " holds no samples";
    }
    EXPECT_LE(d->GetMaxData().maxPeakVal, peak + 0.3);
    int gaps = 0;
    for (int i = 0; i < d->GetSmsCount(); ++i) {
      const QString m = d->GetSms(i).meldung;
      EXPECT_FALSE(m.contains(QStringLiteral("LCpeak"))) << m.toStdString();
      gaps += m.startsWith(QStringLiteral("Audio gap"));
    }
    if (row.gap) {
      EXPECT_LE(gaps, row.stalls);
    } else {
      EXPECT_EQ(gaps, 0);
    }
  }
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(30000));
}

// A 100 Hz burst after a gap in the input, measured alone: the measurement's whole Leq and its
// half-hour block hold the energy of every sample of the burst (the block over its fixed half
// hour, the whole Leq over the burst's seconds), as numpy's sum over the samples fed.
TEST(ProgramQuietInput, ABurstAfterAGapCountsInTheBlockAndTheWholeLeqAlike) {
  constexpr double kFreq = 100.0;
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  vxtest::PipeSine tone(venue.room.Fifo(), {kAmplitude, kAmplitude}, kFreq);
  ASSERT_TRUE(tone.ok());
  tone.SetAmplitude(0.0);
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  ClearOfTheHalfHour(30);
  QThread::msleep(1000);
  tone.Pause(true);
  tone.SetAmplitude(1.0);
  const QString file = StartFromMenu(p);
  ASSERT_FALSE(file.isEmpty()) << Dump(p).toStdString();
  QThread::msleep(2000);
  const std::uint64_t before = tone.SoundFrames();
  tone.Pause(false);
  QThread::msleep(4000);
  tone.Pause(true);
  const std::uint64_t fed = tone.SoundFrames() - before;
  QThread::msleep(1500);
  ASSERT_TRUE(StopFromMenu(p)) << Dump(p).toStdString();
  const auto d = Load(file);
  ASSERT_TRUE(d) << file.toStdString();
  const double offset = d->GetCalVal() + d->GetKorr(1);
  const double seconds = static_cast<double>(fed) / 48000.0;
  const double expected = ToneLeq(kFreq, fed, seconds, offset).first;
  ASSERT_GE(d->GetNumBlocks(), 1);
  vx::TBlockDaten7 block;
  ASSERT_TRUE(d->GetBlock(d->GetNumBlocks() - 1, block));
  QString records;
  for (int i = 0; i < d->GetWerteAnzahl(); ++i)
    records += QString::number(d->GetWert(i).leq, 'f', 3) + QLatin1Char(' ');
  SCOPED_TRACE(testing::Message() << "frames fed " << fed << ", numpy's Leq over them " << expected
                                  << ", the records' Leq " << records.toStdString());
  EXPECT_NEAR(d->GetLeqFull(), expected, 0.05);
  // The block's Leq over its half hour, taken over the burst's seconds (at the exchange rate of
  // 3 dB per doubling, in single precision as the Leq takes it).
  const double q = 3.0 / static_cast<double>(static_cast<float>(std::log10(2.0)));
  EXPECT_NEAR(block.leq + q * std::log10(1800.0 / seconds), d->GetLeqFull(), 0.03);
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(30000));
}

TEST(ProgramQuietInput, AStopAfterTheInputWentQuietClosesTheRecordAndBlockWithTheSamplesFed) {
  struct Row {
    const char* what;
    double quietS;      // seconds from the end of the tone to the stop
    bool writerPaused;  // no samples arrive in them (else digital silence does)
    bool killServer;
    bool startInGap;  // the measurement starts while the input is quiet, after a calibrator tone
  };
  const Row rows[] = {
      {"input running, started in a gap after a calibrator tone", 1.0, false, false, true},
      {"paused 1.5 s before the stop", 1.5, true, false, false},
      {"paused 3 s before the stop", 3.0, true, false, false},
      {"paused 10 s before the stop", 10.0, true, false, false},
      // The program stops the measurement itself when its server is gone.
      {"server killed 3 s before the stop", 3.0, true, true, false},
  };
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  vxtest::PipeSine tone(venue.room.Fifo(), {kAmplitude, kAmplitude}, 1000.0);
  ASSERT_TRUE(tone.ok());
  tone.SetAmplitude(0.0);
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearOfTheHalfHour(45);
    tone.Pause(false);
    tone.SetAmplitude(0.0);
    if (row.startInGap) {
      // A calibrator's tone, then the input goes quiet and the measurement starts.
      tone.SetAmplitude(1.0);
      QThread::msleep(2000);
      tone.Pause(true);
      tone.SetAmplitude(0.0);
      QThread::msleep(1500);
    }
    const QString file = StartFromMenu(p);
    ASSERT_FALSE(file.isEmpty()) << Dump(p).toStdString();
    if (row.startInGap) {
      QThread::msleep(1500);
      tone.Pause(false);
    }
    QThread::msleep(1500);
    const vx::TDateTime toneStart = vx::Now();
    const std::uint64_t before = tone.SoundFrames();
    tone.SetAmplitude(1.0);
    QThread::msleep(static_cast<unsigned long>(kToneSeconds * 1000));
    const auto playing = Meter(p);
    if (row.writerPaused) {
      tone.Pause(true);
    } else {
      tone.SetAmplitude(0.0);
    }
    const std::uint64_t fed = tone.SoundFrames() - before;
    if (row.killServer) {
      QThread::msleep(300);
      vxtest::KillServer(venue.room.Dir());
    }
    // While nothing arrives, the level meter shows no signal once the gap is a second long.
    QThread::msleep(static_cast<unsigned long>(std::min(row.quietS, 2.5) * 1000));
    if (row.writerPaused && row.quietS >= 2.5) {
      const auto quiet = Meter(p);
      EXPECT_GT(playing.first, -60.0) << "the tone did not reach the meter";
      EXPECT_LE(quiet.first, -900.0) << "the meter's RMS holds " << quiet.first << " dB without samples";
      EXPECT_LE(quiet.second, -900.0) << "the meter's peak holds " << quiet.second << " dB without samples";
    }
    if (row.quietS > 2.5) QThread::msleep(static_cast<unsigned long>((row.quietS - 2.5) * 1000));
    ASSERT_TRUE(StopFromMenu(p)) << Dump(p).toStdString();

    const auto d = Load(file);
    ASSERT_TRUE(d) << file.toStdString();
    const double offset = d->GetCalVal() + d->GetKorr(1);
    const auto [expected, level] = ToneLeq(1000.0, fed, 1800.0, offset);
    const int n = d->GetWerteAnzahl();
    ASSERT_GE(n, static_cast<int>(kToneSeconds)) << fed;
    QString records;
    double maxLeqK = 0, maxPeak = 0;
    for (int i = 0; i < n; ++i) {
      const vx::TSaveIT6 w = d->GetWert(i);
      records += QStringLiteral("%1 s: Leq %2, short-term %3, peak %4\n")
                     .arg((w.TimeStamp - toneStart) * 86400.0, 0, 'f', 2)
                     .arg(w.leq)
                     .arg(w.LeqK)
                     .arg(w.Peak);
      maxLeqK = std::max(maxLeqK, w.LeqK);
      maxPeak = std::max(maxPeak, w.Peak);
      // Before the tone only digital silence came: no record holds a level of the calibrator's
      // tone before the start.
      if (w.TimeStamp < toneStart - 0.5 / 86400.0) {
        EXPECT_EQ(w.Peak, 0.0) << "record " << i;
        EXPECT_EQ(w.LeqK, 0.0) << "record " << i;
      }
    }
    SCOPED_TRACE(("frames fed " + QString::number(fed) + ", expected Leq " + QString::number(expected) + ", tone " +
                  QString::number(level) + "\nrecords (seconds after the tone began):\n" + records)
                     .toStdString());
    // The last record holds the Leq of all samples fed.
    const vx::TSaveIT6 last = d->GetWert(n - 1);
    EXPECT_NEAR(last.leq, expected, 0.05);
    EXPECT_NEAR(maxLeqK, level, 0.05);
    EXPECT_GT(last.Peak, 0.0);
    // The block of the measurement agrees with the records and with the samples fed.
    ASSERT_GE(d->GetNumBlocks(), 1);
    vx::TBlockDaten7 block;
    ASSERT_TRUE(d->GetBlock(d->GetNumBlocks() - 1, block));
    EXPECT_NEAR(block.leq, expected, 0.05);
    EXPECT_NEAR(block.leqK, maxLeqK, 0.01);
    EXPECT_NEAR(block.dBCMax, maxPeak, 0.01);
    EXPECT_GT(block.dBCMax, level);
    if (row.killServer) break;  // the program has no input any more
  }
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(30000));
}
