// The real program measuring from a PulseAudio server of the test's own while that server stops
// answering (held with SIGSTOP): the audio dialog still opens within a few seconds, the input that
// cannot start again is told and leaves no level on show, the input chosen again once the server
// goes on measures again, and the program ends normally afterwards.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

void SignalServer(const std::string& dir, const char* sig) {
  const std::string cmd = std::string("kill -") + sig + " $(cat '" + dir + "/pid') 2>/dev/null";
  (void)std::system(cmd.c_str());
}

// A PulseAudio server of the test's own with a 1 kHz tone on its pipe source, an X server and a user
// who measures from that source; the server is let go on when the test ends, however it ends.
class ProgramPulseHang : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string start = std::string("bash '") + VEXLO_AUDIO_SERVER_SCRIPT + "' start pulse '" + dir + "'";
    ASSERT_EQ(std::system(start.c_str()), 0);
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    home.Write([](vx::TRegistry& r) {
      r.WriteInteger(QStringLiteral("IoMode"), 2);
      r.WriteInteger(QStringLiteral("WaveID"), 0);
      r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
      r.WriteInteger(QStringLiteral("InputAssign"), 1);
    });
    sine = std::make_unique<vxtest::PipeSine>(dir + "/source.fifo", 0.5);
    ASSERT_TRUE(sine->ok());
  }
  void TearDown() override { SignalServer(dir, "CONT"); }
  QProcessEnvironment Env() const {
    QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:%1/rt/pulse/native").arg(QString::fromStdString(dir)));
    return env;
  }

  // A folder of each test's own (its socket path stays short).
  static inline int tests_ = 0;
  const std::string dir =
      std::string(VEXLO_AUDIO_SERVER_DIR) + "/pulsehang_" + std::to_string(::getpid()) + "_" + std::to_string(++tests_);
  const vxtest::OwnServerGuard guard{dir};
  vxtest::XServer x;
  vxtest::UserHome home;
  std::unique_ptr<vxtest::PipeSine> sine;
};

TEST_F(ProgramPulseHang, ServerStoppedAtTheAudioDialog) {
  vxtest::Program p(Env());
  ASSERT_TRUE(vxtest::AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(vxtest::Ready(p));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 5000).isNull());

  SignalServer(dir, "STOP");
  p.Send(QStringLiteral("menu aSelectSC"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 12000).isNull())
      << "the window waited for the stopped server\n"
      << p.Lines().join('\n').toStdString();
  // Whatever the dialog's start says is answered; the window still answers.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 8000) {
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 500).isNull()) continue;
    p.Send(QStringLiteral("click btnRight"));
  }
  p.Send(QStringLiteral("audio"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 10000).isNull()) << p.Lines().join('\n').toStdString();

  p.Signal(SIGTERM);
  const bool ended = p.Ended(15000);
  EXPECT_TRUE(ended) << p.Lines().join('\n').toStdString();
  SignalServer(dir, "CONT");
  ASSERT_TRUE(p.Ended(20000));
  EXPECT_EQ(p.ExitCode(), 0);
}

TEST_F(ProgramPulseHang, TheWindowAnswersWhileTheDialogTriesInputsOfTheStoppedServer) {
  // ALSA's "default" and "pulse" capture from the stopped server: the dialog tries its inputs,
  // and meanwhile the window answers every question within a second, until the dialog shows.
  vxtest::Program p(Env());
  ASSERT_TRUE(vxtest::AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(vxtest::Ready(p));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 5000).isNull());

  SignalServer(dir, "STOP");
  p.Send(QStringLiteral("menu aSelectSC"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK menu aSelectSC"), 5000).isNull());
  QElapsedTimer t;
  t.start();
  int answered = 0;
  bool shown = false;
  while (!shown && t.elapsed() < 20000) {
    p.Send(QStringLiteral("state"));
    const bool answer = !p.WaitFor(QStringLiteral("VEXLO_STATE "), 1000).isNull();
    shown = !p.Lines().filter(QStringLiteral("VEXLO_AUDIO_DIALOG")).isEmpty();
    if (!answer && !shown) {
      ADD_FAILURE() << "no answer within a second, " << t.elapsed() << " ms after the dialog was asked for\n"
                    << p.Lines().join('\n').toStdString();
      break;
    }
    if (answer) ++answered;
  }
  EXPECT_TRUE(shown) << p.Lines().join('\n').toStdString();
  EXPECT_GT(answered, 0);
  // What the dialog's ending says is answered; the program ends normally while the server is
  // still stopped.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 6000) {
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 500).isNull()) continue;
    p.Send(QStringLiteral("click btnRight"));
  }
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(15000)) << p.Lines().join('\n').toStdString();
  SignalServer(dir, "CONT");
  ASSERT_TRUE(p.Ended(20000));
  EXPECT_EQ(p.ExitCode(), 0);
}

