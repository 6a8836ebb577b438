#pragma once
// A measurement session of the real program as the program tests drive it: a sound server of the
// test's own, a user whose settings let a measurement start from the menu, the venue that holds
// both with an X server and gives the program's environment there, and the commands and answers
// of the program's command channel that several tests share.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/uRegistry.h"
#include "support/CalibratedUser.h"
#include "support/ProgramRun.h"

namespace vxtest {

// A PulseAudio server of the test's own (null sink, pipe sources, 48 kHz) whose default source is
// the given one: the null sink's monitor gives paced silence, what a quiet room gives the
// program's input; "vx_pipe" plays what is written into Fifo().
class QuietRoom {
 public:
  explicit QuietRoom(const QString& defaultSource = QStringLiteral("vx_null.monitor"))
      : path_(dir_.filePath(QStringLiteral("pulse"))) {
    const std::string script = VEXLO_AUDIO_SERVER_SCRIPT;
    ok_ = std::system(("VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + script + "' start pulse '" +
                       path_.toStdString() + "' >/dev/null 2>&1")
                          .c_str()) == 0 &&
          std::system(("PULSE_SERVER='" + Server().toStdString() + "' pactl set-default-source '" +
                       defaultSource.toStdString() + "' >/dev/null 2>&1")
                          .c_str()) == 0;
  }
  ~QuietRoom() {
    const std::string script = VEXLO_AUDIO_SERVER_SCRIPT;
    (void)std::system(("bash '" + script + "' stop '" + path_.toStdString() + "' >/dev/null 2>&1").c_str());
  }
  bool Ok() const { return ok_; }
  QString Server() const { return QStringLiteral("unix:") + path_ + QStringLiteral("/rt/pulse/native"); }
  // The pipe behind the source "vx_pipe" (stereo s16le, 48 kHz).
  std::string Fifo() const { return (path_ + QStringLiteral("/source.fifo")).toStdString(); }
  // The server's folder (its process id is in the file "pid" there).
  std::string Dir() const { return path_.toStdString(); }
  // The server's process id; 0 when unknown.
  pid_t Pid() const {
    QFile f(path_ + QStringLiteral("/pid"));
    return f.open(QIODevice::ReadOnly) ? static_cast<pid_t>(f.readAll().trimmed().toInt()) : 0;
  }

 private:
  QTemporaryDir dir_;
  QString path_;
  bool ok_ = false;
};

// A user who has calibrated the microphone, chosen the correction and a value record every
// second (the settings measurement the program loads at start), and whose measurements go to the
// folder out; the sound comes through PulseAudio from source.
inline void PrepareUser(const UserHome& home, const QString& out,
                        const QString& source = QStringLiteral("vx_null.monitor")) {
  QDir().mkpath(out);
  ASSERT_TRUE(WriteCalibratedSettings(home.BasePath()));
  home.Write([&](vx::TRegistry& r) {
    r.WriteString(QStringLiteral("Verzeichnis"), out);
    r.WriteInteger(QStringLiteral("IOMode"), 2);
    r.WriteInteger(QStringLiteral("WaveID"), 0);
    r.WriteString(QStringLiteral("wasIn"), source);
    r.WriteInteger(QStringLiteral("InputAssign"), 1);
    // The input the calibration was made on: this source at full volume (0.0 dB), its left channel.
    WriteCalibratedInput(r, source);
    // The time server stays on this machine and is not asked: a test that needs it sets it.
    r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9"));
    r.WriteBool(QStringLiteral("SyncWebTime"), false);
  });
}

// The program's environment for the user on the X server, its sound from the room's server.
inline QProcessEnvironment RoomEnv(const UserHome& home, const XServer& x, const QuietRoom& room,
                                   const QString& lang = QStringLiteral("C"), const QString& shotPrefix = QString()) {
  QProcessEnvironment e = home.Env(x.Display(), lang, shotPrefix);
  e.insert(QStringLiteral("PULSE_SERVER"), room.Server());
  return e;
}

// env with the fonts of the X server at ppi dots per inch: the program lays its window out at that
// density.
inline QProcessEnvironment AtFontDpi(QProcessEnvironment env, int ppi) {
  env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(ppi));
  return env;
}

