// The audio I/O dialog without its window: device lists from the running JACK and PulseAudio
// servers (started by the fixtures), when OK is offered, a driver that cannot be created, a
// driver without outputs, and the round trip of the settings through the Set and Get methods.
#include <gtest/gtest.h>

#include <unistd.h>

#include "audio/uAsio.h"
#include "audio/uIOSelectModel.h"
#include "audio/uWasAudio.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "support/AudioServers.h"

using namespace vx;

namespace {

const bool kSetUp = (vxtest::UseTestPulseServer(), vxtest::UseUniqueJackClientName(), true);

QString Jack(int rate) { return QString::fromStdString(vxtest::TestJackName(rate)); }

// Two ALSA devices of each kind, whatever the machine has.
struct FakeWaveDevices {
  FakeWaveDevices() {
    SetWaveDeviceSource([] {
      TWaveDeviceLists l;
      l.inputs = {{QStringLiteral("Mic A"), QStringLiteral("hw:0,0")}, {QStringLiteral("Mic B"), QStringLiteral("hw:1,0")}};
      l.outputs = {{QStringLiteral("Out A"), QStringLiteral("hw:0,0")}, {QStringLiteral("Out B"), QStringLiteral("hw:1,0")}};
      return l;
    });
  }
  ~FakeWaveDevices() { SetWaveDeviceSource(nullptr); }
};

TWasAudio& Was() {
  static TWasAudio was;
  static const bool ok = was.Init(nullptr);
  EXPECT_TRUE(ok);
  return was;
}

}  // namespace

