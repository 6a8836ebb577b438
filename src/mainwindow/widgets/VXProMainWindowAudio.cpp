// The main window's share of the audio input: the audio I/O dialog over the logic's audio input.
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "audio/uWasIn.h"
#include "audio/widgets/uSelectSC.h"
#include "common/uAutoTest.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainTestSignal.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/uInfoWindow.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

void TVXProMasterWindow::ShowAudioDialog() {
  auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
  if (!audio) return;
  // The window serves its events while the dialog tries the inputs: a second request meanwhile
  // finds the dialog on its way and does not open another.
  static bool opening = false;
  if (opening) return;
  opening = true;
  const std::shared_ptr<void> done(nullptr, [](void*) { opening = false; });
  TWasPath* was = audio->WasPath();
  // A server that died or was restarted since the last scan is connected to and listed anew.
  if (was) was->Refresh();
  const TAudioSettings& s = audio->Control().Settings();
  TIOSelect dlg(was ? &was->Audio() : nullptr, was && was->Available(), this, nullptr, s.wasIn, s.wasOut);
  dlg.ApplyScale(DpiScale);
  dlg.SetModalRunner([&dlg] {
    PlaceDialog(&dlg);
    // Test automation: the dialog shows for a moment and is confirmed when it offers OK (the
    // settings it shows are taken), else cancelled; the program never waits for a person here.
    // VEXLO_AUTOTEST_AUDIO_CANCEL=1 cancels it whatever it offers, as a person keeping the settings.
    if (AutoTest()) {
      QTimer::singleShot(300, &dlg, [&dlg] {
        // VEXLO_AUTOTEST_AUDIO_MODE=0|1|2 first clicks that input's picture (ALSA, JACK,
        // PulseAudio), as a person choosing another input would.
        bool number = false;
        const int mode = qEnvironmentVariableIntValue("VEXLO_AUTOTEST_AUDIO_MODE", &number);
        TPaintBox32* const boxes[] = {dlg.pbAmWave, dlg.pbAmAsio, dlg.pbAmWAS};
        if (number && mode >= 0 && mode <= 2 && boxes[mode]->OnClick) boxes[mode]->OnClick(*boxes[mode]);
        const bool ok = dlg.pbOk->isVisibleTo(&dlg) && qEnvironmentVariableIntValue("VEXLO_AUTOTEST_AUDIO_CANCEL") != 1;
        const QString prefix = AutoTestScreenshotPrefix();
        if (!prefix.isEmpty()) dlg.grab().save(prefix + QStringLiteral("-audio.png"));
        // The ALSA input list and the test signal's output list as they show: the selected
        // entry, then every entry.
        const auto printList = [](const char* tag, const QComboBox* box) {
          QStringList items;
          for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
          std::printf("%s %s | %s\n", tag, qUtf8Printable(box->currentText()),
                      qUtf8Printable(items.join(QStringLiteral(" ; "))));
        };
        printList("VEXLO_ALSA_INPUTS", dlg.cbSelIO);
        printList("VEXLO_ALSA_OUTPUTS", dlg.cbWaveOut);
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
  audio->SelectSC(dlg.Exchange());
}

void TVXProMasterWindow::Soundkarten1Click() {
  auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
  if (!audio) return;
  // Outside a measurement the left-hand button is the audio set-up: its press opens the dialog
  // (the info window's value 1); the right-hand button closes.
  audio->Control().Soundkarten1Click();
}

// ---------------------------------------------------------------------------------------------
// The test signal

void TVXProMasterWindow::WireTestSignal() {
  if (!TPNLevel_) {
    TPNLevel_ = new QTimer(this);
    TPNLevel_->setObjectName(QStringLiteral("TPNLevel"));
    QObject::connect(TPNLevel_, &QTimer::timeout, this, [this] {
      if (TMainTestSignal* t = logic_.Audio().TestSignal()) t->TPNLevelTimer();
    });
  }
  if (!popVol_) {
    popVol_ = new QMenu(this);
    popVol_->setObjectName(QStringLiteral("popVol"));
    menus_[QStringLiteral("popVol")] = popVol_;
    // One level at a time: the one in force stays ticked when it is chosen again.
    auto* levels = new QActionGroup(popVol_);
    levels->setExclusive(true);
    for (int tag = -60; tag <= -10; tag += 10) {
      QAction* a = popVol_->addAction(QString::number(tag) + QStringLiteral(" dB"));
      a->setCheckable(true);
      levels->addAction(a);
      a->setObjectName(QStringLiteral("N%1dB2").arg(-tag));
      a->setData(tag);
      actions_[a->objectName()] = a;
      a->setEnabled(false);  // only while the search plays the test signal
      QObject::connect(a, &QAction::triggered, this, [this, tag] {
        popVol_->hide();
        if (TMainTestSignal* t = logic_.Audio().TestSignal()) t->N60dB2Click(tag);
      });
    }
    // The levels are choices of the search's test signal: without it they would do nothing.
    QObject::connect(popVol_, &QMenu::aboutToShow, this, [this] {
      const TMainTestSignal* t = logic_.Audio().TestSignal();
      const int level = logic_.Audio().OutLevelDB();
      for (QAction* a : popVol_->actions()) {
        a->setEnabled(t && t->IsFindPeak());
        a->setChecked(a->data().toInt() == level);
      }
    });
  }
  if (QMenu* einst = Menu(QStringLiteral("Einstellung1"))) {
    for (const char* n : {"lsMic", "lsRef"}) Action(QLatin1String(n))->setCheckable(true);
    QObject::connect(einst, &QMenu::aboutToShow, this, [this] {
      TMainTestSignal* t = logic_.Audio().TestSignal();
      const bool on = t && t->IsFindPeak();
      Action(QStringLiteral("lsMic"))->setChecked(on && !t->UseRefForLLF());
      Action(QStringLiteral("lsRef"))->setChecked(on && t->UseRefForLLF());
    });
  }
}

void TVXProMasterWindow::FindPeakClick(bool useRef) {
  TMainTestSignal* t = logic_.Audio().TestSignal();
  if (!t) return;
  QTimer* timer = TPNLevel_;
  t->startRepeat = [timer](int ms) { timer->start(ms); };
  t->stopRepeat = [timer] { timer->stop(); };
  t->FindPeakClick(useRef);
  pbDisplay_->Invalidate();
}

void TVXProMasterWindow::ShowVolumeMenu(const QPoint& global) {
  MenuColors();
  popVol_->setStyleSheet(menuBar()->styleSheet());
  const int level = logic_.Audio().OutLevelDB();
  for (QAction* a : popVol_->actions()) a->setChecked(a->data().toInt() == level);
  if (AutoTest()) {
    popVol_->popup(global);
    return;
  }
  popVol_->exec(global);
}

}  // namespace vx