// Where a program test runs the program: an X server with one screen, a PulseAudio room of the
// test's own, and a user prepared to measure from the room's source into the folder Out().
struct Venue {
  explicit Venue(const QString& source = QStringLiteral("vx_null.monitor"),
                 const QString& screen = QStringLiteral("1280x800x24"))
      : x(screen), room(source) {
    PrepareUser(home, Out(), source);
  }
  // Success once both servers came up.
  ::testing::AssertionResult Up() const {
    if (x.Display().isEmpty()) return ::testing::AssertionFailure() << "Xvfb did not start";
    if (!room.Ok()) return ::testing::AssertionFailure() << "PulseAudio did not start";
    return ::testing::AssertionSuccess();
  }
  QString Out() const { return home.dir.filePath(QStringLiteral("out")); }
  QProcessEnvironment Env(const QString& lang = QStringLiteral("C"), const QString& shotPrefix = QString()) const {
    return RoomEnv(home, x, room, lang, shotPrefix);
  }

  XServer x;
  QuietRoom room;
  UserHome home;
};

// Enables the user's web server for 127.0.0.1 on port; env with the program kept on this machine
// (loopback-only mode).
inline QProcessEnvironment WebUserEnv(const UserHome& home, QProcessEnvironment env, int port) {
  home.Write([&](vx::TRegistry& r) {
    r.WriteString(QStringLiteral("UseIpList"), QStringLiteral("127.0.0.1"));
    r.WriteInteger(QStringLiteral("UseIps"), 1);
    r.WriteInteger(QStringLiteral("ipPort"), port);
  });
  env.insert(QStringLiteral("VEXLO_LOOPBACK_ONLY"), QStringLiteral("1"));
  return env;
}

// The value of key=... in a state or dialog line.
inline QString Field(const QString& line, const QString& key) {
  for (const QString& part : line.split(QLatin1Char(' ')))
    if (part.startsWith(key + QLatin1Char('='))) return part.mid(key.size() + 1);
  return QString();
}

// Reads a value again every 100 ms until cond holds or ms have passed; the last value read (the
// program answers a command before its next paint shows the change).
template <class Read, class Cond>
auto PollUntil(Read read, Cond cond, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  auto v = read();
  while (!cond(v) && t.elapsed() < ms) {
    QThread::msleep(100);
    v = read();
  }
  return v;
}

// Asks for the state until running is as wanted; the last state line.
inline QString StateWhen(Program& p, bool running, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  QString state;
  do {
    p.Send(QStringLiteral("state"));
    // A loaded machine may answer late: an answer left unread would be taken for the next one's.
    state = p.WaitFor(QStringLiteral("VEXLO_STATE"), 20000);
    if (Field(state, QStringLiteral("running")) == QLatin1String(running ? "yes" : "no")) return state;
    QThread::msleep(100);
  } while (t.elapsed() < ms);
  return state;
}

// The user's Leq runs over fixed half hours of the clock (from :00 and :30 on): each new half
// hour starts its Leq and its limit states afresh, so a steady tone that exceeds the limit does so
// again in the next one. A test whose measurement must lie within one half hour calls this just
// before its start with the seconds the measurement may take, generously: when the turn would
// come within them, it waits until the turn has passed.
inline void ClearOfTheHalfHour(int seconds) {
  const QTime now = QTime::currentTime();
  const int left = 1800 - ((now.minute() % 30) * 60 + now.second());
  if (left < seconds) QThread::msleep(static_cast<unsigned long>(left + 2) * 1000);
}

