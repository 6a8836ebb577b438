// The JACK details of the audio settings between the options and the audio input control: the
// options "amb", "cbm1" and "arar" reach the control, and the dialog's choices of them go back
// into the options and into the settings store. A JACK start that fails leaves the ALSA input
// (device 0) for the next start.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "audio/uAudioControl.h"
#include "common/uVXTools.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "platform/uRegistry.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// The dialog as a person leaves it: the ALSA input, and the JACK details changed.
class DetailsDialog : public IIOSelect {
 public:
  void SetWaveChannel(bool, std::int32_t) override {}
  void SetWaveOption(bool, bool) override {}
  void SetInputAssign(std::int32_t) override {}
  void SetWaveIDs(std::int64_t, std::int32_t) override {}
  void SetWasAssignment(const QStringList&, int) override {}
  void SetAudioMode(std::int32_t) override {}
  bool SetAsioGuid(const QString&) override { return false; }
  bool SelectAsioDevice(const QString&) override { return false; }
  bool SelectFirstAsioDevice() override { return false; }
  void SelectAsioInput(std::int32_t) override {}
  void SelectAsioInputV(std::int32_t) override {}
  void SetAsioOutId(std::int32_t) override {}
  void CheckValues() override {}
  void SetAsioDetails(bool modeOne, bool reportAll, std::int32_t maxBuffer, bool) override {
    shownModeOne = modeOne, shownReportAll = reportAll, shownMaxBuffer = maxBuffer;
  }
  bool Execute() override { return true; }
  bool IsAsioDetails() const override { return true; }
  bool GetAsioModeOne() const override { return true; }
  std::int32_t MaxAsioSize() const override { return 256; }
  bool GetAsioReportAll() const override { return true; }
  std::int32_t GetAudioMode() const override { return ioWave; }
  bool GetWavewide() const override { return true; }
  bool GetWaveExt() const override { return true; }
  std::int64_t SelectedWaveIn() const override { return 0; }
  std::int32_t SelectedWaveOut() const override { return -1; }
  bool GetAsio96() const override { return false; }
  std::int32_t SelectedAsioInput(QString*) const override { return 0; }
  std::int32_t SelectedAsioInputV(QString*) const override { return 0; }
  std::int32_t GetAsioOutId() const override { return -1; }
  QString SelectedAsioDevice() const override { return QString(); }
  QString GetAsioGuid() const override { return QString(); }
  int ZuordnungIndex() const override { return 0; }
  int WasZuordnungIndex() const override { return 0; }
  std::int32_t SelectedWasIn() const override { return -1; }
  std::int32_t GetWasOutId() const override { return -1; }
  bool shownModeOne = false, shownReportAll = false;
  std::int32_t shownMaxBuffer = 0;
};

}  // namespace

TEST(MainAudioSettings, JackDetailsReachTheControlAndTheDialogsChoicesAreStored) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  TMainAudio audio(m, TMainAudioPaths{false, false, false});
  m.settings.amb = 512;
  m.settings.cbm1 = false;
  m.settings.arar = false;
  audio.LoadAudioSettings(m.settings);
  EXPECT_EQ(audio.Control().Settings().asioMaxBuffer, 512);
  EXPECT_FALSE(audio.Control().Settings().asioModeOne);
  EXPECT_FALSE(audio.Control().Settings().asioReportAll);

  DetailsDialog dlg;
  audio.SelectSC(dlg);
  // The dialog showed the values in force and its choices are taken.
  EXPECT_EQ(dlg.shownMaxBuffer, 512);
  EXPECT_EQ(audio.Control().Settings().asioMaxBuffer, 256);
  EXPECT_EQ(m.settings.amb, 256);
  EXPECT_TRUE(m.settings.cbm1);
  EXPECT_TRUE(m.settings.arar);
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("amb"), 0), 256);
  EXPECT_TRUE(r.ReadBool(QStringLiteral("cbm1"), false));
  EXPECT_TRUE(r.ReadBool(QStringLiteral("arar"), false));
}

TEST(MainAudioSettings, AFailedJackStartLeavesTheAlsaInputForTheNextStart) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  // The JACK path, but no server of that name runs; one ALSA input, which opens.
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs << TWaveDevice{QStringLiteral("in0"), QStringLiteral("in0")};
    return l;
  });
  TMainAudio audio(m, TMainAudioPaths{false, true, false});
  TAudioSettings& s = audio.Control().Settings();
  s.IOMode = ioAsio;
  s.waveID = 3;
  s.ASIODeviceName = QStringLiteral("vx_no_such_server");
  s.ASIOGuid = s.ASIODeviceName;
  EXPECT_FALSE(audio.Control().StartAudioInput(s.waveID, false));
  EXPECT_EQ(s.IOMode, ioWave);
  EXPECT_EQ(s.waveID, 0);
  SetWaveDeviceSource({});
}