TEST(IOSelectModel, DeviceListsFromTheRunningServers) {
  TIOSelectModel dlg(&Was(), true);
  EXPECT_TRUE(dlg.pbAmWASVisible);
  // Every test server is a driver; the 96 kHz box follows the server's rate.
  struct Case {
    int rate;
    bool box96Enabled, box96Ticked;
  } cases[] = {{48000, false, false}, {96000, true, true}, {44100, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    ASSERT_TRUE(dlg.SetAsioGuid(Jack(c.rate)));
    EXPECT_EQ(dlg.cbASIODevice.SelectedText(), Jack(c.rate));
    dlg.cbASIODeviceChange();
    EXPECT_TRUE(dlg.driverError.isEmpty());
    EXPECT_EQ(dlg.cbASIOInput.items, QStringList({QStringLiteral("system:capture_1"), QStringLiteral("system:capture_2")}));
    EXPECT_EQ(dlg.cbASIOInput.itemIndex, 0);
    EXPECT_EQ(dlg.cbASIOOut.items, QStringList({GetUiText(1139), QStringLiteral("system:playback_1"),
                                                QStringLiteral("system:playback_2")}));
    EXPECT_EQ(dlg.GetAsioOutId(), 0);  // item 1, the first channel
    EXPECT_FALSE(dlg.cbASIOInputV.visible);
    EXPECT_EQ(dlg.sAsio96.enabled, c.box96Enabled);
    EXPECT_EQ(dlg.sAsio96.checked, c.box96Ticked);
  }
  // PulseAudio: stereo sources, then (one microphone) the mono one; the default is selected.
  ASSERT_EQ(dlg.cbInWas.Count(), 3);
  EXPECT_EQ(Was().Get_Info_In(dlg.cbInWas.objects.last()).DeviceId, QStringLiteral("vx_mono"));
  EXPECT_EQ(Was().Guid_in(dlg.cbInWas.SelectedObject()), QStringLiteral("vx_pipe"));
  EXPECT_TRUE(dlg.cbWasZuordnung.visible);
  EXPECT_EQ(dlg.wasDevString, QStringLiteral("16 ") + GetUiText(895));
  EXPECT_EQ(dlg.cbOutWas.Count(), 2);
  EXPECT_EQ(dlg.cbOutWas.items[0], GetUiText(1139));
  // Two microphones: the mono source is not offered; describing it hides the assignment.
  dlg.SetInputAssign(kChannelModeTwo);
  EXPECT_EQ(dlg.cbInWas.Count(), 2);
  EXPECT_EQ(dlg.label2Text, GetUiText(336));
  dlg.SetInputAssign(kChannelModeOne);
  dlg.cbInWas.itemIndex = 2;
  dlg.cbInWasChange();
  EXPECT_FALSE(dlg.cbWasZuordnung.visible);
  EXPECT_EQ(dlg.wasDevString, QStringLiteral("16 ") + GetUiText(895) + QStringLiteral(", mono"));
}

TEST(IOSelectModel, CheckValuesOffersOkOnlyForAValidChoice) {
  FakeWaveDevices devices;
  // A driver listed but gone when it is opened: its failure is shown, its lists hold the
  // placeholder, OK is hidden, and nothing is called on it.
  TAsioDriverList drivers = ListAsioDrivers();
  drivers.push_back({QStringLiteral("%1_gone_%2").arg(QString::fromLatin1(VEXLO_JACK_PREFIX)).arg(::getpid()),
                     QStringLiteral("gone"), QString()});
  TIOSelectModel dlg(&Was(), true, &drivers);
  dlg.SetInputAssign(kChannelModeTwo);
  dlg.SetAudioMode(ioAsio);
  EXPECT_FALSE(dlg.CanConfirm());  // no driver chosen yet
  ASSERT_TRUE(dlg.SelectAsioDeviceByName(QStringLiteral("GONE")));
  dlg.cbASIODeviceChange();
  EXPECT_FALSE(dlg.driverError.isEmpty());
  EXPECT_TRUE(dlg.driverError.startsWith(GetUiText(46)));
  EXPECT_EQ(dlg.cbASIOInput.items, QStringList{GetUiText(491)});
  EXPECT_EQ(dlg.cbASIOInput.SelectedObject(), -1);
  EXPECT_FALSE(dlg.CanConfirm());
  dlg.OpenControlPanel();
  EXPECT_FALSE(dlg.CanConfirm());

  ASSERT_TRUE(dlg.SetAsioGuid(Jack(48000)));
  dlg.cbASIODeviceChange();
  EXPECT_TRUE(dlg.driverError.isEmpty());
  struct Case {
    int measure, reference;
    bool ok;
  } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, false}};
  for (const auto& c : cases) {
    dlg.cbASIOInput.SelectObject(c.measure);
    dlg.cbASIOInputV.SelectObject(c.reference);
    dlg.CheckValues();
    EXPECT_EQ(dlg.CanConfirm(), c.ok) << c.measure << " " << c.reference;
  }
  dlg.OpenControlPanel();
  EXPECT_EQ(dlg.driverNote, GetUiText(14));

  // ALSA: valid with devices, hidden without.
  dlg.SetAudioMode(ioWave);
  dlg.SetWaveIDs(1, 0);
  EXPECT_TRUE(dlg.CanConfirm());
  EXPECT_EQ(dlg.cbSelIO.SelectedText(), QStringLiteral("Mic B"));
  EXPECT_EQ(dlg.GetWaveOutId(), 0);
  SetWaveDeviceSource([] { return TWaveDeviceLists{}; });
  dlg.SetWaveIDs(1, 0);
  EXPECT_FALSE(dlg.CanConfirm());
  EXPECT_EQ(dlg.cbSelIO.items, QStringList{GetUiText(491)});
  EXPECT_FALSE(dlg.cbSelIO.enabled);

  // PulseAudio: valid with a source; without a server nothing is offered.
  dlg.SetAudioMode(ioWas);
  EXPECT_TRUE(dlg.CanConfirm());
  TIOSelectModel none(nullptr, false, &drivers);
  EXPECT_FALSE(none.pbAmWASVisible);
  none.SetAudioMode(ioWas);
  EXPECT_FALSE(none.CanConfirm());
}

