// TVXProMaster, the main window's logic: the creation of the shared objects and the start-up,
// the close request and the destruction, the session end, the clock change, the power notices
// and the loss of the audio device, the small operations behind the command codes, the
// information texts and the version, the zoom window and the event list's menu, and the starts of
// a measurement. Its settings store is run in VXProMainSettings.cpp, the definition editor's
// round trip in VXProMainDefinition.cpp, the other dialogs' round trips in the uMain*.cpp files.
#include "mainwindow/VXProMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <exception>

#include "audio/uAudioPath.h"
#include "calibration/uGetKorr.h"
#include "common/uMainStrings.h"
#include "common/uUpdateTime.h"
#include "common/uVXTools.h"
#include "data/uDefaultFile.h"
#include "data/uFileNames.h"
#include "display/uDisplayLayout.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcer.h"
#include "engine/uVUThread.h"
#include "mainwindow/uBlocker.h"
#include "mainwindow/uFaultNotices.h"
#include "mainwindow/uMainTestSignal.h"
#include "mainwindow/uMainWeb.h"
#include "mainwindow/uParamInfo.h"
#include "mainwindow/uTimeCheckText.h"
#include "mainwindow/uWindowPlacement.h"
#include "platform/uFileVersion.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"
#include "platform/uSessionEnd.h"
#include "platform/uTimeChange.h"

namespace vx {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}  // namespace

TVXProMaster::TVXProMaster() {
  engineParams_ = std::make_unique<TEngineParams>(AudioShared().levelLock,
                                                  [this](int code, std::intptr_t arg) { Post(code, arg); });
  engineParams_->SetHeldPoster([this](int code, std::intptr_t arg) { PostHeld(code, arg); });
  engineParams_->SetPostingFlag(false);
  // The calculation thread runs before the settings measurement exists: it reads the published
  // pointer, never the owner that the main thread sets.
  engineParams_->SetSettings(
      std::make_shared<TDatenEngineSettings>([this] { return einstellForThreads_.load(std::memory_order_acquire); }));
  engineParams_->SetMessungLaeuft(false);
  web_ = std::make_unique<TMainWeb>(*this);
}

TVXProMaster::~TVXProMaster() {
  if (created_ && !destroyed_) FormDestroy();
  // Whatever is left (a creation that failed half-way) ends with the threads first.
  if (workers_) workers_->StopAll();
  if (hMain_) UnregisterWindow(hMain_);
}

TCriticalSection& TVXProMaster::LevelLock() { return AudioShared().levelLock; }
TCriticalSection& TVXProMaster::ResultsLock() { return AudioShared().resultsLock; }

void TVXProMaster::Post(int code, std::intptr_t arg) {
  if (poster_)
    poster_(code, arg);
  else if (const WindowHandle h = hMain_.load())
    PostCommand(h, code, arg);
}

// The graph timer only asks for the idle graph (code 2): a running measurement draws its graph
// through its own codes, so the timer sleeps while one runs instead of waking the main thread.
void TVXProMaster::UpdateGraphTimer() { view_->EnableGraphTimer(graphTimerWanted_ && !GetMessungLaeuft()); }

void TVXProMaster::PostHeld(int code, std::intptr_t arg) {
  if (poster_)
    poster_(code, arg);
  else if (const WindowHandle h = hMain_.load())
    PostCommandHeld(h, code, arg);
}

TSettingsHooks TVXProMaster::Hooks() {
  TSettingsHooks h;
  h.graphExists = displays_->GraphExists();
  h.ipListExists = network_->IpHandlingExists();
  h.loadDmx = [this](TRegistry& r) { network_->LoadDmxFromReg(r); };
  h.saveDmx = [this](TRegistry& r) { network_->SaveDmxToReg(r); };
  h.findWaveIn = [](const QString& name) { return FindWaveInDevice(name); };
  h.findWaveOut = [](const QString& name) { return FindWaveOutDevice(name); };
  return h;
}

TCalcer* TVXProMaster::Calcer() const { return workers_ ? dynamic_cast<TCalcer*>(workers_->CalcThread()) : nullptr; }

void TVXProMaster::PublishDaten() {
  einstellForThreads_.store(einstellDaten_.get(), std::memory_order_release);
  if (globals_.setDaten) globals_.setDaten(einstellDaten_.get(), messDaten_.get());
}

// ---------------------------------------------------------------------------------------------
// Creation

