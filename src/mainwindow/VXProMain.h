#pragma once
// TVXProMaster: the main window's logic, kept apart from any widget. It creates the shared objects
// of the run in a fixed order (FormCreate), finishes the start-up (CompleteStartup), answers the
// close request (FormCloseQuery), frees everything in a fixed order (FormDestroy), handles the
// session end, the time change and the power notifications, and owns the dispatcher of the
// command message. The window that shows it registers itself (or the logic registers a plain
// object) as the target of the command message and calls these handlers from its events.
//
// The parts around the main window (displays, audio, calibration, protocol, network, measurement
// control) are reached through the interfaces of uMainServices.h; each starts as a "do nothing"
// stand-in and is replaced by its owner with the Set... methods before FormCreate. The dispatcher
// and the web side reach this logic through the interfaces they declare (ICommandHost,
// IMainWebHost), so their files do not include this header.
//
// Everything here runs on the main thread, except what the worker threads read through the
// engine parameters.
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "calibration/uGetKorr.h"
#include "data/uDaten.h"
#include "data/uDefaultFile.h"
#include "mainwindow/uCommandDispatcher.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uMainServices.h"
#include "mainwindow/uMainWeb.h"
#include "mainwindow/uWorkerThreads.h"
#include "platform/uCommandBus.h"
#include "platform/uPowerStatus.h"
#include "platform/uSync.h"
#include "settings/uMainSettings.h"
#include "settings/uSettingsFolders.h"
#include "settings/uVXPreset.h"

namespace vx {

class TBlocker;
class TKeepAwake;
class TCalcer;
class TSessionEndWatcher;
class TTimeChangeWatcher;
class TPowerWatcher;

// An object the main window owns, freed by its own deleter (which lets a creator watch its end).
template <class T>
using TOwned = std::unique_ptr<T, std::function<void(T*)>>;
template <class T>
TOwned<T> MakeOwned(T* p) {
  return TOwned<T>(p, [](T* q) { delete q; });
}

// How the main window creates its shared objects; each member may be replaced (tests watch the
// objects' creation and end through their deleters). Empty members use the program's objects.
struct TMainFactory {
  // role: "AnzeigeDaten", "EinstellDaten" or "MessDaten".
  std::function<TOwned<TDaten>(const char* role)> daten;
  std::function<TOwned<TVXPresetHandler>(const QString& presetDir, const QString& userPresetDir)> presets;
  std::function<TOwned<TBlocker>()> blocker;
  std::function<TOwned<TKeepAwake>()> keepAwake;
  // The three worker threads (empty: the program's threads).
  TWorkerThreads::ThreadFactory vuThread;
  TWorkerThreads::CalcFactory calcThread;
  TWorkerThreads::ThreadFactory updateTime;
};

// Values of the program-wide state that other layers publish (the program entry wires them to its
// globals). Each member may be empty.
struct TMainGlobals {
  std::function<void(WindowHandle)> setMainWindowHandle;
  std::function<void(TVXPresetHandler*)> setPresetHandler;
  std::function<void(TDaten* einstell, TDaten* mess)> setDaten;
  std::function<std::int32_t()> displayLayout;  // "DisplayLayout" of the program entry (default 1)
  std::function<std::int32_t()> uiLanguage;     // the current language (1 German, 2 English)
};

// Catalogue ids the life cycle shows.
enum : int {
  kTextSettings = 209,
  kTextCaption = 101,
  kTextWelcome = 568,
  kTextNext = 562,
  kTextStillMeasuring = 76,
  kTextStopFirst = 77,
  kTextStillMeasuringHeader = 78,
  kTextReallyExit = 80,
  kTextContinueApp = 1125,
  kTextExit = 208,
  kTextOkay = 1054,
  kTextFileNotSaved = 919,
  kTextSessionEndStop = 865,
  kTextTimeChanged = 925,
  kTextPowerMissingHeader = 1183,
  kTextPowerMissing = 1184,
  kTextBatteryLow = 1185,
  kTextDeviceSelected = 199,
  kTextDeviceNoResponse = 200,
  kTextMeasurementStopped = 201,
  kTextChangeAudio = 202,
  kTextAudioNotRunning = 6,
  kTextAudioSetup = 20,
  kTextCorrectionFound = 266,
  kTextClear = 1012,
  kTextApply = 939,
  kTextTimeStamp = 1204,
  kTextTimeServerMissing = 1201,
  kTextTimeMatches = 1211,
  kTextImportOld = 793,
  kTextCancel = 403,
  kTextApplyImport = 427,
  kTextResetAllBody = 853,
  kTextResetAllConfirm = 854,
  kTextResetAllHeader = 852,
  kTextResetButton = 1122,
  kTextNoAudioDevice = 3,
};

class TVXProMaster : public ICommandHost, public IMainWebHost {
 public:
  TVXProMaster();
  ~TVXProMaster();
  TVXProMaster(const TVXProMaster&) = delete;
  TVXProMaster& operator=(const TVXProMaster&) = delete;

