// The test signal played by the real program from its main window, as a person plays it: the
// loudest-position search ("lsMic") starts the output muted on the PulseAudio output, the switch
// on the peak display makes it audible, the level menu of the level meter and the level arrows
// change its level, a held arrow repeats; the sound is read back from the null sink's monitor by
// the server's own recorder and its level found by matching the program's noise table scaled by
// each candidate level. Pictures of the controls go to the screenshots folder in both schemes at
// 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "audio/uTestSignal.h"
#include "support/AudioServers.h"
#include "support/PrintQString.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

struct Pink {
  int output = -1, on = -1, level = 999, search = -1;
  QList<int> sw, arrows, vol, vu;
};

QList<int> Ints(const QString& s) {
  QList<int> v;
  for (const QString& f : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) v << f.toInt();
  return v;
}

Pink ReadPink(Program& p) {
  p.Send(QStringLiteral("pink"));
  const QString l = p.WaitFor(QStringLiteral("VEXLO_PINK"), 5000);
  Pink r;
  r.output = vxtest::Field(l, QStringLiteral("output")).toInt();
  r.on = vxtest::Field(l, QStringLiteral("on")).toInt();
  r.level = vxtest::Field(l, QStringLiteral("level")).toInt();
  r.search = vxtest::Field(l, QStringLiteral("search")).toInt();
  r.sw = Ints(vxtest::Field(l, QStringLiteral("switch")));
  r.arrows = Ints(vxtest::Field(l, QStringLiteral("arrows")));
  r.vol = Ints(vxtest::Field(l, QStringLiteral("vol")));
  r.vu = Ints(vxtest::Field(l, QStringLiteral("vu")));
  return r;
}

// Asks until the controls are drawn and cond holds (the paint follows the command a moment later).
Pink PinkWhen(Program& p, const std::function<bool(const Pink&)>& cond, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  Pink r;
  do {
    r = ReadPink(p);
    if (cond(r)) return r;
    QThread::msleep(100);
  } while (t.elapsed() < ms);
  return r;
}

void Click(Program& p, int x, int y, bool right = false) {
  const QString pt = QStringLiteral("%1 %2%3").arg(x).arg(y).arg(right ? QStringLiteral(" right") : QString());
  vxtest::Do(p, QStringLiteral("mouse down ") + pt);
  vxtest::Do(p, QStringLiteral("mouse up ") + pt);
}

// The server's own recorder on the null sink's monitor: ms milliseconds of its left channel. An
// idle null sink renders in blocks of up to two seconds, so the recorder's first frames may come
// that late: the frames are counted from the first that arrives, within a few seconds more.
std::vector<std::int16_t> Record(const QString& server, int ms) {
  QProcess rec;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PULSE_SERVER"), server);
  rec.setProcessEnvironment(env);
  rec.setProcessChannelMode(QProcess::SeparateChannels);
  rec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("vx_null.monitor"), QStringLiteral("--raw"),
                                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                      QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
  if (!rec.waitForStarted(5000)) return {};
  const qint64 want = qint64(ms) * 48 * 4;
  QByteArray raw;
  QElapsedTimer t;
  t.start();
  while (raw.size() < want && t.elapsed() < ms + 5000) {
    rec.waitForReadyRead(100);
    raw += rec.readAllStandardOutput();
  }
  rec.terminate();
  rec.waitForFinished(5000);
  std::vector<std::int16_t> left;
  for (qsizetype i = 0; i + 4 <= std::min<qsizetype>(raw.size(), want); i += 4) {
    std::int16_t v;
    std::memcpy(&v, raw.constData() + i, sizeof v);
    left.push_back(v);
  }
  return left;
}

// The frames of a recording that hold sound (not silence).
size_t SoundFrames(const std::vector<std::int16_t>& rec) {
  return static_cast<size_t>(std::count_if(rec.begin(), rec.end(), [](std::int16_t v) { return v != 0; }));
}

