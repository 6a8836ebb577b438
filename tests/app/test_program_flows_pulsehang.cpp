// The real program measuring from a PulseAudio server of the test's own while that server stops
// answering (held with SIGSTOP): the audio dialog still opens within a few seconds, and the
// program ends normally afterwards.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

void SignalServer(const std::string& dir, const char* sig) {
  const std::string cmd = std::string("kill -") + sig + " $(cat '" + dir + "/pid') 2>/dev/null";
  (void)std::system(cmd.c_str());
}

TEST(ProgramPulseHang, ServerStoppedAtTheAudioDialog) {
  const std::string dir = std::string(VEXLO_AUDIO_SERVER_DIR) + "/pulsehang_" + std::to_string(::getpid());
  const vxtest::OwnServerGuard guard{dir};
  const std::string start = std::string("bash '") + VEXLO_AUDIO_SERVER_SCRIPT + "' start pulse '" + dir + "'";
  ASSERT_EQ(std::system(start.c_str()), 0);
  struct Continue {
    std::string dir;
    ~Continue() { SignalServer(dir, "CONT"); }
  } cont{dir};

  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::UserHome home;
  home.Write([](vx::TRegistry& r) {
    r.WriteInteger(QStringLiteral("IoMode"), 2);
    r.WriteInteger(QStringLiteral("WaveID"), 0);
    r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
    r.WriteInteger(QStringLiteral("InputAssign"), 1);
  });
  vxtest::PipeSine sine(dir + "/source.fifo", 0.5);
  ASSERT_TRUE(sine.ok());
  QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
  env.insert(QStringLiteral("PULSE_SERVER"),
             QStringLiteral("unix:%1/rt/pulse/native").arg(QString::fromStdString(dir)));
  vxtest::Program p(env);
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

}  // namespace
