// The command dispatcher of the main window: every code of its table reaches its handler, codes
// without a row do nothing, an exception in a handler is dropped and the next message is handled,
// and while destruction runs only the display and graph codes are held back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcResults.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"
#include "platform/uCommandBus.h"

using namespace vx;
using vx::test::Services;

namespace {

struct Dispatcher : ::testing::Test {
  Services s;
  TVXProMaster m;
  void SetUp() override {
    s.Wire(m);
    m.SetPoster([this](int code, std::intptr_t arg) { s.log.Add(QStringLiteral("Post(%1,%2)").arg(code).arg(arg)); });
    // Every gate open: a measurement runs, the alarm escalation is on, the window may come to
    // the front, the loudest-position search runs.
    s.measurement.running = true;
    m.settings.aeMode = 1;
    m.canSetForeGround = true;
    m.statusMessung = kStatusFindPeakSilent;
  }
  QStringList Send(std::intptr_t code, std::intptr_t arg) {
    s.log.calls.clear();
    m.Dispatcher().DispatchCommand(code, arg);
    return s.log.calls;
  }
};

// What each code of the table must reach, with the argument it is sent with.
struct Expect {
  std::intptr_t arg;
  QString first;  // the first call the handler makes
};

const std::map<int, Expect>& Expectations() {
  static const std::map<int, Expect> e{
      {2, {0, "DrawGraphBitmap"}},
      {3, {0, "StopAudioOnRateChange"}},
      {4, {0, "RestoreApplication"}},
      {5, {1, "RestoreApplication"}},
      {8, {3, "SwitchInputMode(3)"}},
      {11, {0, "UpdateMaxSummary"}},
      {14, {1, QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbIpInfo))}},
      {15, {0, "CheckCalibrationState"}},
      {16, {2, QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbVU))}},
      // the audio device failed during a measurement: the failure is its event, then it stops
      {17, {2, "SpecialEvent(true,false)"}},
      {18, {0, "SetOutputOn(false)"}},
      {19, {-60, "SetLevel(-60)"}},
      {20, {0, "OpenProtocolWindow(/m/a.vxm)"}},
      {21, {6, "InfoButton(6)"}},
      {22, {2, "CloseProtocolWindow"}},
      {25, {4, "DrawVuScale(4)"}},
      {26, {0, "ClearKorrLocations"}},
      {27, {0, "RefreshCalibrationState"}},
      {28, {0, "EndHinweise(false)"}},
      {29, {0, "EndHinweise(true)"}},
      {31, {0, "UpdateSoundLabel"}},
      {32, {1, "ShowMaxPeakHint"}},
      {42, {7, "AddBlockLines(7)"}},
      {45, {15, "RepaintValues(15)"}},
      {46, {0, "(maximum peak taken)"}},
      {47, {-1, "StoreNewValues(-1)"}},
      {48, {0, "Post(11,0)"}},
      {49, {1, "BlockTimeReached"}},
      {50, {0, QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbInfoMessung))}},
      {51, {4, QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbGrafik))}},
      {52, {3, "StopMessung(3)"}},
      {53, {1, "UpdateServerLines"}},
      {54, {2, "LeqLimitEvent(2)"}},
      {55, {1, "SetPeakState(1)"}},
      {56, {2, "SetLeqKState(2)"}},
      {57, {1, "SetLeqState(1)"}},
      {71, {2, "RefreshCaptions(2)"}},
      {72, {0, "ReportWorkerProblem(0)"}},
      {77, {5000, "InputGap(5000)"}},
      {74, {3, "ForgetClipRecorder(3)"}},
      // the test signal ended with its sound server while it played alone
      {78, {0, "EndLostTestSignal"}},
      {256, {0, QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbGrafik))}},
      {257, {5, "ResetTopTexts(5)"}},
      {258, {0, "PeriodicSecureSave"}},
      {259, {2, "InputVolumeChanged(2)"}},
      {264, {7, "(kalStatus 7)"}},
      {265, {1, "SetCalibrationRunning(true)"}},
      {293, {1, "EditKorrClosed(true)"}},
      {294, {5, "ShowHints(5)"}},
      {295, {0, "EndOfMeasurementClosed(1)"}},
      {296, {0, "VerifyAfterMeasurement"}},
      {297, {2, "CalLogEditClosed(2)"}},
      {298, {0, "CalTableClosed"}},
      {301, {0, "SetCorrectionRunning(false)"}},
      {322, {(3 << 16) + 5, QStringLiteral("DisplayChosen(%1)").arg((3 << 16) + 5)}},
      {323, {1, QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbStatus))}},
      {512, {2, "SwitchArtNet(2)"}},
      {513, {254, "SetArtNetSetupMode(254)"}},
  };
  return e;
}

}  // namespace