// The correction wizard's state line once it fulfils f (asked for up to ms).
QString WizardWhen(Program& p, const std::function<bool(const QString&)>& f, int ms) {
  QElapsedTimer t;
  t.start();
  QString w = vxtest::FrontDialog(p);
  while (!f(w) && t.elapsed() < ms) {
    QThread::msleep(200);
    w = vxtest::FrontDialog(p);
  }
  return w;
}

QString WizardField(const QString& w, const char* name) { return vxtest::Field(w, QLatin1String(name)); }

// The wizard's state line once it is in the state index.
QString WizardAt(Program& p, const char* index, int ms = 5000) {
  return WizardWhen(
      p, [index](const QString& w) { return WizardField(w, "cIndex") == QLatin1String(index); }, ms);
}

// The heading of the page the wizard shows.
QString WizardHeading(const QString& w) {
  return QUrl::fromPercentEncoding(vxtest::Field(w, QStringLiteral("heading")).toUtf8());
}

// Opens the correction wizard and takes it, as a person does, to its level setting with the
// internal pink noise at -20 dB: one microphone, the configuration, the description of the
// loudest place, the noise ticked. False when it did not get there (the last state in *w).
bool WizardToLevelSetting(Program& p, QString* w) {
  vxtest::Do(p, QStringLiteral("menu aGetKorr"));
  *w = WizardWhen(
      p, [](const QString& s) { return s.startsWith(QStringLiteral("aKorr")); }, 10000);
  if (!w->startsWith(QStringLiteral("aKorr"))) return false;
  for (const char* step :
       {"korr method 1", "korr right", "korr right", "korr memo Barrier, left of the stage", "korr right"}) {
    vxtest::Do(p, QLatin1String(step));
    QThread::msleep(200);
  }
  *w = WizardAt(p, "4");
  if (WizardField(*w, "cIndex") != QLatin1String("4")) return false;
  if (w->contains(QStringLiteral(";OFF;"))) vxtest::Do(p, QStringLiteral("korr pink"));
  *w = vxtest::FrontDialog(p);
  if (!w->contains(QStringLiteral(";ON;"))) return false;
  vxtest::Do(p, QStringLiteral("korr right"));
  *w = WizardAt(p, "11");
  if (WizardField(*w, "cIndex") != QLatin1String("11")) return false;
  vxtest::Do(p, QStringLiteral("korr level -20"));
  *w = WizardWhen(
      p,
      [](const QString& s) { return WizardField(s, "level") == QLatin1String("-20") && WizardField(s, "ramp") == "0"; },
      15000);
  return WizardField(*w, "level") == QLatin1String("-20");
}

// The level (whole dB) whose scaled noise table the recording matches best, by runs of three
// values; the share of sound frames matched in *share. Candidates from lo to hi.
int MatchedLevel(const std::vector<double>& table, const std::vector<std::int16_t>& rec, int lo, int hi,
                 double* share) {
  int best = 999;
  *share = 0;
  for (int level = lo; level <= hi; ++level) {
    const double g = std::pow(10.0, level / 20.0);
    auto v = [&](size_t i) {
      return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::nearbyint(g * 32767.0 * table[i])));
    };
    std::unordered_set<std::uint64_t> keys;
    keys.reserve(table.size());
    for (size_t i = 0; i + 2 < table.size(); ++i)
      keys.insert((std::uint64_t(v(i)) << 32) | (std::uint64_t(v(i + 1)) << 16) | v(i + 2));
    size_t sound = 0, hit = 0;
    for (size_t f = 0; f + 2 < rec.size(); ++f) {
      if (rec[f] == 0 && rec[f + 1] == 0) continue;
      ++sound;
      const std::uint64_t k = (std::uint64_t(std::uint16_t(rec[f])) << 32) |
                              (std::uint64_t(std::uint16_t(rec[f + 1])) << 16) | std::uint16_t(rec[f + 2]);
      hit += keys.count(k);
    }
    const double s = sound > 0 ? double(hit) / double(sound) : 0.0;
    if (s > *share) {
      *share = s;
      best = level;
    }
  }
  return best;
}

