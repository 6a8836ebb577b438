#pragma once
// What the main window's logic needs of the parts that come around it: the window that shows it,
// the displays, the audio paths, the calibration and corrections, the protocol windows, the
// network outputs and the measurement control. Each is a small interface whose methods do
// nothing (and answer neutrally) until the part that owns it overrides them, so the life cycle
// and the dispatcher run, and are tested, before those parts exist.
//
// Every method runs on the main thread.
#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/uDateTime.h"
#include "settings/uGrundeinstellung.h"
#include "settings/uMainSettings.h"
#include "settings/uVXPreset.h"

namespace vx {

class TRegistry;
class TDaten;
class TCalLog;
struct TCalInputState;
struct TCalActions;
class TvxpOptionenLogic;
struct TOptionsPlace;
class TDMXData;
struct TPoint;
class TIpHandling;
class TArtNetControl;

// Answers of the message dialog.
inline constexpr int kMsgLeft = 2;
inline constexpr int kMsgCentre = 8;
inline constexpr int kMsgRight = 4;  // the confirming button
inline constexpr int kMsgClosed = 1;

// The normal position and show state of the main window (the registry's window placement).
struct TWindowPlacement {
  std::int32_t length = 44;
  std::int32_t showCmd = 1;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TWindowPlacement&) const = default;
};

// Run status values of the main window's statusMessung.
enum : std::int32_t {
  kStatusIdle = 0,
  kStatusFindPeakSilent = 1,
  kStatusMeasuring = 2,
  kStatusCalibrating = 3,
  kStatusFindPeakAudible = 4,
  kStatusCorrection = 5,
  kStatusLogo = 6,
};

// Boxes of the main window that the logic asks to repaint.
enum class TMainBox { pbGrafik, pbVU, pbInfoMessung, pbStatus, pbPeakDisplay, pbIpInfo };

// What the measurement-definition editor answered: OK or not, and what OK confirmed (the index of
// the decimal places and the three checks).
struct TMvEditResult {
  bool ok = false;
  std::int32_t nks = 0;
  bool kalStart = true;
  bool maxHeadroom = true;
  bool kalEnde = true;
};

