// The real program where no sound server runs at all (PulseAudio's address leads nowhere, no JACK
// server is to be found) and ALSA has its own configuration, whose "null" PCM `arecord -L` lists
// first: that PCM gives only zeros and is no input. A stored JACK input does not fall back to it,
// a new user's audio dialog neither lists nor preselects it, and with no input that opens the
// dialog says that no input device was found and the window that no input runs. With real ALSA
// inputs beside it (the test's own), the dialog offers those and the first of them runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include "support/AlsaTestDevices.h"
#include "support/PipeSine.h"
#include "support/PrintQString.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

// The catalogue's English text of id (the program runs in English).
QString English(int id) { return vxtest::ReadCatalogue().at(id).second; }

// The program's environment with no sound server to be had: PulseAudio's address leads to no
// socket, JACK's servers are looked for in an empty folder under a name nobody uses and never
// started. ALSA's configuration is its own unless the test process set a test configuration.
QProcessEnvironment NoServerEnv(const vxtest::UserHome& home, const vxtest::XServer& x,
                                const QString& shotPrefix = QString()) {
  QProcessEnvironment e = home.Env(x.Display(), QStringLiteral("C"), shotPrefix);
  const QString none = home.dir.filePath(QStringLiteral("no-server"));
  QDir().mkpath(none);
  e.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + none + QStringLiteral("/native"));
  e.insert(QStringLiteral("JACK_TMP_DIR"), none);
  e.insert(QStringLiteral("JACK_DEFAULT_SERVER"), QStringLiteral("vxnone%1").arg(::getpid()));
  e.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
  return e;
}

// The test's own ALSA devices with their capture device fed a sine, an X server and a new user:
// what the tests of ALSA inputs beside no sound server start from. `extraConf` adds ALSA
// definitions.
struct AlsaBesideNoServer {
  explicit AlsaBesideNoServer(const QByteArray& extraConf = QByteArray())
      : devices(extraConf), fifo(devices.CapFifo()), sine(devices.CapFifo(), 0.25) {}
  bool Ready() const { return fifo.IsOpen() && sine.ok() && !x.Display().isEmpty(); }

  vxtest::AlsaTestDevices devices;
  vxtest::FifoWriter fifo;
  vxtest::PipeSine sine;
  vxtest::XServer x;
  vxtest::UserHome home;
};

// The capture devices `arecord -L` lists in env.
QStringList CaptureDevices(const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("arecord"), {QStringLiteral("-L")});
  if (!p.waitForFinished(30000)) return {};
  QStringList names;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (!line.isEmpty() && !line.front().isSpace()) names << line.trimmed();
  return names;
}

// The ALSA input list of the audio dialog as it opened: the selected entry and every entry.
struct AlsaInputs {
  QString selected;
  QStringList items;
  QString answer;  // how test automation closed the dialog: "ok" or "cancel"
};

AlsaInputs DialogInputs(Program& p) {
  AlsaInputs a;
  a.answer = p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 30000);
  const QStringList lines = p.Lines().filter(QStringLiteral("VEXLO_ALSA_INPUTS "));
  const QString line = lines.isEmpty() ? QString() : lines.last().mid(QStringLiteral("VEXLO_ALSA_INPUTS ").size());
  a.selected = line.section(QStringLiteral(" | "), 0, 0);
  a.items = line.section(QStringLiteral(" | "), 1).split(QStringLiteral(" ; "), Qt::SkipEmptyParts);
  return a;
}