TEST_F(ProgramPulseHang, ServerStoppedAtTheAudioDialogWhileMeasuringIsToldClearsTheFieldsAndComesBack) {
  QProcessEnvironment env = Env();
  // The dialog is confirmed with PulseAudio chosen, as the person who measured from it does.
  env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_MODE"), QStringLiteral("2"));
  vxtest::Program p(env);
  ASSERT_TRUE(vxtest::AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(vxtest::Ready(p));
  // The tone's level, once the short-term Leq has taken it up.
  const std::pair<double, double> tone = vxtest::SettledLeqKAndPeak(p);
  ASSERT_GT(tone.first, 100.0) << p.Lines().join('\n').toStdString();

  SignalServer(dir, "STOP");
  QElapsedTimer stopped;
  stopped.start();
  p.Send(QStringLiteral("menu aSelectSC"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG ok"), 12000).isNull())
      << p.Lines().join('\n').toStdString();
  // The input does not start again: the user is told so, with the way to the audio set-up.
  ASSERT_EQ(vxtest::DialogOpens(p, 15000), QStringLiteral("TTMessage")) << p.Lines().join('\n').toStdString();
  const QString told = vxtest::FrontDialog(p);
  EXPECT_TRUE(told.contains(QStringLiteral("AUDIO I/O NOT RUNNING!"))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("does not respond"))) << told.toStdString();
  // Ten seconds after the stop no field shows the tone's level, nor does the level line.
  QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 10000 - stopped.elapsed())));
  vxtest::Shot(p, QStringLiteral("pulsehang-stopped-at-dialog.png"));
  p.Send(QStringLiteral("closeall"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000).isNull());
  for (const auto& [scheme, action] : {std::pair{"light", "mDLMod_D"}, std::pair{"dark", "mDlMod_N"}}) {
    SCOPED_TRACE(scheme);
    vxtest::Do(p, QStringLiteral("menu ") + QLatin1String(action));
    QThread::msleep(300);
    vxtest::Shot(p, QStringLiteral("pulsehang-stopped-main-window-%1.png").arg(QLatin1String(scheme)));
    const QStringList shown = vxtest::LiveFieldsShowingANumber(p);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(", ")).toStdString();
  }
  EXPECT_TRUE(vxtest::NoLevelReads(p));

  // The server goes on; once it answers again, the input chosen again measures the tone again.
  SignalServer(dir, "CONT");
  const std::string answers = "for i in $(seq 100); do PULSE_SERVER='unix:" + dir +
                              "/rt/pulse/native' pactl info >/dev/null 2>&1 && exit 0; sleep 0.1; done; exit 1";
  ASSERT_EQ(std::system(answers.c_str()), 0);
  p.Send(QStringLiteral("menu aSelectSC"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG ok"), 12000).isNull())
      << p.Lines().join('\n').toStdString();
  const std::pair<double, double> again = vxtest::SettledLeqKAndPeak(p);
  EXPECT_NEAR(again.first, tone.first, 0.5) << p.Lines().join('\n').toStdString();
  EXPECT_NEAR(again.second, tone.second, 0.5);

  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(20000));
  EXPECT_EQ(p.ExitCode(), 0);
}

}  // namespace