  // ---- Wiring (before FormCreate) ----
  void SetView(IMainView* v) { view_ = v ? v : &nullView_; }
  void SetDisplays(IDisplays* d) { displays_ = d ? d : &nullDisplays_; }
  void SetAudio(IAudio* a) { audio_ = a ? a : &nullAudio_; }
  void SetCalibration(ICalibration* c) { calibration_ = c ? c : &nullCalibration_; }
  void SetProtocol(IProtocol* p) { protocol_ = p ? p : &nullProtocol_; }
  void SetNetwork(INetwork* n) { network_ = n ? n : &nullNetwork_; }
  void SetMeasurementControl(IMeasurementControl* m) { measurement_ = m ? m : &nullMeasurement_; }
  void SetFactory(TMainFactory f) { factory_ = std::move(f); }
  TMainFactory& Factory() { return factory_; }
  void SetGlobals(TMainGlobals g) { globals_ = std::move(g); }
  void SetFolderSources(TFolderSources s) { folders = TSettingsFolders(std::move(s)); }
  // The object that receives the command message (the window); without one FormCreate makes a
  // plain object of its own.
  void SetWindowObject(QObject* w) { windowObject_ = w; }
  // The command line without the program name.
  void SetCommandLine(const QStringList& args) { commandLine_ = args; }
  // Replaces how codes are posted to the main window (default: the command message to hMain).
  void SetPoster(std::function<void(int code, std::intptr_t arg)> p) { poster_ = std::move(p); }
  // Whether FormCreate connects the system's session end (logind, SIGTERM, SIGHUP), clock steps
  // and power changes to the handlers below; the program turns it on, tests leave it off.
  void SetSystemEvents(bool on) { systemEvents_ = on; }
  // Replaces where the power status comes from (default: the power-supply folder).
  void SetPowerSource(std::function<TPowerStatus()> f) { powerStatus_ = std::move(f); }
  // Runs on each one-second tick after the clock is brought up to date (the test automation's
  // level line rides on it instead of waking the program with a timer of its own).
  void SetEverySecond(std::function<void()> f) { everySecond_ = std::move(f); }
  // Runs at the end of the creation handler, when the shared objects exist, before the start-up
  // completion (recovery, auto-start): the program creates its measurement control here.
  void SetBeforeCompleteStartup(std::function<void()> f) { beforeCompleteStartup_ = std::move(f); }

  IMainView& View() override { return *view_; }
  IDisplays& Displays() override { return *displays_; }
  IAudio& Audio() override { return *audio_; }
  ICalibration& Calibration() override { return *calibration_; }
  IProtocol& Protocol() override { return *protocol_; }
  INetwork& Network() override { return *network_; }
  IMeasurementControl& Measurement() override { return *measurement_; }