// Answers the messages of the start and of the seconds after it, as a person does: the message
// that the input does not respond is closed (the person stays without input), every other one
// is answered with its right-hand button. Returns once the window is ready and `quietMs` have
// passed without a message; the messages' texts.
QStringList SettleMessages(Program& p, int quietMs = 6000) {
  QStringList texts;
  QElapsedTimer total, quiet;
  total.start();
  quiet.start();
  while (total.elapsed() < 90000) {
    const bool ready = p.Lines().filter(QStringLiteral("VEXLO_READY")).size() > 0;
    if (ready && quiet.elapsed() > quietMs) break;
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 500).isNull()) continue;
    const QString text = vxtest::FrontDialog(p);
    texts << text;
    p.Send(text.contains(English(200)) ? QStringLiteral("closeall") : QStringLiteral("click btnRight"));
    quiet.restart();
  }
  return texts;
}

// What the window says of the input: running, the sound label, the device description.
struct Sound {
  bool running = false;
  QString label, device;
};

Sound ReadSound(Program& p) {
  p.Send(QStringLiteral("soundcard"));
  const QStringList f = p.WaitFor(QStringLiteral("VEXLO_SOUNDCARD "), 5000).split(QStringLiteral(" | "));
  Sound s;
  s.running = f.value(0) == QLatin1String("running=1");
  s.label = f.value(1);
  s.device = f.value(2);
  return s;
}

// Whether the program's input runs, as the audio state says.
bool InputRuns(Program& p) {
  p.Send(QStringLiteral("audio"));
  return vxtest::Field(p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000), QStringLiteral("input")) == QLatin1String("1");
}

// Whether ALSA's JACK plugin was ever loaded into the program (it is when a PCM that reaches
// JACK is opened: a JACK client inside the program).
bool JackPluginLoaded(const Program& p) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(p.Pid()));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libasound_module_pcm_jack");
}

void EndsCleanly(Program& p) {
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(20000)) << p.Lines().join('\n').toStdString();
  EXPECT_EQ(p.ExitCode(), 0);
}

}  // namespace

TEST(ProgramNoInput, AStoredJackInputWithoutAnyServerFallsBackToNoAlsaNull) {
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::UserHome home;
  home.Write([](vx::TRegistry& r) {
    r.WriteInteger(QStringLiteral("IoMode"), 1);
    r.WriteString(QStringLiteral("ASIODeviceName"), QStringLiteral("vxgone"));
    r.WriteString(QStringLiteral("ASIOGuid"), QStringLiteral("vxgone"));
    r.WriteInteger(QStringLiteral("AsioInputID"), 0);
    r.WriteInteger(QStringLiteral("ASIOOutputID"), 0);
    r.WriteInteger(QStringLiteral("WaveID"), 0);
    r.WriteInteger(QStringLiteral("InputAssign"), 1);
    r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9"));
  });
  QProcessEnvironment env = NoServerEnv(home, x);
  env.remove(QStringLiteral("ALSA_CONFIG_PATH"));
  // ALSA's own configuration offers its "null" PCM first, as on a typical desktop.
  const QStringList alsa = CaptureDevices(env);
  ASSERT_FALSE(alsa.isEmpty());
  ASSERT_EQ(alsa.front(), QStringLiteral("null")) << alsa.join(QLatin1Char(' ')).toStdString();

  Program p(env);
  QStringList messages = SettleMessages(p);
  ASSERT_FALSE(p.Lines().filter(QStringLiteral("VEXLO_READY")).isEmpty()) << p.Lines().join('\n').toStdString();
  // The person opens the audio dialog again (test automation confirms it when it offers OK).
  vxtest::Do(p, QStringLiteral("menu aSelectSC"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 15000).isNull()) << p.Lines().join('\n').toStdString();
  messages += SettleMessages(p, 4000);
  EXPECT_FALSE(InputRuns(p)) << messages.join('\n').toStdString();
  const Sound s = ReadSound(p);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.label, English(6)) << s.label.toStdString();
  EXPECT_FALSE(s.device.contains(QStringLiteral("null"))) << s.device.toStdString();
  EXPECT_TRUE(vxtest::NoLevelReads(p));
  // The person is told that the JACK input does not start, and of no fall-back.
  EXPECT_FALSE(messages.filter(English(53)).isEmpty()) << messages.join('\n').toStdString();
  EXPECT_TRUE(messages.filter(English(54)).isEmpty()) << messages.join('\n').toStdString();
  EndsCleanly(p);
}

