// The main window's life cycle as logic, with the settings store and the folders in a temporary
// folder: the orders in which the shared objects are created and freed (recorded by the objects
// themselves), the start-up completion, the close request, the session end, the time change and
// the power notifications, and what the shut-down saves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

#include "common/uMainStrings.h"
#include "common/uUpdateTime.h"
#include "common/uVXTools.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"
#include "mainwindow/uBlocker.h"
#include "platform/uFileVersion.h"
#include "platform/uRegistry.h"
#include "support/TempRegistry.h"

using namespace vx;
using vx::test::CallLog;
using vx::test::Services;

namespace {

// A worker thread that records its creation and its end; the calculation thread's stand-in keeps
// reading the settings measurement, as the real one does through the engine parameters.
class TraceThread : public TThread {
 public:
  TraceThread(CallLog& log, QString name, std::function<void()> work = {}, std::atomic<bool>* running = nullptr)
      : log_(log), name_(std::move(name)), work_(std::move(work)), running_(running) {
    log_.Add(QStringLiteral("create ") + name_);
  }
  ~TraceThread() override {
    Terminate();
    WaitFor();
    log_.Add(QStringLiteral("end ") + name_);
  }

 protected:
  void Execute() override {
    if (running_) *running_ = true;
    while (!Terminated()) {
      if (work_) work_();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (running_) *running_ = false;
  }

 private:
  CallLog& log_;
  QString name_;
  std::function<void()> work_;
  std::atomic<bool>* running_;
};

struct LifeCycle : ::testing::Test {
  test::TempRegistry reg;
  QTemporaryDir dir;
  Services s;
  std::unique_ptr<TVXProMaster> m = std::make_unique<TVXProMaster>();
  QStringList posts;
  std::atomic<bool> calcRunning{false};
  std::atomic<std::int64_t> calcReads{0};
  // The settings measurement as the stand-in calculation thread sees it: published when it is
  // created and withdrawn before it is freed, so the thread never reads the owner's pointer while
  // the main thread assigns it.
  std::atomic<TDaten*> einstell{nullptr};

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    s.Wire(*m);
    TFolderSources f;
    f.appData = [this] { return dir.filePath(QStringLiteral("data")); };
    f.documents = [this] { return dir.filePath(QStringLiteral("Documents")); };
    f.programDir = [this] { return dir.filePath(QStringLiteral("prog")); };
    m->SetFolderSources(f);
    m->SetPoster([this](int code, std::intptr_t arg) { posts.push_back(QStringLiteral("%1,%2").arg(code).arg(arg)); });
    m->SetPowerSource([] { return TPowerStatus{}; });
    TMainFactory fac;
    CallLog& log = s.log;
    fac.daten = [this, &log](const char* role) {
      const QString name = QString::fromLatin1(role);
      log.Add(QStringLiteral("create ") + name);
      auto* created = new TDaten();
      if (name == QLatin1String("EinstellDaten")) einstell.store(created);
      return TOwned<TDaten>(created, [this, &log, name](TDaten* d) {
        log.Add(QStringLiteral("free ") + name +
                (calcRunning ? QStringLiteral(" while the calculation runs") : QString()));
        if (einstell.load() == d) einstell.store(nullptr);
        delete d;
      });
    };
    fac.presets = [&log](const QString& a, const QString& b) {
      log.Add(QStringLiteral("create TVXPresetHandler"));
      return TOwned<TVXPresetHandler>(new TVXPresetHandler(a, b), [&log](TVXPresetHandler* p) {
        log.Add(QStringLiteral("free TVXPresetHandler"));
        delete p;
      });
    };
    fac.blocker = [&log] {
      log.Add(QStringLiteral("create hBlocker"));
      return TOwned<TBlocker>(new TBlocker(QString()), [&log](TBlocker* b) {
        log.Add(QStringLiteral("free hBlocker"));
        delete b;
      });
    };
    // No bus: the keep-awake lock is not available.
    fac.keepAwake = [] { return MakeOwned(new TKeepAwake(QString())); };
    fac.vuThread = [&log] { return std::make_unique<TraceThread>(log, QStringLiteral("TVuThread")); };
    fac.calcThread = [this, &log](std::shared_ptr<TWertCreate>) {
      return std::make_unique<TraceThread>(
          log, QStringLiteral("TCalcer"),
          [this] {
            if (TDaten* e = einstell.load()) {
              e->GetDrawInterval();
              ++calcReads;
            }
          },
          &calcRunning);
    };
    fac.updateTime = [&log] { return std::make_unique<TraceThread>(log, QStringLiteral("TUpdateTime")); };
    m->SetFactory(fac);
  }
  void TearDown() override { m.reset(); }