// The window: dialogs, the info window, placement and the few widget operations the life cycle
// and the dispatcher order.
class IMainView {
 public:
  virtual ~IMainView() = default;
  // The message dialog: texts of the buttons, empty for none; kMsgLeft/kMsgCentre/kMsgRight/kMsgClosed.
  virtual int ShowMyMessage(const QString& text, const QString& header, const QString& left, const QString& centre,
                            const QString& right) {
    (void)text, (void)header, (void)left, (void)centre, (void)right;
    return kMsgClosed;
  }
  // A notice with a single button and nothing to decide (the reminder at start-up).
  virtual void ShowNotice(const QString& text, const QString& header, const QString& button) {
    ShowMyMessage(text, header, QString(), QString(), button);
  }
  // The info window (non-modal).
  virtual void ShowInfoWindow(int x, int y, const QString& header, const QString& text, int autoCloseMs,
                              const QString& leftButton, const QString& rightButton, int maxWidth, int type,
                              bool closeByClick) {
    (void)x, (void)y, (void)header, (void)text, (void)autoCloseMs, (void)leftButton, (void)rightButton, (void)maxWidth,
        (void)type, (void)closeByClick;
  }
  // The info window whose buttons post their own values (code 21): leftCode for the left button,
  // rightCode for the right one; closing by time-out or by its close square posts 0 (restCode is
  // kept for the callers' symmetry and has no effect of its own). maxWidth -1 limits the text to
  // 30 % of the work area.
  virtual void ShowInfoWindowCodes(int x, int y, const QString& header, const QString& text, int autoCloseMs,
                                   const QString& leftButton, int leftCode, const QString& rightButton, int rightCode,
                                   int restCode, int maxWidth, int type, bool closeByClick) {
    (void)leftCode, (void)rightCode, (void)restCode;
    ShowInfoWindow(x, y, header, text, autoCloseMs, leftButton, rightButton, maxWidth, type, closeByClick);
  }
  virtual bool InfoWindowExists() { return false; }
  virtual void CloseInfoWindow() {}
  // Lets the application handle its pending messages once.
  virtual void ProcessMessages() {}
  virtual void Sleep(int ms) { (void)ms; }
  virtual void HideSplash() {}
  virtual void SetCaption(const QString& text) { (void)text; }
  virtual void SetStatusText(const QString& text) { (void)text; }
  virtual void SetMainWindowVisible(bool visible) { (void)visible; }
  virtual TWindowPlacement GetWindowPlacement() { return {}; }
  virtual void SetWindowPlacement(const TWindowPlacement& p) { (void)p; }
  virtual bool IsMaxi() { return false; }  // full-screen mode (no border)
  virtual bool IsMenuShown() { return true; }
  virtual void SetMaxi(bool on) { (void)on; }
  virtual void SetMenuShown(bool on) { (void)on; }
  virtual void RestoreApplication() {}
  virtual bool IsForeground() { return true; }
  virtual void BringToFront(bool stayOnTop) { (void)stayOnTop; }
  virtual void Maximize() {}
  virtual void Repaint(TMainBox box) { (void)box; }
  virtual void EnableGraphTimer(bool on) { (void)on; }
  // A frame of the level meter reached the window (code 16, every 50 ms while samples arrive).
  virtual void MeterFrame() {}
  virtual void SetMenuState(bool idle) { (void)idle; }
  virtual void ShowResetVuPeakItem(bool visible) { (void)visible; }
  virtual void SetHourglass(bool on) { (void)on; }
  // The audio I/O dialog (action aSelectSC).
  virtual void ShowAudioDialog() {}
  // The basic-settings dialog over values: true when the user applied them (values then holds
  // what the dialog shows), false for Cancel. atStartup: shown at the end of the start-up.
  virtual bool ExecBasicSettings(TBasicSettings& values, bool atStartup) {
    (void)values, (void)atStartup;
    return false;
  }
  // The options dialog over a filled model, placed as asked and fitted into the work area; true
  // on Apply. The model then holds what the user confirmed.
  virtual bool ExecOptionsDialog(TvxpOptionenLogic& logic, const TOptionsPlace& place) {
    (void)logic, (void)place;
    return false;
  }
  // The certificate dialog with its top-left corner at `at`, preset to file; true on its OK with
  // the file and password confirmed there.
  virtual bool RunCertificateDialog(const TPoint& at, QString& file, QString& password) {
    (void)at, (void)file, (void)password;
    return false;
  }
  // The DMX scene editor of scene 16, 17, 18 or 20 at `at`, modal; true on its OK.
  virtual bool RunDmxSceneEditor(TDMXData& dmx, int scene, const TPoint& at) {
    (void)dmx, (void)scene, (void)at;
    return false;
  }
  // The measurement-definition editor over the handler's user definition, filled from backup.
  // Every edit is in the handler when it returns; restoring it after Cancel is the caller's.
  virtual TMvEditResult ShowDefinitionEditor(TVXPresetHandler& handler, const TVXPreset& backup) {
    (void)handler, (void)backup;
    return {};
  }
  // The regulation chooser, modal: the item of lastPresetId selected first, then the one whose
  // description is preselectName. The chosen preset id after OK; nothing after Cancel.
  virtual std::optional<std::int32_t> SelectRegulation(const QString& preselectName, std::int32_t lastPresetId) {
    (void)preselectName, (void)lastPresetId;
    return std::nullopt;
  }
  // Asks the window to close (runs the close request).
  virtual void CloseMainWindow() {}
  // The session ends: the window closes (the close request grants it then), every dialog that
  // waits for an answer closes unanswered, and the event loop ends, also when a close request of
  // the user is still on its way (its question or a notice of its own open).
  virtual void EndProgram() { CloseMainWindow(); }
  // The zoom window: hides and frees it (nothing when none exists).
  virtual void HideZoomWindow() {}
  // Whether it exists, and whether it is shown.
  virtual bool ZoomWindowExists() { return false; }
  virtual bool ZoomWindowVisible() { return false; }
  // Creates it when missing and sets its text and header; true when it was created now.
  virtual bool SetZoomWindowText(const QString& info, const QString& header) {
    (void)info, (void)header;
    return false;
  }
  // Its frame on the screen (left, top, width, height; all 0 when none exists), a move of its
  // frame's top left corner, and showing it in front.
  virtual TWorkArea ZoomWindowFrame() { return {0, 0, 0, 0}; }
  virtual void MoveZoomWindow(int left, int top) { (void)left, (void)top; }
  virtual void ShowZoomWindowInFront() {}
  // The work area of the monitor the main window is on.
  virtual TWorkArea MainWorkArea() { return GetWorkArea(); }
  // The tray icon is hidden (its balloon gone).
  virtual void HideTrayIcon() {}
  virtual void CloseChildWindows() {}                           // calibration table, editors: released without result
  virtual void InfoButton(std::int32_t value) { (void)value; }  // code 21: a button of the info window
  virtual TWorkArea GetWorkArea() { return {}; }
  virtual void ToggleMainMenu() {}
  // Bottom right corner of the menu item of the current parameters (screen pixels).
  virtual void InfoParameterPosition(int& x, int& y) { x = y = -1; }
  // The calibration state's enabled states, ticks and hints of the calibration and start items.
  virtual void ApplyCalibrationActions(const TCalActions& a) { (void)a; }
  // The mouse position (screen pixels); -1 where there is none.
  virtual void MousePosition(int& x, int& y) { x = y = -1; }
  // Bottom right corner of a menu of the menu bar (screen pixels); -1 when it is not shown.
  virtual void MenuPosition(const QString& menu, int& x, int& y) {
    (void)menu;
    x = y = -1;
  }
};