TEST(ProgramNoInput, ANewUsersDialogWithoutAnyServerSaysThatNoInputDeviceWasFound) {
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::UserHome home;
  home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9")); });
  // The dialog as it opened is kept with the program's other pictures.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  const QString prefix = QStringLiteral(VEXLO_SCREENSHOT_DIR "/no-input");
  QFile::remove(prefix + QStringLiteral("-audio.png"));
  QProcessEnvironment env = NoServerEnv(home, x, prefix);
  env.remove(QStringLiteral("ALSA_CONFIG_PATH"));
  ASSERT_TRUE(CaptureDevices(env).contains(QStringLiteral("null")));

  Program p(env);
  const AlsaInputs a = DialogInputs(p);
  EXPECT_EQ(a.items, QStringList{English(48)}) << p.Lines().join('\n').toStdString();
  EXPECT_EQ(a.selected, English(48));
  EXPECT_EQ(a.answer, QStringLiteral("cancel"));  // nothing to confirm
  const QStringList messages = SettleMessages(p);
  ASSERT_FALSE(p.Lines().filter(QStringLiteral("VEXLO_READY")).isEmpty()) << p.Lines().join('\n').toStdString();
  EXPECT_FALSE(InputRuns(p)) << messages.join('\n').toStdString();
  const Sound s = ReadSound(p);
  EXPECT_EQ(s.label, English(6)) << s.label.toStdString();
  EXPECT_FALSE(s.device.contains(QStringLiteral("null"))) << s.device.toStdString();
  EXPECT_TRUE(vxtest::NoLevelReads(p));
  EndsCleanly(p);
}

TEST(ProgramNoInput, TheDialogListsTheAlsaInputsThatOpenButNull) {
  // ALSA's configuration with the test's own devices; the capture device is fed a sine.
  AlsaBesideNoServer rig;
  ASSERT_TRUE(rig.Ready());
  rig.home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9")); });
  const QProcessEnvironment env = NoServerEnv(rig.home, rig.x);
  const QStringList alsa = CaptureDevices(env);
  ASSERT_EQ(alsa.value(0), QStringLiteral("null")) << alsa.join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(alsa.contains(QStringLiteral("vxcap")));

  Program p(env);
  const AlsaInputs a = DialogInputs(p);
  const std::string items = a.items.join(QStringLiteral(" ; ")).toStdString();
  // The test's devices that open; neither ALSA's null plugin, nor a device that captures through
  // it, nor one that does not open.
  for (const char* listed : {"vxcap", "vxcap441", "vxzero"})
    EXPECT_TRUE(a.items.contains(QLatin1String(listed))) << listed << ": " << items;
  for (const char* absent : {"null", "vxnulltoo", "vxasymnull", "vxbroken"})
    EXPECT_FALSE(a.items.contains(QLatin1String(absent))) << absent << ": " << items;
  // The first input that opens (ALSA lists "null" before it) is preselected and runs.
  EXPECT_EQ(a.selected, QStringLiteral("vxcap")) << items;
  EXPECT_EQ(a.answer, QStringLiteral("ok"));
  SettleMessages(p, 3000);
  EXPECT_TRUE(InputRuns(p)) << p.Lines().join('\n').toStdString();
  const Sound s = ReadSound(p);
  EXPECT_TRUE(s.running);
  EXPECT_TRUE(s.device.startsWith(QStringLiteral("vxcap,"))) << s.device.toStdString();
  EndsCleanly(p);
}