TEST(IOSelectModel, ADriverWithoutOutputsCanStillBeConfirmed) {
  const std::string dir = std::string(VEXLO_AUDIO_SERVER_DIR) + "/noout_" + std::to_string(::getpid());
  const std::string name = std::string(VEXLO_JACK_PREFIX) + "_noout_" + std::to_string(::getpid());
  vxtest::OwnServerGuard guard{dir};
  ASSERT_TRUE(vxtest::StartOwnJack(dir, name, 48000, 0));
  TIOSelectModel dlg(nullptr, false);
  dlg.SetAudioMode(ioAsio);
  ASSERT_TRUE(dlg.SetAsioGuid(QString::fromStdString(name)));
  dlg.cbASIODeviceChange();
  EXPECT_EQ(dlg.cbASIOOut.items, QStringList{GetUiText(1139)});
  EXPECT_EQ(dlg.GetAsioOutId(), -1);  // "No internal pink noise" stays selected
  EXPECT_TRUE(dlg.CanConfirm());
}

TEST(IOSelectModel, DetailsAndBufferSizes) {
  TIOSelectModel dlg(nullptr, false);
  const std::pair<int, int> sizes[] = {{128, 128}, {256, 256}, {512, 512}, {1000, 1024}, {1024, 1024},
                                       {2048, 2048}, {4096, 4096}, {0, 1024}, {8192, 1024}};
  for (auto [given, shown] : sizes) {
    dlg.SetAsioDetails(true, false, given, true);
    EXPECT_EQ(dlg.MaxAsioSize(), shown) << given;
  }
  EXPECT_EQ(dlg.cbAsioSize.SelectedText(), QStringLiteral("1024 Bytes"));
  EXPECT_TRUE(dlg.GetAsioModeOne());
  EXPECT_FALSE(dlg.GetAsioReportAll());
  EXPECT_TRUE(dlg.GetAsio96());
  dlg.SetWaveChannel(true, 2);
  EXPECT_EQ(dlg.warnings, QStringList{QStringLiteral("Invalid Audio Assign, Id: 2")});
  dlg.SetInputAssign(7);
  EXPECT_EQ(dlg.label2Text, QStringLiteral("Invalide Input Mode, Id: 7"));
  // The details panel counts only after the long press, and only with JACK chosen.
  EXPECT_FALSE(dlg.IsAsioDetails());
  dlg.ShowAsioDetails();
  EXPECT_FALSE(dlg.IsAsioDetails());
  dlg.SetAudioMode(ioAsio);
  dlg.ShowAsioDetails();
  EXPECT_TRUE(dlg.IsAsioDetails());
}

