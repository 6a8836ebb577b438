// JACK's reset requests as the main window's audio handles them, on a server of the test's own: a
// reset request with an unchanged buffer size restarts the same client (soft restart), a buffer
// size change restarts the input with a new client (full restart); the input runs after each and
// samples keep coming.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "audio/uAsio.h"
#include "audio/uAsioIn.h"
#include "audio/uAudioControl.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "support/AudioServers.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {
bool SamplesAfter(std::int32_t from) {
  for (int t = 0; t < 3000; t += 20) {
    if (AudioShared().rings.GetWriteIndex() != from) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
}  // namespace

TEST(MainAudioJack, ResetRequestsRestartSoftlyOrFully) {
  const std::string dir = std::string(VEXLO_AUDIO_SERVER_DIR) + "/reset_" + std::to_string(::getpid());
  const std::string name = std::string(VEXLO_JACK_PREFIX) + "_reset_" + std::to_string(::getpid());
  vxtest::OwnServerGuard guard{dir};
  ASSERT_TRUE(vxtest::StartOwnJack(dir, name, 48000));
  vxtest::UseUniqueJackClientName();
  test::TempRegistry reg;
  QTemporaryDir folders;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(folders));
  {
    TMainAudio audio(m, TMainAudioPaths{false, true, false});
    TAudioSettings& s = audio.Control().Settings();
    s.IOMode = ioAsio;
    s.ASIODeviceName = s.ASIOGuid = QString::fromStdString(name);
    s.ASIOInputID = 0;
    s.asioReportAll = true;
    ASSERT_TRUE(audio.Control().StartAudioInput(0, false));
    TOpenASIO* first = audio.AsioPath()->Driver();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(SamplesAfter(AudioShared().rings.GetWriteIndex()));

    // Unchanged buffer size: the same client stops and starts.
    audio.ResetASIODriver(kAsioResetRequest);
    EXPECT_EQ(audio.AsioPath()->Driver(), first);
    EXPECT_TRUE(IsInputRunning());
    EXPECT_TRUE(SamplesAfter(AudioShared().rings.GetWriteIndex()));

    // The server's notice of a new buffer size: the input starts anew, with the server's size.
    const std::string bufsize = "JACK_DEFAULT_SERVER='" + name + "' jack_bufsize 256 >/dev/null 2>&1";
    ASSERT_EQ(std::system(bufsize.c_str()), 0);
    audio.ResetASIODriver(kAsioBufferSizeChange);
    EXPECT_TRUE(IsInputRunning());
    EXPECT_EQ(audio.AsioPath()->BufferSize(), 256);
    EXPECT_EQ(audio.Control().Settings().IOMode, ioAsio);
    EXPECT_TRUE(SamplesAfter(AudioShared().rings.GetWriteIndex()));
    audio.Control().StopAudioInput(false);
  }
}