// Displays and the level graph.
class IDisplays {
 public:
  virtual ~IDisplays() = default;
  virtual void CreateGraph() {}  // hDraw
  virtual void FreeGraph() {}
  virtual bool GraphExists() { return false; }
  virtual void CreateGraphBitmap() {}
  virtual void FreeGraphBitmap() {}
  virtual void DrawGraphBitmap() {}                                // code 2
  virtual void DrawVuScale(std::int32_t arg) { (void)arg; }        // code 25
  virtual void RepaintValues(std::int32_t arg) { (void)arg; }      // code 45 after the cache refresh
  virtual void ResetTopTexts(std::int32_t arg) { (void)arg; }      // code 257
  virtual void DisplayChosen(std::int32_t arg) { (void)arg; }      // code 322
  virtual void ShowBlockPeakHint() {}                              // code 32, 0
  virtual void ShowMaxPeakHint() {}                                // code 32, 1
  virtual void RefreshCaptions(std::int32_t lang) { (void)lang; }  // code 71
  virtual void RefreshCalibrationState() {}                        // code 27
  virtual void RefreshDisplayLayout() {}
  virtual void SetDisplayColors(std::int32_t layout, bool forceIt) { (void)layout, (void)forceIt; }
  virtual void ResetEventList() {}
  // The stored display switches in force on screen: the graph's traces and limit zones, bold
  // captions, the Leq progress bar; everything repaints.
  virtual void ApplyDisplaySwitches() {}
  virtual void ResetVuPeakLatch() {}
  virtual void SetGraphLineWidth(std::int32_t width) { (void)width; }
  virtual void ApplyDpiScale(int pixelsPerInch) { (void)pixelsPerInch; }
  // One of the status bar's three texts (0 left, 1 centre, 2 right); a changed text repaints it.
  virtual void SetStatusInfo(int slot, const QString& text) { (void)slot, (void)text; }
  // The five graph colours (only while the graph exists): Leq, LeqP, Label, Peak, LEQKurz.
  virtual void SetGraphColors(const std::int32_t colors[5]) { (void)colors; }
  // A new event reached the event list: it shows its newest entry again and is repainted.
  virtual void EventListChanged() {}
  // The block table changed (a block was closed or its lines written): with reset it scrolls
  // back to its first entry; it is repainted.
  virtual void BlockTableChanged(bool reset) { (void)reset; }
  // The maxima summary box is repainted.
  virtual void SummaryChanged() {}
  // The percent base of the Leq in percent of the limit (displays and graph).
  virtual void SetPercentBase(double realLeqLimit) { (void)realLeqLimit; }
  // The ids the four value fields show (top, middle, lower left, lower right).
  virtual void SetFieldIds(const std::array<std::int32_t, 4>& ids) { (void)ids; }
  virtual void GetGraphColors(std::int32_t colors[5]) { (void)colors; }
  // The top and middle value displays show their hint (click for details) only while on.
  virtual void SetValueHints(bool on) { (void)on; }
  // The value displays are laid out anew (the time-server line may come or go).
  virtual void LayoutValueDisplays() {}
  // The right-hand event and limit box is hidden (while a settings dialog covers the set-up) or
  // shown again.
  virtual void SetEventLimitsBoxShown(bool shown) { (void)shown; }
  // While on, the big value displays show no values (a calibration is being run).
  virtual void SetShowNoValues(bool on) { (void)on; }
  // The input stopped: no value held from it stays on show (the current peak's last one).
  virtual void ForgetLiveValues() {}
};