  // The calls of the log that belong to a list of names, in their order.
  QStringList Only(const QStringList& names) const {
    QStringList out;
    for (const QString& c : s.log.calls) {
      for (const QString& n : names) {
        if (c == n || c.startsWith(n + QLatin1Char('('))) {
          out.push_back(c);
          break;
        }
      }
    }
    return out;
  }
  static bool RegBool(const char* name) {
    TRegistry r;
    r.OpenKeyReadOnly(kRegistryKey);
    return r.ReadBool(QString::fromLatin1(name), false);
  }
};

// The shared objects of the creation, in the order the creation handler makes them.
const QStringList kCreation{
    "CreateDMXData",       "CreateArtNetControl",  "InitAudioOut",        "CreateAudioSync",
    "create hBlocker",     "CreateGraphBitmap",    "create AnzeigeDaten", "create TVXPresetHandler",
    "CreateKorrLocations", "CreateWasAudio",       "create TVuThread",    "create TCalcer",
    "create TUpdateTime",  "create EinstellDaten", "CreateIpHandling",    "CreateGraph",
    "create MessDaten",    "MakeNoiseBuffer",      "HideSplash"};

// What the destruction handler stops and frees, in its order. One change from the order of
// stopping in which the handler was first written: the calculation thread and the level meter
// end before the settings measurement is freed, because the calculation thread reads it.
const QStringList kDestruction{"StopArtNetTimers",
                               "StopWebServer",
                               "end TUpdateTime",
                               "StopAudioInput(true)",
                               "end TCalcer",
                               "end TVuThread",
                               "free EinstellDaten",
                               "CloseProtocolWindow",
                               "FreeGraph",
                               "StopWebServer",
                               "EditKorrClosed(false)",
                               "CalTableClosed",
                               "FreeAsioDriver",
                               "free AnzeigeDaten",
                               "FreeGraphBitmap",
                               "FreeAudioSync",
                               "StopWebServer",
                               "free MessDaten",
                               "free TVXPresetHandler",
                               "FreeWasAudio",
                               "StopArtNet",
                               "FreeDMXData",
                               "EndCalLog",
                               "FreeIpHandling",
                               "FreeKorrLocations",
                               "CalLogEditClosed(0)",
                               "free hBlocker"};

QStringList Names(const QStringList& calls) {
  QStringList out;
  for (QString c : calls) {
    const int p = c.indexOf(QLatin1Char('('));
    out.push_back(p > 0 && !c.startsWith(QLatin1String("StopAudioInput")) && !c.startsWith(QLatin1String("EditKorr")) &&
                          !c.startsWith(QLatin1String("CalLogEdit"))
                      ? c.left(p)
                      : c);
  }
  return out;
}

}  // namespace

// A switched-on Art-Net output is already sending its scene when the start-up completes: the
// start's one blackout would flicker between its packets and is not asked for.
TEST_F(LifeCycle, NoStartUpBlackoutWhileTheOutputSends) {
  s.network.dmxUse = true;
  m->FormCreate();
  EXPECT_TRUE(posts.contains("14,0"));
  EXPECT_FALSE(posts.contains("513,254"));
  m->FormDestroy();
}

TEST_F(LifeCycle, CreationAndDestructionOrders) {
  m->FormCreate();
  EXPECT_EQ(Names(Only(kCreation)), kCreation);
  EXPECT_TRUE(RegBool("IamRunning"));
  EXPECT_TRUE(m->PostingFlag().load());
  ASSERT_NE(m->EinstellDaten(), nullptr);
  // Without a default measurement file the settings measurement is set to its defaults (26);
  // the first tick (14) and the Art-Net blackout (513) are posted.
  EXPECT_TRUE(posts.contains("26,0"));
  EXPECT_TRUE(posts.contains("14,0"));
  EXPECT_TRUE(posts.contains("513,254"));
  EXPECT_LT(posts.indexOf("26,0"), posts.indexOf("513,254"));
  // The welcome window was shown and waited for before the start-up completion.
  EXPECT_LT(s.log.IndexOf("ShowInfoWindow(Vexlo 2026, Version " + TVXProMaster::GetVersionText() + ")"),
            s.log.IndexOf("IsMeasurementPending"));

  s.log.calls.clear();
  // Let the calculation stand-in read the settings measurement while the destruction runs.
  while (calcReads.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m->FormDestroy();
  const QStringList destruction = Only(kDestruction);
  EXPECT_EQ(destruction, kDestruction);
  EXPECT_FALSE(s.log.calls.contains("free EinstellDaten while the calculation runs"));
  EXPECT_FALSE(RegBool("IamRunning"));
  EXPECT_FALSE(m->PostingFlag().load());
  EXPECT_TRUE(m->leaving);
  // The settings measurement was saved as the default measurement file.
  EXPECT_TRUE(QFile::exists(m->folders.defaultDatenDatei));
}

TEST_F(LifeCycle, AFailedStartUpCompletionSavesNoDefaultsOverTheStoredSettings) {
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
    r.WriteInteger(QStringLiteral("Left"), 77);
    r.WriteInteger(QStringLiteral("AEMode"), 4);
    r.WriteInteger(QStringLiteral("InputAssign"), 3);
    r.WriteBool(QStringLiteral("Grundeinstellung"), true);
    r.WriteInteger(QStringLiteral("IpPort"), 8081);
  }
  s.measurement.throwOnPending = true;  // the first step of the completion fails
  m->FormCreate();
  EXPECT_FALSE(m->SettingsLoaded());
  m->FormDestroy();
  reg.Reload();
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("Left"), 0), 77);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("AEMode"), 0), 4);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("InputAssign"), 0), 3);
  EXPECT_TRUE(r.ReadBool(QStringLiteral("Grundeinstellung"), false));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("IpPort"), 0), 8081);
}