  // ---- Life cycle ----
  void FormCreate();
  // The command line's file: one ".VXM" parameter is a file to open, one ".VXO" parameter a
  // definition file; anything else names neither.
  static void ParseCommandLine(const QStringList& args, QString& fileToOpen, QString& presetToLoad);
  void CompleteStartup(bool notEndedCleanly);
  void WaitForInfoWindow();
  void FormShow();
  // The window has painted its first frame: from now on the start-up's clock comparison is told
  // as soon as it answers.
  void WindowFirstFrame();
  // The widths of the left and right panel for a client width: the right panel takes a quarter,
  // never less than 320 pixels times the DPI scale. Posts nothing; FormResize does.
  static std::int32_t LeftPanelWidth(std::int32_t clientWidth, double dpiScale);
  // Returns the left panel's width and posts code 45 with 4.
  std::int32_t FormResize(std::int32_t clientWidth, double dpiScale);
  void FormAfterMonitorDpiChanged(int pixelsPerInch) { displays_->ApplyDpiScale(pixelsPerInch); }
  // Keys the form previews; true when the key is consumed.
  enum class TMainKey { Other, Space, Left, Right, M, D, E };
  bool FormKeyDown(TMainKey key, bool ctrl, bool otherModifiers);
  // Resets the held maxima of the loudest-position search while it runs (the space key, the web).
  void ResetFindPeakMax() override;
  // The close request: true when the window may close.
  bool FormCloseQuery();
  void FormDestroy();

  // ---- Session, time and power ----
  // The session-end query: 1 allows the end (windowsEnde set), 0 refuses it.
  std::intptr_t WMQueryEndSession();
  // The session end: with ending set, EndSession. Always 1.
  std::intptr_t WMEndSession(bool ending);
  std::intptr_t WMTimeChange();
  std::intptr_t WMPowerBroadcast(std::intptr_t wParam);
  void EndSession();
  // The session ends whatever the program answers (logind's shutdown, SIGTERM, SIGHUP): the
  // query and the end run as the system's session end would run them, then the program ends
  // (whatever dialog is open, also one of a close request on its way).
  void SystemSessionEnds(const QString& source);
  bool CheckPowerSupply();
  void AudioDeviceLost(std::intptr_t how) override;
  // Writes the settings measurement as the default measurement file; false with the reason when
  // it could not be written (nothing is thrown).
  bool SaveDefaultMeasurement(QString& failure);
  // Tells once that a file of the shut-down could not be saved: on standard error (with the
  // reason), and with showMessage in a message when the user closed the program.
  void ReportShutdownSaveFailure(const QString& file, const QString& reason, bool showMessage);

  // ---- Settings (the settings store) ----
  bool ReadStartupSettings();
  void LoadOptions();
  bool LoadSettings(TWindowPlacement& placement);
  void SaveOptions();
  void SaveSettings(const TWindowPlacement& placement);
  void SetDefaultOptions();
  // The basic-settings dialog's round trip (menu item, and the end of the first start-up): the
  // set-up, password rules, precision and reminders are handed in, and taken and stored at once
  // on Apply. The event and limit box is hidden while the dialog shows.
  void ShowBasicSettings(bool atStartup = false);
  // The options dialog's round trip (menu "Optionen", the address strip): filled from the
  // settings, shown on page (0..8) at place, and on Apply every value taken back, stored (the
  // options and the default measurement file) and applied. The DMX data are kept for Cancel and
  // the lights go dark while it is open. Nothing opens during a measurement.
  void ShowOptionsDialog(int page, const TOptionsPlace& place);
  // left and top as numbers: both 0 centre the dialog; a value below 0 puts its right (bottom)
  // edge at the absolute value (OptionsPlaceFromNumbers).
  void ShowOptionsDialog(int page, int left, int top);
  // The options dialog's model while the dialog is open (the test channel reads it); else null.
  TvxpOptionenLogic* OpenOptions() const { return openOptions_; }
  // The page on which the options dialog was last confirmed.
  std::int32_t lastOptionID = 0;
  // Makes the running program follow the settings and the definition in force (the definition,
  // the settings measurement, the displays, the calculation, the web server, the time server,
  // Art-Net and the calibration log, in this order).
  void ApplySettings();
  // The limits, periods and weightings of the applied definition into the settings measurement.
  void ApplyPresetToData();
  bool MigrateOldSettingsKey();
  void ResetAllSettings();
  void InitUserFolders() { folders.InitUserFolders(); }
  QString GetUserPath() const { return folders.GetUserPath(); }
  QString GetBasicDir() const { return folders.GetBasicDir(); }
  QString GetMyProgDir() const { return folders.GetMyProgDir(); }
  // The folder of the web documents (beside the program first, then the data folder).
  QString FindHtmlDocs() const { return folders.FindHtmlDocs(); }
  QString GetTreeBasePath() const { return folders.GetTreeBasePath(settings.isUseMyDocuments); }