void TVXProMaster::FormCreate() {
  created_ = true;
  // 1-2. The network's shared objects first.
  network_->CreateDMXData();
  network_->CreateArtNetControl();
  // 3. Test-signal output, event list.
  audio_->InitAudioOut();
  displays_->ResetEventList();
  settings.AllowKorrCalc = false;
  // 6. From here on threads and dialogs may post to the main window.
  soloMode = 1;
  postingFlag_.store(true);
  engineParams_->SetPostingFlag(true);
  isBlockExit = true;
  // 7. The previous version's settings, before anything is read from the key.
  settingsMigrated = MigrateOldSettingsKey();
  // 8. The target of the command message.
  if (!windowObject_) {
    ownWindowObject_ = std::make_unique<QObject>();
    windowObject_ = ownWindowObject_.get();
  }
  hMain_ = RegisterWindow(windowObject_, [this](unsigned msg, std::intptr_t w, std::intptr_t l) {
    WndProc(msg, w, l);
    // What a message changed reaches the web pages with the next snapshot.
    web_->PublishIfServed();
  });
  if (globals_.setMainWindowHandle) globals_.setMainWindowHandle(hMain_);
  if (systemEvents_) {
    sessionWatcher_ = std::make_unique<TSessionEndWatcher>([this](const QString& src) { SystemSessionEnds(src); });
    timeWatcher_ = std::make_unique<TTimeChangeWatcher>([this] { WMTimeChange(); });
    // The power-supply folder is read by the one-second tick (ClockTick), not by a timer of its own.
    powerWatcher_ = std::make_unique<TPowerWatcher>([this] { WMPowerBroadcast(10); }, kPowerSupplyRoot, 0);
  }
  // 9.
  mMemoLines.clear();
  mServerLines.clear();
  mEventLines.clear();
  statusMessung = kStatusIdle;
  // 10. Audio locks and events, the shutdown blocker.
  audio_->CreateAudioSync();
  blocker_ = factory_.blocker ? factory_.blocker() : MakeOwned(new TBlocker());
  keepAwake_ = factory_.keepAwake ? factory_.keepAwake() : MakeOwned(new TKeepAwake());
  // 13-14.
  LastProtMode = 3;
  settings.myPrecision = 0;
  myMobileMode = true;
  calibration_->SetFindPeakMode(false);
  // 15-16. Graph bitmap, display copy of the settings measurement.
  displays_->CreateGraphBitmap();
  cursorTime = -1.0;
  anzeigeDaten_ = factory_.daten ? factory_.daten("AnzeigeDaten") : MakeOwned(new TDaten());
  leaving = false;
  // 17.
  settings.waveID = -1;
  canSetForeGround = false;
  // 18. Reminders and folders.
  SetDefaultReminders(settings);
  folders.InitUserFolders();
  // 19. The preset handler with the built-in regulation in force and the stored definitions.
  presetHandler_ = factory_.presets ? factory_.presets(folders.PresetDir(), folders.UserPresetDir())
                                    : MakeOwned(new TVXPresetHandler(folders.PresetDir(), folders.UserPresetDir()));
  if (presetHandler_) {
    // Preset files the folder scan leaves out are named once, in the log and the status line.
    presetHandler_->SetNotice([this](const QString& text) {
      qWarning("%s", qUtf8Printable(text));
      view_->SetStatusText(text);
    });
    presetHandler_->SetCurrent(kPresetDin);
    presetHandler_->GetPresetIntern(kRegistryKey);
    engineParams_->SetCurrentPreset(presetHandler_->GetPreset(kPresetCurrent));
  }
  if (globals_.setPresetHandler) globals_.setPresetHandler(presetHandler_.get());
  // 20. The base folder with the default measurement file.
  folders.CompleteBaseFolder();
  settings.autoStart = false;
  settings.forcePW = false;
  settings.allowPW = true;
  // 21-22.
  calibration_->CreateKorrLocations(folders.basisPfad);
  folders.CopyOldDefaultFile(settingsMigrated);
  // 23-24.
  windowsEnde = false;
  iamRunningAtStart = ReadStartupSettings();
  SetIdleStatus();
  // 25. Core audio.
  coreAudioAvailable = audio_->CreateWasAudio();
  // 26. The three worker threads: level meter, calculation thread with its value ring, tick.
  TWorkerThreads::CalcFactory calc = factory_.calcThread;
  if (!calc)
    calc = [this](std::shared_ptr<TWertCreate> ring) {
      return TWorkerThreads::MakeCalcer(*engineParams_, std::move(ring));
    };
  TWorkerThreads::ThreadFactory tick = factory_.updateTime;
  if (!tick)
    tick = [this]() -> std::unique_ptr<TThread> { return std::make_unique<TUpdateTime>(hMain_, &postingFlag_); };
  workers_ = std::make_unique<TWorkerThreads>(*engineParams_, CalcResults(), AudioShared().resultsLock,
                                              factory_.vuThread, std::move(calc), std::move(tick));
  workers_->StartAll();
  // 27. The command line.
  ParseCommandLine(commandLine_, FileToOpen, PresetToLoad);
  // 28. The run marker of the program.
  {
    TRegistry reg;
    if (reg.OpenKey(kRegistryKey, true)) reg.WriteBool(QStringLiteral("IamRunning"), true);
  }
  // 29.
  view_->SetStatusText(GetUiText(kTextSettings));
  // 30. The settings measurement and the local addresses.
  einstellDaten_ = factory_.daten ? factory_.daten("EinstellDaten") : MakeOwned(new TDaten());
  network_->CreateIpHandling();
  if (einstellDaten_) {
    if (QFileInfo::exists(folders.defaultDatenDatei))
      defaultFileUnread_ = einstellDaten_->LoadFromFile(folders.defaultDatenDatei, kLoadHeaderPlain) != kLoadOk;
    else
      Post(26, 0);
  }
  // 31-33. Colours and the level graph.
  displays_->SetDisplayColors(globals_.displayLayout ? globals_.displayLayout() : 1, true);
  displays_->CreateGraph();
  // 34. The recording.
  messDaten_ = factory_.daten ? factory_.daten("MessDaten") : MakeOwned(new TDaten());
  PublishDaten();
  // 35-36.
  audio_->MakeNoiseBuffer();
  Post(14, 0);
  // 38-41.
  welcomeText = GetUiText(kTextWelcome);
  view_->SetCaption(GetUiText(kTextCaption));
  saveFileIndex = 1;
  // 42-43.
  displays_->ResetVuPeakLatch();
  view_->SetMenuState(true);
  view_->HideSplash();
  // 44. The options, then all settings applied.
  LoadOptions();
  // 45. The welcome window.
  if (!settings.autoStart) {
    view_->SetMainWindowVisible(false);
    view_->ShowInfoWindow(-1, -1, GetUiText(kTextCaption) + QStringLiteral(", Version ") + GetVersionText(),
                          welcomeText, 15000, QString(), GetUiText(kTextNext), -1, 1, true);
    WaitForInfoWindow();
  }
  // 46.
  if (beforeCompleteStartup_) beforeCompleteStartup_();
  CompleteStartup(iamRunningAtStart);
}