TEST_F(LifeCycle, ACompletedStartUpSavesWhatItLoaded) {
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
    r.WriteInteger(QStringLiteral("AEMode"), 4);
    r.WriteInteger(QStringLiteral("InputAssign"), 3);
  }
  m->FormCreate();
  EXPECT_TRUE(m->SettingsLoaded());
  EXPECT_EQ(m->settings.aeMode, 4);
  EXPECT_TRUE(s.log.calls.contains("SwitchInputMode(3)"));  // the stored assignment, sent at once
  m->settings.aeMode = 3;
  m->FormDestroy();
  reg.Reload();
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("AEMode"), 0), 3);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("Left"), 0), s.view.placement.left);
}

TEST_F(LifeCycle, BasicSettingsShowAtStartUpUntilApplied) {
  // Each run: whether the dialog was shown at the end of the start-up, and what was stored while
  // the program still runs (a power cut keeps it).
  struct Run {
    bool apply;
    bool shown;
  };
  const Run runs[] = {{false, true}, {false, true}, {true, true}, {true, false}};
  for (const Run& r : runs) {
    TearDown();
    s.log.calls.clear();
    m = std::make_unique<TVXProMaster>();
    SetUp();
    s.view.basicApply = r.apply;
    s.view.basicEdit = [](TBasicSettings& v) {
      v.usePw = true;
      v.forcePw = true;
    };
    m->FormCreate();
    EXPECT_EQ(s.log.Count("ExecBasicSettings(true)"), r.shown ? 1 : 0) << r.apply;
    reg.Reload();
    if (r.shown) {
      EXPECT_EQ(RegBool("GrundEinstellung"), r.apply);
      EXPECT_EQ(RegBool("forcePW"), r.apply) << "a forced password is stored at once";
    }
    m->FormDestroy();
  }
}

TEST_F(LifeCycle, AudioDialogAtStartUp) {
  struct Case {
    bool iamRunning;
    int devices;
    const char* waveInName;
    bool dialog;
  };
  const Case cases[] = {
      {false, 2, "b", false},     // a valid device
      {true, 2, "b", true},       // the previous run did not end cleanly
      {false, 0, nullptr, true},  // no device
      {false, 2, nullptr, true},  // none chosen (-1)
  };
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs = {{QStringLiteral("a"), QStringLiteral("hw:0")}, {QStringLiteral("b"), QStringLiteral("hw:1")}};
    return l;
  });
  for (const Case& c : cases) {
    TearDown();
    s.log.calls.clear();
    m = std::make_unique<TVXProMaster>();
    SetUp();
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
      r.WriteBool(QStringLiteral("IamRunning"), c.iamRunning);
      if (c.waveInName)
        r.WriteString(QStringLiteral("WaveInName"), QString::fromLatin1(c.waveInName));
      else
        r.DeleteValue(QStringLiteral("WaveInName"));
    }
    s.audio.waveDevices = c.devices;
    m->FormCreate();
    EXPECT_EQ(m->iamRunningAtStart, c.iamRunning);
    EXPECT_EQ(s.log.calls.contains("ShowAudioDialog"), c.dialog) << c.iamRunning << c.devices;
    EXPECT_EQ(s.log.calls.contains("SetMicConfiguration(0,false)"), !c.dialog);
    m->FormDestroy();
  }
  SetWaveDeviceSource({});
}

