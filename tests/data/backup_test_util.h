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

namespace vxtest {

// Runs python3 on a script of tests/data with the arguments; returns its standard output. A
// failed run fails the test and returns an empty array.
inline QByteArray RunPython(const QString& script, const QStringList& args)
{
    // the interpreter itself, found once: a launcher script in front of it can be slow to start
    static const QString py = [] {
        const QString launcher = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (launcher.isEmpty()) return launcher;
        QProcess p;
        p.start(launcher, {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
        p.waitForFinished(60000);
        const QString exe = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        return exe.isEmpty() ? launcher : exe;
    }();
    if (py.isEmpty()) {
        ADD_FAILURE() << "python3 not found";
        return {};
    }
    QProcess p;
    p.start(py, QStringList{QStringLiteral(VEXLO_TEST_DIR "/data/") + script} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << script.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

inline QJsonObject RunPythonJson(const QString& script, const QStringList& args)
{
    return QJsonDocument::fromJson(RunPython(script, args)).object();
}

inline void WriteJson(const QString& path, const QJsonObject& o)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
}

}  // namespace vxtest