class TMainTestSignal;

// The audio input and the test-signal output.
class IAudio {
 public:
  virtual ~IAudio() = default;
  virtual void CreateAudioSync() {}
  virtual void FreeAudioSync() {}
  virtual bool CreateWasAudio() { return false; }  // the core-audio object; true when available
  virtual void FreeWasAudio() {}
  virtual void FreeAsioDriver() {}
  virtual void InitAudioOut() {}
  virtual void MakeNoiseBuffer() {}
  virtual void StopAudioOut() {}
  virtual void StopAudioInput(bool reportErrors) { (void)reportErrors; }
  // The input failed or was lost (code 17): it stops and stays off until a start succeeds; the
  // audio dialog cancelled meanwhile does not start it again.
  virtual void StopFailedInput(bool reportErrors) { StopAudioInput(reportErrors); }
  virtual bool IsWaveInputOpen() { return false; }
  // Code 8: switches to the microphone assignment mode and stores the one in use in the main
  // window's settings.InputAssign (1, or 3 with a reference input).
  virtual void SwitchInputMode(std::int32_t mode) { (void)mode; }
  virtual void StopAudioOnRateChange() {}                                   // code 3
  virtual void ResetASIODriver(std::intptr_t selector) { (void)selector; }  // message 0x80B2
  virtual void SetLevel(double db) { (void)db; }                            // code 19
  virtual void UpdateSoundLabel() {}                                        // code 31
  // True while the sound of the input is missing: it stopped after it ran, or it runs and gave no
  // sample for a second. No level is on show then.
  virtual bool SoundMissing() const { return false; }
  // What the status line says of the input while no sound arrives (its sound label, "AUDIO I/O NOT
  // RUNNING!" while it stalls or after it was lost or failed); empty while samples arrive.
  virtual QString NoSoundText() const { return {}; }
  virtual void SetOutputOn(bool on) { (void)on; }  // the test signal audible (code 18)
  // Code 78: the test signal's stream ended with its sound server or its device; it no longer
  // counts as playing. True when it did until now.
  virtual bool EndLostTestSignal() { return false; }
  // The PulseAudio capture that runs was lost (its stream or its server went away).
  virtual bool WasCaptureLost() { return false; }
  // The test signal: its start (muted) on the input mode's output, 0 started, 2 not; its level.
  virtual std::int32_t StartPinkNoise() { return 2; }
  virtual std::int32_t OutLevelDB() const { return -60; }
  // The loudest-position search and whether it uses the reference microphone.
  virtual void SetFindPeak(bool on, bool useRef) { (void)on, (void)useRef; }
  // The main window's test-signal controls; null without them.
  virtual TMainTestSignal* TestSignal() { return nullptr; }
  virtual int GetWaveInDeviceCount() { return 0; }
  virtual QString CurrentDeviceName() { return QString(); }
  // The input the settings choose now, named as the user knows it (after a failed JACK start: the
  // ALSA input it fell back to).
  virtual QString ChosenInputName() { return QString(); }
  // The reference microphone is on the right channel (always so with one microphone).
  virtual bool IsRefRechts() { return true; }
  virtual void ForgetClipRecorder(std::int32_t clip) { (void)clip; }  // code 74
  // True while the core-audio input is in use; vol then holds its volume as the session's change
  // notices last reported it (never a round trip to the sound server).
  virtual bool KnownInputVolume(std::int32_t& vol) {
    (void)vol;
    return false;
  }
  // The ASIO drivers: name and class id of each.
  virtual std::vector<std::pair<QString, QString>> GetAsioDriverList() { return {}; }
  // The input as the calibration state judges it: path, device, channel flags and the core-audio
  // volume (unknown while not known); the running flags are the caller's.
  virtual void GetCalInputState(TCalInputState& in) { (void)in; }
  // The audio settings: read when the main settings are read (before the stored microphone
  // assignment is switched to), handing the values in use back into them; written with them.
  virtual void LoadAudioSettings(TMainSettings& settings) { (void)settings; }
  virtual void SaveAudioSettings() {}
  // The level meter is rebuilt for a new assignment of its bars.
  virtual void RefreshVuMeter() {}
  // The level meter restarts its level calculation with the release time of the settings.
  virtual void ResetLevelCalc() {}
  // The input stopped: every value that was live reads as none until the next input's first tick.
  virtual void ClearLiveValues() {}
};

