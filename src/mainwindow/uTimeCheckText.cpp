/*
 * Turns the measured clock offset into one sentence for the user. The unanswered case is settled
 * first, since the offset means nothing then; after that the offset is rounded, and sign and
 * amount choose the wording.
 */
#include "mainwindow/uTimeCheckText.h"

#include <cmath>

#include "common/uMainStrings.h"

namespace vx {

namespace {
constexpr int kTextTimeServerMissing = 1201;
constexpr int kTextTimeMatches = 1211;
}  // namespace

QString TimeComparisonText(const QString& host, bool answered, std::int64_t offsetMs) {
  if (!answered) return GetUiText(kTextTimeServerMissing).replace(QStringLiteral("%s"), host);
  // Whole seconds, rounded half away from zero: 6.6 s and 7.4 s both read 7.
  const std::int64_t seconds = std::llround(static_cast<double>(offsetMs) / 1000.0);
  // Tested after rounding: 499 ms still reads as the same time, while 500 ms gives 1 second and
  // -1400 ms gives 1 second behind.
  if (seconds == 0) return GetUiText(kTextTimeMatches).replace(QStringLiteral("%s"), host);
  const std::int64_t n = seconds < 0 ? -seconds : seconds;
  const bool ahead = seconds > 0;
  if (GetUiLanguage() == kLangGerman) {
    const QString amount = n == 1 ? QStringLiteral("1 Sekunde") : QStringLiteral("%1 Sekunden").arg(n);
    // Both values go into one arg call, so a percent sign with a digit in the host name is not
    // taken for a place marker.
    return ahead ? QStringLiteral("Die Webzeit (%1) geht %2 gegenüber der PC-Zeit vor").arg(host, amount)
                 : QStringLiteral("Die Webzeit (%1) geht %2 gegenüber der PC-Zeit nach").arg(host, amount);
  }
  const QString amount = n == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(n);
  return ahead ? QStringLiteral("Web time (%1) is %2 ahead of the PC time").arg(host, amount)
               : QStringLiteral("Web time (%1) is %2 behind the PC time").arg(host, amount);
}

}  // namespace vx