  // ---- Small operations of this window ----
  void SetIdleStatus();
  void ResetMeasurementData() override;                    // code 26
  void ClockTick(std::int32_t arg) override;               // code 14
  void SwitchTestSignal(std::int32_t arg) override;        // code 18
  void TestSignalLost(std::intptr_t captureToo) override;  // code 78
  void RaiseOnAlarm() override;                            // code 4
  void PullToFront() override;                             // code 5
  void InfoButton(std::int32_t value) override;            // code 21
  // Posts a code to the main window (through the poster).
  void Post(int code, std::intptr_t arg) override;
  // Posts a repaint code that may wait for the next post to the main window (PostCommandHeld);
  // through the poster it goes at once.
  void PostHeld(int code, std::intptr_t arg);
  bool GetMessungLaeuft() { return measurement_->GetMessungLaeuft(); }
  // Runs the graph timer while the window wants it and no measurement runs.
  void UpdateGraphTimer();

  // The file of the last measurement (the protocol menu's file): a measurement's start or a
  // restored measurement sets it. Set before the main settings are read, it stays over the
  // stored one.
  void SetLastProt(const QString& fileName);

  // ---- Starting a measurement ----
  // The input carries sound (the level meter's RMS above -100 dB full scale), or the user
  // chooses to measure anyway.
  bool IsLevelHighEnough();
  // The regulation chooser (action aSelMV): the chosen definition is put in force, the settings
  // are applied and the definitions are stored at once. Nothing runs during a measurement; true
  // when a choice was taken.
  bool aSelMVExecute();
  // The menu's start with the definition in force, after the level test.
  void aMessungStartenExecute();
  // The start with the built-in definition, after the level test.
  void StartDinMeasurement();
  // The start with the user's own definition, without the level test.
  void aFreeStartExecute();
  // The measurement menu opens: while idle and the calibration state forbids a start, an info
  // window beside the menu says what is missing.
  void DIN1590551Click();

  // ---- The user's own measurement definition ----
  // The editor of the user definition (action aEditMv): refused while a measurement runs; OK
  // puts the edited definition in force, stores the default measurement file, the options and
  // the definitions; Cancel restores the definition as it was before.
  void EditMeasurementDefinition();

  // ---- The zoom window and the event list's menu ----
  // Shows info under header in the zoom window (created when missing, and then placed at its
  // stored centre or the work area's centre) and remembers what it shows (id: 1 measurement
  // information, 3 special events).
  void ShowZoomWindow(const QString& info, const QString& header, std::int32_t id);
  // Hides and frees the zoom window; its centre is kept for the next time.
  void HideZoomWindow();
  // The zoom window shows the special events: with refresh it shows the current lines, otherwise
  // it goes.
  void UpdateZoomEvents(bool refresh);
  // The measurement information in the zoom window (when there is more than one line).
  void ShowMemoLines();
  void mMessungClick() { ShowMemoLines(); }
  void mEventClick();
  // Empties the event list while no measurement runs.
  void ClearEvent1Click();
  std::int32_t lastZoomId = 0;