// Calibration and corrections (the services the main window calls).
class ICalibration {
 public:
  virtual ~ICalibration() = default;
  virtual void CreateKorrLocations(const QString& basisPfad) { (void)basisPfad; }
  virtual void FreeKorrLocations() {}
  virtual void ClearKorrLocations() {}
  virtual int KorrLocationCount() { return 0; }
  virtual void EndCalLog() {}
  // Makes and reads the calibration log (once); later calls read the file again in place when it
  // differs from what the log last wrote.
  virtual void InitCalLog() {}
  // The calibration table (menu item miShowCalList); whether it can open (the log exists).
  virtual void ShowCalTable() {}
  virtual bool CalLogExists() { return false; }
  // The calibration log of the run (null without one); the web threads read its mean value.
  virtual std::shared_ptr<TCalLog> CalLogShared() const { return nullptr; }
  // The location-text editor for a weighting pattern (1 A, 2 C, 4 Z, 8 the measuring position).
  virtual void ShowEditKorr(std::int32_t flags) { (void)flags; }
  virtual void CheckCalibrationState() {}                               // code 15, message 0x80B0
  virtual void CheckInputVolume() {}                                    // message 0x80B0
  virtual void InputVolumeChanged(std::int32_t arg) { (void)arg; }      // code 259
  virtual void SetCalibrationRunning(bool on) { (void)on; }             // code 265
  virtual void SetCorrectionRunning(bool on) { (void)on; }              // code 301
  virtual void EditKorrClosed(bool accepted) { (void)accepted; }        // code 293
  virtual void CalLogEditClosed(std::int32_t result) { (void)result; }  // code 297
  virtual void CalTableClosed() {}                                      // code 298
  virtual int ApplyCalibration() { return 0; }                          // bit 0: the stored calibration is valid
  // The reminder of a due calibration or verification, at the end of the start-up.
  virtual void ShowCalibrationReminder() {}
  virtual void ShowCorrectionStatus() {}
  virtual void ClearCorrection() {}
  virtual void SetMicConfiguration(int arg, bool twoChannels) { (void)arg, (void)twoChannels; }
  virtual void SetFindPeakMode(bool on) { (void)on; }
  // The loudest-position search runs (the middle display's click resets its held maximum).
  virtual bool IsFindPeak() { return false; }
  // A measurement starts: the input volume noted at the calibration becomes its input level.
  virtual void NoteMeasurementInputLevel() {}
  // Posts a command code to the correction wizard when it is open; nothing otherwise.
  virtual void PostToCorrectionWizard(int code, std::intptr_t arg) { (void)code, (void)arg; }
  virtual bool KorrOn() { return false; }  // a correction measurement is active (besides settings.korrOn)
  // The state of the last calibration check (StatusID; 0 before any) and its hint.
  virtual int CalibrationStatusId() { return 0; }
  virtual QString CalibrationStatusHint() { return QString(); }
  // The last calibration check allows a measurement to start (false before any check).
  virtual bool StartAllowed() { return false; }
  // One calibration (verification false), a verification before (canEdit true) or after a
  // measurement (canEdit false) with the wizard.
  virtual void DoCalibration(bool canEdit, bool verification) { (void)canEdit, (void)verification; }
  // The menu items "calibrate" and "verify": the open location-text editor comes to the front
  // instead, when there is one.
  virtual void aPegelExecute() {}
  virtual void miVerifyClick() {}
  // The menu item of the correction wizard (the measurement start runs it too when no correction
  // method is chosen). The wizard's modal result: 1 OK, 2 cancelled, 0 when none was shown.
  virtual int aGetKorrExecute() { return 0; }
};

