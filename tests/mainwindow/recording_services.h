#pragma once
// Stand-ins for the parts around the main window that write every call they receive, in order,
// into one shared log ("Name" or "Name(argument)"), so that tests compare what the main window's
// logic asked for with the orders and tables it must follow.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "mainwindow/uMainServices.h"
#include "platform/uPowerStatus.h"
#include "support/PrintQString.h"
#include "support/TempFolders.h"

namespace vx::test {

struct CallLog {
  QStringList calls;
  void Add(const QString& s) { calls.push_back(s); }
  // Matches the whole text, argument included: after SetMaxi(true), Count("SetMaxi(true)") is 1
  // but Count("SetMaxi") is 0.
  int Count(const QString& s) const { return static_cast<int>(calls.count(s)); }
  // Gives the first match, or -1 for a call that was not made. An order test should therefore also
  // check for -1, since -1 compares as earlier than every real position.
  int IndexOf(const QString& s) const { return static_cast<int>(calls.indexOf(s)); }
};

// The overloads fix how an argument reads in the log. Without this one a bool would convert to int
// and read 1 or 0 instead of true or false.
inline QString Arg(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString Arg(int v) { return QString::number(v); }
// std::intptr_t is long on some platforms and long long on others; having both overloads keeps the
// call unambiguous on each.
inline QString Arg(long v) { return QString::number(v); }
inline QString Arg(long long v) { return QString::number(v); }
// QString::number keeps six significant digits by default, so 93.98765 is logged as 93.9877 and
// expected texts must be rounded the same way.
inline QString Arg(double v) { return QString::number(v); }
inline QString Arg(const QString& v) { return v; }

// Defines an override that only logs its own name. It suits void methods only and needs a member
// called log in the class.
#define VX_REC0(name) \
  void name() override { log.Add(QStringLiteral(#name)); }
// The stringised name and "(%1)" join into one literal, so VX_REC1(SetMaxi, bool) called with true
// logs SetMaxi(true). The type T must have a matching Arg overload; methods with a result or
// several arguments are written out by hand.
#define VX_REC1(name, T) \
  void name(T a) override { log.Add(QStringLiteral(#name "(%1)").arg(::vx::test::Arg(a))); }

struct RecView : IMainView {
  explicit RecView(CallLog& l) : log(l) {}
  CallLog& log;
  int answer = kMsgRight;   // what the message dialog answers
  QStringList messages;     // texts shown by the message dialog
  int infoWindowLoops = 0;  // how many waits the info window stays open
  bool maxi = false;
  TWindowPlacement placement{44, 1, 10, 20, 1000, 740};
  // Only the header goes into the log; the body text goes to messages, so long texts need not be
  // repeated in call comparisons.
  int ShowMyMessage(const QString& text, const QString& header, const QString&, const QString&,
                    const QString&) override {
    log.Add(QStringLiteral("ShowMyMessage(%1)").arg(header));
    messages.push_back(text);
    return answer;
  }
  void ShowInfoWindow(int, int, const QString& header, const QString&, int, const QString&, const QString&, int, int,
                      bool) override {
    log.Add(QStringLiteral("ShowInfoWindow(%1)").arg(header));
    // Restarts the countdown, so a loop that waits for the window to close passes twice and then
    // ends.
    infoWindowLoops = 2;
  }
  // Each query uses up one wait: after ShowInfoWindow the answers are true (2 to 1), true (1 to
  // 0), then false. CloseInfoWindow only logs and does not shorten the count.
  bool InfoWindowExists() override { return infoWindowLoops-- > 0; }
  VX_REC0(CloseInfoWindow)
  VX_REC0(ProcessMessages)
  VX_REC1(Sleep, int)
  VX_REC0(HideSplash)
  VX_REC1(SetCaption, const QString&)
  VX_REC1(SetStatusText, const QString&)
  VX_REC1(SetMainWindowVisible, bool)
  TWindowPlacement GetWindowPlacement() override {
    log.Add(QStringLiteral("GetWindowPlacement"));
    return placement;
  }
  void SetWindowPlacement(const TWindowPlacement& p) override {
    log.Add(QStringLiteral("SetWindowPlacement"));
    // Kept so that a later GetWindowPlacement returns what was last set.
    placement = p;
  }
  // Answers from the field alone: SetMaxi is logged but does not change maxi, so a test that needs
  // the new state sets it itself.
  bool IsMaxi() override { return maxi; }
  VX_REC1(SetMaxi, bool)
  VX_REC1(SetMenuShown, bool)
  VX_REC0(RestoreApplication)
  bool foreground = true;
  bool IsForeground() override { return foreground; }
  VX_REC1(BringToFront, bool)
  VX_REC0(Maximize)
  void Repaint(TMainBox b) override { log.Add(QStringLiteral("Repaint(%1)").arg(int(b))); }
  VX_REC1(EnableGraphTimer, bool)
  VX_REC1(SetMenuState, bool)
  VX_REC1(ShowResetVuPeakItem, bool)
  VX_REC0(ShowAudioDialog)
  // The basic-settings dialog: answers with basicApply, after basicEdit changed the values.
  bool basicApply = false;
  // Runs only when basicApply is true; a cancelled dialog leaves the caller's values untouched.
  std::function<void(TBasicSettings&)> basicEdit;
  TBasicSettings basicShown;
  bool ExecBasicSettings(TBasicSettings& v, bool atStartup) override {
    log.Add(QStringLiteral("ExecBasicSettings(%1)").arg(Arg(atStartup)));
    // Copied before basicEdit runs, so basicShown holds what the dialog was opened with, not what
    // the user made of it.
    basicShown = v;
    if (basicApply && basicEdit) basicEdit(v);
    return basicApply;
  }
  VX_REC0(CloseMainWindow)
  VX_REC0(HideZoomWindow)
  VX_REC0(CloseChildWindows)
  VX_REC1(InfoButton, std::int32_t)
  VX_REC0(ToggleMainMenu)
};

struct RecDisplays : IDisplays {
  explicit RecDisplays(CallLog& l) : log(l) {}
  CallLog& log;
  // Follows CreateGraph and FreeGraph, so GraphExists agrees with the logged calls.
  bool graph = false;
  void CreateGraph() override {
    log.Add(QStringLiteral("CreateGraph"));
    graph = true;
  }
  void FreeGraph() override {
    log.Add(QStringLiteral("FreeGraph"));
    graph = false;
  }
  bool GraphExists() override { return graph; }
  VX_REC0(CreateGraphBitmap)
  VX_REC0(FreeGraphBitmap)
  VX_REC0(DrawGraphBitmap)
  VX_REC1(DrawVuScale, std::int32_t)
  VX_REC1(RepaintValues, std::int32_t)
  VX_REC1(ResetTopTexts, std::int32_t)
  VX_REC1(DisplayChosen, std::int32_t)
  VX_REC0(ShowBlockPeakHint)
  VX_REC0(ShowMaxPeakHint)
  VX_REC1(RefreshCaptions, std::int32_t)
  VX_REC0(RefreshCalibrationState)
  VX_REC0(RefreshDisplayLayout)
  void SetDisplayColors(std::int32_t layout, bool) override {
    // The second argument is not logged; a test cannot tell from the log which value it had.
    log.Add(QStringLiteral("SetDisplayColors(%1)").arg(layout));
  }
  VX_REC0(ResetEventList)
  VX_REC0(ResetVuPeakLatch)
  VX_REC1(SetGraphLineWidth, std::int32_t)
  VX_REC1(SetValueHints, bool)
  VX_REC0(LayoutValueDisplays)
  VX_REC1(SetEventLimitsBoxShown, bool)
};

struct RecAudio : IAudio {
  explicit RecAudio(CallLog& l) : log(l) {}
  CallLog& log;
  int waveDevices = 2;
  VX_REC0(CreateAudioSync)
  VX_REC0(FreeAudioSync)
  bool CreateWasAudio() override {
    log.Add(QStringLiteral("CreateWasAudio"));
    return true;
  }
  VX_REC0(FreeWasAudio)
  VX_REC0(FreeAsioDriver)
  VX_REC0(InitAudioOut)
  VX_REC0(MakeNoiseBuffer)
  VX_REC0(StopAudioOut)
  VX_REC1(StopAudioInput, bool)
  VX_REC1(SwitchInputMode, std::int32_t)
  VX_REC0(StopAudioOnRateChange)
  VX_REC1(ResetASIODriver, std::intptr_t)
  VX_REC1(SetLevel, double)
  VX_REC0(UpdateSoundLabel)
  VX_REC1(SetOutputOn, bool)
  bool EndLostTestSignal() override {
    log.Add(QStringLiteral("EndLostTestSignal"));
    return false;
  }
  int GetWaveInDeviceCount() override { return waveDevices; }
  VX_REC1(ForgetClipRecorder, std::int32_t)
  VX_REC0(RefreshVuMeter)
};

struct RecCalibration : ICalibration {
  explicit RecCalibration(CallLog& l) : log(l) {}
  CallLog& log;
  // Set by the test alone; SetCorrectionRunning and ClearCorrection are logged without changing
  // it.
  bool korrOn = false;
  VX_REC1(CreateKorrLocations, const QString&)
  VX_REC0(FreeKorrLocations)
  VX_REC0(ClearKorrLocations)
  VX_REC0(EndCalLog)
  VX_REC0(InitCalLog)
  VX_REC0(CheckCalibrationState)
  VX_REC0(CheckInputVolume)
  VX_REC1(InputVolumeChanged, std::int32_t)
  VX_REC1(SetCalibrationRunning, bool)
  VX_REC1(SetCorrectionRunning, bool)
  VX_REC1(EditKorrClosed, bool)
  VX_REC1(CalLogEditClosed, std::int32_t)
  VX_REC0(CalTableClosed)
  int ApplyCalibration() override {
    log.Add(QStringLiteral("ApplyCalibration"));
    return 1;
  }
  VX_REC0(ShowCalibrationReminder)
  VX_REC0(ShowCorrectionStatus)
  VX_REC0(ClearCorrection)
  void SetMicConfiguration(int a, bool two) override {
    // Both arguments share one entry with no space after the comma, for example
    // SetMicConfiguration(1,true).
    log.Add(QStringLiteral("SetMicConfiguration(%1,%2)").arg(a).arg(Arg(two)));
  }
  VX_REC1(SetFindPeakMode, bool)
  bool KorrOn() override { return korrOn; }
};

struct RecProtocol : IProtocol {
  explicit RecProtocol(CallLog& l) : log(l) {}
  CallLog& log;
  VX_REC1(OpenProtocolWindow, const QString&)
  VX_REC0(CloseProtocolWindow)
  VX_REC0(ForgetProtocolWindow)
  VX_REC1(EndHinweise, bool)
  VX_REC1(ShowHints, std::int32_t)
};

struct RecNetwork : INetwork {
  explicit RecNetwork(CallLog& l) : log(l) {}
  CallLog& log;
  VX_REC0(CreateDMXData)
  VX_REC0(FreeDMXData)
  VX_REC0(CreateArtNetControl)
  VX_REC0(StopArtNetTimers)
  bool StopArtNet() override {
    log.Add(QStringLiteral("StopArtNet"));
    return true;
  }
  VX_REC0(StopWebServer)
  VX_REC0(CreateIpHandling)
  VX_REC0(FreeIpHandling)
  VX_REC1(SwitchArtNet, std::int32_t)
  VX_REC1(SetArtNetSetupMode, std::int32_t)
  VX_REC0(UpdateServerLines)
  VX_REC0(SwitchTimeSync)
  VX_REC0(StartWebServer)
  VX_REC0(StartArtNet)
  VX_REC1(SetTimeServerHost, const QString&)
  // What the address list and the DMX data answer (no address list: ipList false).
  bool ipList = false, useIp = false, dmxUse = false;
  bool IpHandlingExists() override { return ipList; }
  bool IsUseIp() override { return useIp; }
  bool GetDmxUseIt() override { return dmxUse; }
  TDateTime webTime = 0.0;  // the time server's answer; 0: not available
  // Leaves t unchanged when there is no answer. The query is not logged.
  bool ReadWebTime(TDateTime& t) override {
    if (webTime <= 0.0) return false;
    t = webTime;
    return true;
  }
  // The comparison's answer as the time server's offset in ms; unset: from webTime.
  std::optional<std::int64_t> webOffsetMs;
  // With webOffsetMs set, done runs before this call returns, and always with success. An offset
  // of 0 counts as set, since the optional is tested and not its value.
  void CompareWithTimeServer(std::function<void(bool, std::int64_t)> done) override {
    if (webOffsetMs)
      done(true, *webOffsetMs);
    else
      INetwork::CompareWithTimeServer(std::move(done));
  }
};

// A measurement stand-in: GetMessungLaeuft answers `running`; a stop ends it.
struct RecMeasurement : IMeasurementControl {
  explicit RecMeasurement(CallLog& l) : log(l) {}
  CallLog& log;
  // StartMeasurement only logs, so a test sets this to true itself; StopMessung clears it.
  bool running = false;
  bool eomOpen = false;
  bool throwOnPending = false;
  QStringList events;  // texts of the special events
  bool GetMessungLaeuft() override { return running; }
  VX_REC0(StartMeasurement)
  void StopMessung(std::int32_t mode) override {
    log.Add(QStringLiteral("StopMessung(%1)").arg(mode));
    running = false;
  }
  bool IsEndOfMeasurementOpen() override { return eomOpen; }
  VX_REC1(EndOfMeasurementClosed, std::int32_t)
  VX_REC0(VerifyAfterMeasurement)
  void SpecialEvent(const QString& text, bool showIcon, bool showNoRun) override {
    // Logs just the two flags, as in SpecialEvent(true,false); the text is found in events.
    log.Add(QStringLiteral("SpecialEvent(%1,%2)").arg(Arg(showIcon), Arg(showNoRun)));
    events.push_back(text);
  }
  VX_REC0(UpdateMaxSummary)
  VX_REC1(AddBlockLines, std::int32_t)
  VX_REC1(StoreNewValues, std::int32_t)
  VX_REC0(ShowNextBlockTime)
  VX_REC0(BlockTimeReached)
  VX_REC1(LeqLimitEvent, std::int32_t)
  VX_REC1(SetPeakState, std::int32_t)
  VX_REC1(SetLeqKState, std::int32_t)
  VX_REC1(SetLeqState, std::int32_t)
  VX_REC1(ReportWorkerProblem, std::int32_t)
  VX_REC1(InputGap, std::int32_t)
  VX_REC0(PeriodicSecureSave)
  bool IsMeasurementPending() override {
    // Logged before the throw, so the log shows the attempt even when throwOnPending makes it
    // fail.
    log.Add(QStringLiteral("IsMeasurementPending"));
    if (throwOnPending) throw std::runtime_error("recovery failed");
    return false;
  }
  VX_REC0(MoveBackupsAside)
  VX_REC1(RestoreAbortedMeasurement, const QString&)
};

#undef VX_REC0
#undef VX_REC1

// All stand-ins over one log, wired into a main window.
struct Services {
  CallLog log;
  RecView view{log};
  RecDisplays displays{log};
  RecAudio audio{log};
  RecCalibration calibration{log};
  RecProtocol protocol{log};
  RecNetwork network{log};
  RecMeasurement measurement{log};
  template <class M>
  void Wire(M& m) {
    m.SetView(&view);
    m.SetDisplays(&displays);
    m.SetAudio(&audio);
    m.SetCalibration(&calibration);
    m.SetProtocol(&protocol);
    m.SetNetwork(&network);
    m.SetMeasurementControl(&measurement);
  }
  // Wires the stand-ins with shown as the window, folders under dir, posts dropped and no power
  // source, then creates the main window's state.
  template <class M>
  void Start(M& m, IMainView& shown, const QTemporaryDir& dir) {
    Wire(m);
    // Has to follow Wire, which sets the recording view; the other way round, shown would be
    // replaced by it.
    m.SetView(&shown);
    m.SetFolderSources(TempFolderSources(dir));
    // Posted codes go nowhere, so work that the logic defers through a post does not happen unless
    // the test triggers it.
    m.SetPoster([](int, std::intptr_t) {});
    m.SetPowerSource([] { return TPowerStatus{}; });
    m.FormCreate();
  }
};

}  // namespace vx::test