TEST_F(LifeCycle, AutoStartShowsNoWelcomeOpensNoFileAndStarts) {
  QFile f(dir.filePath(QStringLiteral("m.vxm")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  m->SetCommandLine({f.fileName()});
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
    r.WriteBool(QStringLiteral("AutoStart"), true);
    r.WriteBool(QStringLiteral("tsStartUp"), true);
  }
  m->FormCreate();
  EXPECT_FALSE(s.log.calls.join(' ').contains("ShowInfoWindow"));
  EXPECT_TRUE(s.log.calls.contains("StartMeasurement"));
  EXPECT_FALSE(posts.contains("20,0"));
  EXPECT_TRUE(s.view.messages.isEmpty());  // no time comparison shown
  m->FormDestroy();

  // Without auto-start the named file is opened (code 20) when it exists.
  TearDown();
  m = std::make_unique<TVXProMaster>();
  SetUp();
  posts.clear();
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
    r.WriteBool(QStringLiteral("AutoStart"), false);
  }
  m->SetCommandLine({f.fileName()});
  m->FormCreate();
  EXPECT_EQ(m->FileToOpen, f.fileName());
  EXPECT_TRUE(posts.contains("20,0"));
  // The time comparison, told once the window has shown its first frame: the stand-in network has no time server.
  m->WindowFirstFrame();
  QCoreApplication::processEvents();
  ASSERT_FALSE(s.view.messages.isEmpty());
  EXPECT_EQ(s.view.messages.back(), GetUiText(kTextTimeServerMissing).replace("%s", m->settings.tsHost));
  m->FormDestroy();
}

// The difference is rounded to whole seconds and says which clock is ahead, in the language
// of the program.
TEST_F(LifeCycle, TheClockIsComparedWithTheTimeServerAtStartUp) {
  struct Case {
    int lang;
    std::optional<std::int64_t> offsetMs;  // server time minus the PC's; none: not available
    QString expected;
  };
  const QString host = QStringLiteral("127.0.0.1");
  const Case cases[] = {
      {2, std::nullopt, "Time server 127.0.0.1 not available"},
      {2, 200, "The web time stamp (127.0.0.1) matches the PC time"},
      {2, -499, "The web time stamp (127.0.0.1) matches the PC time"},
      {2, 7000, "Web time (127.0.0.1) is 7 seconds ahead of the PC time"},
      {2, 6960, "Web time (127.0.0.1) is 7 seconds ahead of the PC time"},
      {2, -3400, "Web time (127.0.0.1) is 3 seconds behind the PC time"},
      {2, -1200, "Web time (127.0.0.1) is 1 second behind the PC time"},
      {2, 30500, "Web time (127.0.0.1) is 31 seconds ahead of the PC time"},
      {1, 7000, "Die Webzeit (127.0.0.1) geht 7 Sekunden gegenüber der PC-Zeit vor"},
      {1, -3400, "Die Webzeit (127.0.0.1) geht 3 Sekunden gegenüber der PC-Zeit nach"},
      {1, 800, "Die Webzeit (127.0.0.1) geht 1 Sekunde gegenüber der PC-Zeit vor"},
  };
  const int lang = GetUiLanguage();
  for (const Case& c : cases) {
    SetUiLanguage(c.lang);
    TearDown();
    m = std::make_unique<TVXProMaster>();
    s.view.messages.clear();
    SetUp();
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
      r.WriteBool(QStringLiteral("tsStartUp"), true);
      r.WriteString(QStringLiteral("tsHost"), host);
    }
    s.network.webTime = 0.0;
    s.network.webOffsetMs = c.offsetMs;
    m->FormCreate();
    // Not before the window: the answer waits until it is shown.
    EXPECT_FALSE(s.view.messages.contains(c.expected));
    m->WindowFirstFrame();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.view.messages.contains(c.expected))
        << c.expected.toStdString() << " / " << s.view.messages.join(" | ").toStdString();
    m->FormDestroy();
  }
  s.network.webOffsetMs.reset();
  SetUiLanguage(lang);
}

TEST(LifeCycleCommandLine, OneFileOfAKnownExtension) {
  struct Case {
    QStringList args;
    QString file, preset;
  };
  const Case cases[] = {
      {{"/a/b.vxm"}, "/a/b.vxm", ""}, {{"/a/b.VXM"}, "/a/b.VXM", ""},     {{"/a/b.vxo"}, "", "/a/b.vxo"},
      {{"/a/b.txt"}, "", ""},         {{"/a/b.vxm", "/a/c.vxm"}, "", ""}, {{}, "", ""},
  };
  for (const Case& c : cases) {
    QString file = "x", preset = "y";
    TVXProMaster::ParseCommandLine(c.args, file, preset);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(preset, c.preset);
  }
}

