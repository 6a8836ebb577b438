#pragma once
// A capture of UDP traffic on the loopback interface by dumpcap (started by the test inside its
// own network namespace, stopped by its process id) and its decoding by tshark, so that the
// bytes a test checks are read back by a dissector nobody here wrote.
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

namespace vx::test {

class PacketCapture {
 public:
  // Starts capturing with a capture filter ("udp port 6454"); false when dumpcap did not start.
  bool Start(const QString& filter) {
    file_ = dir_.filePath(QStringLiteral("cap.pcapng"));
    p_.setProcessChannelMode(QProcess::SeparateChannels);
    p_.start(QStringLiteral("dumpcap"),
             {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"), filter, QStringLiteral("-w"), file_});
    if (!p_.waitForStarted(5000)) return false;
    // dumpcap names its file once it captures.
    QByteArray err;
    for (int i = 0; i < 100 && !err.contains("File:"); ++i) {
      p_.waitForReadyRead(100);
      err += p_.readAllStandardError();
    }
    return err.contains("File:");
  }
  // Stops dumpcap by its process id and waits for its end. dumpcap reads the kernel's buffer in
  // blocks: the last packets reach its file only after a block's timeout, so it is given time.
  void Stop() {
    if (p_.state() == QProcess::NotRunning) return;
    ::usleep(1500 * 1000);
    ::kill(static_cast<pid_t>(p_.processId()), SIGINT);
    if (!p_.waitForFinished(5000)) {
      ::kill(static_cast<pid_t>(p_.processId()), SIGKILL);
      p_.waitForFinished(2000);
    }
  }
  ~PacketCapture() { Stop(); }
  // tshark's fields, one row per packet (tab-separated columns), for a display filter.
  QList<QStringList> Fields(const QString& displayFilter, const QStringList& fields) {
    QStringList args{QStringLiteral("-r"), file_,
                     QStringLiteral("-Y"), displayFilter,
                     QStringLiteral("-T"), QStringLiteral("fields"),
                     QStringLiteral("-E"), QStringLiteral("separator=/t")};
    for (const QString& f : fields) args << QStringLiteral("-e") << f;
    QProcess t;
    t.start(QStringLiteral("tshark"), args);
    t.waitForFinished(60000);
    QList<QStringList> rows;
    for (const QByteArray& line : t.readAllStandardOutput().split('\n'))
      if (!line.isEmpty()) rows << QString::fromUtf8(line).split(QLatin1Char('\t'));
    return rows;
  }
  const QString& File() const { return file_; }

 private:
  QTemporaryDir dir_;
  QString file_;
  QProcess p_;
};

}  // namespace vx::test