TEST(IOSelectModel, EverySettingRoundTripsThroughSetAndGet) {
  FakeWaveDevices devices;
  auto base = [] {
    TAudioSettings s;
    s.waveID = 1;
    s.waveOutID = 0;
    s.Kanal = true;
    s.WasKanal = false;
    s.wasIn = QStringLiteral("vx_pipe");
    s.wasOut = QStringLiteral("vx_null");
    s.ASIODeviceName = Jack(96000);
    s.ASIOGuid = Jack(96000);
    s.ASIOInputID = 1;
    s.ASIOInputIDV = 0;
    s.ASIOOutputID = 1;
    s.ASIO96 = true;
    s.asioMaxBuffer = 512;
    s.asioModeOne = true;
    s.asioReportAll = true;
    return s;
  };
  struct Case {
    std::int32_t mode, channelMode;
    void (*change)(TAudioSettings&);
  } cases[] = {
      {ioAsio, kChannelModeTwo, [](TAudioSettings&) {}},
      {ioAsio, kChannelModeOne, [](TAudioSettings& s) { s.ASIOOutputID = -1; s.Kanal = false; }},
      {ioWas, kChannelModeOne, [](TAudioSettings& s) { s.wasIn = QStringLiteral("vx_mono"); s.wasOut.clear(); }},
      {ioWas, kChannelModeTwo, [](TAudioSettings& s) { s.WasKanal = true; }},
      {ioWave, kChannelModeOne, [](TAudioSettings& s) { s.waveID = 0; s.waveOutID = -1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.channelMode);
    TAudioSettings in = base();
    in.IOMode = c.mode;
    c.change(in);
    TIOSelectModel dlg(&Was(), true);
    IOSelectHandIn(dlg, in, c.channelMode);
    dlg.ShowAsioDetails();
    ASSERT_TRUE(dlg.CanConfirm());
    TAudioSettings out = base();
    out.IOMode = -5;
    out.waveID = out.waveOutID = -7;
    out.Kanal = !in.Kanal;
    out.WasKanal = !in.WasKanal;
    if (c.mode == ioAsio) {
      out.ASIOInputID = out.ASIOOutputID = -7;
      out.ASIOGuid.clear();
      out.ASIO96 = false;
      out.asioMaxBuffer = 0;
      out.asioModeOne = out.asioReportAll = false;
      if (c.channelMode == kChannelModeTwo) out.ASIOInputIDV = -7;
    }
    if (c.mode == ioWas) out.wasIn = out.wasOut = QStringLiteral("x");
    EXPECT_TRUE(IOSelectTakeOver(dlg, out, c.channelMode, &Was()));
    EXPECT_EQ(out.IOMode, in.IOMode);
    EXPECT_EQ(out.waveID, in.waveID);
    EXPECT_EQ(out.waveOutID, in.waveOutID);
    EXPECT_EQ(out.Kanal, in.Kanal);
    EXPECT_EQ(out.WasKanal, in.WasKanal);
    EXPECT_EQ(out.ASIOGuid, in.ASIOGuid);
    EXPECT_EQ(out.ASIODeviceName, in.ASIODeviceName);
    EXPECT_EQ(out.ASIOInputID, in.ASIOInputID);
    EXPECT_EQ(out.ASIOInputIDV, in.ASIOInputIDV);
    EXPECT_EQ(out.ASIOOutputID, in.ASIOOutputID);
    EXPECT_EQ(out.ASIO96, in.ASIO96);
    EXPECT_EQ(out.asioMaxBuffer, in.asioMaxBuffer);
    EXPECT_EQ(out.asioModeOne, in.asioModeOne);
    EXPECT_EQ(out.asioReportAll, in.asioReportAll);
    EXPECT_EQ(out.wasIn, in.wasIn);
    EXPECT_EQ(out.wasOut, in.wasOut);
  }
}

TEST(IOSelectModel, AnIncompleteJackChoiceFallsBackToTheWaveInput) {
  TIOSelectModel dlg(nullptr, false);
  dlg.SetAudioMode(ioAsio);  // no driver selected: the lists are empty
  TAudioSettings s;
  s.IOMode = ioAsio;
  s.ASIODeviceName = QStringLiteral("x");
  s.ASIOGuid = QStringLiteral("x");
  s.ASIO96 = true;
  s.waveID = 3;
  EXPECT_FALSE(IOSelectTakeOver(dlg, s, kChannelModeOne, nullptr));
  EXPECT_EQ(s.IOMode, ioWave);
  EXPECT_EQ(s.waveID, 0);
  EXPECT_EQ(s.ASIOInputID, -1);
  EXPECT_EQ(s.ASIOOutputID, -1);
  EXPECT_TRUE(s.ASIODeviceName.isEmpty());
  EXPECT_TRUE(s.ASIOGuid.isEmpty());
  EXPECT_FALSE(s.ASIO96);
  // PulseAudio without a source selected: no path starts.
  TIOSelectModel was(nullptr, false);
  was.SetAudioMode(ioWas);
  TAudioSettings t;
  t.IOMode = ioWas;
  TWasAudio none;
  EXPECT_TRUE(IOSelectTakeOver(was, t, kChannelModeOne, &none));
  EXPECT_EQ(t.IOMode, -1);
}