TEST_F(Dispatcher, EveryCodeOfTheTableReachesItsHandler) {
  m.FileToOpen = QStringLiteral("/m/a.vxm");
  m.EngineParams().SetMessungLaeuft(true);
  m.EngineParams().SetValueRing(std::make_shared<TWertCreate>(CalcResults(), AudioShared().resultsLock));
  {
    TLockGuard g(AudioShared().resultsLock);
    CalcResults().resMaxPeak = 1.0;
    CalcResults().resMaxPeakTime = 46000.5;
  }
  std::set<int> seen;
  for (const TCommandRow& row : kMainCommandTable) {
    const auto it = Expectations().find(row.code);
    ASSERT_NE(it, Expectations().end()) << "no expectation for code " << row.code;
    seen.insert(row.code);
    const QStringList calls = Send(row.code, it->second.arg);
    if (row.code == 48) {
      // A new Leq maximum asks for the summary lines once.
      EXPECT_EQ(calls, QStringList{"Post(11,0)"});
    } else if (row.code == 46) {
      EXPECT_EQ(m.EngineParams().maxPeakTime, 46000.5);
    } else if (row.code == 264) {
      EXPECT_EQ(m.kalStatus, 7);
    } else if (row.code == 17) {
      ASSERT_GE(calls.size(), 2);
      EXPECT_EQ(calls.mid(0, 2), (QStringList{"SpecialEvent(true,false)", "StopMessung(2)"}));
    } else {
      ASSERT_FALSE(calls.isEmpty()) << "code " << row.code << " reached nothing";
      EXPECT_EQ(calls.front(), it->second.first) << "code " << row.code;
    }
    // A stop ends the stand-in's measurement; the next code finds it running again.
    s.measurement.running = true;
  }
  EXPECT_EQ(seen.size(), Expectations().size());
  EXPECT_EQ(m.Dispatcher().DroppedExceptions(), 0u);
}

TEST_F(Dispatcher, CodesWithoutARowDoNothing) {
  for (std::intptr_t code : {0, 1, 40, 70, 321, 999, -1, 0x10002}) {
    EXPECT_TRUE(Send(code, 1).isEmpty()) << code;
    EXPECT_EQ(m.Dispatcher().DispatchCommand(code, 1), 0);
  }
  // The code is compared as a 32-bit signed number: 2^32 + 8 is code 8.
  EXPECT_EQ(Send((std::intptr_t(1) << 32) + 8, 1), QStringList{"SwitchInputMode(1)"});
}

TEST_F(Dispatcher, ArgumentsAndStatesThatDoNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int code;
    std::intptr_t arg;
    QStringList expected;
  };
  const std::vector<Case> cases{
      {"52 without a measurement", [&] { s.measurement.running = false; }, 52, 2, {}},
      {"4 with escalation off", [&] { m.settings.aeMode = 0; }, 4, 0, {}},
      {"4 without a measurement", [&] { s.measurement.running = false; }, 4, 0, {}},
      {"5 while the window may not come up", [&] { m.canSetForeGround = false; }, 5, 1, {}},
      {"18 while idle", [&] { m.statusMessung = kStatusIdle; }, 18, 1, {}},
      {"22 with 1", [] {}, 22, 1, {}},
      {"32 with 0 outside interval mode", [] {}, 32, 0, {}},
      {"32 with 2", [] {}, 32, 2, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    EXPECT_EQ(Send(c.code, c.arg), c.expected) << c.what;
  }
}

TEST_F(Dispatcher, TheTestSignalSwitchesBetweenSilentAndAudible) {
  const int repaint = int(TMainBox::pbPeakDisplay);
  struct Case {
    bool outputRunning;
    bool korrOn;
    std::int32_t status, arg;
    std::int32_t statusAfter;
    bool on;
  };
  const Case cases[] = {
      {true, false, kStatusFindPeakSilent, 1, kStatusFindPeakAudible, true},
      {false, false, kStatusFindPeakSilent, 1, kStatusFindPeakSilent, false},  // output stopped
      {true, false, kStatusFindPeakAudible, 0, kStatusFindPeakSilent, false},
      {true, true, kStatusIdle, 1, kStatusIdle, true},  // the correction measurement
      {true, true, kStatusMeasuring, 0, kStatusMeasuring, false},
  };
  for (const Case& c : cases) {
    SetOutputRunning(c.outputRunning);
    // The main window's own flag and the calibration's answer both count.
    s.calibration.korrOn = c.korrOn && c.status == kStatusIdle;
    m.settings.korrOn = c.korrOn && c.status != kStatusIdle;
    m.statusMessung = c.status;
    const QStringList calls = Send(18, c.arg);
    EXPECT_EQ(m.statusMessung, c.statusAfter);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("SetOutputOn(%1)").arg(c.on ? "true" : "false"),
                                  QStringLiteral("Repaint(%1)").arg(repaint)}));
  }
  SetOutputRunning(false);
}

