#include "common/uAutoTest.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdio>

namespace vx {

bool AutoTest() { return !qEnvironmentVariableIsEmpty("VEXLO_AUTOTEST"); }

bool AutoTestAnswers() { return AutoTest() && qEnvironmentVariable("VEXLO_AUTOTEST") != QLatin1String("hold"); }

QString AutoTestScreenshotPrefix() { return qEnvironmentVariable("VEXLO_SCREENSHOT"); }

void AutoTestReportTime(const char* tag) {
  if (!AutoTest()) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  std::printf("%s %lld\n", tag, static_cast<long long>(ms.count()));
  std::fflush(stdout);
}

void AutoTestReport(const char* tag, const QString& text) {
  if (!AutoTest()) return;
  std::printf("%s %s\n", tag, text.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace vx