void TVXProMaster::ParseCommandLine(const QStringList& args, QString& fileToOpen, QString& presetToLoad) {
  fileToOpen.clear();
  presetToLoad.clear();
  if (args.size() != 1) return;
  const QString& arg = args.front();
  const QString ext = QFileInfo(arg).suffix();
  if (ext.compare(QLatin1String("VXM"), Qt::CaseInsensitive) == 0)
    fileToOpen = arg;
  else if (ext.compare(QLatin1String("VXO"), Qt::CaseInsensitive) == 0)
    presetToLoad = arg;
}

void TVXProMaster::WaitForInfoWindow() {
  while (view_->InfoWindowExists()) {
    view_->Sleep(15);
    view_->ProcessMessages();
  }
}

void TVXProMaster::CompleteStartup(bool notEndedCleanly) {
  try {
    // 0. A settings store the program could not read is told once, with where the old file is.
    const QString storeCopy = RegistryPartlyReadCopy();
    if (!storeCopy.isEmpty())
      view_->ShowMyMessage(SettingsStorePartlyReadText(RegistryFilePath(), storeCopy), GetUiText(kTextCaption),
                           QString(), QString(), GetUiText(kTextOkay));
    // 1. Recovery.
    if (measurement_->IsMeasurementPending()) {
      measurement_->MoveBackupsAside();
      if (!settings.autoStart) measurement_->RestoreAbortedMeasurement(RestorePfad);
    } else {
      RestorePfad = folders.userPfad;
    }
    // 2. Devices, display and window.
    TWindowPlacement placement;
    const bool laeuft = LoadSettings(placement);
    view_->SetWindowPlacement(placement);
    // 4. Stored correction data.
    if (einstellDaten_ && !laeuft && settings.checkKorrStart && !settings.autoStart) {
      bool found = calibration_->KorrLocationCount() > 0;
      for (int id : {1, 2, 4}) {
        const double k = einstellDaten_->GetKorr(id);
        if (k != 0.0 || std::isnan(k)) found = true;
      }
      if (found) {
        const int r = view_->ShowMyMessage(GetUiText(kTextCorrectionFound), GetUiText(kTextCaption),
                                           GetUiText(kTextClear), QString(), GetUiText(kTextApply));
        if (r == kMsgLeft) calibration_->ClearCorrection();
      }
    }
    // 5-6. Correction status, audio set-up.
    calibration_->ShowCorrectionStatus();
    if (settings.waveID < 0 || settings.waveID >= audio_->GetWaveInDeviceCount() || notEndedCleanly)
      view_->ShowAudioDialog();
    else
      calibration_->SetMicConfiguration(0, settings.InputAssign == 3);
    // 7.
    view_->ShowResetVuPeakItem(settings.RLZ == 0.0);
    // 8-9. Display layout, calibration, display copy.
    displays_->RefreshDisplayLayout();
    const bool calValid = (calibration_->ApplyCalibration() & 1) != 0;
    if (einstellDaten_ && anzeigeDaten_) einstellDaten_->CopyTo(*anzeigeDaten_);
    // 10-12.
    if (!settings.grundEin) ShowBasicSettings(true);
    graphTimerWanted_ = true;
    UpdateGraphTimer();
    CheckPowerSupply();
    audio_->SetLevel(-60.0);
    // 13-14.
    if (settings.autoStart) {
      view_->CloseInfoWindow();
      measurement_->StartMeasurement();
    } else {
      if (!FileToOpen.isEmpty() && QFileInfo(FileToOpen).isFile()) Post(20, 0);
      if (!PresetToLoad.isEmpty() && QFileInfo(PresetToLoad).isFile()) Post(40, 0);
      // The clock comparison runs beside the window: its answer (or the time-out of a server
      // that does not answer) is told when it comes, and the start goes on meanwhile.
      if (settings.tsUse && settings.tsStartUp) {
        const QString host = settings.tsHost;
        try {
          network_->CompareWithTimeServer([this, host](bool answered, std::int64_t offsetMs) {
            ShowTimeComparison(TimeComparisonText(host, answered, offsetMs));
          });
        } catch (...) {
          ShowTimeComparison(TimeComparisonText(host, false, 0));
        }
      }
    }
    // 15-16. The one blackout of the start darkens the lights only while the output is not
    // already sending: the settings have started a switched-on output, whose scene is out by now,
    // and a blackout between its packets would flicker.
    if (!network_->GetDmxUseIt()) Post(513, 254);
    if (calValid) calibration_->ShowCalibrationReminder();
  } catch (...) {
    // Dropped: the program runs with what has been set up.
  }
}

