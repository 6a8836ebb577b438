#pragma once
// olad as a real receiving Art-Net node of a test, inside the test's own network namespace.
//
// olad only starts its Art-Net plugin on an interface that is not loopback, so the namespace
// gets a veth pair: the node's side carries a TEST-NET address whose broadcast address is set to
// the loopback address the program binds. The node's poll answers, sent to "its broadcast
// address", thus arrive at the program's socket on lo, and the node's wildcard socket receives
// the program's unicast ArtDmx sent to any other loopback address. Only the Art-Net plugin runs, from a
// private configuration folder, as the unprivileged user "nobody" (olad refuses root). Started
// by the test and stopped by its process id.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>

#include "support/NetNamespace.h"

namespace vx::test {

class OlaNode {
 public:
  static constexpr const char* kNodeIp = "192.0.2.1";
  // The node's Art-Net net and sub-net (its ports take the universe from their patch).
  explicit OlaNode(int net = 0, int subNet = 0) : net_(net), subNet_(subNet) {}
  static constexpr std::uint32_t kProgramBind = 0x7F000002;  // 127.0.0.2

  // The veth pair whose node side "broadcasts" to programBind (127.0.0.2 is added to lo); call
  // inside the test's namespace.
  static bool MakeInterfaces(QString* why, const QString& programBind = QStringLiteral("127.0.0.2")) {
    QList<QStringList> steps{{"link", "add", "vxola", "type", "veth", "peer", "name", "vxolb"},
                             {"addr", "add", "192.0.2.1/24", "broadcast", programBind, "dev", "vxola"},
                             {"link", "set", "vxola", "up"},
                             {"link", "set", "vxolb", "up"}};
    if (programBind == QStringLiteral("127.0.0.2")) steps.prepend({"addr", "add", "127.0.0.2/8", "dev", "lo"});
    for (const QStringList& s : steps) {
      QString out;
      if (RunTool(QStringLiteral("ip"), s, &out) != 0) {
        if (why) *why = QStringLiteral("ip %1: %2").arg(s.join(' '), out);
        return false;
      }
    }
    return true;
  }

  // True once the node's Art-Net device exists; its device number is then known.
  bool Start() {
    if (!dir_.isValid()) return false;
    const QStringList off{"dummy",   "e131",    "espnet",           "ftdidmx", "gpio",     "karate",   "kinet",
                          "milinst", "opendmx", "openpixelcontrol", "osc",     "pathport", "renard",   "sandnet",
                          "shownet", "spi",     "stageprofi",       "uartdmx", "usbdmx",   "usbserial"};
    for (const QString& p : off) Write(QStringLiteral("ola-%1.conf").arg(p), "enabled = false\n");
    Write(QStringLiteral("ola-artnet.conf"),
          QStringLiteral("enabled = true\nip = vxola\nnet = %1\nsubnet = %2\noutput_ports = 4\n"
                         "long_name = OLA - ArtNet node\nshort_name = OLA - ArtNet node\n")
              .arg(net_)
              .arg(subNet_)
              .toUtf8()
              .constData());
    const QByteArray path = QFile::encodeName(dir_.path());
    if (::chown(path.constData(), 65534, 65534) != 0) return false;
    for (const QString& f : QDir(dir_.path()).entryList(QDir::Files))
      if (::chown(QFile::encodeName(dir_.filePath(f)).constData(), 65534, 65534) != 0) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir_.path());
    p_.setProcessEnvironment(env);
    p_.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv executes olad in its own process: the process id is olad's.
    p_.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", "olad", "-c", dir_.path(),
                                         "--no-http", "--no-register-with-dns-sd", "-l", "3"});
    if (!p_.waitForStarted(5000)) return false;
    static const QRegularExpression dev(QStringLiteral("Device (\\d+): ArtNet"));
    for (int i = 0; i < 100; ++i) {
      QString out;
      if (RunTool(QStringLiteral("ola_dev_info"), {}, &out) == 0) {
        const QRegularExpressionMatch m = dev.match(out);
        if (m.hasMatch()) {
          device_ = m.captured(1).toInt();
          return true;
        }
      }
      if (p_.state() == QProcess::NotRunning) return false;
      QThread::msleep(100);
    }
    return false;
  }
  int Device() const { return device_; }
  // Patches the node's Art-Net port 0 (the ArtDmx it receives) to an OLA universe; OLA then
  // listens on the Art-Net universe with that number's low four bits.
  bool PatchInput(int universe) {
    return RunTool(QStringLiteral("ola_patch"),
                   {"-d", QString::number(device_), "-p", "0", "-i", "-u", QString::number(universe)}) == 0;
  }
  QString Log() { return QString::fromLocal8Bit(p_.readAll()); }
  void Stop() { StopByPid(p_); }
  ~OlaNode() { Stop(); }

 private:
  void Write(const QString& name, const char* text) {
    QFile f(dir_.filePath(name));
    if (f.open(QIODevice::WriteOnly)) f.write(text);
  }
  int net_ = 0, subNet_ = 0;
  QTemporaryDir dir_;
  QProcess p_;
  int device_ = 0;
};

// ola_recorder writing every frame OLA's universe receives, until stopped by its process id.
class OlaRecorder {
 public:
  bool Start(int universe) {
    file_ = dir_.filePath(QStringLiteral("show.txt"));
    p_.setProcessChannelMode(QProcess::MergedChannels);
    p_.start(QStringLiteral("ola_recorder"), {"-r", file_, "-u", QString::number(universe), "--duration", "120"});
    if (!p_.waitForStarted(5000)) return false;
    // It prints its prompt once it is registered for the universe.
    for (int i = 0; i < 100 && !p_.readAllStandardOutput().contains("Recording"); ++i) p_.waitForReadyRead(100);
    return p_.state() == QProcess::Running;
  }
  // Ends the recording (it saves on SIGINT) and returns the frames: 512 values each.
  QList<QByteArray> Stop() {
    QList<QByteArray> frames;
    End();
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly)) return frames;
    // "OLA Show", then per frame a line "<universe> v1,v2,..." and a line with the pause in ms.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int l = 1; l < lines.size(); ++l) {
      const QByteArray& line = lines[l];
      const int space = line.indexOf(' ');
      if (space < 0) continue;
      QByteArray frame(512, 0);
      const QList<QByteArray> values = line.mid(space + 1).split(',');
      for (int i = 0; i < values.size() && i < 512; ++i) frame[i] = static_cast<char>(values[i].toInt());
      frames << frame;
    }
    return frames;
  }
  ~OlaRecorder() { End(); }

 private:
  void End() { StopByPid(p_, SIGINT); }
  QTemporaryDir dir_;
  QString file_;
  QProcess p_;
};

}  // namespace vx::test
