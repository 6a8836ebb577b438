// A level is on show only while the samples of the input arrive, tried on the real program with a
// 1 kHz tone from a sound server of the test's own: when the server is killed or hangs (SIGSTOP),
// within three seconds no value field and no field of the web page shows a level, the level meter
// on the X server's screen shows what it shows for silence (not what it shows for the tone), and
// the window says that no sound arrives; a server that goes on again brings the tone's level back
// by itself, and a killed one is still told as a lost input.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {
namespace livelevels {

using vxtest::Program;

// What the window is checked against: the sound is missing within this time of the input's end.
constexpr int kClearedWithinMs = 3000;
// The tone's level on the level meter: a sine of 0.5 full scale, -9.03 dBFS RMS.
const double kToneRms = 20 * std::log10(0.5 / std::sqrt(2.0));

// The catalogue's English text of id (the program runs in English).
QString English(int id) { return vxtest::ReadCatalogue().at(id).second; }

// Sends a signal to the server whose process id is in dir/pid.
void SignalServerOf(const std::string& dir, const char* sig) {
  const std::string cmd = std::string("kill -") + sig + " $(cat '" + dir + "/pid') 2>/dev/null";
  (void)std::system(cmd.c_str());
}

// Lets a stopped server go on when the test ends, however it ends.
struct GoesOnAtTheEnd {
  std::string dir;
  ~GoesOnAtTheEnd() { SignalServerOf(dir, "CONT"); }
};

// Sleeps until ms have passed on the timer.
void SleepUntil(const QElapsedTimer& t, qint64 ms) {
  if (t.elapsed() < ms) QThread::msleep(static_cast<unsigned long>(ms - t.elapsed()));
}

// Whether a message opened: already (among the lines read so far) or within ms.
bool MessageOpened(Program& p, int ms) {
  for (const QString& l : p.Lines())
    if (l.startsWith(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"))) return true;
  return !p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), ms).isNull();
}

// The level meter's RMS (the fourth number of the level line) reaches want within ms.
bool MeterReads(Program& p, double want, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() == 5 && std::fabs(f[3].toDouble() - want) < 1.0) return true;
  }
  return false;
}