// Starts a measurement from the menu; its file name. In a quiet room the program first says that
// the input level is too low (text 1168): the person measures anyway.
inline QString StartFromMenu(Program& p) {
  // The start by the regulation waits for the calibration state to know the input's volume.
  for (int waited = 0; waited < 10000; waited += 200) {
    p.Send(QStringLiteral("cal"));
    if (Field(p.WaitFor(QStringLiteral("VEXLO_CAL "), 5000), QStringLiteral("start")) == QLatin1String("1")) break;
    QThread::msleep(200);
  }
  p.Send(QStringLiteral("menu aMessungStarten"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK menu"), 5000).isNull()) << p.Lines().join('\n').toStdString();
  const QString front = FrontDialog(p);
  if (front.startsWith(QStringLiteral("TTMessage")) && (front.contains(QStringLiteral("Input level too low")) ||
                                                        front.contains(QStringLiteral("Eingangspegel zu niedrig")))) {
    p.Send(QStringLiteral("click btnLeft"));
    EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK click"), 5000).isNull());
  }
  const QString state = StateWhen(p, true);
  EXPECT_EQ(Field(state, QStringLiteral("running")), QStringLiteral("yes")) << p.Lines().join('\n').toStdString();
  return Field(state, QStringLiteral("file"));
}

// Sends a command and expects its OK answer, past the level lines the program prints every second.
inline void Do(Program& p, const QString& command) {
  p.Send(command);
  QString answer;
  // Lines the program writes on its own (levels, tray balloons, the zoom window shown) are not answers.
  do answer = p.WaitFor(QStringLiteral("VEXLO_"), 5000);
  while (answer.startsWith(QStringLiteral("LEVELS ")) || answer.startsWith(QStringLiteral("BALLOON ")) ||
         answer.startsWith(QStringLiteral("ZOOM_SHOWN ")));
  EXPECT_TRUE(answer.startsWith(QStringLiteral("OK"))) << command.toStdString() << ": " << answer.toStdString();
}

// The live fields the window showed at its last paint that read as a number (area: text), empty
// when none does: with no input running, no live field shows a level. The live fields are the four
// value fields and the current peak (areas 0-4); areas 5 and 6 hold the highest peaks of the block
// and of the measurement, results that stay after a stop.
inline QStringList LiveFieldsShowingANumber(Program& p) {
  p.Send(QStringLiteral("texts"));
  QStringList numbers;
  for (int i = 0; i < 8; ++i) {
    // "<area> class=<c>\t<value>;<unit>\t<caption>"
    const QString line = p.WaitFor(QStringLiteral("VEXLO_TEXT %1 ").arg(i), 5000);
    const QString value = line.section(QLatin1Char('\t'), 1, 1).section(QLatin1Char(';'), 0, 0).trimmed();
    bool number = false;
    QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
    if (line.isNull() || (number && i <= 4))
      numbers << QStringLiteral("%1: %2").arg(i).arg(line.isNull() ? QStringLiteral("?") : value);
  }
  p.WaitFor(QStringLiteral("VEXLO_TEXTS"), 5000);
  return numbers;
}

// The five numbers of the next "VEXLO_LEVELS <leqK> <leq> <peak> <vuRms> <vuPeak>" line (-999:
// none); all -1000 when no line came.
inline std::array<double, 5> NextLevelLine(Program& p) {
  const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  std::array<double, 5> v{-1000.0, -1000.0, -1000.0, -1000.0, -1000.0};
  for (int i = 0; i < 5 && f.size() == 5; ++i) v[static_cast<std::size_t>(i)] = f[i].toDouble();
  return v;
}

// The short-term Leq and the peak of the next level line.
inline std::pair<double, double> NextLeqKAndPeak(Program& p) {
  const std::array<double, 5> v = NextLevelLine(p);
  return {v[0], v[2]};
}

// Whether no level reads in the next level line: the short-term Leq, the Leq, the peak and the
// meter all read none.
inline ::testing::AssertionResult NoLevelReads(Program& p) {
  const std::array<double, 5> v = NextLevelLine(p);
  for (double x : v)
    if (x != -999.0)
      return ::testing::AssertionFailure()
             << "levels " << v[0] << ' ' << v[1] << ' ' << v[2] << ' ' << v[3] << ' ' << v[4];
  return ::testing::AssertionSuccess();
}

// The same once the short-term Leq has settled (two lines in a row within 0.05 dB of each other),
// reading at most `lines` lines; the last pair read.
inline std::pair<double, double> SettledLeqKAndPeak(Program& p, int lines = 25) {
  std::pair<double, double> last = NextLeqKAndPeak(p);
  for (int i = 0; i < lines; ++i) {
    const std::pair<double, double> next = NextLeqKAndPeak(p);
    if (next.first > -999.0 && std::abs(next.first - last.first) < 0.05) return next;
    last = next;
  }
  return last;
}

// Answers every message of the start-up with its right-hand button until the window is ready;
// the texts of the messages shown.
inline QStringList AnswerStartupMessages(Program& p) {
  QStringList texts;
  for (int i = 0; i < 6; ++i) {
    const QString next = p.WaitFor(QStringLiteral("VEXLO_"), 30000);
    if (next.isNull()) break;
    if (p.Lines().last().startsWith(QStringLiteral("VEXLO_READY"))) break;
    if (!p.Lines().last().startsWith(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"))) {
      --i;
      continue;
    }
    texts << FrontDialog(p);
    p.Send(QStringLiteral("click btnRight"));
  }
  return texts;
}

}  // namespace vxtest
