#pragma once
// Real ALSA devices made by a test, without a sound card: a test configuration added to ALSA's
// own (ALSA_CONFIG_PATH) defines `file` plugins over the `null` device.
//
// - "vxcap": capture whose samples are read from a FIFO the test writes (exact bytes; the test
//   paces the capture, since ALSA's file plugin reads the FIFO once per block of the reader and
//   waits while it is empty).
// - "vxplay": playback written byte-exact into a FIFO the test reads.
// - "vxcap441": the same capture through a plug whose device side runs at 44.1 kHz only.
// - "vxbroken": a capture device whose input file does not exist, so that its open fails.
// - "vxzero": a capture of zeros that returns every read at once (it does not pace).
// - "vxnulltoo": ALSA's null plugin under a name of its own, with a hint.
// - "vxasymnull": a device whose capture side is ALSA's "null" PCM, seen as such only once open.
#include <alsa/asoundlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/uVXTools.h"
#include "support/Wait.h"

namespace vxtest {

class AlsaTestDevices {
 public:
  // extraConf: further definitions of the test's own, appended to those above.
  explicit AlsaTestDevices(const QByteArray& extraConf = QByteArray()) {
    capFifo_ = dir_.filePath(QStringLiteral("cap.fifo")).toStdString();
    playFifo_ = dir_.filePath(QStringLiteral("play.fifo")).toStdString();
    mkfifo(capFifo_.c_str(), 0600);
    mkfifo(playFifo_.c_str(), 0600);
    const QString conf = dir_.filePath(QStringLiteral("test.conf"));
    QFile f(conf);
    if (f.open(QIODevice::WriteOnly)) {
      const QByteArray cap = QByteArray::fromStdString(capFifo_);
      const QByteArray play = QByteArray::fromStdString(playFifo_);
      const QByteArray missing = dir_.filePath(QStringLiteral("missing/none.raw")).toUtf8();
      f.write("pcm.vxcap {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"" + cap +
              "\"\n format \"raw\"\n hint { show on description \"Test capture\" }\n}\n");
      f.write("pcm.vxplay {\n type file\n slave.pcm \"null\"\n file \"" + play +
              "\"\n format \"raw\"\n hint { show on description \"Test playback\" }\n}\n");
      f.write(
          "pcm.vxcap441 {\n type plug\n slave { pcm \"vxcap\" rate 44100 }\n"
          " hint { show on description \"Test capture at 44.1 kHz\" }\n}\n");
      f.write("pcm.vxbroken {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"" + missing +
              "\"\n format \"raw\"\n hint { show on description \"Test capture without input\" }\n}\n");
      f.write(
          "pcm.vxzero {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"/dev/zero\"\n"
          " format \"raw\"\n hint { show on description \"Test capture of zeros at once\" }\n}\n");
      f.write("pcm.vxnulltoo {\n type null\n hint { show on description \"Test null plugin\" }\n}\n");
      f.write(
          "pcm.vxasymnull {\n type asym\n capture.pcm \"null\"\n playback.pcm \"null\"\n"
          " hint { show on description \"Test capture through null\" }\n}\n");
      f.write(extraConf);
    }
    f.close();
    const std::string path = "/usr/share/alsa/alsa.conf:" + conf.toStdString();
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    snd_config_update_free_global();
    vx::SetWaveDeviceSource({});
  }
  ~AlsaTestDevices() {
    unsetenv("ALSA_CONFIG_PATH");
    snd_config_update_free_global();
  }

  const std::string& CapFifo() const { return capFifo_; }
  const std::string& PlayFifo() const { return playFifo_; }
  QString Dir() const { return dir_.path(); }

  // Index of an ALSA name in the program's wave device lists; -1 when absent.
  static int InputIndex(const QString& alsaName) { return IndexIn(vx::GetWaveDevices().inputs, alsaName); }
  static int OutputIndex(const QString& alsaName) { return IndexIn(vx::GetWaveDevices().outputs, alsaName); }

 private:
  static int IndexIn(const QList<vx::TWaveDevice>& list, const QString& id) {
    for (int i = 0; i < list.size(); ++i)
      if (list[i].id == id) return i;
    return -1;
  }
  QTemporaryDir dir_;
  std::string capFifo_, playFifo_;
};

// The test's end of the capture FIFO. Opened for reading and writing, so that it never blocks
// and the capture sees no end of file until Close.
class FifoWriter {
 public:
  explicit FifoWriter(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {}
  ~FifoWriter() { Close(); }
  bool IsOpen() const { return fd_ >= 0; }
  // Writes all bytes (waits while the FIFO is full). Blocks of the capture's size keep every
  // read of the capture whole.
  bool Write(const void* data, std::size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
      const ssize_t n = ::write(fd_, p, bytes);
      if (n <= 0) return false;
      p += n;
      bytes -= static_cast<std::size_t>(n);
    }
    return true;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Collects everything written into the playback FIFO until the device is closed.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    thread_ = std::thread([this, path] {
      const int fd = open(path.c_str(), O_RDONLY);  // waits for the device to open its end
      if (fd < 0) return;
      std::vector<char> buf(65536);
      for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        {
          std::lock_guard<std::mutex> g(m_);
          data_.append(buf.data(), static_cast<int>(n));
        }
      }
      ::close(fd);
    });
  }
  ~FifoReader() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  qsizetype Size() {
    std::lock_guard<std::mutex> g(m_);
    return data_.size();
  }
  QByteArray Data() {
    std::lock_guard<std::mutex> g(m_);
    return data_;
  }

 private:
  std::thread thread_;
  std::mutex m_;
  QByteArray data_;
};

// The process's open file descriptors.
inline int OpenFdCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace vxtest