// The fields 0-4 of the web page (its GETWERT answers) that read as a number.
QStringList WebFieldsShowingANumber(Program& p) {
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
SoundSaid Sound(Program& p) {
  const QString line = p.Ask(QStringLiteral("sound"), QStringLiteral("VEXLO_SOUND "));
  SoundSaid s;
  s.missing = vxtest::Field(line.section(QLatin1Char('\t'), 0, 0), QStringLiteral("missing")) == QLatin1String("1");
  s.label = line.section(QLatin1Char('\t'), 1, 1);
  s.status = line.section(QLatin1Char('\t'), 2, 2);
  return s;
}

// The level meter's bars as the X server shows them, cut from a picture of the whole screen.
QImage MeterOnScreen(Program& p, const QString& name) {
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
double Differing(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return 1.0;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++n;
  return static_cast<double>(n) / (a.width() * a.height());
}

// The meter looks as it does for silence, and not as it does for the tone.
::testing::AssertionResult MeterAsForSilence(const QImage& now, const QImage& silence, const QImage& tone) {
  const double fromSilence = Differing(now, silence);
  const double fromTone = Differing(now, tone);
  if (fromSilence <= 0.002 && fromTone > 0.05) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the meter differs from the silence in " << fromSilence * 100
                                       << " % of its pixels, from the tone in " << fromTone * 100 << " %";
}

// What the window and its web page show of the levels once the sound is missing: no field reads a
// number, the level line none, and the window says so.
void ExpectNoLevelAndSaysSo(Program& p) {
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
void ExpectNoLevelAndSaysSo(Program& p, const QImage& silence, const QImage& tone, const QString& shot) {
  ExpectNoLevelAndSaysSo(p);
  EXPECT_TRUE(MeterAsForSilence(MeterOnScreen(p, shot), silence, tone)) << shot.toStdString();
}

// The tone's level is on show again: the level line's short-term Leq near the tone's, the
// meter near its RMS, the fields with numbers, and the window names the input again.
void ExpectToneBack(Program& p, double leqK) {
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

// A user measuring from the pipe source of a PulseAudio server of the test's own, with a writer on
// that source that first gives silence.
class ProgramLiveLevelsPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue.Up());
    tone = std::make_unique<vxtest::PipeSine>(venue.room.Fifo(), 0.5);
    ASSERT_TRUE(tone->ok());
    tone->LiveDevice();
    tone->SetAmplitude(0.0);
  }
  // Starts the program; the meter's pictures for silence and for the tone, and the tone's
  // short-term Leq.
  void StartAndTakeReferences(const QString& tag) {
    p = std::make_unique<Program>(venue.Env());
    ASSERT_TRUE(vxtest::Ready(*p));
    ASSERT_TRUE(MeterReads(*p, -999.0, 10000)) << p->Lines().join('\n').toStdString();
    silence = MeterOnScreen(*p, tag + QStringLiteral("-silence.png"));
    tone->SetAmplitude(0.5);
    ASSERT_TRUE(MeterReads(*p, kToneRms, 10000)) << p->Lines().join('\n').toStdString();
    leqK = vxtest::SettledLeqKAndPeak(*p).first;
    ASSERT_GT(leqK, 100.0) << p->Lines().join('\n').toStdString();
    toneShot = MeterOnScreen(*p, tag + QStringLiteral("-tone.png"));
    ASSERT_GT(Differing(toneShot, silence), 0.05) << "the tone lights no bar";
    EXPECT_FALSE(Sound(*p).missing);
  }
  vxtest::Venue venue{QStringLiteral("vx_pipe")};
  std::unique_ptr<vxtest::PipeSine> tone;
  std::unique_ptr<Program> p;
  QImage silence, toneShot;
  double leqK = 0;
};

TEST_F(ProgramLiveLevelsPulse, KilledServerLeavesNoLevelAndNoBarAndIsStillTold) {
  StartAndTakeReferences(QStringLiteral("livelevels-pulse-killed"));
  QElapsedTimer killed;
  killed.start();
  vxtest::KillServer(venue.room.Dir());
  SleepUntil(killed, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p);
  // The lost input is told as before. Behind the message, and once it is closed, the meter shows
  // no bar.
  EXPECT_TRUE(MessageOpened(*p, 12000 - int(killed.elapsed()))) << p->Lines().join('\n').toStdString();
  EXPECT_TRUE(vxtest::FrontDialog(*p).contains(English(6)));
  p->Send(QStringLiteral("closeall"));
  EXPECT_FALSE(p->WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000).isNull());
  SleepUntil(killed, 4000);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-pulse-killed-4s.png"));
  SleepUntil(killed, 8000);
  EXPECT_TRUE(
      MeterAsForSilence(MeterOnScreen(*p, QStringLiteral("livelevels-pulse-killed-8s.png")), silence, toneShot));
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
}

TEST_F(ProgramLiveLevelsPulse, HungServerLeavesNoLevelSaysSoAndTheToneComesBackByItself) {
  const GoesOnAtTheEnd goesOn{venue.room.Dir()};
  StartAndTakeReferences(QStringLiteral("livelevels-pulse-hung"));
  QElapsedTimer stopped;
  stopped.start();
  SignalServerOf(venue.room.Dir(), "STOP");
  SleepUntil(stopped, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-pulse-hung-3s.png"));
  // It stays so while the server hangs.
  SleepUntil(stopped, 8000);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-pulse-hung-8s.png"));
  SignalServerOf(venue.room.Dir(), "CONT");
  ExpectToneBack(*p, leqK);
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
}

// The program's input port on the server ("<its client>:in_1"); empty when it has none.
QString InputPortOn(const std::string& server) {
  const std::string cmd = "JACK_DEFAULT_SERVER='" + server + "' jack_lsp 2>/dev/null | grep -E '^Vexlo[^:]*:in_1$'";
  QString port;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char line[512];
    if (std::fgets(line, sizeof(line), f)) port = QString::fromLocal8Bit(line).trimmed();
    ::pclose(f);
  }
  return port;
}