TEST_F(LifeCycle, CloseRequest) {
  struct Case {
    bool windowsEnde, running;
    int answer;
    bool canClose;
  };
  const Case cases[] = {
      {true, true, kMsgLeft, true},     // the session ends: granted without a question
      {false, true, kMsgRight, false},  // still measuring
      {false, false, kMsgRight, true},  // "Exit"
      {false, false, kMsgLeft, false},  // "Continue App"
      {false, false, kMsgClosed, false},
  };
  for (const Case& c : cases) {
    s.view.messages.clear();
    m->windowsEnde = c.windowsEnde;
    s.measurement.running = c.running;
    s.view.answer = c.answer;
    s.log.calls.clear();
    EXPECT_EQ(m->FormCloseQuery(), c.canClose);
    // A granted close ends the Art-Net output (its blackout) before the shut-down's work.
    EXPECT_EQ(s.log.calls.contains("StopArtNetTimers"), c.canClose);
    if (!c.windowsEnde && c.running) {
      ASSERT_EQ(s.view.messages.size(), 1);
      EXPECT_EQ(s.view.messages[0], GetUiText(76) + "\r\n" + GetUiText(77));
      EXPECT_TRUE(m->canSetForeGround);
    }
    if (c.windowsEnde) {
      EXPECT_TRUE(s.view.messages.isEmpty());
    }
  }
}

TEST_F(LifeCycle, SessionEndDuringAMeasurementStopsIt) {
  struct Case {
    bool blockWinExit, eomOpen;
    std::intptr_t query;
    QString stop;
  };
  const Case cases[] = {
      {false, false, 1, "StopMessung(2)"},
      {false, true, 1, "EndOfMeasurementClosed(2)"},
      {true, false, 0, "StopMessung(2)"},  // refused, but an end that comes anyway still stops
  };
  for (const Case& c : cases) {
    s.log.calls.clear();
    s.measurement.events.clear();
    s.measurement.running = true;
    s.measurement.eomOpen = c.eomOpen;
    m->settings.BlockWinExit = c.blockWinExit;
    EXPECT_EQ(m->WMQueryEndSession(), c.query);
    EXPECT_EQ(m->windowsEnde, c.query == 1);
    EXPECT_EQ(m->WMEndSession(true), 1);
    EXPECT_EQ(s.measurement.events, QStringList{GetUiText(kTextSessionEndStop)});
    EXPECT_TRUE(s.log.calls.contains("SpecialEvent(false,false)"));
    EXPECT_TRUE(s.log.calls.contains(c.stop));
  }
  // Not ending, or nothing running: no stop.
  s.log.calls.clear();
  s.measurement.running = true;
  EXPECT_EQ(m->WMEndSession(false), 1);
  s.measurement.running = false;
  EXPECT_EQ(m->WMEndSession(true), 1);
  EXPECT_FALSE(s.log.calls.join(' ').contains("Stop"));
  EXPECT_EQ(m->WMQueryEndSession(), 1);
}

TEST_F(LifeCycle, TimeChangeDuringAMeasurement) {
  struct Case {
    double secondsAgo;
    bool running;
    bool logged;
  };
  const Case cases[] = {
      {10.9, true, false}, {11.0, true, true}, {-11.5, true, true}, {3.0, true, false}, {60.0, false, false}};
  for (const Case& c : cases) {
    s.log.calls.clear();
    s.measurement.events.clear();
    s.measurement.running = c.running;
    m->zeitSpeicher = Now() - c.secondsAgo / 86400.0;
    EXPECT_EQ(m->WMTimeChange(), 0);
    EXPECT_EQ(s.measurement.events.size(), c.logged ? 1 : 0) << c.secondsAgo;
    if (c.logged) {
      EXPECT_TRUE(s.measurement.events[0].startsWith(GetUiText(kTextTimeChanged) + ": "));
      EXPECT_TRUE(s.log.calls.contains("SpecialEvent(true,false)"));
    }
    EXPECT_TRUE(s.log.calls.contains("SwitchTimeSync"));  // in every case
  }
}

TEST_F(LifeCycle, PowerNotifications) {
  struct Case {
    std::intptr_t wParam;
    TPowerStatus status;
    std::intptr_t result;
    bool akku;
    QString text;
  };
  TPowerStatus battery;
  battery.onMains = false;
  battery.hasBattery = true;
  battery.percent = 60;
  TPowerStatus low = battery;
  low.percent = 20;
  low.batteryLow = true;
  const Case cases[] = {
      {10, TPowerStatus{}, 1, false, ""},
      {10, battery, 1, true, GetUiText(1184)},
      {10, low, 1, true, GetUiText(1185) + "\r\n\r\n" + GetUiText(1184)},
      {7, battery, 0, false, ""},  // another notification changes nothing
  };
  for (const Case& c : cases) {
    s.view.messages.clear();
    m->isAkku = false;
    m->SetPowerSource([st = c.status] { return st; });
    EXPECT_EQ(m->WMPowerBroadcast(c.wParam), c.result);
    EXPECT_EQ(m->isAkku, c.akku);
    if (c.text.isEmpty())
      EXPECT_TRUE(s.view.messages.isEmpty());
    else
      EXPECT_EQ(s.view.messages, QStringList{c.text});
  }
}