  // ---- Information texts ----
  // The current parameters in the info window (menu item mInfoParameter).
  void mInfoParameterClick();
  QString ParameterInfoText();
  void ShowAboutBox();
  // Lets the application handle its pending messages (long operations stay responsive).
  void UpdateIt() { view_->ProcessMessages(); }

  // ---- Version ----
  static std::uint64_t getVersionID();
  static QString GetVersionString();
  static QString GetVersionText();

  // ---- The dispatcher ----
  TCommandDispatcher& Dispatcher() { return dispatcher_; }
  std::intptr_t WndProc(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    return dispatcher_.Dispatch(msg, wParam, lParam);
  }
  WindowHandle hMain() const { return hMain_; }
  // The web command interface's side of the main window: the snapshot the web threads read.
  TMainWeb& Web() { return *web_; }

  // ---- Shared objects ----
  TDaten* EinstellDaten() const override { return einstellDaten_.get(); }
  TDaten* MessDaten() const override { return messDaten_.get(); }
  TDaten* AnzeigeDaten() const { return anzeigeDaten_.get(); }
  TVXPresetHandler* PresetHandler() const { return presetHandler_.get(); }
  // The measurement definition in force: the built-in one until the definitions are loaded.
  TVXPreset CurrentPreset() const { return presetHandler_ ? presetHandler_->GetPreset(kPresetCurrent) : DinPreset(); }
  TBlocker* hBlocker() const { return blocker_.get(); }
  // The lock that keeps the system awake while a measurement runs.
  TKeepAwake* KeepAwakeLock() const { return keepAwake_.get(); }
  TEngineParams& EngineParams() override { return *engineParams_; }
  TWorkerThreads* WorkerThreads() const { return workers_.get(); }
  // The calculation thread of the worker threads, or null while there is none.
  TCalcer* Calcer() const;
  // The level lock, the results lock and the results are the engine's shared ones.
  TCriticalSection& LevelLock();
  TCriticalSection& ResultsLock();
  // The posting flag: worker threads and dialogs post only while it is set.
  const std::atomic<bool>& PostingFlag() const { return postingFlag_; }
  bool SettingsLoaded() const { return settingsLoaded_; }
  bool OptionsLoaded() const { return optionsLoaded_; }
  // A default measurement file that could not be read at start-up is kept under its name plus
  // this ending before the shut-down writes the file anew.
  static constexpr const char* kUnreadSuffix = kDefaultFileUnreadSuffix;

  // ---- Fields of the life cycle ----
  bool leaving = false;
  bool windowsEnde = false;
  bool canSetForeGround = false;
  QString FileToOpen, PresetToLoad;
  QString RestorePfad;
  // Read by the web threads.
  std::atomic<std::int32_t> statusMessung{kStatusIdle};
  // The correction wizard: its remote-control tick box, handed to the next wizard; the method a
  // wizard left on its location list chose, offered by the next one (-1 none).
  bool bKorIpState = false;
  std::int32_t korrModeForNext = -1;
  // What the web threads read of the open correction wizard (never null).
  std::shared_ptr<TKorrWebState> korrWeb = std::make_shared<TKorrWebState>();
  TDateTime cursorTime = -1.0;
  TDateTime zeitSpeicher = 0.0;
  bool isAkku = false;
  bool isBlockExit = true;
  std::int32_t soloMode = 1;
  std::int32_t saveFileIndex = 1;
  std::int32_t LastProtMode = 3;
  bool myMobileMode = true;
  bool coreAudioAvailable = false;
  bool settingsMigrated = false;
  bool iamRunningAtStart = false;
  std::atomic<std::int32_t> kalStatus{0};  // read by the web threads
  std::int32_t statusInfo = 0;
  QStringList mMemoLines, mServerLines, mEventLines;
  QString welcomeText;
  TMainSettings settings;
  TSettingsFolders folders;
  // What the last ApplySettings took over: the definition, the Leq colour mode, the planned
  // duration, and the Leq and peak labels in the language of that moment.
  TVXPreset appliedPreset = DinPreset();
  std::int32_t leqColorMode = 1;
  std::int32_t messDauerAktuell = 0;
  QString leqLabelText, peakLabelText;
  int applySettingsCount = 0;  // how often the settings were applied (the test channel reports it)