TEST_F(Dispatcher, AlarmRaiseFollowsTheEscalationMode) {
  struct Case {
    std::int32_t aeMode;
    bool foreground;
    QStringList expected;
  };
  const std::vector<Case> cases{
      {1, true, {"RestoreApplication"}},
      {2, false, {"BringToFront(true)"}},
      {2, true, {"RestoreApplication"}},
      {3, false, {"Maximize", "RestoreApplication"}},
      {4, false, {"Maximize", "BringToFront(true)"}},
  };
  for (const Case& c : cases) {
    m.settings.aeMode = c.aeMode;
    s.view.foreground = c.foreground;
    EXPECT_EQ(Send(4, 0), c.expected) << c.aeMode;
  }
}

TEST_F(Dispatcher, WhileLeavingOnlyTheDisplayAndGraphCodesAreHeldBack) {
  m.leaving = true;
  // With a running measurement's value ring, code 48 shows that it was handled by its post.
  m.EngineParams().SetMessungLaeuft(true);
  m.EngineParams().SetValueRing(std::make_shared<TWertCreate>(CalcResults(), AudioShared().resultsLock));
  std::set<int> heldBack;
  for (const TCommandRow& row : kMainCommandTable) {
    const auto& e = Expectations().at(row.code);
    const bool reached = !Send(row.code, e.arg).isEmpty() || row.code == 46 || row.code == 264;
    if (!reached) heldBack.insert(row.code);
    s.measurement.running = true;
  }
  EXPECT_EQ(heldBack, (std::set<int>{2, 11, 45, 51, 256}));
}

TEST_F(Dispatcher, OtherMessages) {
  s.log.calls.clear();
  EXPECT_EQ(m.WndProc(WM_VX_AUDIOSTATE, 324, 1), 0);
  EXPECT_EQ(s.log.calls, (QStringList{"CheckCalibrationState", "CheckInputVolume"}));
  s.log.calls.clear();
  EXPECT_EQ(m.WndProc(WM_VX_ASIORESET, 0, 16), 0);
  EXPECT_EQ(s.log.calls, QStringList{"ResetASIODriver(16)"});
  s.log.calls.clear();
  EXPECT_EQ(m.WndProc(0x0400, 8, 1), 0);  // another message
  EXPECT_TRUE(s.log.calls.isEmpty());
}

// A handler that throws on its first call.
struct ThrowingAudio : test::RecAudio {
  using RecAudio::RecAudio;
  int throwsLeft = 1;
  void UpdateSoundLabel() override {
    if (throwsLeft-- > 0) throw std::runtime_error("handler failed");
    RecAudio::UpdateSoundLabel();
  }
};

TEST_F(Dispatcher, AnExceptionIsDroppedAndTheLoopGoesOn) {
  ThrowingAudio audio(s.log);
  m.SetAudio(&audio);
  // Posted through the command bus, as worker threads and dialogs post, and handled by the event
  // loop in their order.
  QObject window;
  const WindowHandle h =
      RegisterWindow(&window, [&](unsigned msg, std::intptr_t w, std::intptr_t l) { m.WndProc(msg, w, l); });
  s.log.calls.clear();
  const std::intptr_t tooLarge = std::intptr_t(std::numeric_limits<std::int32_t>::max()) + 1;
  ASSERT_TRUE(PostCommand(h, 31, 0));        // throws
  ASSERT_TRUE(PostCommand(h, 8, tooLarge));  // the argument does not fit 32 bits
  ASSERT_TRUE(PostCommand(h, 31, 0));
  ASSERT_TRUE(PostCommand(h, 8, -3));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(s.log.calls, (QStringList{"UpdateSoundLabel", "SwitchInputMode(-3)"}));
  EXPECT_EQ(m.Dispatcher().DroppedExceptions(), 2u);
  UnregisterWindow(h);
}