// Protocol viewer, notes and report windows.
class IProtocol {
 public:
  virtual ~IProtocol() = default;
  virtual void OpenProtocolWindow(const QString& fileName) { (void)fileName; }  // code 20
  virtual void CloseProtocolWindow() {}                                         // code 22, 2
  virtual void ForgetProtocolWindow() {}                                        // code 22, 3
  virtual void EndHinweise(bool takeText) { (void)takeText; }                   // codes 28, 29
  virtual void ShowHints(std::int32_t arg) { (void)arg; }                       // code 294
  // The notes dialog, when open: whether its text was edited, and the text.
  virtual bool NotesChanged() { return false; }
  virtual QString NotesText() { return QString(); }
  // Prints the protocol of a measurement file (with the print-choice dialog when forced or when
  // the choices are incomplete).
  virtual void PrintProtocol(const QString& fileName, bool forceDialog) { (void)fileName, (void)forceDialog; }
  // The report-data dialog over the settings measurement.
  virtual void EditProtocolData() {}
  // Lets the user choose a stored measurement and prints it (askSettings: with the print choices).
  virtual void SelectAndPrint(bool askSettings) { (void)askSettings; }
  // Saves the protocol of a stored measurement as a PDF file the user names.
  virtual void SaveProtocolPdf(const QString& fileName) { (void)fileName; }
  // Whether printing works at once with the stored choices (a printer is selected).
  virtual bool CanPrintDirect() { return false; }
};

// Web server, Art-Net and DMX, time server, local addresses.
class INetwork {
 public:
  virtual ~INetwork() = default;
  virtual void CreateDMXData() {}
  virtual void FreeDMXData() {}
  virtual void CreateArtNetControl() {}
  virtual void StopArtNetTimers() {}
  virtual bool StopArtNet() { return true; }
  virtual void StopWebServer() {}
  // The live network objects (the options dialog works on them); null while they do not exist.
  virtual TIpHandling* IpHandling() const { return nullptr; }
  virtual TDMXData* DMXData() const { return nullptr; }
  virtual TArtNetControl* ArtNetControl() const { return nullptr; }
  // The web server (re)starts on the addresses marked for use; none exists yet.
  virtual void StartWebServer() {}
  // At least one local address is marked for use.
  virtual bool IsUseIp() { return false; }
  // The number of local addresses marked for use.
  virtual int GetNumActive() { return 0; }
  // The DMX data's use flag, and the Art-Net output it switches.
  virtual bool GetDmxUseIt() { return false; }
  virtual void StartArtNet() {}
  virtual void CreateIpHandling() {}
  virtual void FreeIpHandling() {}
  virtual bool IpHandlingExists() { return false; }
  virtual std::int32_t GetUseState() { return 0; }
  virtual void SetUseState(std::int32_t state) { (void)state; }
  // The enabled local addresses as text ("a;b"); stored beside the mask and preferred on reading.
  virtual QString GetUseIpText() { return QString(); }
  virtual void SetUseIpText(const QString& text) { (void)text; }
  // The address text of the bottom strip (empty without an address list).
  virtual QString AddressStripText(bool running) {
    (void)running;
    return QString();
  }
  virtual void LoadDmxFromReg(TRegistry& reg) { (void)reg; }
  virtual void SaveDmxToReg(TRegistry& reg) { (void)reg; }
  virtual void SwitchArtNet(std::int32_t type) { (void)type; }  // code 512
  virtual void SetArtNetSetupMode(std::int32_t v) { (void)v; }  // code 513
  virtual void UpdateServerLines() {}                           // code 53
  // The web server's information (addresses, connected clients) in the zoom window.
  virtual void ShowServerInfo() {}
  virtual bool WebServerRunning() { return false; }
  virtual void SwitchTimeSync() {}
  // Queries the time server and adds the result as an event of the running measurement (at its
  // start and stop when the options ask for it).
  virtual void LogTimeServerCheck() {}
  // The same, told whether the measurement starts (the check then runs without holding the
  // window) or ends (the result is needed before the recording closes).
  virtual void LogTimeServerCheckAt(bool atStart) {
    (void)atStart;
    LogTimeServerCheck();
  }
  // Tests a time server for the options dialog: its time, or 0. Reports only, applies nothing.
  virtual TDateTime CheckTsHost(const QString& host) {
    (void)host;
    return 0;
  }
  virtual void SetTimeServerHost(const QString& host) { (void)host; }
  // Reads the time of the time server; false when it is not available.
  virtual bool ReadWebTime(TDateTime& serverTime) {
    (void)serverTime;
    return false;
  }
  // Compares the PC clock with the time server without holding the caller: done runs later on
  // the main thread with whether the server answered and its time minus the PC's in
  // milliseconds. This default asks ReadWebTime and answers at once.
  virtual void CompareWithTimeServer(std::function<void(bool answered, std::int64_t offsetMs)> done) {
    TDateTime server = 0.0;
    const bool answered = ReadWebTime(server) && server > 0.0;
    done(answered, answered ? static_cast<std::int64_t>(std::llround((server - Now()) * kMSecsPerDay)) : 0);
  }
};