  // ---- The fields above as the dispatcher and the web side read them ----
  bool IsLeaving() const override { return leaving; }
  bool CanComeToFront() const override { return canSetForeGround; }
  const TMainSettings& MainSettings() const override { return settings; }
  std::int32_t RunStatus() const override { return statusMessung.load(); }
  std::int32_t StartStopCount() const override { return statusInfo; }
  std::int32_t KalWizardStatus() const override { return kalStatus.load(); }
  QString CommandLineFile() const override { return FileToOpen; }
  std::shared_ptr<TKorrWebState> KorrWebState() const override { return korrWeb; }
  // Code 264: the calibration wizard's status.
  void SetKalStatus(std::int32_t status) override { kalStatus = status; }

 private:
  TSettingsHooks Hooks();
  void PublishDaten();

  IMainView nullView_;
  IDisplays nullDisplays_;
  IAudio nullAudio_;
  ICalibration nullCalibration_;
  IProtocol nullProtocol_;
  INetwork nullNetwork_;
  IMeasurementControl nullMeasurement_;
  IMainView* view_ = &nullView_;
  IDisplays* displays_ = &nullDisplays_;
  IAudio* audio_ = &nullAudio_;
  ICalibration* calibration_ = &nullCalibration_;
  IProtocol* protocol_ = &nullProtocol_;
  INetwork* network_ = &nullNetwork_;
  IMeasurementControl* measurement_ = &nullMeasurement_;

  TMainFactory factory_;
  TMainGlobals globals_;
  QObject* windowObject_ = nullptr;
  std::unique_ptr<QObject> ownWindowObject_;
  // Read by the threads that post (audio callbacks among them, which run before the creation
  // handler sets it and after the destruction handler clears it).
  std::atomic<WindowHandle> hMain_{0};
  QStringList commandLine_;
  std::function<void(int, std::intptr_t)> poster_;
  std::function<void()> beforeCompleteStartup_;
  std::function<TPowerStatus()> powerStatus_;
  std::function<void()> everySecond_;

  std::atomic<bool> postingFlag_{false};
  // The settings measurement as the worker threads see it (set by PublishDaten).
  std::atomic<TDaten*> einstellForThreads_{nullptr};
  std::unique_ptr<TEngineParams> engineParams_;
  std::unique_ptr<TMainWeb> web_;
  std::unique_ptr<TWorkerThreads> workers_;
  TOwned<TDaten> anzeigeDaten_, einstellDaten_, messDaten_;
  TOwned<TVXPresetHandler> presetHandler_;
  TOwned<TBlocker> blocker_;
  TOwned<TKeepAwake> keepAwake_;
  QString lastProtBeforeSettings_;
  bool systemEvents_ = false;
  std::unique_ptr<TSessionEndWatcher> sessionWatcher_;
  std::unique_ptr<TTimeChangeWatcher> timeWatcher_;
  std::unique_ptr<TPowerWatcher> powerWatcher_;
  bool defaultFileUnread_ = false;     // the default measurement file existed but could not be read
  bool shutdownSaveReported_ = false;  // a failed save of the shut-down was told
  bool settingsLoaded_ = false;
  bool optionsLoaded_ = false;
  bool created_ = false;
  bool graphTimerWanted_ = false;  // from the creation's end to the closing
  bool destroyed_ = false;
  // The start-up's clock comparison is told once the window is shown: its answer when it came
  // before that, kept until then.
  void ShowTimeComparison(const QString& text);
  bool windowShown_ = false;
  QString pendingTimeComparison_;
  TvxpOptionenLogic* openOptions_ = nullptr;

  TCommandDispatcher dispatcher_{*this};
};

}  // namespace vx
