// The main window's share of the audio input: the audio I/O dialog over the logic's audio input.
#include <QTimer>

#include <cstdio>

#include "audio/uWasIn.h"
#include "audio/widgets/uSelectSC.h"
#include "common/uAutoTest.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/uInfoWindow.h"

namespace vx {

void TVXProMasterWindow::ShowAudioDialog() {
  auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
  if (!audio) return;
  TWasPath* was = audio->WasPath();
  const TAudioSettings& s = audio->Control().Settings();
  TIOSelect dlg(was ? &was->Audio() : nullptr, was && was->Available(), this, nullptr, s.wasIn, s.wasOut);
  dlg.ApplyScale(DpiScale);
  dlg.SetModalRunner([&dlg] {
    PlaceDialog(&dlg);
    // Test automation: the dialog shows for a moment and is confirmed when it offers OK (the
    // settings it shows are taken), else cancelled; the program never waits for a person here.
    if (AutoTest()) {
      QTimer::singleShot(300, &dlg, [&dlg] {
        const bool ok = dlg.pbOk->isVisibleTo(&dlg);
        const QString prefix = AutoTestScreenshotPrefix();
        if (!prefix.isEmpty()) dlg.grab().save(prefix + QStringLiteral("-audio.png"));
        std::printf("VEXLO_AUDIO_DIALOG %s\n", ok ? "ok" : "cancel");
        std::fflush(stdout);
        if (ok)
          dlg.accept();
        else
          dlg.reject();
      });
    }
    return dlg.exec() == QDialog::Accepted;
  });
  audio->Control().aSelectSCExecute(dlg.Exchange());
}

void TVXProMasterWindow::Soundkarten1Click() {
  auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
  if (!audio) return;
  audio->Control().Soundkarten1Click();
  // Outside a measurement the left-hand button is the audio set-up: its press opens the dialog
  // (the info window's value 1); the right-hand button closes.
  TinfoWindow* w = InfoWindow();
  if (!w || logic_.GetMessungLaeuft()) return;
  PostInfoReplies(*w, 15000, kInfoAudio, kInfoClose);
}

}  // namespace vx