void TVXProMaster::FormShow() { Post(25, 4); }

void TVXProMaster::WindowFirstFrame() {
  if (windowShown_) return;
  windowShown_ = true;
  // A clock comparison that answered while the window was being built is told now, after the
  // paint that showed the window.
  if (!pendingTimeComparison_.isEmpty() && windowObject_)
    QTimer::singleShot(0, windowObject_, [this] {
      QString text;
      text.swap(pendingTimeComparison_);
      ShowTimeComparison(text);
    });
}

void TVXProMaster::ShowTimeComparison(const QString& text) {
  if (destroyed_ || leaving || text.isEmpty()) return;
  if (!windowShown_) {
    pendingTimeComparison_ = text;
    return;
  }
  view_->ShowMyMessage(text, GetUiText(kTextTimeStamp), QString(), QString(), GetUiText(kTextOkay));
}

std::int32_t TVXProMaster::LeftPanelWidth(std::int32_t clientWidth, double dpiScale) {
  // The display's layout plan owns the rule; the window lays its panels out by that plan.
  return vx::LeftPanelWidth(clientWidth, dpiScale);
}

std::int32_t TVXProMaster::FormResize(std::int32_t clientWidth, double dpiScale) {
  const std::int32_t left = LeftPanelWidth(clientWidth, dpiScale);
  Post(45, 4);
  return left;
}

void TVXProMaster::ResetFindPeakMax() {
  engineParams_->ResetFindPeakMax(statusMessung == kStatusFindPeakSilent || statusMessung == kStatusFindPeakAudible);
}

bool TVXProMaster::FormKeyDown(TMainKey key, bool ctrl, bool otherModifiers) {
  if (otherModifiers) return false;
  if (ctrl) {
    if (key == TMainKey::D)
      Post(71, 1);
    else if (key == TMainKey::E)
      Post(71, 2);
    return false;
  }
  switch (key) {
    case TMainKey::Space: ResetFindPeakMax(); return false;
    case TMainKey::Left:
    case TMainKey::Right:
      if (cursorTime > 0 && anzeigeDaten_) {
        const double step = anzeigeDaten_->GetDrawInterval() / 86400.0;
        cursorTime += key == TMainKey::Left ? -step : step;
        Post(51, 4);
        return true;
      }
      return false;
    case TMainKey::M: view_->ToggleMainMenu(); return false;
    default: return false;
  }
}

bool TVXProMaster::FormCloseQuery() {
  view_->CloseInfoWindow();
  protocol_->CloseProtocolWindow();
  // Once the close is granted the lights get their blackout at once, before the work of the
  // shut-down holds the main thread (and with it the 150 ms ticks) and before a late tick could
  // send the scene again.
  if (windowsEnde) {
    network_->StopArtNetTimers();
    return true;
  }
  if (measurement_->GetMessungLaeuft()) {
    canSetForeGround = false;
    view_->ShowMyMessage(GetUiText(kTextStillMeasuring) + kCrLf + GetUiText(kTextStopFirst),
                         GetUiText(kTextStillMeasuringHeader), QString(), QString(), GetUiText(kTextOkay));
    canSetForeGround = true;
    return false;
  }
  const bool close = view_->ShowMyMessage(GetUiText(kTextReallyExit), GetUiText(kTextCaption),
                                          GetUiText(kTextContinueApp), QString(), GetUiText(kTextExit)) == kMsgRight;
  if (close) network_->StopArtNetTimers();
  // a stopped measurement whose end dialog is still open is finished before the window goes
  if (close && measurement_->IsEndOfMeasurementOpen()) measurement_->EndOfMeasurementClosed(2);
  // The default measurement file is written now, while the user can still be told that it
  // failed; the shut-down writes it once more.
  if (close) {
    QString failure;
    if (!SaveDefaultMeasurement(failure)) ReportShutdownSaveFailure(folders.defaultDatenDatei, failure, true);
  }
  return close;
}

