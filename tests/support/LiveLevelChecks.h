#pragma once
// Checks of what the real program shows of the levels once the sound of its input is missing (its
// sound server killed or hanging) and once it is back: the value fields of the window and of the web
// page, the level line, the level meter on the X server's screen compared with its pictures for
// silence and for a tone, and what the window says of the sound.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace vxtest::livelevels {

// What the window is checked against: the sound is missing within this time of the input's end.
inline constexpr int kClearedWithinMs = 3000;
// The tone's level on the level meter: a sine of 0.5 full scale, -9.03 dBFS RMS.
inline const double kToneRms = 20 * std::log10(0.5 / std::sqrt(2.0));

// The catalogue's English text of id (the program runs in English).
inline QString English(int id) { return vxtest::ReadCatalogue().at(id).second; }

// Sends a signal to the server whose process id is in dir/pid.
inline void SignalServerOf(const std::string& dir, const char* sig) {
  const std::string cmd = std::string("kill -") + sig + " $(cat '" + dir + "/pid') 2>/dev/null";
  (void)std::system(cmd.c_str());
}

// Lets a stopped server go on when the test ends, however it ends.
struct GoesOnAtTheEnd {
  std::string dir;
  ~GoesOnAtTheEnd() { SignalServerOf(dir, "CONT"); }
};

// Sleeps until ms have passed on the timer.
inline void SleepUntil(const QElapsedTimer& t, qint64 ms) {
  if (t.elapsed() < ms) QThread::msleep(static_cast<unsigned long>(ms - t.elapsed()));
}

// Whether a message opened: already (among the lines read so far) or within ms.
inline bool MessageOpened(Program& p, int ms) {
  for (const QString& l : p.Lines())
    if (l.startsWith(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"))) return true;
  return !p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), ms).isNull();
}

// The level meter's RMS (the fourth number of the level line) reaches want within ms.
inline bool MeterReads(Program& p, double want, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() == 5 && std::fabs(f[3].toDouble() - want) < 1.0) return true;
  }
  return false;
}

// The fields 0-4 of the web page (its GETWERT answers) that read as a number.
inline QStringList WebFieldsShowingANumber(Program& p) {
  QStringList numbers;
  for (int i = 0; i <= 4; ++i) {
    p.Send(QStringLiteral("webcmd /GETWERT%1").arg(i));
    const QString reply = p.WaitFor(QStringLiteral("VEXLO_WEBCMD "), 5000);
    const QString value = reply.section(QLatin1Char(';'), 0, 0).trimmed();
    bool number = false;
    QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
    if (reply.isNull() || number) numbers << QStringLiteral("%1: %2").arg(i).arg(reply.isNull() ? "?" : value);
  }
  return numbers;
}

// What the window says of the sound: whether it is missing, the sound label and the status line's
// left text.
struct SoundSaid {
  bool missing = false;
  QString label, status;
};
inline SoundSaid Sound(Program& p) {
  const QString line = p.Ask(QStringLiteral("sound"), QStringLiteral("VEXLO_SOUND "));
  SoundSaid s;
  s.missing = vxtest::Field(line.section(QLatin1Char('\t'), 0, 0), QStringLiteral("missing")) == QLatin1String("1");
  s.label = line.section(QLatin1Char('\t'), 1, 1);
  s.status = line.section(QLatin1Char('\t'), 2, 2);
  return s;
}

// The level meter's bars as the X server shows them, cut from a picture of the whole screen.
inline QImage MeterOnScreen(Program& p, const QString& name) {
  const QStringList r = p.Ask(QStringLiteral("meterscreen"), QStringLiteral("VEXLO_METERSCREEN "))
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (r.size() != 4) {
    ADD_FAILURE() << "no meter rectangle";
    return QImage();
  }
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  const QString file = QStringLiteral(VEXLO_SCREENSHOT_DIR "/") + name;
  p.Send(QStringLiteral("screen ") + file);
  if (p.WaitFor(QStringLiteral("VEXLO_SCREEN"), 10000).isNull()) {
    ADD_FAILURE() << "no picture of the screen";
    return QImage();
  }
  const QImage meter = QImage(file).copy(QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()));
  meter.save(QStringLiteral(VEXLO_SCREENSHOT_DIR "/meter-") + name);
  return meter;
}

// The share of pixels (0..1) in which two pictures of the meter differ.
inline double Differing(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return 1.0;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++n;
  return static_cast<double>(n) / (a.width() * a.height());
}

// The meter looks as it does for silence, and not as it does for the tone.
inline ::testing::AssertionResult MeterAsForSilence(const QImage& now, const QImage& silence, const QImage& tone) {
  const double fromSilence = Differing(now, silence);
  const double fromTone = Differing(now, tone);
  if (fromSilence <= 0.002 && fromTone > 0.05) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the meter differs from the silence in " << fromSilence * 100
                                       << " % of its pixels, from the tone in " << fromTone * 100 << " %";
}

// What the window and its web page show of the levels once the sound is missing: no field reads a
// number, the level line none, and the window says so.
inline void ExpectNoLevelAndSaysSo(Program& p) {
  const QStringList shown = vxtest::LiveFieldsShowingANumber(p);
  EXPECT_TRUE(shown.isEmpty()) << "the window's fields: " << shown.join(QStringLiteral(", ")).toStdString();
  const QStringList served = WebFieldsShowingANumber(p);
  EXPECT_TRUE(served.isEmpty()) << "the web page's fields: " << served.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(vxtest::NoLevelReads(p));
  const SoundSaid said = Sound(p);
  EXPECT_TRUE(said.missing);
  EXPECT_EQ(said.label, English(6));
  EXPECT_EQ(said.status, English(6));
}

// The same, and the meter on the screen is as for silence.
inline void ExpectNoLevelAndSaysSo(Program& p, const QImage& silence, const QImage& tone, const QString& shot) {
  ExpectNoLevelAndSaysSo(p);
  EXPECT_TRUE(MeterAsForSilence(MeterOnScreen(p, shot), silence, tone)) << shot.toStdString();
}

// The tone's level is on show again: the level line's short-term Leq near the tone's, the
// meter near its RMS, the fields with numbers, and the window names the input again.
inline void ExpectToneBack(Program& p, double leqK) {
  EXPECT_TRUE(MeterReads(p, kToneRms, 5000)) << p.Lines().join('\n').toStdString();
  const std::pair<double, double> again = vxtest::SettledLeqKAndPeak(p);
  EXPECT_NEAR(again.first, leqK, 1.0) << p.Lines().join('\n').toStdString();
  EXPECT_FALSE(vxtest::LiveFieldsShowingANumber(p).isEmpty());
  EXPECT_FALSE(WebFieldsShowingANumber(p).isEmpty());
  const SoundSaid said = Sound(p);
  EXPECT_FALSE(said.missing);
  EXPECT_NE(said.label, English(6));
  EXPECT_NE(said.status, English(6));
}

}  // namespace vxtest::livelevels
