// The audio I/O dialog drawn with the painted controls, for each path, in both colour schemes and
// both languages at 96 and 144 DPI, into the screenshot folder; probes check which controls each
// picture shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>

#include "audio/uAudioControl.h"
#include "audio/uIOSelectModel.h"
#include "audio/uWasAudio.h"
#include "audio/widgets/uSelectSC.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/AudioServers.h"
#include "support/AudioTestHost.h"
#include "support/Screenshots.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// Sends fixed audio settings through TAudioControl into the dialog, as the program would, and
// saves a picture for each path, language, scheme and resolution. A modal runner takes the place
// of the modal loop: aSelectSCExecute fills the dialog through its Exchange, the runner grabs the
// picture, and the visibility checks follow on the same dialog object. A second dialog per variant
// gets a driver list whose sole entry does not exist, and a last test sends keys to a shown
// dialog. The test server and the JACK client name are chosen in a namespace-scope initialiser, so
// they are in place before a test opens audio.
const bool kSetUp = (vxtest::UseTestPulseServer(), vxtest::UseUniqueJackClientName(), true);

using test::ShotPath;

// Every label the dialog shows holds its text: a wrapped one is as high as its lines, another as
// wide as its text.
void ExpectLabelsHoldTheirTexts(const QWidget& dlg) {
  // findChildren searches recursively, so labels inside the group boxes are measured too.
  // isVisibleTo asks whether a label would show if the dialog did, which also works for a dialog
  // that is not on screen; the groups of the paths not chosen are thereby skipped.
  for (const QLabel* l : dlg.findChildren<QLabel*>()) {
    if (!l->isVisibleTo(&dlg) || l->text().isEmpty()) continue;
    if (l->wordWrap())
      EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->text().toStdString();
    else
      EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
  }
}

// "ioselect_<what>[_de]_<scheme>_<dpi>dpi.png"
QString ShotName(const test::ShotVariant& v, const QString& what) {
  return v.Name(QStringLiteral("ioselect_") + what + test::LanguageSuffix());
}

// Fills the fields of all three paths at once, so that IOMode alone decides which group the dialog
// shows.
TAudioSettings Settings(std::int32_t mode) {
  TAudioSettings s;
  s.IOMode = mode;
  s.waveID = 0;
  s.waveOutID = 0;
  s.Kanal = true;
  s.WasKanal = true;
  s.wasIn = QStringLiteral("vx_pipe");
  s.wasOut = QStringLiteral("vx_null");
  s.ASIOGuid = s.ASIODeviceName = QString::fromStdString(vxtest::TestJackName(96000));
  s.ASIOInputID = 0;
  // Input numbers count from zero: 1 is the second capture port, which the JACK case later expects
  // as "system:capture_2".
  s.ASIOInputIDV = 1;
  s.ASIOOutputID = 0;
  s.ASIO96 = true;
  return s;
}

}  // namespace

