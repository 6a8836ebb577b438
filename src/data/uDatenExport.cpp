// Export of a measurement's value records: a delimited table for spreadsheets (SaveAsCSV) and one
// fixed-width line per call for a running text log (WriteToText).
#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTime>

#include <atomic>
#include <cmath>

#include "common/uCp1252.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "platform/uRound.h"

namespace vx {

namespace {

std::atomic<TDaten::TMessageTextHook> gMessageHook{nullptr};

int AskWithMessage(const QString& text, int headerId, int leftId, int centreId, int rightId) {
  const TDaten::TMessageTextHook hook = gMessageHook.load();
  // Without a message window nobody can answer: closed without a choice.
  return hook ? hook(text, headerId, leftId, centreId, rightId) : 1;
}

// A level with one decimal and at most four significant digits. Ties round away from zero, as
// the decimal digits of the value read (85.25 gives 85.3); levels lie far below 1000 dB, larger
// values lose their decimal.
QString LevelText(double v, QChar decimalChar) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  QString s;
  if (std::fabs(v) < 999.95) {
    s = QString::number(std::round(v * 10.0) / 10.0, 'f', 1);
  } else {
    s = QString::number(std::round(v), 'f', 0);
  }
  if (s == QLatin1String("-0.0")) s = QStringLiteral("0.0");
  s.replace(QLatin1Char('.'), decimalChar);
  return s;
}

// A field as it goes into the table: quoted when it holds the separator, a quote or a line
// break (two fields could not be told apart otherwise), with each quote doubled.
QString CsvField(const QString& text, QChar separator) {
  if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
      !text.contains(QLatin1Char('\n')))
    return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvLine(const QStringList& fields, QChar separator) {
  QString line;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) line += separator;
    line += CsvField(fields[i], separator);
  }
  return line + QLatin1String("\r\n");
}

// Whole dB, ties to even, with at least three digits behind the sign.
QString WholeDbText(double v) {
  const std::int64_t r = Round(v);
  const QString digits = QString::number(r < 0 ? -r : r).rightJustified(3, QLatin1Char('0'));
  return r < 0 ? QLatin1Char('-') + digits : digits;
}

void RaiseFileError(const QFile& f, const char* what) {
  throw EFileWriteError(std::string(what) + ": " + f.fileName().toStdString() + ": " + f.errorString().toStdString());
}

}  // namespace

void TDaten::SetMessageTextHook(TMessageTextHook hook) { gMessageHook.store(hook); }

int TDaten::SaveAsCSV(const QString& Datei, QChar Trenner, QChar DezimalPunkt, bool UseHeader, bool wLeq, bool wLeqK,
                      bool wPeak) {
  if (QFile::exists(Datei)) {
    const QString body = GetUiText(782).replace(QLatin1String("%s"), Datei);
    if (AskWithMessage(body, 288, 1123, 0, 403) != 2) return 0;
  }
  // the records held (a header-only load leaves the file's count with an empty list)
  const int n = HeldValueCount();
  if (n <= 0) return 0;

  const int lang = GetUiLanguage();
  QString table;
  if (UseHeader) {
    QStringList fields{GetUiText(774), GetUiText(681)};
    if (wPeak) fields << GetPeakLabel();
    if (wLeqK) fields << GetLEQKLabel(lang);
    if (wLeq) fields << GetLEQLabel(lang);
    fields << GetUiText(764);
    table += CsvLine(fields, Trenner);
  }
  const QLocale locale;
  const QString timeFormat = LongTimeFormat(locale);
  for (int i = 0; i < n; ++i) {
    const TSaveIT6 w = GetWert(i);
    QStringList fields{QString(), QString()};  // date and time stay empty for a time that is no date
    if (IsCalendarTime(w.TimeStamp)) {
      int y, mo, d, h, mi, s, ms;
      DecodeDateTime(w.TimeStamp, y, mo, d, h, mi, s, ms);
      fields[0] = locale.toString(QDate(y, mo, d), QLocale::ShortFormat);
      fields[1] = locale.toString(QTime(h, mi, s), timeFormat);
    }
    if (wPeak) fields << LevelText(w.Peak, DezimalPunkt);
    if (wLeqK) fields << LevelText(w.LeqK, DezimalPunkt);
    if (wLeq) fields << LevelText(w.leq, DezimalPunkt);
    fields << QString::number(w.clipCount);
    table += CsvLine(fields, Trenner);
  }

  QFile f(Datei);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) RaiseFileError(f, "Cannot create file");
  const QByteArray bytes = StringToCp1252(table);
  const bool written = f.write(bytes) == bytes.size();
  f.close();
  if (!written || f.error() != QFileDevice::NoError) RaiseFileError(f, "Cannot write file");
  return n;
}

void TDaten::WriteToText(const QString& fn) {
  const int n = HeldValueCount();
  if (n < 1 || n > 100) return;
  const TSaveIT6 w = GetWert(n - 1);
  // A record whose time is no date (a damaged or foreign file) keeps the line's width.
  QString time = QStringLiteral("--:--:--");
  if (IsCalendarTime(w.TimeStamp)) {
    int h, mi, s, ms;
    DecodeTime(w.TimeStamp, h, mi, s, ms);
    time = QStringLiteral("%1:%2:%3")
               .arg(h, 2, 10, QLatin1Char('0'))
               .arg(mi, 2, 10, QLatin1Char('0'))
               .arg(s, 2, 10, QLatin1Char('0'));
  }
  const QString line = QString::number(n).rightJustified(6, QLatin1Char('0')) + QLatin1Char(' ') + time +
                       QLatin1Char(' ') + WholeDbText(w.Peak) + QLatin1Char(' ') + WholeDbText(w.LeqK) +
                       QLatin1Char(' ') + WholeDbText(w.leq) + QLatin1String("\r\n");

  QFile f(fn);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) RaiseFileError(f, "Cannot open file");
  const QByteArray bytes = line.toLatin1();
  const bool written = f.write(bytes) == bytes.size();
  f.close();
  if (!written || f.error() != QFileDevice::NoError) RaiseFileError(f, "Cannot write file");
}

}  // namespace vx