// ---------------------------------------------------------------------------------------------
// Destruction

void TVXProMaster::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  powerWatcher_.reset();
  timeWatcher_.reset();
  // 1-3. Art-Net, web server, test signal.
  network_->StopArtNetTimers();
  view_->SetHourglass(true);
  network_->StopWebServer();
  if (IsOutputRunning()) audio_->StopAudioOut();
  // 4. The presets.
  if (presetHandler_) presetHandler_->SavePresetIntern(kRegistryKey);
  // 5. No more posts; the tick ends first.
  postingFlag_.store(false);
  engineParams_->SetPostingFlag(false);
  if (workers_) workers_->StopUpdateTime();
  // 6-7. Late display codes are ignored from here on; the audio input stops.
  leaving = true;
  graphTimerWanted_ = false;
  view_->EnableGraphTimer(false);
  audio_->StopAudioInput(true);
  HideZoomWindow();
  // The calculation thread and the level meter read the settings measurement: they end before
  // it is freed (and before the audio events and locks they use go away).
  if (workers_) {
    workers_->StopCalcThread();
    workers_->StopVuThread();
  }
  // 8. The settings measurement as the default measurement file. A folder that went away, became
  // read-only or filled up during the run costs this file only: the user hears of it once and
  // the shut-down goes on, so that the settings below are still stored.
  if (einstellDaten_) {
    QString failure;
    if (!SaveDefaultMeasurement(failure)) ReportShutdownSaveFailure(folders.defaultDatenDatei, failure, false);
    einstellDaten_.reset();
    PublishDaten();
  }
  // 9. The settings: only what was loaded is saved, so that a start-up that failed early does not
  // write defaults over the stored values.
  try {
    if (settingsLoaded_) SaveSettings(view_->GetWindowPlacement());
    if (optionsLoaded_) SaveOptions();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Vexlo: the settings were not stored: %s\n", e.what());
  }
  // 10-12.
  view_->CloseInfoWindow();
  protocol_->CloseProtocolWindow();
  displays_->FreeGraph();
  network_->StopWebServer();
  calibration_->EditKorrClosed(false);
  calibration_->CalTableClosed();
  view_->CloseChildWindows();
  // 14-16.
  audio_->FreeAsioDriver();
  anzeigeDaten_.reset();
  displays_->FreeGraphBitmap();
  audio_->FreeAudioSync();
  // 17. (The threads have ended above.)
  network_->StopWebServer();
  workers_.reset();
  // 18.
  messDaten_.reset();
  PublishDaten();
  presetHandler_.reset();
  if (globals_.setPresetHandler) globals_.setPresetHandler(nullptr);
  // 19.
  audio_->FreeWasAudio();
  network_->StopArtNet();
  network_->FreeDMXData();
  // 20-21.
  calibration_->EndCalLog();
  network_->FreeIpHandling();
  calibration_->FreeKorrLocations();
  calibration_->CalLogEditClosed(0);
  blocker_.reset();
  // 13. Sleep is allowed again.
  if (keepAwake_) keepAwake_->Release();
  keepAwake_.reset();
  // 22. The run marker last.
  {
    TRegistry reg;
    if (reg.OpenKey(kRegistryKey, true)) reg.WriteBool(QStringLiteral("IamRunning"), false);
  }
  if (hMain_) {
    UnregisterWindow(hMain_);
    hMain_ = 0;
    if (globals_.setMainWindowHandle) globals_.setMainWindowHandle(0);
  }
  sessionWatcher_.reset();
  view_->SetHourglass(false);
}

bool TVXProMaster::SaveDefaultMeasurement(QString& failure) {
  failure.clear();
  if (!einstellDaten_) return true;
  // A file that could not be read is not written over: it stays beside the new one.
  return SaveDefaultMeasurementFile(*einstellDaten_, folders.defaultDatenDatei, defaultFileUnread_, failure);
}

