#pragma once
// What an outside tool (pdftotext, pdfinfo, ...) prints on its standard output.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vx::test {

// Runs program with args and returns its standard output (waits at most a minute).
inline QString ToolOutput(const QString& program, const QStringList& args) {
  QProcess t;
  t.start(program, args);
  t.waitForFinished(60000);
  return QString::fromUtf8(t.readAllStandardOutput());
}

}  // namespace vx::test