// Starting, running, stopping and recovering measurements, and the event log.
class IMeasurementControl {
 public:
  virtual ~IMeasurementControl() = default;
  virtual bool GetMessungLaeuft() { return false; }
  virtual void StartMeasurement() {}
  virtual void StopMessung(std::int32_t mode) { (void)mode; }  // code 52
  virtual bool IsEndOfMeasurementOpen() { return false; }
  virtual void EndOfMeasurementClosed(std::int32_t how) { (void)how; }  // code 295 with 1
  virtual void VerifyAfterMeasurement() {}                              // code 296
  virtual void SpecialEvent(const QString& text, bool showIcon, bool showNoRun) {
    (void)text, (void)showIcon, (void)showNoRun;
  }
  virtual void UpdateMaxSummary() {}                                   // code 11
  virtual void AddBlockLines(std::int32_t blockId) { (void)blockId; }  // code 42
  virtual void StoreNewValues(std::int32_t id) { (void)id; }           // code 47
  virtual void ShowNextBlockTime() {}                                  // code 49, 0
  virtual void BlockTimeReached() {}                                   // code 49, other
  virtual void LeqLimitEvent(std::int32_t arg) { (void)arg; }          // code 54
  virtual void SetPeakState(std::int32_t state) { (void)state; }       // code 55
  virtual void SetLeqKState(std::int32_t state) { (void)state; }       // code 56
  virtual void SetLeqState(std::int32_t state) { (void)state; }        // code 57
  // The limit states of the running measurement (0 normal, 1 warning, 2 exceeded).
  virtual void GetLimitStates(int& leq, int& leqK, int& peak) { leq = leqK = peak = 0; }
  // A measurement started and the calculation thread has not yet begun its records: what it
  // posted of records, blocks, limits and input gaps (codes 47, 49 other than 0, 54 to 57, 77)
  // belongs to the time before the start and is not the measurement's.
  virtual bool EngineBehindTheStart() const { return false; }
  bool PostedBeforeTheStart(int code, std::intptr_t arg) const {
    const bool ofTheRun = code == 47 || code == 77 || (code >= 54 && code <= 57) || (code == 49 && arg != 0);
    return ofTheRun && EngineBehindTheStart();
  }
  virtual void ReportWorkerProblem(std::int32_t arg) { (void)arg; }  // code 72
  virtual void InputGap(std::int32_t ms) { (void)ms; }               // code 77
  virtual void PeriodicSecureSave() {}                               // code 258
  virtual void RecordDone(std::int32_t clip) { (void)clip; }         // code 74
  virtual void StopRecording() {}                                    // the input stops: a clip ends
  // The language changed: status line 0 of a running measurement is written anew.
  virtual void RefreshRunStatus() {}
  // The settings are applied: the definition in force reaches the settings measurement.
  virtual void ApplyDefinition(const TVXPreset& preset) { (void)preset; }
  // The event lines (newest first) and the memo lines of the measurement information.
  virtual QStringList CurrentEventLines() { return {}; }
  virtual QStringList CurrentMemoLines() { return {}; }
  // Empties the event lines (only while no measurement runs); true when it did.
  virtual bool ClearEventLines() { return false; }
  // Recovery at start-up.
  virtual bool IsMeasurementPending() { return false; }
  virtual void MoveBackupsAside() {}
  virtual void RestoreAbortedMeasurement(const QString& restorePfad) { (void)restorePfad; }
};

}  // namespace vx
