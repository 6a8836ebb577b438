// The correction wizard with real sound on JACK (the dummy driver at 48 kHz): the main window's
// logic plays its test signal on its output port and captures two input ports; a test client
// copies the output port to the two input ports, M unchanged and R 6 dB lower. With equal
// calibrations the two-microphone factors are -6 dB in every weighting.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>

#include "audio/uAsio.h"
#include "audio/uAsioIn.h"
#include "audio/uAudioControl.h"
#include "common/uVXTools.h"
#include "support/KorrWizardRig.h"

using namespace vx;
using vx::test::PumpUntil;

namespace {

// One input port copied to two output ports with a gain each.
class JackCopy {
 public:
  JackCopy(const std::string& server, float gainM, float gainR) : g_{gainM, gainR} {
    client_ = vxtest::OpenTestClient("vxcopy", server);
    if (!client_) return;
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    out_[0] = jack_port_register(client_, "m", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    out_[1] = jack_port_register(client_, "r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &JackCopy::Process, this);
    jack_activate(client_);
  }
  ~JackCopy() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  bool ok() const { return client_ && in_ && out_[0] && out_[1]; }
  bool Connect(const QString& programOut, const QString& programM, const QString& programR) {
    return jack_connect(client_, programOut.toLocal8Bit().constData(), jack_port_name(in_)) == 0 &&
           jack_connect(client_, jack_port_name(out_[0]), programM.toLocal8Bit().constData()) == 0 &&
           jack_connect(client_, jack_port_name(out_[1]), programR.toLocal8Bit().constData()) == 0;
  }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<JackCopy*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_, n));
    for (int c = 0; c < 2; ++c) {
      auto* out = static_cast<float*>(jack_port_get_buffer(self->out_[c], n));
      for (jack_nframes_t i = 0; i < n; ++i) out[i] = self->g_[c] * in[i];
    }
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_[2] = {nullptr, nullptr};
  float g_[2];
};

}  // namespace

TEST(KorrWizardJack, DualMeasurementOfASixDecibelDifference) {
  vxtest::UseUniqueJackClientName();
  const QString server = QString::fromStdString(vxtest::TestJackName(48000));
  test::KorrRig r(
      [&](TRegistry& reg) {
        reg.WriteInteger(QStringLiteral("IoMode"), ioAsio);
        reg.WriteString(QStringLiteral("ASIODeviceName"), server);
        reg.WriteString(QStringLiteral("ASIOGuid"), server);
        reg.WriteInteger(QStringLiteral("AsioInputID"), 0);
        reg.WriteInteger(QStringLiteral("ASIOInputIDV"), 1);
        reg.WriteInteger(QStringLiteral("ASIOOutputID"), 0);
        reg.WriteInteger(QStringLiteral("InputAssign"), 3);
      },
      TMainAudioPaths{false, true, false}, 120.0, 120.0);
  ASSERT_TRUE(PumpUntil([] { return IsInputRunning() && IsOutputRunning(); }, 20000));
  TOpenASIO* driver = r.audio->AsioPath() ? r.audio->AsioPath()->Driver() : nullptr;
  ASSERT_NE(driver, nullptr);
  // The program's ports: the measurement input, the reference input, the output.
  JackCopy copy(server.toStdString(), 1.0f, static_cast<float>(std::pow(10.0, -6.0 / 20.0)));
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(copy.Connect(driver->PortName(2), driver->PortName(0), driver->PortName(1)))
      << driver->PortName(0).toStdString() << " " << driver->PortName(1).toStdString() << " "
      << driver->PortName(2).toStdString();
  r.NewWizard(3, true);
  r.ToDualLevelSetting();
  r.SetLevelAndMeasure(-20, 26);
  ASSERT_TRUE(r.WaitEnd(26));
  ASSERT_EQ(r.k->cIndex, 30) << r.k->warnHeader.toStdString() << " " << r.k->klA;
  EXPECT_NEAR(r.k->klA, -6.000, 0.005);
  EXPECT_NEAR(r.k->klC, -6.000, 0.005);
  EXPECT_NEAR(r.k->klZ, -6.000, 0.005);
}
