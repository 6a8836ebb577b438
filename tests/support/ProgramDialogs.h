#pragma once
// Two answers of the real program's command channel that many program tests wait for: the
// dialog that opens, and a screenshot of the program's windows in the build's screenshot folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include "support/ProgramRun.h"

namespace vxtest {

// The class of the next modal dialog that opens (empty when none opens within ms).
inline QString DialogOpens(Program& p, int ms = 15000) {
  return p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN"), ms).section(QLatin1Char(' '), 0, 0);
}

// The program's windows as the PNG `name` in the build's screenshot folder.
inline void Shot(Program& p, const QString& name) {
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/") + name);
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull()) << name.toStdString();
}

}  // namespace vxtest
