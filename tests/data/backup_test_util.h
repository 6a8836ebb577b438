#pragma once
// Helpers of the backup and export tests: running the Python scripts beside the tests and
// building the JSON descriptions they read.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "support/TestFiles.h"

namespace vxtest {

// Runs python3 on a script of tests/data with the arguments; returns its standard output. A
// failed run fails the test and returns an empty array.
inline QByteArray RunPython(const QString& script, const QStringList& args) {
  const TPythonRun r = RunPythonScript(QStringLiteral("data/") + script, args);
  if (r.exitCode != 0) {
    ADD_FAILURE() << script.toStdString() << " failed: " << r.err.toStdString();
    return {};
  }
  return r.out;
}

inline QJsonObject RunPythonJson(const QString& script, const QStringList& args) {
  return QJsonDocument::fromJson(RunPython(script, args)).object();
}

inline void WriteJson(const QString& path, const QJsonObject& o) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QJsonDocument(o).toJson());
}

}  // namespace vxtest
