// The main window's round trip of the measurement-definition editor.
#include <cstdio>

#include "common/uMainStrings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainTestSignal.h"
#include "platform/uRegistry.h"

namespace vx {

void TVXProMaster::EditMeasurementDefinition() {
  // 1. The loudest-position search ends; without definitions there is nothing to edit.
  if (TMainTestSignal* t = audio_->TestSignal()) t->EndFindPeak();
  if (!presetHandler_) return;
  // 2. The definition cannot be edited during a run; the displays then show the running
  // measurement, which the settings measurement must not replace.
  if (measurement_->GetMessungLaeuft()) return;
  {
    // 3-4. The copy for Cancel is taken before the editor shows (and stores) anything.
    const TVXPreset backup = presetHandler_->GetPreset(kPresetUser);
    const TMvEditResult r = view_->ShowDefinitionEditor(*presetHandler_, backup);
    if (r.ok) {
      TVXPreset current = presetHandler_->GetPreset(kPresetCurrent);
      current.naKoS = r.nks;
      presetHandler_->SetPreset(kPresetCurrent, current);
      if (einstellDaten_) einstellDaten_->SetNKS(r.nks);
      settings.bCheckCal = r.kalStart;
      settings.bCheckMax = r.maxHeadroom;
      settings.bCalStop = r.kalEnde;
      presetHandler_->SetCurrent(settings.LastPresetId);
      ApplySettings();
      displays_->RefreshDisplayLayout();
      // The default measurement file after the settings took the definition, so that it holds
      // the limits the user just confirmed; a failed save is told.
      QString failure;
      if (!SaveDefaultMeasurement(failure)) {
        std::fprintf(stderr, "Vexlo: %s (%s)\n", qPrintable(folders.defaultDatenDatei), qPrintable(failure));
        view_->ShowMyMessage(GetUiText(kTextFileNotSaved).replace(QStringLiteral("%s"), folders.defaultDatenDatei),
                             GetUiText(kTextCaption), QString(), QString(), GetUiText(kTextOkay));
      }
      if (optionsLoaded_) SaveOptions();
    } else {
      // 5. Cancel: the definition as it was.
      presetHandler_->SetPreset(kPresetUser, backup);
    }
    // 6.
    presetHandler_->SavePresetIntern(kRegistryKey);
  }
  // 7. The displays' copy of the settings measurement, and the box of events and limits.
  if (anzeigeDaten_ && einstellDaten_) einstellDaten_->CopyTo(*anzeigeDaten_);
  view_->Repaint(TMainBox::pbInfoMessung);
}

}  // namespace vx