void TVXProMaster::ReportShutdownSaveFailure(const QString& file, const QString& reason, bool showMessage) {
  if (shutdownSaveReported_) return;
  shutdownSaveReported_ = true;
  const QString text = GetUiText(kTextFileNotSaved).replace(QStringLiteral("%s"), file);
  std::fprintf(stderr, "Vexlo: %s (%s)\n", text.toLocal8Bit().constData(), reason.toLocal8Bit().constData());
  // At a session end nobody is there to answer a message, and once the event loop has ended a
  // message would not wait for its answer: standard error is all it gets then.
  if (windowsEnde || !showMessage) return;
  try {
    view_->ShowMyMessage(text, GetUiText(kTextCaption), QString(), QString(), GetUiText(kTextOkay));
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------------
// Session, time, power, audio failure

std::intptr_t TVXProMaster::WMQueryEndSession() {
  if (measurement_->GetMessungLaeuft() && settings.BlockWinExit) {
    windowsEnde = false;
    return 0;
  }
  windowsEnde = true;
  return 1;
}

std::intptr_t TVXProMaster::WMEndSession(bool ending) {
  if (ending) EndSession();
  return 1;
}

void TVXProMaster::EndSession() {
  view_->CloseInfoWindow();
  protocol_->CloseProtocolWindow();
  // a stopped measurement whose end dialog is still open is finished too (its run flag is off)
  if (!measurement_->GetMessungLaeuft() && !measurement_->IsEndOfMeasurementOpen()) return;
  measurement_->SpecialEvent(GetUiText(kTextSessionEndStop), false, false);
  if (measurement_->IsEndOfMeasurementOpen())
    measurement_->EndOfMeasurementClosed(2);
  else
    measurement_->StopMessung(2);
}

void TVXProMaster::SystemSessionEnds(const QString&) {
  WMQueryEndSession();
  windowsEnde = true;  // the end comes whatever the query answered
  WMEndSession(true);
  view_->EndProgram();
}

std::intptr_t TVXProMaster::WMTimeChange() {
  if (measurement_->GetMessungLaeuft()) {
    const TDateTime now = Now();
    const double seconds = std::trunc(std::fabs(now - zeitSpeicher) * 86400.0);
    if (seconds > 10.0) {
      int h = 0, m = 0, s = 0, ms = 0;
      DecodeTime(now, h, m, s, ms);
      measurement_->SpecialEvent(
          GetUiText(kTextTimeChanged) + QStringLiteral(": ") + QTime(h, m, s).toString(QStringLiteral("HH:mm:ss")),
          true, false);
    }
  }
  network_->SwitchTimeSync();
  return 0;
}

std::intptr_t TVXProMaster::WMPowerBroadcast(std::intptr_t wParam) {
  if (wParam == 10) {
    CheckPowerSupply();
    return 1;
  }
  return 0;
}

bool TVXProMaster::CheckPowerSupply() {
  isAkku = false;
  const TPowerStatus st = powerStatus_ ? powerStatus_() : ReadPowerStatus();
  view_->Repaint(TMainBox::pbStatus);
  if (st.onMains) return true;
  isAkku = true;
  QString text = GetUiText(kTextPowerMissing);
  if (st.batteryLow || st.batteryCritical) text = GetUiText(kTextBatteryLow) + kCrLf + kCrLf + text;
  view_->ShowMyMessage(text, GetUiText(kTextPowerMissingHeader), QString(), QString(), GetUiText(kTextOkay));
  return false;
}

void TVXProMaster::AudioDeviceLost(std::intptr_t how) {
  // Every way the input stops on its own ends here: the user is told, and no level from before
  // the stop stays on show. A start that failed is told only while no input runs since.
  const bool startFailed = how == kInputStartFailed || how == kInputResetToDefault || how == kInputStartFailedTold;
  if (startFailed && IsInputRunning()) return;
  QString text = GetUiText(kTextDeviceSelected) + kCrLf + audio_->CurrentDeviceName() + kCrLf +
                 GetUiText(kTextDeviceNoResponse) + kCrLf + kCrLf;
  const bool measuring = measurement_->GetMessungLaeuft();
  if (measuring) {
    // The failure is an event of the measurement, recorded before the stop closes it.
    measurement_->SpecialEvent(GetUiText(kTextDeviceSelected) + QLatin1Char(' ') + audio_->CurrentDeviceName() +
                                   QLatin1Char(' ') + GetUiText(kTextDeviceNoResponse),
                               true, false);
    measurement_->StopMessung(2);
    view_->ProcessMessages();
    view_->Sleep(400);
    text += GetUiText(kTextMeasurementStopped) + kCrLf + kCrLf;
  }
  // The input that failed is stopped whatever its path (the wave input reports its errors); it
  // stays off until a start succeeds.
  audio_->StopFailedInput(audio_->IsWaveInputOpen());
  audio_->ClearLiveValues();
  // The loudest-position search reads the input: it ends with it, and so does its test signal
  // (which may have played through the sound server that went away). After the input's stop, so
  // that ending the signal starts no input again.
  bool signalEnded = false;
  if (TMainTestSignal* t = audio_->TestSignal(); t && t->IsFindPeak()) {
    signalEnded = IsOutputRunning();
    t->EndFindPeak();
  }
  // Outside a measurement a start whose path said why is not told again, and one that falls back
  // to the default input says so; a stopped measurement is always told.
  if (!measuring && how == kInputStartFailedTold) return;
  if (!measuring && how == kInputResetToDefault) {
    view_->ShowMyMessage(
        GetUiText(53) + kCrLf + kCrLf + GetUiText(54) + kCrLf + FallbackInputText(audio_->ChosenInputName()),
        GetUiText(55), QString(), QString(), GetUiText(kTextOkay));
    return;
  }
  if (signalEnded) text += TestSignalEndedText() + kCrLf + kCrLf;
  text += GetUiText(kTextChangeAudio);
  const int r = view_->ShowMyMessage(text, GetUiText(kTextAudioNotRunning), GetUiText(kTextExit), QString(),
                                     GetUiText(kTextAudioSetup));
  if (r == kMsgRight)
    view_->ShowAudioDialog();
  else if (r == kMsgLeft)
    view_->CloseMainWindow();
}

void TVXProMaster::TestSignalLost(std::intptr_t captureToo) {
  // The test signal's stream ended: its sound server went away, or its device was removed while
  // the server lives. It no longer counts as playing, and whatever brings its output back keeps
  // it silent until a step turns it on. The correction wizard stops a step that needs the signal
  // and says why. A capture lost with it (told with the notice, or found lost by now) is told,
  // with the loudest-position search's end, as the input's loss. Otherwise the signal was lost
  // alone: the search that played it ends, and the user is told.
  const bool ended = audio_->EndLostTestSignal();
  audio_->SetOutputOn(false);
  if (settings.korrOn) calibration_->PostToCorrectionWizard(kCodeKorrTestSignalLost, 0);
  if (captureToo != 0 || audio_->WasCaptureLost() || !ended) return;
  bool searchEnded = false;
  if (TMainTestSignal* t = audio_->TestSignal(); t && t->IsFindPeak()) {
    t->EndFindPeak();
    searchEnded = true;
  }
  view_->Repaint(TMainBox::pbPeakDisplay);
  QString text = TestSignalLostText();
  if (searchEnded) text += kCrLf + kCrLf + TestSignalEndedText();
  view_->ShowMyMessage(text, GetUiText(kTextCaption), QString(), QString(), GetUiText(kTextOkay));
}

// ---------------------------------------------------------------------------------------------
// Small operations

void TVXProMaster::SetIdleStatus() { statusMessung = settings.bLogoOnStop ? kStatusLogo : kStatusIdle; }

void TVXProMaster::ResetMeasurementData() {
  if (einstellDaten_) einstellDaten_->InitValues();
  calibration_->ClearKorrLocations();
  ApplySettings();
}

void TVXProMaster::ClockTick(std::int32_t) {
  zeitSpeicher = Now();
  view_->Repaint(TMainBox::pbIpInfo);
  if (powerWatcher_) powerWatcher_->Check();
  if (everySecond_) everySecond_();
}

void TVXProMaster::SwitchTestSignal(std::int32_t arg) {
  if (arg == 1 && IsOutputRunning()) {
    audio_->SetOutputOn(true);
    if (statusMessung == kStatusFindPeakSilent) statusMessung = kStatusFindPeakAudible;
  } else {
    audio_->SetOutputOn(false);
    if (statusMessung == kStatusFindPeakAudible) statusMessung = kStatusFindPeakSilent;
  }
  view_->Repaint(TMainBox::pbPeakDisplay);
}

void TVXProMaster::RaiseOnAlarm() {
  const std::int32_t ae = settings.aeMode;
  if (ae > 2) view_->Maximize();
  if ((ae == 2 || ae == 4) && !view_->IsForeground()) {
    view_->BringToFront(measurement_->GetMessungLaeuft());
    return;
  }
  view_->RestoreApplication();
}

void TVXProMaster::PullToFront() {
  view_->RestoreApplication();
  if (!view_->IsForeground()) view_->BringToFront(measurement_->GetMessungLaeuft());
}

void TVXProMaster::InfoButton(std::int32_t value) { view_->InfoButton(value); }

// ---------------------------------------------------------------------------------------------
// Information texts

QString TVXProMaster::ParameterInfoText() {
  TParamInfoInput in;
  const int lang = globals_.uiLanguage ? globals_.uiLanguage() : GetUiLanguage();
  if (presetHandler_) {
    in.preset = presetHandler_->GetPreset(kPresetCurrent);
    in.presetText = presetHandler_->GetPresetText(kPresetCurrent, lang);
  }
  in.isAkku = isAkku;
  in.daten = einstellDaten_.get();
  in.kalIOMode = settings.KalIOMode;
  in.kalIODev = settings.KalIODev;
  in.kalIOIn = settings.KalIOIN;
  in.asioKanalLabel = settings.KalASIOIn;
  in.recRecordP = settings.recRecordP;
  in.recVor = settings.recVor;
  in.recNach = settings.recNach;
  in.recMax = settings.recMax;
  in.lang = lang;
  return MakeParameterInfoText(in);
}

void TVXProMaster::mInfoParameterClick() {
  int x = -1, y = -1;
  view_->InfoParameterPosition(x, y);
  view_->ShowInfoWindow(x, y, GetUiText(175), ParameterInfoText(), 15000, QString(), GetUiText(19), -1, 0, true);
}

void TVXProMaster::ShowAboutBox() {
  view_->ShowInfoWindow(-1, -1, MakeAboutHeader(GetVersionText()), MakeAboutText(isAkku), 7000, QString(),
                        GetUiText(103), -1, 1, true);
}

// ---------------------------------------------------------------------------------------------
// Version

std::uint64_t TVXProMaster::getVersionID() { return PackFileVersion(GetFileVersion()); }

QString TVXProMaster::GetVersionString() { return MakeVersionString(getVersionID()); }

QString TVXProMaster::GetVersionText() { return GetVersionString() + QStringLiteral(" (64 Bit)"); }

}  // namespace vx

// ---------------------------------------------------------------------------------------------
// The zoom window and the event list's menu

namespace vx {

void TVXProMaster::ShowZoomWindow(const QString& info, const QString& header, std::int32_t id) {
  const bool created = view_->SetZoomWindowText(info, header);
  lastZoomId = id;
  if (created) {
    const TWorkArea f = view_->ZoomWindowFrame();
    TWinPos centre;
    const QPoint at = ZoomWindowTopLeft(f.width, f.height, settings.zoomWindowPos, view_->MainWorkArea(), centre);
    view_->MoveZoomWindow(at.x(), at.y());
    settings.zoomWindowPos = centre;
  }
  view_->ShowZoomWindowInFront();
}

void TVXProMaster::HideZoomWindow() {
  lastZoomId = 0;
  if (!view_->ZoomWindowExists()) return;
  const TWorkArea f = view_->ZoomWindowFrame();
  settings.zoomWindowPos = TWinPos{f.left + Round32(f.width * 0.5), f.top + Round32(f.height * 0.5)};
  view_->HideZoomWindow();
}

void TVXProMaster::UpdateZoomEvents(bool refresh) {
  if (!view_->ZoomWindowExists() || !view_->ZoomWindowVisible() || lastZoomId != 3) return;
  if (refresh)
    view_->SetZoomWindowText(measurement_->CurrentEventLines().join(kCrLf), GetUiText(861));
  else
    HideZoomWindow();
}

void TVXProMaster::ShowMemoLines() {
  const QStringList lines = measurement_->CurrentMemoLines();
  if (lines.size() > 1) ShowZoomWindow(lines.join(kCrLf), GetUiText(868), 1);
}

void TVXProMaster::mEventClick() {
  view_->HideTrayIcon();
  ShowZoomWindow(measurement_->CurrentEventLines().join(kCrLf), GetUiText(861), 3);
}

void TVXProMaster::ClearEvent1Click() {
  if (!measurement_->ClearEventLines()) return;
  // the control's change notice refreshed a zoom window showing the events; an empty list closes it
  UpdateZoomEvents(false);
}

}  // namespace vx

// ---------------------------------------------------------------------------------------------
// Starting a measurement

namespace vx {

bool TVXProMaster::IsLevelHighEnough() {
  TVuThread* vu = workers_ ? workers_->VuThread() : nullptr;
  if (!vu) return false;
  double peak1 = 0, peak2 = 0, rms1 = 0, rms2 = 0;
  vu->getLevels(peak1, peak2, rms1, rms2);
  const double rms = audio_->IsRefRechts() ? rms1 : rms2;
  if (rms > 0 && 20.0 * std::log10(rms) > -100.0) return true;
  return view_->ShowMyMessage(GetUiText(1168), GetUiText(225), GetUiText(270), QString(), GetUiText(403)) == kMsgLeft;
}

void TVXProMaster::aMessungStartenExecute() {
  if (IsLevelHighEnough()) measurement_->StartMeasurement();
}

void TVXProMaster::StartDinMeasurement() {
  if (!IsLevelHighEnough()) return;
  if (presetHandler_) {
    // Preset files the folder scan leaves out are named once, in the log and the status line.
    presetHandler_->SetNotice([this](const QString& text) {
      qWarning("%s", qUtf8Printable(text));
      view_->SetStatusText(text);
    });
    presetHandler_->SetCurrent(kPresetDin);
    engineParams_->SetCurrentPreset(presetHandler_->GetPreset(kPresetCurrent));
  }
  measurement_->StartMeasurement();
}

void TVXProMaster::aFreeStartExecute() { measurement_->StartMeasurement(); }

void TVXProMaster::DIN1590551Click() {
  if (GetMessungLaeuft()) return;
  const int id = calibration_->CalibrationStatusId();
  if (id == 1 || id == 5) return;
  int header = 0, text = 0;
  switch (id) {
    case 2: header = 85, text = 86; break;
    case 3:
    case 6: header = 83, text = 84; break;
    case 4: header = 81, text = 82; break;
    default: break;
  }
  QString body = text ? GetUiText(text) : QString();
  const QString hint = calibration_->CalibrationStatusHint();
  if (!hint.isEmpty()) body += (body.isEmpty() ? QString() : kCrLf + kCrLf) + hint;
  if (body.isEmpty()) return;
  int x = -1, y = -1;
  view_->MenuPosition(QStringLiteral("DIN1590551"), x, y);
  view_->ShowInfoWindow(x, y, header ? GetUiText(header) : QString(), body, 15000, QString(), GetUiText(19), 0, 1,
                        true);
}

}  // namespace vx
