/*
 * Builds the parameter information and the about texts as plain strings, from catalogue texts
 * picked by number and from the values handed in. MakeParameterInfoText appends block after block
 * to one string in a fixed order, and the blocks write their own line breaks, so moving or
 * dropping one shifts the blank lines around it. Nothing is kept between calls, and a null daten
 * only shortens the text.
 */
#include "mainwindow/uParamInfo.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "data/uDaten.h"

namespace vx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Keeps trailing zeros and uses a point in every locale: 85 with one decimal gives 85.0.
QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

QString InfoDateTimeText(TDateTime t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s));
  return DateLocale().toString(dt, QLocale::ShortFormat);
}

QString MakeParameterInfoText(const TParamInfoInput& in) {
  // The caller's formatter wins; without one the locale's format is used, so all times in the text
  // look alike.
  const auto when = [&](TDateTime t) { return in.dateTimeText ? in.dateTimeText(t) : InfoDateTimeText(t); };
  QString text;
  // 2. Battery operation first.
  if (in.isAkku) text += GetUiText(1183) + kCrLf + GetUiText(1184) + kCrLf + kCrLf;
  // 3. The definition in force.
  text += GetUiText(161) + QStringLiteral(": ") + in.presetText + kCrLf;
  // 4. Every monitored entry.
  for (int i = 0; i < 3; ++i) {
    const TPresetMessung& e = in.preset.messungen[static_cast<std::size_t>(i)];
    if (e.Status != 2) continue;
    // The line before entry 0 has already ended with a break, so one more leaves a blank line. An
    // entry's own last line has no break, so an entry following it needs two.
    text += i == 0 ? kCrLf : kCrLf + kCrLf;
    text += i == 2 ? LevelDefinitionText(e) : LeqDefinitionText(e, true, in.lang);
    text += kCrLf + GetUiText(163) + Fixed(e.Rot, 1) + QStringLiteral(" dB");
    text += kCrLf + GetUiText(164) + Fixed(e.Gelb, 1) + QStringLiteral(" dB");
    if (in.daten && in.daten->GetKorrTime(e.Filter) > 0)
      text += kCrLf + GetUiText(115) + Fixed(in.daten->GetKorr(e.Filter), 2) + QStringLiteral(" dB");
  }
  // 5.
  text += kCrLf;
  // 6. The calibration.
  text += kCrLf;
  if (!in.daten || !(in.daten->GetCalTime() > 0)) {
    text += GetUiText(170);
  } else {
    text += GetUiText(165) + when(in.daten->GetCalTime()) + kCrLf + GetUiText(166);
    // A path outside 0 to 2, such as the default -1, adds nothing after text 166.
    switch (in.kalIOMode) {
      case 0: text += in.kalIODev + GetUiText(in.kalIOIn == 0 ? 168 : 169); break;
      case 1: text += in.asioKanalLabel + GetUiText(167); break;
      case 2: text += GetUiText(851); break;
      default: break;
    }
  }
  // 7. The reference microphone.
  text += kCrLf;
  // Stays 0 without daten, so the two bit tests on it below never reach a null pointer.
  const std::int32_t copyMode = in.daten ? in.daten->GetCopyMode() : 0;
  if (in.daten && in.daten->GetVMicCalDate() > 1) text += GetUiText(171) + when(in.daten->GetVMicCalDate());
  if (copyMode & 1) text += kCrLf + GetUiText(172) + in.daten->GetCopyKalFrom() + QStringLiteral(")");
  // 8. The corrections of A, C and Z.
  text += kCrLf;
  // Serves twice: it puts a break between correction lines but not before the first, and it
  // decides whether text 174 closes the block.
  bool anyCorrection = false;
  if (in.daten) {
    const TFilterStatus fs = in.daten->GetFilterStatus();
    const struct {
      int id;
      bool used;
      const char* label;
    } filters[] = {{1, fs.useA, " A: "}, {2, fs.useC, " C: "}, {4, fs.useF, " Z: "}};
    for (const auto& f : filters) {
      // With A and Z in use and dated but C unused, two lines appear, A and Z.
      if (!f.used || !(in.daten->GetKorrTime(f.id) > 1)) continue;
      if (anyCorrection) text += kCrLf;
      text += GetUiText(173) + QString::fromLatin1(f.label) + when(in.daten->GetKorrTime(f.id));
      anyCorrection = true;
    }
  }
  if (copyMode & 2)
    text += kCrLf + GetUiText(172) + QFileInfo(in.daten->GetCopyKorFrom()).fileName() + QStringLiteral(")");
  if (!anyCorrection) text += kCrLf + GetUiText(174);
  // 9. Audio clips of limit violations.
  if (in.recRecordP) {
    text += kCrLf + kCrLf + GetUiText(881);
    const struct {
      int id;
      std::int32_t seconds;
    } rec[] = {{883, in.recVor}, {884, in.recNach}, {885, in.recMax}};
    for (const auto& r : rec)
      text += kCrLf + GetUiText(r.id) + QStringLiteral(": ") + QString::number(r.seconds) + QStringLiteral(" s");
  }
  return text;
}

QString MakeAboutText(bool isAkku) {
  QString text = GetUiText(95) + ArtNetTrademarkText() + kCrLf + kCrLf;
  if (isAkku) text += kCrLf + GetUiText(1183) + kCrLf + GetUiText(1184);
  return text;
}

QString MakeAboutHeader(const QString& versionText) { return GetUiText(101) + QStringLiteral(" ") + versionText; }

}  // namespace vx
