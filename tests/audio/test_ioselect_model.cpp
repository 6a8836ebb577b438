// The audio I/O dialog without its window: device lists from the running JACK and PulseAudio
// servers (started by the fixtures), when OK is offered, a driver that cannot be created, a
// driver without outputs, and the round trip of the settings through the Set and Get methods.
#include <gtest/gtest.h>

#include <unistd.h>

#include "audio/uAsio.h"
#include "audio/uAudioControl.h"
#include "audio/uIOSelectModel.h"
#include "audio/uWasAudio.h"
#include "audio/uWasIn.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "support/AudioServers.h"
#include "support/AudioTestHost.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

const bool kSetUp = (vxtest::UseTestPulseServer(), vxtest::UseUniqueJackClientName(), true);

QString Jack(int rate) { return QString::fromStdString(vxtest::TestJackName(rate)); }

// Two ALSA devices of each kind, whatever the machine has.
struct FakeWaveDevices {
  FakeWaveDevices() {
    SetWaveDeviceSource([] {
      TWaveDeviceLists l;
      l.inputs = {{QStringLiteral("Mic A"), QStringLiteral("hw:0,0")},
                  {QStringLiteral("Mic B"), QStringLiteral("hw:1,0")}};
      l.outputs = {{QStringLiteral("Out A"), QStringLiteral("hw:0,0")},
                   {QStringLiteral("Out B"), QStringLiteral("hw:1,0")}};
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
    EXPECT_EQ(dlg.cbASIOInput.items,
              QStringList({QStringLiteral("system:capture_1"), QStringLiteral("system:capture_2")}));
    EXPECT_EQ(dlg.cbASIOInput.itemIndex, 0);
    EXPECT_EQ(dlg.cbASIOOut.items,
              QStringList({GetUiText(1139), QStringLiteral("system:playback_1"), QStringLiteral("system:playback_2")}));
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
  EXPECT_EQ(dlg.cbSelIO.items, QStringList{GetUiText(48)});  // no input device found
  EXPECT_FALSE(dlg.cbSelIO.enabled);

  // PulseAudio: valid with a source; without a server nothing is offered.
  dlg.SetAudioMode(ioWas);
  EXPECT_TRUE(dlg.CanConfirm());
  TIOSelectModel none(nullptr, false, &drivers);
  EXPECT_FALSE(none.pbAmWASVisible);
  none.SetAudioMode(ioWas);
  EXPECT_FALSE(none.CanConfirm());
}

TEST(IOSelectModel, TheAlsaListOffersOnlyInputsThatOpen) {
  // Three inputs, of which those in `usable` open: only they are listed (each tried once), the
  // stored one stays selected while it opens, else the first that opens is; with none the list
  // says that no input device was found and OK is not offered.
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs = {{QStringLiteral("Mic A"), QStringLiteral("a")},
                {QStringLiteral("Mic B"), QStringLiteral("b")},
                {QStringLiteral("Mic C"), QStringLiteral("c")}};
    l.outputs = {{QStringLiteral("Out A"), QStringLiteral("a")}};
    return l;
  });
  struct Case {
    QStringList usable;
    int stored;
    QStringList items;
    QString selected;
  };
  const Case cases[] = {
      {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
       2,
       {QStringLiteral("Mic A"), QStringLiteral("Mic B"), QStringLiteral("Mic C")},
       QStringLiteral("Mic C")},
      {{QStringLiteral("b"), QStringLiteral("c")},
       2,
       {QStringLiteral("Mic B"), QStringLiteral("Mic C")},
       QStringLiteral("Mic C")},
      {{QStringLiteral("b"), QStringLiteral("c")},
       0,
       {QStringLiteral("Mic B"), QStringLiteral("Mic C")},
       QStringLiteral("Mic B")},
      {{QStringLiteral("c")}, -1, {QStringLiteral("Mic C")}, QStringLiteral("Mic C")},
      {{}, 1, {GetUiText(48)}, GetUiText(48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usable.join(QLatin1Char(' ')).toStdString());
    QStringList tried;
    const QStringList usable = c.usable;
    SetWaveInUsableCheck([&tried, usable](const QString& id) {
      tried << id;
      return usable.contains(id);
    });
    TIOSelectModel dlg(nullptr, false, nullptr);
    dlg.SetAudioMode(ioWave);
    dlg.SetWaveOption(true, true);
    dlg.SetWaveIDs(c.stored, 0);
    EXPECT_EQ(dlg.cbSelIO.items, c.items);
    EXPECT_EQ(dlg.cbSelIO.SelectedText(), c.selected);
    EXPECT_EQ(tried, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(dlg.CanConfirm(), !c.usable.isEmpty());
    EXPECT_EQ(dlg.cbSelIO.enabled, c.usable.size() > 1);
    // The list's objects are the inputs' places in the device list.
    if (!c.usable.isEmpty()) {
      EXPECT_EQ(dlg.cbSelIO.SelectedObject(), QStringLiteral("abc").indexOf(c.selected.back().toLower()));
    }
  }
  SetWaveDeviceSource(nullptr);
}

TEST(IOSelectModel, TheAlsaOutputListOffersOnlyOutputsThatOpenTriedTogetherWithTheInputs) {
  // Two inputs and three outputs, of which the second output alone opens. The dialog tries the
  // inputs and outputs in one call (one wait for all), once while it lives, and offers that
  // output beside "No internal pink noise"; a stored output that does not open is not offered,
  // so no pink noise is chosen.
  SetWaveDeviceSource([] {
    TWaveDeviceLists l;
    l.inputs = {{QStringLiteral("Mic A"), QStringLiteral("a")}, {QStringLiteral("Mic B"), QStringLiteral("b")}};
    l.outputs = {{QStringLiteral("Out X"), QStringLiteral("x")},
                 {QStringLiteral("Out Y"), QStringLiteral("y")},
                 {QStringLiteral("Out Z"), QStringLiteral("z")}};
    return l;
  });
  QList<std::pair<QStringList, QStringList>> calls;
  SetWaveUsableListCheck([&calls](const QStringList& ins, const QStringList& outs, const std::function<void()>&) {
    calls.append({ins, outs});
    TWaveDevicesUsable u;
    for (const QString& id : ins) u.inputs << (id == QLatin1String("a") || id == QLatin1String("b"));
    for (const QString& id : outs) u.outputs << (id == QLatin1String("y"));
    return u;
  });
  TIOSelectModel dlg(nullptr, false, nullptr);
  dlg.SetAudioMode(ioWave);
  dlg.SetWaveOption(true, true);
  dlg.SetWaveIDs(1, 2);
  const QStringList offered{GetUiText(1139), QStringLiteral("Out Y")};
  EXPECT_EQ(dlg.cbWaveOut.items, offered);
  EXPECT_EQ(dlg.GetWaveOutId(), -1);
  dlg.SetWaveIDs(1, 1);
  EXPECT_EQ(dlg.cbWaveOut.items, offered);
  EXPECT_EQ(dlg.GetWaveOutId(), 1);
  EXPECT_EQ(dlg.cbSelIO.items, QStringList({QStringLiteral("Mic A"), QStringLiteral("Mic B")}));
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].first, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(calls[0].second, QStringList({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
  SetWaveDeviceSource(nullptr);
}

TEST(IOSelectModel, ADriverWithoutOutputsCanStillBeConfirmed) {
  const vxtest::OwnJack jack("noout");
  ASSERT_TRUE(jack.Start(48000, 0));
  TIOSelectModel dlg(nullptr, false);
  dlg.SetAudioMode(ioAsio);
  ASSERT_TRUE(dlg.SetAsioGuid(QString::fromStdString(jack.name)));
  dlg.cbASIODeviceChange();
  EXPECT_EQ(dlg.cbASIOOut.items, QStringList{GetUiText(1139)});
  EXPECT_EQ(dlg.GetAsioOutId(), -1);  // "No internal pink noise" stays selected
  EXPECT_TRUE(dlg.CanConfirm());
}

TEST(IOSelectModel, DetailsAndBufferSizes) {
  TIOSelectModel dlg(nullptr, false);
  const std::pair<int, int> sizes[] = {{128, 128},   {256, 256},   {512, 512}, {1000, 1024}, {1024, 1024},
                                       {2048, 2048}, {4096, 4096}, {0, 1024},  {8192, 1024}};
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

TEST(IOSelectModel, EverySettingRoundTripsThroughTheControlsExchange) {
  // The audio input control hands every setting in through the Set methods and reads it back
  // after OK: the settings come back as they went in.
  FakeWaveDevices devices;
  vx::test::TempRegistry reg;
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
      {ioAsio, kChannelModeOne,
       [](TAudioSettings& s) {
         s.ASIOOutputID = -1;
         s.Kanal = false;
       }},
      {ioWas, kChannelModeOne,
       [](TAudioSettings& s) {
         s.wasIn = QStringLiteral("vx_mono");
         s.wasOut.clear();
       }},
      {ioWas, kChannelModeTwo, [](TAudioSettings& s) { s.WasKanal = true; }},
      {ioWave, kChannelModeOne,
       [](TAudioSettings& s) {
         s.waveID = 0;
         s.waveOutID = -1;
       }},
  };
  auto shared = std::make_unique<TAudioShared>();
  vxtest::AudioTestHost host;
  TWasPath wasPath(host, *shared);
  ASSERT_TRUE(wasPath.Available());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.channelMode);
    TAudioControl control(host, *shared);
    control.SetPath(ioWas, &wasPath);
    TAudioSettings in = base();
    in.IOMode = c.mode;
    c.change(in);
    control.Settings() = in;
    shared->channelMode.store(c.channelMode);
    TIOSelectModel dlg(&wasPath.Audio(), true);
    bool offered = false;
    TIOSelectExchange exchange(
        dlg,
        [&] {
          dlg.ShowAsioDetails();  // the long press, so that the details come back too
          offered = dlg.CanConfirm();
          return true;
        },
        in.wasIn, in.wasOut);
    control.aSelectSCExecute(exchange);
    control.StopAudioInput(false);
    EXPECT_TRUE(offered);
    const TAudioSettings& out = control.Settings();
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

TEST(IOSelectModel, AGoneJackDriverFallsBackToTheWaveInput) {
  // The stored driver's server is gone: the dialog shows the failure and its lists hold the
  // placeholder; confirmed anyway (as the exchange allows), the control takes the wave input.
  FakeWaveDevices devices;
  vx::test::TempRegistry reg;
  auto shared = std::make_unique<TAudioShared>();
  vxtest::AudioTestHost host;
  TAudioControl control(host, *shared);
  TAudioSettings& s = control.Settings();
  s.IOMode = ioAsio;
  s.ASIOGuid = s.ASIODeviceName =
      QStringLiteral("%1_gone_%2").arg(QString::fromLatin1(VEXLO_JACK_PREFIX)).arg(::getpid());
  TAsioDriverList drivers{{s.ASIOGuid, s.ASIODeviceName, QString()}};
  TIOSelectModel dlg(nullptr, false, &drivers);
  TIOSelectExchange exchange(dlg, [&] { return true; });
  control.aSelectSCExecute(exchange);
  EXPECT_FALSE(dlg.driverError.isEmpty());
  EXPECT_FALSE(dlg.CanConfirm());
  EXPECT_EQ(s.IOMode, ioWave);
  EXPECT_EQ(s.waveID, 0);
  EXPECT_TRUE(s.ASIOGuid.isEmpty());
  EXPECT_EQ(s.ASIOInputID, -1);
  ASSERT_FALSE(host.Errors().isEmpty());
  EXPECT_TRUE(host.Errors().last().contains(GetUiText(46)));
}