TEST(IOSelectDialog, EachPathInBothSchemesResolutionsAndLanguages) {
  vx::test::TempRegistry reg;
  // Fixed device lists keep the ALSA picture independent of the sound cards in the machine. The
  // source is set for the whole program, not for one dialog, so the end of the test has to take it
  // back.
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs = {{QStringLiteral("USB Audio CODEC"), QStringLiteral("hw:1,0")}};
    l.outputs = {{QStringLiteral("USB Audio CODEC"), QStringLiteral("hw:1,0")},
                 {QStringLiteral("HDA Intel PCH"), QStringLiteral("hw:0,0")}};
    return l;
  });
  TWasAudio was;
  ASSERT_TRUE(was.Init(nullptr));
  struct Mode {
    std::int32_t mode;
    int channelMode;
    const char* name;
  } modes[] = {{ioWave, 1, "alsa"}, {ioAsio, 3, "jack"}, {ioWas, 1, "pulse"}};
  for (const int lang : test::kShotLanguages)
    for (const auto& v : test::kShotVariants) {
      test::ApplyShotLanguage speak(lang);
      // Language and variant are applied before the dialog is built, and DpiScale is read for
      // ApplyScale after that; a dialog built earlier could carry the texts or sizes of the
      // previous pass.
      test::ApplyShotVariant apply(v);
      for (const auto& m : modes) {
        SCOPED_TRACE(QString(v.Name(QString::fromLatin1(m.name))).toStdString());
        const TAudioSettings s = Settings(m.mode);
        TIOSelect dlg(&was, true, nullptr, nullptr, s.wasIn, s.wasOut);
        dlg.ApplyScale(DpiScale);
        // The control hands the settings in; the picture is taken while the dialog would show.
        QImage shot;
        // The runner is called from within aSelectSCExecute below, after the settings have reached
        // the dialog. It captures by reference, so shot must be declared outside it to be still
        // there for the save and the pixel probe.
        dlg.SetModalRunner([&] {
          if (m.mode == ioAsio) dlg.AsioPictureHeld();
          shot = dlg.grab().toImage();
          return false;
        });
        auto shared = std::make_unique<TAudioShared>();
        // The channel mode has to be stored before the control runs the dialog. JACK uses 3, the
        // other two paths 1.
        shared->channelMode.store(m.channelMode);
        vxtest::AudioTestHost host;
        TAudioControl control(host, *shared);
        control.Settings() = s;
        control.aSelectSCExecute(dlg.Exchange());
        EXPECT_TRUE(shot.save(ShotPath(ShotName(v, QString::fromLatin1(m.name)))));
        ExpectLabelsHoldTheirTexts(dlg);
        // The chosen path's group alone, OK offered, the path selector ticked.
        EXPECT_EQ(dlg.gbWave->isVisibleTo(&dlg), m.mode == ioWave);
        EXPECT_EQ(dlg.gbAsio->isVisibleTo(&dlg), m.mode == ioAsio);
        EXPECT_EQ(dlg.gbWas->isVisibleTo(&dlg), m.mode == ioWas);
        EXPECT_TRUE(dlg.pbOk->isVisibleTo(&dlg));
        EXPECT_EQ(dlg.pAsioDetails->isVisibleTo(&dlg), m.mode == ioAsio);
        EXPECT_EQ(dlg.cbModeAsio.GetIsSelected(), m.mode == ioAsio);
        // The dialog's background is the scheme's.
        EXPECT_EQ(shot.pixel(2, shot.height() - 2) & 0xFFFFFF, ToQColor(Col32Background).rgb() & 0xFFFFFF);
        if (m.mode == ioAsio) {
          EXPECT_EQ(dlg.cbASIOInputV->currentText(), QStringLiteral("system:capture_2"));
          EXPECT_TRUE(dlg.sAsio96.GetIsSelected());
        }
      }
      // A driver that is gone: the failure shown, no OK.
      TAsioDriverList gone{{QStringLiteral("%1_gone_%2").arg(QString::fromLatin1(VEXLO_JACK_PREFIX)).arg(::getpid()),
                            QStringLiteral("studio"), QString()}};
      TIOSelect dlg(&was, true, nullptr, &gone);
      dlg.ApplyScale(DpiScale);
      TAudioSettings s = Settings(ioAsio);
      s.ASIOGuid = gone[0].id;
      dlg.SetModalRunner([&] {
        EXPECT_TRUE(dlg.grab().toImage().save(ShotPath(ShotName(v, QStringLiteral("jack_gone")))));
        // The labels are measured while the runner holds the dialog, when the error text is
        // already set.
        ExpectLabelsHoldTheirTexts(dlg);
        return false;
      });
      auto shared = std::make_unique<TAudioShared>();
      vxtest::AudioTestHost host;
      TAudioControl control(host, *shared);
      control.Settings() = s;
      control.aSelectSCExecute(dlg.Exchange());
      EXPECT_FALSE(dlg.pbOk->isVisibleTo(&dlg));
      EXPECT_TRUE(dlg.lbDriverError->isVisibleTo(&dlg));
      // Compares the beginning alone, which leaves room for details of the failure after the fixed
      // text.
      EXPECT_TRUE(dlg.lbDriverError->text().startsWith(GetUiText(46)));
    }
  SetWaveDeviceSource(nullptr);
}

TEST(IOSelectDialog, EnterConfirmsOnlyAValidChoiceAndEscapeCancels) {
  TAsioDriverList none;
  TIOSelect dlg(nullptr, false, nullptr, &none);
  // JACK is chosen with an empty driver list, which leaves the model without a valid choice;
  // Refresh brings the controls in line before the keys arrive.
  dlg.Model().SetAudioMode(ioAsio);
  dlg.Refresh();
  dlg.show();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the visibility can be checked on the next
  // line without running an event loop.
  QCoreApplication::sendEvent(&dlg, &enter);
  EXPECT_TRUE(dlg.isVisible());  // nothing valid chosen: Enter does nothing
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&dlg, &esc);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}
