// The audio side's info window through the real program, with two microphones configured on a
// mono PulseAudio source: the audio report's left button "Audio Device Setup" opens the audio
// dialog, its right button "Close" only closes it. (The mono source's own notice, text 1177, goes
// through the same window with the same two codes: tests/audio/test_pulse_path.cpp.)
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>

#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

// Waits for the info window whose line starts with start; the line, or a null string.
// Any other info window (the welcome window holds the start-up until it is answered) is answered
// with its right-hand button.
QString WaitForInfo(Program& p, const QString& start, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    const QString line = p.WaitFor(QStringLiteral("VEXLO_INFO_SHOWN"), 1000);
    if (line.isNull()) continue;
    if (line.startsWith(start)) return line;
    p.Send(QStringLiteral("infoclick right"));
  }
  return QString();
}

}  // namespace

TEST(ProgramAudioInfo, TheAudioReportsButtonsOpenTheAudioDialogOrOnlyClose) {
  // Two microphones on the server's mono source.
  vxtest::Venue venue(QStringLiteral("vx_mono"));
  ASSERT_TRUE(venue.Up());
  venue.home.WriteInts({{QStringLiteral("InputAssign"), 3}});
  QProcessEnvironment env = venue.Env();
  // The info windows wait for a click, as they do for a person.
  env.insert(QStringLiteral("VEXLO_AUTOTEST"), QStringLiteral("hold"));
  Program p(env);
  const auto cat = vxtest::ReadCatalogue();
  const QString report = cat.at(18).second + QStringLiteral(" | ");  // "Audio-Setup Information"
  // The start-up notice is titled with the program's caption (text 101) and its version.
  ASSERT_FALSE(WaitForInfo(p, cat.at(101).second + QStringLiteral(", Version"), 60000).isNull())
      << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("infoclick right"));
  ASSERT_TRUE(vxtest::Ready(p, 60000));

  // The audio report (menu "Audio Input"): its left button "Audio Device Setup" opens the audio
  // dialog (confirmed as it stands).
  vxtest::Do(p, QStringLiteral("menu Soundkarten1"));
  ASSERT_FALSE(WaitForInfo(p, report, 10000).isNull()) << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("infoclick left"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 15000).isNull()) << p.Lines().join('\n').toStdString();

  // Its right button "Close" only closes.
  vxtest::Do(p, QStringLiteral("menu Soundkarten1"));
  ASSERT_FALSE(WaitForInfo(p, report, 10000).isNull()) << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("infoclick right"));
  EXPECT_TRUE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 3000).isNull()) << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("infoclick right"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_ERR infoclick"), 5000).isNull()) << "the info window is still open";

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}