TEST_F(LifeCycle, AudioFailureStopsTheMeasurementAndAsks) {
  struct Case {
    bool running;
    int answer;
    const char* then;
  };
  const Case cases[] = {{true, kMsgRight, "ShowAudioDialog"}, {false, kMsgLeft, "CloseMainWindow"}};
  for (const Case& c : cases) {
    s.log.calls.clear();
    s.view.messages.clear();
    s.measurement.running = c.running;
    s.view.answer = c.answer;
    m->Dispatcher().DispatchCommand(17, 2);
    EXPECT_EQ(s.log.calls.contains("StopMessung(2)"), c.running);
    ASSERT_EQ(s.view.messages.size(), 1);
    EXPECT_EQ(s.view.messages[0].contains(GetUiText(201)), c.running);
    EXPECT_TRUE(s.view.messages[0].endsWith(GetUiText(202)));
    EXPECT_EQ(s.log.calls.back(), QString::fromLatin1(c.then));
  }
}

TEST(Version, FromTheBuildNeverZero) {
  const std::uint64_t v = TVXProMaster::getVersionID();
  EXPECT_NE(v, 0u);
  EXPECT_NE(TVXProMaster::GetVersionString(), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(vx::MakeVersionString(0x0014001A00020001ULL), QStringLiteral("20.26.2.1"));
  EXPECT_EQ(vx::MakeVersionString(0), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(vx::MakeVersionString(0xFFFF000000000000ULL), QStringLiteral("65535.0.0.0"));
  EXPECT_TRUE(TVXProMaster::GetVersionText().endsWith(QStringLiteral(" (64 Bit)")));
}

TEST_F(LifeCycle, TheOneSecondTickReachesTheDispatcherThroughTheCommandMessage) {
  // The program's own tick thread and the command message instead of the recording stand-ins.
  TMainFactory fac;
  fac.blocker = [] { return MakeOwned(new TBlocker(QString())); };
  fac.calcThread = [](std::shared_ptr<TWertCreate>) { return std::unique_ptr<TThread>(); };
  m->SetFactory(fac);
  m->SetPoster({});
  m->FormCreate();
  ASSERT_NE(m->hMain(), 0);
  EXPECT_NE(m->WorkerThreads()->hUpdateTime(), nullptr);
  const QString repaint = QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbIpInfo));
  // The first tick is the creation's own post; the second can only come from the tick thread.
  for (int round = 0; round < 2; ++round) {
    s.log.calls.clear();
    m->zeitSpeicher = 0.0;
    QElapsedTimer t;
    t.start();
    while (m->zeitSpeicher == 0.0 && t.elapsed() < 5000) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(m->zeitSpeicher, 0.0) << round;
    EXPECT_TRUE(s.log.calls.contains(repaint)) << round;
  }
  auto* tick = dynamic_cast<TUpdateTime*>(m->WorkerThreads()->hUpdateTime());
  ASSERT_NE(tick, nullptr);
  EXPECT_GE(tick->PostedTicks(), 1u);
  m->FormDestroy();
  // After the destruction nothing reaches the window any more.
  s.log.calls.clear();
  EXPECT_FALSE(PostCommand(m->hMain(), 14, 1));
  QCoreApplication::processEvents();
  EXPECT_TRUE(s.log.calls.isEmpty());
}

TEST_F(LifeCycle, ResetAllSettingsAsksFirst) {
  m->FormCreate();
  m->settings.aeMode = 4;
  m->settings.ipPort = 8080;
  m->EinstellDaten()->SetKorrVal(1, 2.5);
  // "Cancel": nothing changes.
  s.view.answer = kMsgRight;
  s.log.calls.clear();
  m->ResetAllSettings();
  EXPECT_EQ(m->settings.aeMode, 4);
  EXPECT_EQ(m->EinstellDaten()->GetKorr(1), 2.5);
  EXPECT_FALSE(s.log.calls.contains("ClearKorrLocations"));
  // "Reset": the device, display and window values and the settings measurement go back to their
  // defaults, the correction locations are cleared; the options stay.
  s.view.answer = kMsgLeft;
  m->ResetAllSettings();
  EXPECT_EQ(m->settings.aeMode, 2);
  EXPECT_EQ(m->settings.ipPort, 8080);
  EXPECT_EQ(m->settings.WaveDeviceName, GetUiText(kTextNoAudioDevice));
  EXPECT_EQ(m->EinstellDaten()->GetKorr(1), 0.0);
  EXPECT_TRUE(s.log.calls.contains("ClearKorrLocations"));
  ASSERT_FALSE(s.view.messages.isEmpty());
  EXPECT_EQ(s.view.messages.back(), GetUiText(853) + "\r\n\r\n" + GetUiText(854));
  m->FormDestroy();
}

