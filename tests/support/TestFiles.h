#pragma once
// Small helpers shared by the tests: bytes from hex, whole-file reads and writes, and running the
// independent Python scripts that sit beside the tests.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vxtest {

inline QByteArray H(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// The whole content of a file; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& b) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(b), b.size());
}

// The Python interpreter itself, found once: a launcher script in front of it can be slow to
// start. Empty when there is none.
inline QString PythonExecutable() {
  static const QString py = [] {
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (launcher.isEmpty()) return launcher;
    QProcess p;
    p.start(launcher, {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
    p.waitForFinished(60000);
    const QString exe = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return exe.isEmpty() ? launcher : exe;
  }();
  return py;
}

// A Python interpreter with numpy and scipy: Debian's own first (it carries the packaged numpy and
// scipy; another python3 on the path may not), then the one python3 names. Empty when neither has them.
inline QString ScipyPython() {
  static const QString found = [] {
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), PythonExecutable()}) {
      if (py.isEmpty() || !QFileInfo::exists(py)) continue;
      QProcess p;
      p.start(py, {QStringLiteral("-c"), QStringLiteral("import scipy.signal, numpy")});
      if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
    }
    return QString();
  }();
  return found;
}

struct TPythonRun {
  int exitCode = -1;  // -1: no interpreter, -2: did not finish in time or crashed
  QByteArray out;
  QString err;
};

// Runs a script of the tests folder (path relative to it, e.g. "data/records_layout.py").
inline TPythonRun RunPythonScript(const QString& script, const QStringList& args, int timeoutMs = 120000) {
  TPythonRun r;
  const QString py = PythonExecutable();
  if (py.isEmpty()) {
    r.err = QStringLiteral("python3 not found");
    return r;
  }
  QProcess p;
  p.start(py, QStringList{QStringLiteral(VEXLO_TEST_DIR "/") + script} + args);
  const bool done = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
  r.out = p.readAllStandardOutput();
  r.err = QString::fromUtf8(p.readAllStandardError());
  r.exitCode = done ? p.exitCode() : -2;
  return r;
}

}  // namespace vxtest
