// The settings store as the main window runs it: reading the groups into its fields, writing
// them back, the take-over of the previous version's key and the reset of all settings.
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMeasurementControl.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"

namespace vx {

bool TVXProMaster::ReadStartupSettings() {
  const bool running = vx::ReadStartupSettings(settings);
  network_->SetTimeServerHost(settings.tsHost);
  // The printer of the stored name (the printing layer resolves "DefaultPrinter" and unknown names).
  PrinterName = ReadPrintSettings();
  return running;
}

void TVXProMaster::SetDefaultOptions() {
  vx::SetDefaultOptions(settings, folders.userPfad);
  if (network_->IpHandlingExists()) network_->SetUseState(0);
  SetTimeOffset(0);
}

void TVXProMaster::LoadOptions() {
  SetDefaultOptions();
  const TSettingsHooks hooks = Hooks();
  ReadOptions(settings, folders.userPfad, hooks);
  if (hooks.ipListExists) {
    // The stored addresses win over the positional mask: the list may have changed since.
    if (settings.UseIpListStored)
      network_->SetUseIpText(settings.UseIpList);
    else
      network_->SetUseState(settings.UseIps);
  }
  optionsLoaded_ = true;
  ApplySettings();
}

bool TVXProMaster::LoadSettings(TWindowPlacement& placement) {
  const TSettingsHooks hooks = Hooks();
  const bool laeuft = ReadSettings(settings, view_->GetWorkArea(), hooks);
  settingsLoaded_ = true;
  // A measurement restored before the settings were read is the last one.
  if (!lastProtBeforeSettings_.isEmpty()) settings.LastProt = lastProtBeforeSettings_;
  lastProtBeforeSettings_.clear();
  audio_->LoadAudioSettings(settings);
  placement.length = 44;
  placement.showCmd = settings.ShowCMD;
  placement.left = settings.Left;
  placement.top = settings.Top;
  placement.right = settings.Right;
  placement.bottom = settings.Bottom;
  if (hooks.graphExists) displays_->SetGraphColors(settings.graphColors.data());
  // The ASIO class ids by driver name where they are missing.
  const auto drivers = audio_->GetAsioDriverList();
  if (!drivers.empty()) {
    if (settings.AsioGuid.isEmpty()) settings.AsioGuid = AsioGuidByName(drivers, settings.ASIODeviceName);
    if (settings.KalASIOGUID.isEmpty()) settings.KalASIOGUID = AsioGuidByName(drivers, settings.KalIODev);
  }
  displays_->SetGraphLineWidth(settings.lineWidth);
  // The stored switches of the displays: traces, limit zones, bold captions, progress bar.
  displays_->ApplyDisplaySwitches();
  // The hints follow the stored switch, read only now (the settings were applied before).
  displays_->SetValueHints(settings.bShowWindowInfo);
  Post(2, 0);
  view_->SetMenuShown(settings.ShowMenu);
  view_->SetMaxi(settings.IsMaxi);
  // The stored microphone assignment, switched to at once: the switch sets the assignment in use
  // (SwitchInputMode); while no audio part does, the stored one stays.
  const std::int32_t assign = settings.InputAssign;
  settings.InputAssign = 0;
  dispatcher_.DispatchCommand(8, assign);
  if (settings.InputAssign == 0) settings.InputAssign = assign;
  return laeuft;
}

void TVXProMaster::SaveOptions() {
  WriteOptions(settings, globals_.uiLanguage ? globals_.uiLanguage() : GetUiLanguage(), [this] {
    TSettingsHooks h = Hooks();
    if (h.ipListExists) {
      settings.UseIps = network_->GetUseState();
      settings.UseIpList = network_->GetUseIpText();
    }
    return h;
  }());
}

void TVXProMaster::SaveSettings(const TWindowPlacement& placement) {
  settings.IsMaxi = view_->IsMaxi();
  settings.ShowMenu = view_->IsMenuShown();
  settings.ShowCMD = placement.showCmd;
  settings.Left = placement.left;
  settings.Top = placement.top;
  settings.Right = placement.right;
  settings.Bottom = placement.bottom;
  settings.WindowDpi = Round32(DpiScale * 96.0);
  const TSettingsHooks hooks = Hooks();
  if (hooks.graphExists) displays_->GetGraphColors(settings.graphColors.data());
  WriteSettings(settings, globals_.displayLayout ? globals_.displayLayout() : 1, hooks);
  audio_->SaveAudioSettings();
}

void TVXProMaster::SetLastProt(const QString& fileName) {
  settings.LastProt = fileName;
  if (!settingsLoaded_) lastProtBeforeSettings_ = fileName;
}

void TVXProMaster::ApplyPresetToData() {
  if (!einstellDaten_) return;
  vx::ApplyPresetToData(*einstellDaten_, appliedPreset);
  displays_->RepaintValues(0);
}

void TVXProMaster::ApplySettings() {
  ++applySettingsCount;
  // 1. The definition in force, and the colour mode of the Leq display.
  if (presetHandler_) appliedPreset = presetHandler_->GetPreset(kPresetCurrent);
  leqColorMode = appliedPreset.leqColorMode;
  engineParams_->SetCurrentPreset(appliedPreset);
  // 2-3. Decimal places, limits, periods and weightings of the settings measurement.
  if (einstellDaten_) einstellDaten_->SetNKS(appliedPreset.naKoS);
  ApplyPresetToData();
  measurement_->ApplyDefinition(appliedPreset);
  // 4. The planned duration.
  if (einstellDaten_) messDauerAktuell = einstellDaten_->GetMessDauer();
  // 5. Peak hold and Leq accumulators.
  displays_->ResetVuPeakLatch();
  engineParams_->ResetLeqValues();
  // 6. The labels in the current language.
  const std::int32_t lang = globals_.uiLanguage ? globals_.uiLanguage() : GetUiLanguage();
  if (einstellDaten_) {
    leqLabelText = einstellDaten_->GetLEQLabel(lang);
    peakLabelText = einstellDaten_->GetPeakLabel();
  }
  // 7. The save dialog asks before overwriting after the option (it takes the option at every
  // save of a measurement file).
  // 8. The web server runs while an address is marked for use.
  if (network_->IpHandlingExists() && network_->IsUseIp())
    network_->StartWebServer();
  else
    network_->StopWebServer();
  // 9. Captions and menu texts.
  displays_->RefreshCaptions(lang);
  measurement_->RefreshRunStatus();
  // 10. The hints of the value displays.
  displays_->SetValueHints(settings.bShowWindowInfo);
  // 11. The calculation starts anew with the clock's offset to the time server (64 bits: a clock
  // may be off by more than 24.8 days).
  if (TCalcer* c = Calcer()) c->ResetCalculation(GetTimeOffset());
  // 12. The time server.
  network_->SetTimeServerHost(settings.tsHost);
  displays_->LayoutValueDisplays();
  network_->SwitchTimeSync();
  // 13. Art-Net follows its use flag.
  if (network_->GetDmxUseIt())
    network_->StartArtNet();
  else
    network_->StopArtNet();
  // 14. The calibration log is saved and read back; a failure is reported by the log's owner and
  // the log stays in memory. Nothing here stops the steps after it.
  try {
    calibration_->EndCalLog();
    calibration_->InitCalLog();
  } catch (const std::exception& e) {
    view_->SetStatusText(QString::fromLocal8Bit(e.what()));
  }
  // 15. The address box.
  view_->Repaint(TMainBox::pbIpInfo);
  // What the logic keeps of the settings itself: the idle status and the alarm distance.
  if (!measurement_->GetMessungLaeuft() && (statusMessung == kStatusIdle || statusMessung == kStatusLogo))
    SetIdleStatus();
  engineParams_->SetAeLimit(settings.aeLimit);
}

bool TVXProMaster::MigrateOldSettingsKey() {
  return vx::MigrateOldSettingsKey([this] {
    return view_->ShowMyMessage(GetUiText(kTextImportOld), GetUiText(kTextCaption), GetUiText(kTextCancel), QString(),
                                GetUiText(kTextApplyImport)) == kMsgRight;
  });
}

void TVXProMaster::ResetAllSettings() {
  const QString body = GetUiText(kTextResetAllBody) + QStringLiteral("\r\n\r\n") + GetUiText(kTextResetAllConfirm);
  if (view_->ShowMyMessage(body, GetUiText(kTextResetAllHeader), GetUiText(kTextResetButton), QString(),
                           GetUiText(kTextCancel)) != kMsgLeft)
    return;
  const bool graph = displays_->GraphExists();
  ResetAllSettingsValues(settings, GetUiText(kTextNoAudioDevice), graph);
  calibration_->ClearKorrLocations();
  if (graph) {
    displays_->SetGraphColors(settings.graphColors.data());
    displays_->SetGraphLineWidth(settings.lineWidth);
  }
  if (einstellDaten_) einstellDaten_->InitValues();
  // What the screen shows follows the reset values at once.
  displays_->ApplyDisplaySwitches();
}

}  // namespace vx