struct Variant {
  int ppi;
  const char* screen;
};

class TestSignal : public ::testing::TestWithParam<Variant> {};

TEST_P(TestSignal, PlaysFromTheMainWindowAndItsLevelStepsByTheArrows) {
  const Variant v = GetParam();
  vxtest::Venue venue(QStringLiteral("vx_null.monitor"), QString::fromLatin1(v.screen));
  ASSERT_TRUE(venue.Up());
  const vxtest::UserHome& home = venue.home;
  home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_null")); });
  home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  if (v.ppi > 96)
    home.WriteInts({{QStringLiteral("Left"), 0},
                    {QStringLiteral("Top"), 0},
                    {QStringLiteral("Right"), 1485},
                    {QStringLiteral("Bottom"), 1080}});
  QProcessEnvironment env = venue.Env();
  env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(v.ppi));
  Program p(env);
  ASSERT_TRUE(vxtest::Ready(p));

  // Before the search the controls are not there and nothing plays.
  Pink pk = ReadPink(p);
  EXPECT_EQ(pk.output, 0);
  EXPECT_EQ(pk.search, 0);
  EXPECT_EQ(pk.level, -60);  // the start-up's level

  // The search starts the output muted; the controls appear on the peak display.
  vxtest::Do(p, QStringLiteral("menu lsMic"));
  pk = PinkWhen(p, [](const Pink& r) { return r.output == 1 && r.sw.size() == 4; });
  ASSERT_EQ(pk.output, 1) << p.Lines().join('\n').toStdString();
  ASSERT_EQ(pk.sw.size(), 4);
  EXPECT_EQ(pk.on, 0);
  EXPECT_EQ(pk.search, 1);

  // The level menu of the level meter: -20 dB.
  ASSERT_EQ(pk.vu.size(), 4);
  vxtest::Do(p, QStringLiteral("mouse down %1 %2 right").arg((pk.vu[0] + pk.vu[2]) / 2).arg((pk.vu[1] + pk.vu[3]) / 2));
  vxtest::Do(p, QStringLiteral("mouse up %1 %2 right").arg((pk.vu[0] + pk.vu[2]) / 2).arg((pk.vu[1] + pk.vu[3]) / 2));
  vxtest::Do(p, QStringLiteral("menu N20dB2"));
  pk = PinkWhen(p, [](const Pink& r) { return r.level == -20; });
  EXPECT_EQ(pk.level, -20);

  // The switch's right half: audible.
  const int sy = (pk.sw[1] + pk.sw[3]) / 2;
  Click(p, pk.sw[2] - (pk.sw[2] - pk.sw[0]) / 4, sy);
  pk = PinkWhen(p, [](const Pink& r) { return r.on == 1; });
  ASSERT_EQ(pk.on, 1) << p.Lines().join('\n').toStdString();

  auto shared = std::make_unique<vx::TAudioShared>();
  vx::MakeNoiseBuffer(*shared, false);
  const std::vector<double>& table = shared->tadTable;
  double share = 0;
  std::vector<std::int16_t> rec = Record(venue.room.Server(), 1500);
  EXPECT_EQ(MatchedLevel(table, rec, -23, -17, &share), -20);
  EXPECT_GT(share, 0.5);

  // The right arrow: one dB up.
  const int ay = (pk.arrows[1] + pk.arrows[3]) / 2;
  const int side = pk.arrows[3] - pk.arrows[1];
  Click(p, pk.arrows[2] - side / 2, ay);
  pk = PinkWhen(p, [](const Pink& r) { return r.level == -19; });
  EXPECT_EQ(pk.level, -19);
  rec = Record(venue.room.Server(), 1500);
  EXPECT_EQ(MatchedLevel(table, rec, -22, -16, &share), -19);
  EXPECT_GT(share, 0.5);

  // The left arrow held: a step at once, after 350 ms the next, then one every 125 ms; released
  // after about a second, the level stays where it came.
  vxtest::Do(p, QStringLiteral("mouse down %1 %2").arg(pk.arrows[0] + side / 2).arg(ay));
  QThread::msleep(1000);
  vxtest::Do(p, QStringLiteral("mouse up %1 %2").arg(pk.arrows[0] + side / 2).arg(ay));
  QThread::msleep(300);
  const Pink held = ReadPink(p);
  EXPECT_LE(held.level, -19 - 3) << "the held arrow repeats";
  EXPECT_GE(held.level, -19 - 12);
  QThread::msleep(400);
  EXPECT_EQ(ReadPink(p).level, held.level) << "the release ends the repeat";
  rec = Record(venue.room.Server(), 1500);
  EXPECT_EQ(MatchedLevel(table, rec, held.level - 3, held.level + 3, &share), held.level);
  EXPECT_GT(share, 0.5);

  // Pictures of the controls in both schemes.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  for (const auto& [scheme, action] : {std::pair{"light", "mDLMod_D"}, std::pair{"dark", "mDlMod_N"}}) {
    vxtest::Do(p, QStringLiteral("menu ") + QLatin1String(action));
    QThread::msleep(500);
    const QString file =
        QStringLiteral(VEXLO_SCREENSHOT_DIR "/program_test_signal_%1_%2dpi.png").arg(QLatin1String(scheme)).arg(v.ppi);
    QFile::remove(file);
    p.Send(QStringLiteral("shot ") + file);
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
    const QImage img(file);
    ASSERT_FALSE(img.isNull());
    pk = ReadPink(p);
    ASSERT_EQ(pk.vol.size(), 4);
    // The peak display's part with the controls, on its own.
    const QRect r(pk.sw[0] - 40, pk.sw[1] - 60, pk.vol[2] - pk.sw[0] + 80, pk.vol[3] - pk.sw[1] + 80);
    img.copy(r).save(QStringLiteral(VEXLO_SCREENSHOT_DIR "/program_test_signal_controls_%1_%2dpi.png")
                         .arg(QLatin1String(scheme))
                         .arg(v.ppi));
  }

  // The search ends: the output stops and the controls go.
  vxtest::Do(p, QStringLiteral("menu lsMic"));
  pk = PinkWhen(p, [](const Pink& r) { return r.output == 0 && r.search == 0; });
  EXPECT_EQ(pk.output, 0);
  EXPECT_EQ(pk.on, 0);
  rec = Record(venue.room.Server(), 600);
  size_t sound = 0;
  for (std::int16_t s : rec) sound += s != 0;
  EXPECT_EQ(sound, 0u);

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