TEST(LifeCycleLayout, TheRightPanelTakesAQuarterButNeverLessThan320Pixels) {
  const struct {
    std::int32_t client;
    double scale;
    std::int32_t left;
  } cases[] = {{1000, 1.0, 680}, {1200, 1.0, 880}, {1600, 1.0, 1200}, {1280, 1.0, 960},
               {1284, 1.0, 963}, {1282, 1.0, 962}, {1600, 1.5, 1120}, {2000, 1.5, 1500}};
  for (const auto& c : cases) EXPECT_EQ(TVXProMaster::LeftPanelWidth(c.client, c.scale), c.left) << c.client;
}

TEST_F(LifeCycle, KeysOfTheForm) {
  m->FormCreate();
  m->AnzeigeDaten()->SetDrawInterval(60);
  using K = TVXProMaster::TMainKey;
  posts.clear();
  // No cursor: the arrows are not consumed.
  m->cursorTime = -1.0;
  EXPECT_FALSE(m->FormKeyDown(K::Left, false, false));
  EXPECT_TRUE(posts.isEmpty());
  m->cursorTime = 46000.5;
  EXPECT_TRUE(m->FormKeyDown(K::Left, false, false));
  EXPECT_NEAR(m->cursorTime, 46000.5 - 60.0 / 86400.0, 1e-9);
  EXPECT_TRUE(m->FormKeyDown(K::Right, false, false));
  EXPECT_TRUE(m->FormKeyDown(K::Right, false, false));
  EXPECT_NEAR(m->cursorTime, 46000.5 + 60.0 / 86400.0, 1e-9);
  EXPECT_EQ(posts, (QStringList{"51,4", "51,4", "51,4"}));
  posts.clear();
  EXPECT_FALSE(m->FormKeyDown(K::D, true, false));
  EXPECT_FALSE(m->FormKeyDown(K::E, true, false));
  EXPECT_FALSE(m->FormKeyDown(K::D, true, true));  // Ctrl with another modifier
  EXPECT_EQ(posts, (QStringList{"71,1", "71,2"}));
  s.log.calls.clear();
  EXPECT_FALSE(m->FormKeyDown(K::M, false, false));
  EXPECT_EQ(s.log.calls, QStringList{"ToggleMainMenu"});
  EXPECT_EQ(m->FormResize(1000, 1.0), 680);
  EXPECT_EQ(posts.back(), "45,4");
  m->FormDestroy();
}

TEST_F(LifeCycle, AnUnreadableDefaultMeasurementIsKeptBesideTheNewOne) {
  // A readable default file is loaded and saved again; an unreadable one is not written over.
  m->FormCreate();
  m->EinstellDaten()->SetKorrVal(1, 1.25);
  const QString file = m->folders.defaultDatenDatei;
  m->FormDestroy();
  ASSERT_TRUE(QFile::exists(file));
  {
    TearDown();
    m = std::make_unique<TVXProMaster>();
    SetUp();
    m->FormCreate();
    EXPECT_EQ(m->EinstellDaten()->GetKorr(1), 1.25);
    m->FormDestroy();
  }
  EXPECT_FALSE(QFile::exists(file + ".unread"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a measurement file");
  }
  TearDown();
  m = std::make_unique<TVXProMaster>();
  SetUp();
  m->FormCreate();
  m->FormDestroy();
  QFile aside(file + ".unread");
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), QByteArray("not a measurement file"));
  TDaten d;
  EXPECT_EQ(d.LoadFromFile(file, kLoadHeaderPlain), kLoadOk);
}