TEST(ProgramNoInput, TheDialogNeitherListsNorOpensAnAlsaDefaultThatLeadsToJack) {
  // ALSA's default sent to JACK through a plug, as a desktop does, and a device that reaches it
  // through a chain; no JACK server runs. The dialog lists neither and never opens them: no JACK
  // client is made inside the program. The test's real device is listed and runs.
  AlsaBesideNoServer rig(
      "pcm.!default {\n type plug\n slave.pcm \"jack\"\n hint { show on description \"Default to JACK\" }\n}\n"
      "pcm.vxchainjack {\n type route\n slave { pcm \"default\" channels 2 }\n ttable.0.0 1\n ttable.1.1 1\n"
      " hint { show on description \"Test chain to JACK\" }\n}\n");
  ASSERT_TRUE(rig.Ready());
  rig.home.Write([](vx::TRegistry& r) { r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9")); });
  const QProcessEnvironment env = NoServerEnv(rig.home, rig.x);
  const QStringList alsa = CaptureDevices(env);
  for (const char* listed : {"default", "vxchainjack", "vxcap"})
    ASSERT_TRUE(alsa.contains(QLatin1String(listed))) << listed << ": " << alsa.join(QLatin1Char(' ')).toStdString();

  Program p(env);
  const AlsaInputs a = DialogInputs(p);
  const std::string items = a.items.join(QStringLiteral(" ; ")).toStdString();
  for (const char* absent : {"default", "vxchainjack", "jack"})
    EXPECT_FALSE(a.items.contains(QLatin1String(absent))) << absent << ": " << items;
  EXPECT_TRUE(a.items.contains(QStringLiteral("vxcap"))) << items;
  EXPECT_EQ(a.answer, QStringLiteral("ok"));
  EXPECT_FALSE(JackPluginLoaded(p));
  SettleMessages(p, 3000);
  EXPECT_TRUE(InputRuns(p)) << p.Lines().join('\n').toStdString();
  EXPECT_FALSE(JackPluginLoaded(p));
  EndsCleanly(p);
}

TEST(ProgramNoInput, TheTestSignalOffersNoNullOutputAndAFailedOutputNamesItsDevice) {
  // The person measures from the test's device; the test signal's stored output is PulseAudio,
  // whose server is not there. The search's output does not start and the message names the
  // device. The dialog's output list offers the outputs that open, but neither ALSA's "null"
  // (nothing would play), nor JACK's plugin, nor any that fails to open.
  AlsaBesideNoServer rig;
  ASSERT_TRUE(rig.Ready());
  rig.home.Write([](vx::TRegistry& r) {
    r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9"));
    r.WriteInteger(QStringLiteral("IoMode"), 0);
    r.WriteString(QStringLiteral("WaveInName"), QStringLiteral("vxcap"));
    r.WriteString(QStringLiteral("WaveOutName"), QStringLiteral("pulse"));
    r.WriteInteger(QStringLiteral("InputAssign"), 1);
  });
  const QProcessEnvironment env = NoServerEnv(rig.home, rig.x);
  Program p(env);
  SettleMessages(p, 3000);
  ASSERT_TRUE(InputRuns(p)) << p.Lines().join('\n').toStdString();

  vxtest::Do(p, QStringLiteral("menu lsMic"));
  ASSERT_EQ(vxtest::DialogOpens(p, 15000), QStringLiteral("TTMessage")) << p.Lines().join('\n').toStdString();
  const QString told = vxtest::FrontDialog(p);
  EXPECT_TRUE(told.contains(QStringLiteral("Open Wave Out"))) << told.toStdString();
  EXPECT_TRUE(told.contains(English(199))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("pulse"))) << told.toStdString();
  p.Send(QStringLiteral("closeall"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000).isNull());

  vxtest::Do(p, QStringLiteral("menu aSelectSC"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 30000).isNull()) << p.Lines().join('\n').toStdString();
  const QStringList lines = p.Lines().filter(QStringLiteral("VEXLO_ALSA_OUTPUTS "));
  ASSERT_FALSE(lines.isEmpty()) << p.Lines().join('\n').toStdString();
  const QStringList outputs =
      lines.last().section(QStringLiteral(" | "), 1).split(QStringLiteral(" ; "), Qt::SkipEmptyParts);
  const std::string shown = outputs.join(QStringLiteral(" ; ")).toStdString();
  // Offered are the outputs that open: neither the stored one whose server is not there, nor
  // ALSA's plugins whose device or server the machine lacks (they fail at once when chosen).
  EXPECT_TRUE(outputs.contains(QStringLiteral("vxplay"))) << shown;
  for (const char* absent : {"null", "vxnulltoo", "vxasymnull", "jack", "pulse", "oss", "lavrate", "upmix", "speex"})
    EXPECT_FALSE(outputs.contains(QLatin1String(absent))) << absent << ": " << shown;
  SettleMessages(p, 3000);
  EndsCleanly(p);
}

TEST(ProgramNoInput, EveryNameOfACardIsListedAndTheStoredOneStaysChosen) {
  // One modelled sound card under four names, as hw:, plughw:, front: and sysdefault: are on a
  // real machine: ALSA devices whose input is one file that a stand-in for the kernel (loaded
  // into the program) lets one open at a time hold; a second open meanwhile is told the device is
  // busy, as a card's capture device tells it. The stored input is the card's plughw name. The
  // dialog lists each of the four, keeps the stored one chosen, and after OK it runs.
  const QStringList names{QStringLiteral("vxcardhw"), QStringLiteral("vxcardplughw"), QStringLiteral("vxcardfront"),
                          QStringLiteral("vxcardsysdefault")};
  QTemporaryDir cardDir;
  const QString card = cardDir.filePath(QStringLiteral("card0"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), card));
  QByteArray conf;
  for (const QString& n : names)
    conf += "pcm." + n.toUtf8() + " {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"" +
            card.toUtf8() + "\"\n format \"raw\"\n hint { show on description \"Modelled card " + n.toUtf8() +
            "\" }\n}\n";
  AlsaBesideNoServer rig(conf);
  ASSERT_TRUE(rig.Ready());
  rig.home.Write([](vx::TRegistry& r) {
    r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9"));
    r.WriteInteger(QStringLiteral("IoMode"), 0);
    r.WriteString(QStringLiteral("WaveInName"), QStringLiteral("vxcardplughw"));
    r.WriteInteger(QStringLiteral("InputAssign"), 1);
  });
  QProcessEnvironment env = NoServerEnv(rig.home, rig.x);
  env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VEXLO_BUSY_CARD_SHIM));
  env.insert(QStringLiteral("VX_BUSY_CARD"), card);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's library wants to be loaded first; the stand-in is loaded before it.
  const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
