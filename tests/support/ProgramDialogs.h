#pragma once
// The answers of the real program's command channel that many program tests wait for: the
// dialog that opens, a file chosen in the file dialog, and screenshots of the program's windows in
// the build's screenshot folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace vxtest {

// The class of the next modal dialog that opens (empty when none opens within ms).
inline QString DialogOpens(Program& p, int ms = 15000) {
  return p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN"), ms).section(QLatin1Char(' '), 0, 0);
}

// Types the file's name into the open file dialog and confirms it with Return, as a person does.
inline void ChooseFile(Program& p, const QString& file) {
  Do(p, QStringLiteral("set fileNameEdit ") + file);
  Do(p, QStringLiteral("key fileNameEdit Return"));
}

// The program's windows as the PNG `name` in the build's screenshot folder.
inline void Shot(Program& p, const QString& name) {
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/") + name);
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull()) << name.toStdString();
}

// The program's windows written to the PNG file (an older file of that name removed first) and
// read back; a null image when the program wrote none.
inline QImage ShotImage(Program& p, const QString& file) {
  QFile::remove(file);
  p.Send(QStringLiteral("shot ") + file);
  if (p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull()) {
    ADD_FAILURE() << "no screenshot " << file.toStdString() << "; the program's output:\n"
                  << p.Lines().join('\n').toStdString();
    return QImage();
  }
  return QImage(file);
}

}  // namespace vxtest