// The zoom window as the logic drives it: created and centred on the work area the first time,
// reused afterwards, its centre kept when it goes and used when it comes again; what it shows
// follows the events; the event list is emptied only when idle, which closes the window.
TEST_F(LifeCycle, ZoomWindowOfTheEventListMenu) {
  struct ZoomView : test::RecView {
    using RecView::RecView;
    bool exists = false, visible = false;
    QString text, header;
    TWorkArea frame{0, 0, 300, 120};
    int moves = 0;
    bool ZoomWindowExists() override { return exists; }
    bool ZoomWindowVisible() override { return visible; }
    bool SetZoomWindowText(const QString& i, const QString& h) override {
      const bool created = !exists;
      exists = true;
      text = i;
      header = h;
      return created;
    }
    TWorkArea ZoomWindowFrame() override { return exists ? frame : TWorkArea{0, 0, 0, 0}; }
    void MoveZoomWindow(int l, int t) override {
      frame.left = l;
      frame.top = t;
      ++moves;
    }
    void ShowZoomWindowInFront() override { visible = true; }
    void HideZoomWindow() override { exists = visible = false; }
    TWorkArea MainWorkArea() override { return {0, 0, 1920, 1040}; }
  };
  struct Lines : IMeasurementControl {
    bool running = false;
    QStringList events, memo;
    bool GetMessungLaeuft() override { return running; }
    QStringList CurrentEventLines() override { return events; }
    QStringList CurrentMemoLines() override { return memo; }
    bool ClearEventLines() override {
      if (running) return false;
      events.clear();
      return true;
    }
  };
  m->FormCreate();
  ZoomView v(s.log);
  Lines mc;
  m->SetView(&v);
  m->SetMeasurementControl(&mc);
  const QString crlf = QStringLiteral("\r\n");

  // One memo line is not shown.
  mc.memo = {QStringLiteral("only")};
  m->mMessungClick();
  EXPECT_FALSE(v.exists);
  // Several: centred on the work area.
  mc.memo = {QStringLiteral("a"), QString(), QStringLiteral("b")};
  m->mMessungClick();
  ASSERT_TRUE(v.visible);
  EXPECT_EQ(v.header, GetUiText(868));
  EXPECT_EQ(v.text, mc.memo.join(crlf));
  EXPECT_EQ(m->lastZoomId, 1);
  EXPECT_EQ(v.frame.left, 960 - 150);
  EXPECT_EQ(v.frame.top, 520 - 60);
  EXPECT_EQ(m->settings.zoomWindowPos, (TWinPos{960, 520}));

  // The events in the same window, which stays where it is.
  mc.events = {QStringLiteral("20:00:01: Exceed")};
  m->mEventClick();
  EXPECT_EQ(v.moves, 1);
  EXPECT_EQ(v.header, GetUiText(861));
  EXPECT_EQ(m->lastZoomId, 3);
  // A new event refreshes it; a refresh without the events shown changes nothing.
  mc.events.prepend(QStringLiteral("20:00:05: Fall below"));
  m->UpdateZoomEvents(true);
  EXPECT_EQ(v.text, mc.events.join(crlf));

  // Moved by the user and closed: its centre is kept and used the next time.
  v.frame.left = 100;
  v.frame.top = 100;
  m->HideZoomWindow();
  EXPECT_FALSE(v.exists);
  EXPECT_EQ(m->lastZoomId, 0);
  EXPECT_EQ(m->settings.zoomWindowPos, (TWinPos{250, 160}));
  m->mEventClick();
  EXPECT_EQ(v.frame.left, 100);
  EXPECT_EQ(v.frame.top, 100);

  // The list is not emptied while measuring; when idle it is, and the window showing it goes.
  mc.running = true;
  m->ClearEvent1Click();
  EXPECT_EQ(mc.events.size(), 2);
  EXPECT_TRUE(v.exists);
  mc.running = false;
  m->ClearEvent1Click();
  EXPECT_TRUE(mc.events.isEmpty());
  EXPECT_FALSE(v.exists);
  EXPECT_EQ(m->lastZoomId, 0);

  m->SetMeasurementControl(&s.measurement);
  m->SetView(&s.view);
  m->FormDestroy();
}

// The measurement menu opened while the calibration forbids a start: an info window says what is
// missing, by the calibration's state.
TEST_F(LifeCycle, MeasurementMenuTellsWhyAStartIsNotAllowed) {
  struct StatusCal : ICalibration {
    int id = 0;
    QString hint;
    int CalibrationStatusId() override { return id; }
    QString CalibrationStatusHint() override { return hint; }
  };
  m->FormCreate();
  StatusCal cal;
  m->SetCalibration(&cal);
  const struct {
    int id;
    QString hint;
    QString shown;  // the header of the info window, "-" for none
  } cases[] = {{1, QString(), "-"},
               {5, QStringLiteral("fine"), "-"},
               {2, QString(), GetUiText(85)},
               {3, QString(), GetUiText(83)},
               {6, QString(), GetUiText(83)},
               {4, QString(), GetUiText(81)},
               {0, QStringLiteral("no input"), QString()},
               {0, QString(), "-"}};
  for (const auto& c : cases) {
    cal.id = c.id;
    cal.hint = c.hint;
    s.log.calls.clear();
    m->DIN1590551Click();
    const QStringList shown = s.log.calls.filter(QStringLiteral("ShowInfoWindow"));
    if (c.shown == QLatin1String("-"))
      EXPECT_TRUE(shown.isEmpty()) << c.id;
    else
      EXPECT_EQ(shown, QStringList{QStringLiteral("ShowInfoWindow(%1)").arg(c.shown)}) << c.id;
  }
  m->SetCalibration(&s.calibration);
  m->FormDestroy();
}