#endif
  for (const QString& n : names) ASSERT_TRUE(CaptureDevices(env).contains(n)) << n.toStdString();

  Program p(env);
  SettleMessages(p, 2000);
  ASSERT_TRUE(InputRuns(p)) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(ReadSound(p).device.startsWith(QStringLiteral("vxcardplughw,"))) << ReadSound(p).device.toStdString();
  // The person opens the audio dialog (test automation confirms it) twice: every name, each time.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    vxtest::Do(p, QStringLiteral("menu aSelectSC"));
    const AlsaInputs a = DialogInputs(p);
    const std::string items = a.items.join(QStringLiteral(" ; ")).toStdString();
    for (const QString& n : names) EXPECT_TRUE(a.items.contains(n)) << n.toStdString() << ": " << items;
    EXPECT_EQ(a.selected, QStringLiteral("vxcardplughw")) << items;
    EXPECT_EQ(a.answer, QStringLiteral("ok"));
    SettleMessages(p, 2000);
    EXPECT_TRUE(InputRuns(p)) << p.Lines().join('\n').toStdString();
    const Sound s = ReadSound(p);
    EXPECT_TRUE(s.device.startsWith(QStringLiteral("vxcardplughw,"))) << s.device.toStdString();
  }
  EndsCleanly(p);
}