// The sound server is killed while the test signal plays through it and its monitor is the
// program's input; it comes back five seconds later, and the user answers the lost input's
// message with "Audio Device Setup" (the dialog is confirmed when it offers OK, with PulseAudio
// chosen). The search ends with the input and the message says that its noise is off; the
// dialog offers the restarted server, whose source the program reads; the search started again
// plays through the restarted server at the level set before.
TEST(TestSignalServerLost, KilledWhilePlayingEndsTheSignalSaysSoAndTheRestartedServerIsTakenUpAgain) {
  vxtest::Venue venue(QStringLiteral("vx_null.monitor"));
  ASSERT_TRUE(venue.Up());
  venue.home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_null")); });
  venue.home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  QProcessEnvironment env = venue.Env();
  env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_MODE"), QStringLiteral("2"));
  Program p(env);
  ASSERT_TRUE(vxtest::Ready(p));
  auto shared = std::make_unique<vx::TAudioShared>();
  vx::MakeNoiseBuffer(*shared, false);
  const std::vector<double>& table = shared->tadTable;

  // The search, its level at -20 dB from the level meter's menu, the switch on: it plays.
  const auto play = [&p](bool setLevel) {
    vxtest::Do(p, QStringLiteral("menu lsMic"));
    Pink pk = PinkWhen(p, [](const Pink& r) { return r.output == 1 && r.sw.size() == 4 && r.vu.size() == 4; });
    if (pk.output != 1 || pk.sw.size() != 4 || pk.vu.size() != 4) return false;
    if (setLevel) {
      const int cx = (pk.vu[0] + pk.vu[2]) / 2, cy = (pk.vu[1] + pk.vu[3]) / 2;
      Click(p, cx, cy, true);
      vxtest::Do(p, QStringLiteral("menu N20dB2"));
    }
    Click(p, pk.sw[2] - (pk.sw[2] - pk.sw[0]) / 4, (pk.sw[1] + pk.sw[3]) / 2);
    pk = PinkWhen(p, [](const Pink& r) { return r.on == 1 && r.level == -20; });
    return pk.on == 1 && pk.level == -20;
  };
  ASSERT_TRUE(play(true)) << p.Lines().join('\n').toStdString();
  double share = 0;
  EXPECT_EQ(MatchedLevel(table, Record(venue.room.Server(), 1500), -23, -17, &share), -20);
  EXPECT_GT(share, 0.5);
  // The input, the sink's monitor, measures the noise.
  const double level = vxtest::SettledLeqKAndPeak(p).first;
  ASSERT_GT(level, 0.0) << p.Lines().join('\n').toStdString();

  vxtest::KillServer(venue.room.Dir());
  ASSERT_EQ(vxtest::DialogOpens(p, 20000), QStringLiteral("TTMessage")) << p.Lines().join('\n').toStdString();
  const QString told = vxtest::FrontDialog(p);
  EXPECT_TRUE(told.contains(QStringLiteral("AUDIO I/O NOT RUNNING!"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("pink noise is off"))) << told.toStdString();
  // The whole screen: the message over the main window.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("screen " VEXLO_SCREENSHOT_DIR "/program_test_signal_server_lost_message.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SCREEN"), 10000).isNull());
  const Pink off = PinkWhen(p, [](const Pink& r) { return r.output == 0 && r.search == 0; });
  EXPECT_EQ(off.output, 0);
  EXPECT_EQ(off.search, 0);

  // The desktop starts its sound server again five seconds later.
  QThread::msleep(5000);
  const std::string restart = "VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                              "' start pulse '" + venue.room.Dir() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(restart.c_str()), 0);
  p.Send(QStringLiteral("click btnRight"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG "), 15000).isNull()) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(p.Lines().join('\n').contains(QStringLiteral("VEXLO_AUDIO_DIALOG ok")))
      << "the audio dialog offers no PulseAudio input: " << p.Lines().join('\n').toStdString();

  // The search started again plays through the restarted server, at the level set before.
  ASSERT_TRUE(play(false)) << p.Lines().join('\n').toStdString();
  const std::string pactl = "PULSE_SERVER='" + venue.room.Server().toStdString() + "' pactl list short ";
  EXPECT_EQ(std::system((pactl + "source-outputs 2>/dev/null | grep -q .").c_str()), 0)
      << "the restarted server lists no capture of the program";
  EXPECT_EQ(std::system((pactl + "sink-inputs 2>/dev/null | grep -q .").c_str()), 0)
      << "the restarted server lists no test signal of the program";
  EXPECT_EQ(MatchedLevel(table, Record(venue.room.Server(), 1500), -23, -17, &share), -20);
  EXPECT_GT(share, 0.5);
  // and the input measures it again as before.
  EXPECT_NEAR(vxtest::SettledLeqKAndPeak(p).first, level, 1.0) << p.Lines().join('\n').toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

// The correction wizard sets the level of its pink noise ("Adjust Audio Source") through
// PulseAudio, whose sink's monitor is the program's input. The server is killed and started again
// six seconds later; the lost input's message is answered with "Audio Device Setup" and OK. The
// wizard does not go on as if the noise played: its step ends with a page that says so. Back and
// Next set the level again, and the noise plays through the restarted server at the level set
// before while the wizard measures, which it measures to the end.
TEST(TestSignalServerLost, TheCorrectionWizardsNoisePlaysAgainThroughTheRestartedServerWhenItMeasures) {
  vxtest::Venue venue(QStringLiteral("vx_null.monitor"));
  ASSERT_TRUE(venue.Up());
  venue.home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_null")); });
  QProcessEnvironment env = venue.Env();
  env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_MODE"), QStringLiteral("2"));
  Program p(env);
  ASSERT_TRUE(vxtest::Ready(p));
  auto shared = std::make_unique<vx::TAudioShared>();
  vx::MakeNoiseBuffer(*shared, false);
  const std::vector<double>& table = shared->tadTable;
  const std::string pactl = "PULSE_SERVER='" + venue.room.Server().toStdString() + "' pactl list short ";
  const auto wizard = [&p](const std::function<bool(const QString&)>& f, int ms) { return WizardWhen(p, f, ms); };
  const auto state = [&p](const char* index, int ms = 5000) { return WizardAt(p, index, ms); };
  const auto field = WizardField;

  // One microphone, the internal pink noise: the method, the configuration, the description of
  // the loudest place, then the level setting at -20 dB.
  QString w;
  ASSERT_TRUE(WizardToLevelSetting(p, &w)) << w.toStdString();
  double share = 0;
  EXPECT_EQ(MatchedLevel(table, Record(venue.room.Server(), 1500), -23, -17, &share), -20);
  EXPECT_GT(share, 0.5);

  // The server dies; the desktop starts it again six seconds later; "Audio Device Setup", OK.
  vxtest::KillServer(venue.room.Dir());
  ASSERT_EQ(vxtest::DialogOpens(p, 20000), QStringLiteral("TTMessage")) << p.Lines().join('\n').toStdString();
  QThread::msleep(6000);
  const std::string restart = "VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                              "' start pulse '" + venue.room.Dir() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(restart.c_str()), 0);
  p.Send(QStringLiteral("click btnRight"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG "), 15000).isNull()) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(p.Lines().join('\n').contains(QStringLiteral("VEXLO_AUDIO_DIALOG ok")))
      << p.Lines().join('\n').toStdString();

  // The level setting ended with the noise: its page says so, and only Back or Cancel go on.
  w = wizard([&](const QString& s) { return field(s, "error") == QLatin1String("1"); }, 5000);
  EXPECT_EQ(field(w, "error"), QStringLiteral("1")) << w.toStdString();
  EXPECT_EQ(field(w, "rechts"), QStringLiteral("0")) << w.toStdString();
  ASSERT_EQ(field(w, "mitte"), QStringLiteral("1")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("korr middle"));
  w = state("4");
  ASSERT_EQ(field(w, "cIndex"), QStringLiteral("4")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("korr right"));
  w = state("11");
  ASSERT_EQ(field(w, "cIndex"), QStringLiteral("11")) << w.toStdString();
  EXPECT_EQ(field(w, "level"), QStringLiteral("-20")) << w.toStdString();
  QThread::msleep(2000);  // the slow RMS settles on the noise
  vxtest::Do(p, QStringLiteral("korr right"));
  w = state("5");
  ASSERT_EQ(field(w, "cIndex"), QStringLiteral("5")) << w.toStdString();
  // While the wizard measures, the noise plays through the restarted server.
  EXPECT_EQ(std::system((pactl + "sink-inputs 2>/dev/null | grep -q .").c_str()), 0)
      << "the restarted server lists no test signal of the program";
  EXPECT_EQ(MatchedLevel(table, Record(venue.room.Server(), 1500), -23, -17, &share), -20);
  EXPECT_GT(share, 0.5);
  // and the measurement runs to its end (not to a page that finds no level).
  w = wizard([&](const QString& s) { return field(s, "cIndex") != QLatin1String("5"); }, 40000);
  EXPECT_EQ(field(w, "cIndex"), QStringLiteral("16")) << w.toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

// The correction wizard measures the immission with its pink noise through PulseAudio, whose
// sink's monitor is the program's input; the server is killed a second into the measurement and
// started again at once, and the lost input's message is answered with "Audio Device Setup" and
// OK. The dying server's volumes do not win over the loss: the step ends on the page of the
// stopped signal, which offers Repeat and no Next, and the noise stays silent through the
// restarted server until the user goes on. Repeat keeps the work: the immission's page, whose Next
// sets the level again at the level set before, with the noise playing.
TEST(TestSignalServerLost, KilledAsTheWizardMeasuresTheLossIsShownNotAVolumeAndRepeatKeepsTheLevel) {
  vxtest::Venue venue(QStringLiteral("vx_null.monitor"));
  ASSERT_TRUE(venue.Up());
  venue.home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_null")); });
  QProcessEnvironment env = venue.Env();
  env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_MODE"), QStringLiteral("2"));
  Program p(env);
  ASSERT_TRUE(vxtest::Ready(p));
  QString w;
  ASSERT_TRUE(WizardToLevelSetting(p, &w)) << w.toStdString();
  QThread::msleep(2000);  // the slow RMS settles on the noise
  vxtest::Do(p, QStringLiteral("korr right"));
  w = WizardAt(p, "5");
  ASSERT_EQ(WizardField(w, "cIndex"), QStringLiteral("5")) << w.toStdString();
  QThread::msleep(1000);

  vxtest::KillServer(venue.room.Dir());
  ASSERT_EQ(vxtest::DialogOpens(p, 20000), QStringLiteral("TTMessage")) << p.Lines().join('\n').toStdString();
  const std::string restart = "VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                              "' start pulse '" + venue.room.Dir() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(restart.c_str()), 0);
  p.Send(QStringLiteral("click btnRight"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG "), 15000).isNull()) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(p.Lines().join('\n').contains(QStringLiteral("VEXLO_AUDIO_DIALOG ok")))
      << p.Lines().join('\n').toStdString();

  w = WizardWhen(
      p, [](const QString& s) { return WizardField(s, "error") == QLatin1String("1"); }, 5000);
  EXPECT_EQ(WizardHeading(w), QStringLiteral("Test Signal Stopped")) << w.toStdString();
  EXPECT_EQ(WizardField(w, "rechts"), QStringLiteral("0")) << w.toStdString();
  ASSERT_EQ(WizardField(w, "mitte"), QStringLiteral("1")) << w.toStdString();
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("screen " VEXLO_SCREENSHOT_DIR "/program_korr_test_signal_stopped.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SCREEN"), 10000).isNull());
  // Nothing plays by itself through the restarted server, although the signal's stream is back.
  const std::string pactl = "PULSE_SERVER='" + venue.room.Server().toStdString() + "' pactl list short ";
  EXPECT_EQ(std::system((pactl + "sink-inputs 2>/dev/null | grep -q .").c_str()), 0)
      << "the restarted server lists no test signal of the program";
  EXPECT_EQ(SoundFrames(Record(venue.room.Server(), 1000)), 0u);

  // Repeat: the immission's page, and its Next sets the level again at -20 dB with the noise on.
  vxtest::Do(p, QStringLiteral("korr middle"));
  w = WizardAt(p, "4");
  ASSERT_EQ(WizardField(w, "cIndex"), QStringLiteral("4")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("korr right"));
  w = WizardAt(p, "11");
  ASSERT_EQ(WizardField(w, "cIndex"), QStringLiteral("11")) << w.toStdString();
  EXPECT_EQ(WizardField(w, "error"), QStringLiteral("0")) << w.toStdString();
  EXPECT_EQ(WizardField(w, "level"), QStringLiteral("-20")) << w.toStdString();
  EXPECT_EQ(WizardField(w, "rechts"), QStringLiteral("1")) << w.toStdString();
  auto shared = std::make_unique<vx::TAudioShared>();
  vx::MakeNoiseBuffer(*shared, false);
  double share = 0;
  EXPECT_EQ(MatchedLevel(shared->tadTable, Record(venue.room.Server(), 1500), -23, -17, &share), -20);
  EXPECT_GT(share, 0.5);

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

// The test signal plays on a sink of its own while the input, another sink's monitor, runs on;
// the sink is removed under the signal's stream (as an unplugged device or a profile change
// removes it) while the server lives. The signal is ended and told as a lost one, the wizard's
// level setting ends on the page of the stopped signal, and its way back leads to no level
// setting without the signal.
TEST(TestSignalServerLost, ASinkRemovedUnderTheWizardsNoiseEndsTheSignalAndSaysSo) {
  vxtest::Venue venue(QStringLiteral("vx_null.monitor"));
  ASSERT_TRUE(venue.Up());
  const std::string pactl = "PULSE_SERVER='" + venue.room.Server().toStdString() + "' pactl ";
  QProcess load;
  QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
  penv.insert(QStringLiteral("PULSE_SERVER"), venue.room.Server());
  load.setProcessEnvironment(penv);
  load.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                       QStringLiteral("sink_name=vx_signal"), QStringLiteral("rate=48000")});
  ASSERT_TRUE(load.waitForFinished(10000));
  const QString module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
  ASSERT_FALSE(module.isEmpty());
  venue.home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_signal")); });
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  QString w;
  ASSERT_TRUE(WizardToLevelSetting(p, &w)) << w.toStdString();
  ASSERT_EQ(std::system((pactl + "list short sink-inputs 2>/dev/null | grep -q .").c_str()), 0)
      << "the signal does not play";

  ASSERT_EQ(std::system((pactl + "unload-module " + module.toStdString() + " >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(vxtest::DialogOpens(p, 10000), QStringLiteral("TTMessage")) << p.Lines().join('\n').toStdString();
  const QString told = vxtest::FrontDialog(p);
  EXPECT_TRUE(told.contains(QStringLiteral("the test signal is off"))) << told.toStdString();
  EXPECT_EQ(ReadPink(p).output, 0);
  p.Send(QStringLiteral("click btnRight"));

  w = WizardWhen(
      p, [](const QString& s) { return s.startsWith(QStringLiteral("aKorr")); }, 5000);
  EXPECT_EQ(WizardHeading(w), QStringLiteral("Test Signal Stopped")) << w.toStdString();
  EXPECT_EQ(WizardField(w, "rechts"), QStringLiteral("0")) << w.toStdString();
  ASSERT_EQ(WizardField(w, "mitte"), QStringLiteral("1")) << w.toStdString();
  // Back, and Next: without the signal the level setting shows it off again, with no Next.
  vxtest::Do(p, QStringLiteral("korr middle"));
  w = WizardAt(p, "4");
  ASSERT_EQ(WizardField(w, "cIndex"), QStringLiteral("4")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("korr right"));
  w = WizardWhen(
      p, [](const QString& s) { return WizardField(s, "cIndex") != QLatin1String("4"); }, 5000);
  EXPECT_EQ(WizardHeading(w), QStringLiteral("Test Signal Stopped")) << w.toStdString();
  EXPECT_EQ(WizardField(w, "rechts"), QStringLiteral("0")) << w.toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

INSTANTIATE_TEST_SUITE_P(Dpi, TestSignal, ::testing::Values(Variant{96, "1280x800x24"}, Variant{144, "1920x1200x24"}),
                         [](const auto& info) { return std::to_string(info.param.ppi) + "dpi"; });

}  // namespace