// A user measuring from a JACK server of the test's own (the only one the program sees), on an X
// server with a quiet PulseAudio room.
class ProgramLiveLevelsJack : public ::testing::Test {
 protected:
  explicit ProgramLiveLevelsJack(const char* what) : jack(what) {}
  void SetUp() override {
    ASSERT_TRUE(jack.Start());
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
    vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")));
    const QString server = QString::fromStdString(jack.name);
    home.Write([&](vx::TRegistry& r) {
      r.WriteInteger(QStringLiteral("IOMode"), 1);
      r.WriteString(QStringLiteral("ASIODeviceName"), server);
      r.WriteString(QStringLiteral("ASIOGuid"), server);
      r.WriteInteger(QStringLiteral("AsioInputID"), 0);
      r.WriteInteger(QStringLiteral("KalIOMode"), 1);
      r.WriteString(QStringLiteral("KalAsioIn"), server + QStringLiteral(":0"));
      r.WriteString(QStringLiteral("KalAsioGuid"), server);
    });
    const QString link = seen.filePath(QStringLiteral("jack_%1_%2_0").arg(server).arg(::getuid()));
    ASSERT_EQ(::symlink(vxtest::JackSocket(jack.name).c_str(), link.toLocal8Bit().constData()), 0);
  }
  void StartAndTakeReferences(const QString& tag) {
    QProcessEnvironment env = vxtest::RoomEnv(home, x, room);
    env.insert(QStringLiteral("JACK_TMP_DIR"), seen.path());
    p = std::make_unique<Program>(env);
    ASSERT_TRUE(vxtest::Ready(*p));
    // The program's port, with nothing connected to it, gives silence.
    QString port;
    for (int i = 0; i < 50 && port.isEmpty(); ++i) {
      port = InputPortOn(jack.name);
      if (port.isEmpty()) QThread::msleep(200);
    }
    ASSERT_FALSE(port.isEmpty()) << p->Lines().join('\n').toStdString();
    ASSERT_TRUE(MeterReads(*p, -999.0, 10000)) << p->Lines().join('\n').toStdString();
    silence = MeterOnScreen(*p, tag + QStringLiteral("-silence.png"));
    sine = std::make_unique<vxtest::JackSine>(jack.name, 1000.0, 0.5);
    ASSERT_TRUE(sine->ok());
    ASSERT_TRUE(sine->ConnectTo(port));
    ASSERT_TRUE(MeterReads(*p, kToneRms, 15000)) << p->Lines().join('\n').toStdString();
    leqK = vxtest::SettledLeqKAndPeak(*p).first;
    ASSERT_GT(leqK, 100.0) << p->Lines().join('\n').toStdString();
    toneShot = MeterOnScreen(*p, tag + QStringLiteral("-tone.png"));
    ASSERT_GT(Differing(toneShot, silence), 0.05) << "the tone lights no bar";
    EXPECT_FALSE(Sound(*p).missing);
  }
  vxtest::OwnJack jack;
  QTemporaryDir seen;
  vxtest::XServer x;
  vxtest::QuietRoom room;
  vxtest::UserHome home;
  std::unique_ptr<Program> p;
  std::unique_ptr<vxtest::JackSine> sine;
  QImage silence, toneShot;
  double leqK = 0;
};

class ProgramLiveLevelsJackKilled : public ProgramLiveLevelsJack {
 protected:
  ProgramLiveLevelsJackKilled() : ProgramLiveLevelsJack("llkilled") {}
};

class ProgramLiveLevelsJackHung : public ProgramLiveLevelsJack {
 protected:
  ProgramLiveLevelsJackHung() : ProgramLiveLevelsJack("llhung") {}
};

TEST_F(ProgramLiveLevelsJackKilled, KilledServerLeavesNoLevelAndNoBarAndIsStillTold) {
  StartAndTakeReferences(QStringLiteral("livelevels-jack-killed"));
  QElapsedTimer killed;
  killed.start();
  vxtest::KillServer(jack.dir);
  sine.reset();
  SleepUntil(killed, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-jack-killed-3s.png"));
  // The lost input is told within twelve seconds, as before.
  EXPECT_TRUE(MessageOpened(*p, 12000 - int(killed.elapsed()))) << p->Lines().join('\n').toStdString();
  EXPECT_TRUE(vxtest::FrontDialog(*p).contains(English(6)));
  p->Send(QStringLiteral("closeall"));
  EXPECT_FALSE(p->WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000).isNull());
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
  // A server of the same name takes over the killed one's entry in JACK's registry, and the
  // killed server's semaphores of our client go.
  EXPECT_TRUE(jack.Start());
  (void)std::system(("rm -f /dev/shm/jack_sem.*_" + jack.name + "_Vexlo*").c_str());
}

TEST_F(ProgramLiveLevelsJackHung, HungServerLeavesNoLevelSaysSoAndTheToneComesBackByItself) {
  const GoesOnAtTheEnd goesOn{jack.dir};
  StartAndTakeReferences(QStringLiteral("livelevels-jack-hung"));
  QElapsedTimer stopped;
  stopped.start();
  SignalServerOf(jack.dir, "STOP");
  SleepUntil(stopped, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-jack-hung-3s.png"));
  SleepUntil(stopped, 8000);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-jack-hung-8s.png"));
  SignalServerOf(jack.dir, "CONT");
  ExpectToneBack(*p, leqK);
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
}

}  // namespace livelevels
}  // namespace
