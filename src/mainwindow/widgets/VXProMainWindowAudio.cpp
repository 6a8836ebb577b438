// The main window's share of the audio input: the audio I/O dialog over the logic's audio input.
#include <QTimer>

#include <cstdio>

#include "audio/uWasIn.h"
#include "audio/widgets/uSelectSC.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/widgets/VXProMainWindow.h"

namespace vx {

void TVXProMasterWindow::ShowAudioDialog() {
  auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
  if (!audio) return;
  TWasPath* was = audio->WasPath();
  const TAudioSettings& s = audio->Control().Settings();
  TIOSelect dlg(was ? &was->Audio() : nullptr, was && was->Available(), this, nullptr, s.wasIn, s.wasOut);
  dlg.ApplyScale(DpiScale);
  if (!qEnvironmentVariableIsEmpty("VEXLO_AUTOTEST")) {
    // Test automation: the dialog shows for a moment and is confirmed when it offers OK (the
    // settings it shows are taken), else cancelled; the program never waits for a person here.
    dlg.SetModalRunner([&dlg] {
      PlaceDialog(&dlg);
      QTimer::singleShot(300, &dlg, [&dlg] {
        const bool ok = dlg.pbOk->isVisibleTo(&dlg);
        const QString prefix = qEnvironmentVariable("VEXLO_SCREENSHOT");
        if (!prefix.isEmpty()) dlg.grab().save(prefix + QStringLiteral("-audio.png"));
        std::printf("VEXLO_AUDIO_DIALOG %s\n", ok ? "ok" : "cancel");
        std::fflush(stdout);
        if (ok)
          dlg.accept();
        else
          dlg.reject();
      });
      return dlg.exec() == QDialog::Accepted;
    });
  } else {
    dlg.SetModalRunner([&dlg] {
      PlaceDialog(&dlg);
      return dlg.exec() == QDialog::Accepted;
    });
  }
  audio->Control().aSelectSCExecute(dlg.Exchange());
}

}  // namespace vx
