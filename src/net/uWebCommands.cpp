#include "net/uWebCommands.h"

#include <exception>
#include <optional>

#include "platform/uRound.h"

namespace vx {

namespace {

const QString kNoText = QStringLiteral("---");

bool Starts(const QString& command, QLatin1String word) { return command.startsWith(word, Qt::CaseInsensitive); }

// The field addressed by the command's last character: its digit, 0 when it is not one.
int FieldDigit(const QString& command) {
  const QChar c = command.isEmpty() ? QChar() : command.back();
  return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0;
}

// The command: the path without its "/" and without a following "js/". A query never belongs
// to it.
QString ExtractCommand(std::string_view target) {
  if (const auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  if (!target.empty()) target.remove_prefix(1);
  QString command = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
  if (Starts(command, QLatin1String("js/"))) command.remove(0, 3);
  return command;
}

// The volume of a free ABSVOL command: its 8th and 9th characters as a whole number (the 7th,
// the sign, is skipped: ABSVOL-25 gives 25). None when they do not form one (too short, or not
// a number).
std::optional<int> AbsVolValue(const QString& command) {
  const QString digits = command.mid(7, 2);
  bool ok = false;
  const int v = digits.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

QString Reply(const QString& command, IWebCommandHost& host) {
  const std::shared_ptr<const TWebStatus> snap = host.Status();
  const TWebStatus& s = *snap;
  QString reply;
  bool handled = true;

  if (Starts(command, QLatin1String("GETWERT"))) {
    const int d = FieldDigit(command);
    reply = d <= 7 ? s.feldWert[static_cast<std::size_t>(d)] : QStringLiteral("Invalid Wert Request: %1").arg(d);
  } else if (Starts(command, QLatin1String("GETLABEL"))) {
    const int d = FieldDigit(command);
    reply = d <= 7 ? s.feldLabel[static_cast<std::size_t>(d)] : QStringLiteral("Invalid Label Request: %1").arg(d);
  } else if (HandleAbsVolCommand(command, s, host)) {
  } else if (Starts(command, QLatin1String("STARTPINK"))) {
    if (s.statusMessung == 1) {
      host.PostToMain(18, 1);
      host.PostToMain(45, 7);
    }
  } else if (Starts(command, QLatin1String("STOPPINK"))) {
    if (s.statusMessung == 4) {
      host.PostToMain(18, 0);
      host.PostToMain(45, 7);
    }
  } else if (Starts(command, QLatin1String("PEAKRESET"))) {
    if (s.statusMessung == 1 || s.statusMessung == 4) host.PeakReset();
  } else if (Starts(command, QLatin1String("GETHEADER"))) {
    reply = s.veranstaltung;
  } else if (command.compare(QLatin1String("GETSTATUS"), Qt::CaseInsensitive) == 0) {
    reply = WebStatusBlock(s);
  } else {
    handled = false;
  }
  if (handled) return reply;

  // The calibration wizard's buttons; these do not end the search.
  struct TButton {
    QLatin1String word;
    int code;
    int arg;
  };
  static const TButton kKal[] = {
      {QLatin1String("KALNEXT"), 267, 0}, {QLatin1String("KALCANCEL"), 262, 0}, {QLatin1String("KALREPEAT"), 263, 0}};
  if (s.kal && s.kal->ipEnabled)
    for (const TButton& b : kKal)
      if (Starts(command, b.word)) {
        host.PostToKal(b.code, b.arg);
        break;
      }

  // The correction wizard's buttons, tested in this order.
  if (!s.korr.open || !s.korr.ipEnabled) return reply;
  static const TButton kKorr[] = {{QLatin1String("KORNEXT"), 303, 1},  {QLatin1String("KORCANCEL"), 305, 0},
                                  {QLatin1String("KORVPLUS"), 306, 1}, {QLatin1String("KORVMINUS"), 306, 0},
                                  {QLatin1String("INOISEON"), 307, 1}, {QLatin1String("INOISEOFF"), 307, 0},
                                  {QLatin1String("KORREPEAT"), 302, 0}};
  for (const TButton& b : kKorr)
    if (Starts(command, b.word)) {
      host.PostToKorr(b.code, b.arg);
      return reply;
    }
  // The free volume; one that is no number is not sent.
  if (Starts(command, QLatin1String("ABSVOL")))
    if (const std::optional<int> v = AbsVolValue(command)) host.PostToKorr(306, *v);
  return reply;
}

}  // namespace

bool HandleAbsVolCommand(const QString& command, const TWebStatus& status, IWebCommandHost& host) {
  static const QLatin1String kWords[] = {QLatin1String("ABSVOL10"), QLatin1String("ABSVOL20"),
                                         QLatin1String("ABSVOL30"), QLatin1String("ABSVOL40"),
                                         QLatin1String("ABSVOL50")};
  for (int i = 0; i < 5; ++i) {
    if (!Starts(command, kWords[i])) continue;
    if (status.korr.open) host.PostToKorr(19, -10 * (i + 1));
    return true;
  }
  return false;
}

QString WebStatusBlock(const TWebStatus& s) {
  QString t;
  t.reserve(160);
  const QLatin1Char sep(';');
  for (std::uint32_t v : s.statusWert) t += QString::number(v) + sep;
  t += QString::number(s.statusMessung) + sep;
  for (std::uint32_t v : s.statusColor) t += QString::number(v) + sep;
  for (std::uint32_t v : s.statusLabel) t += QString::number(v) + sep;
  t += QString::number(s.numBlocks) + sep;
  t += QString::number(s.statusInfo);
  if (s.statusMessung == 3) {
    t += sep + QString::number(s.kalStatus);
    if (s.kal) {
      const TKalWebSnapshot& k = *s.kal;
      t += sep + QString::number(Round(k.crest * 10.0));
      t += sep + QString::number(Trunc(k.maxDb));
      t += sep + QString::number(k.proz);
      t += sep + QString::number(k.micId);
      if (s.kalStatus == 4) t += sep + k.infoText;
    } else if (s.calLogPresent) {
      t += sep + QString::number(Round(s.calLogAverage));
      t += sep + QString::number(s.warnPeak);
      t += sep + QString::number(s.werteAnzahl);
      t += sep + QString::number(Round(s.offDif * 100.0));
    }
  }
  if (s.statusMessung == 5 && s.korr.open && s.korr.useIp) t += sep + s.korr.webString;
  return QString::number(t.size()) + sep + t;
}

std::string HandleWebCommand(std::string_view target, IWebCommandHost& host) {
  QString reply;
  try {
    reply = Reply(ExtractCommand(target), host);
  } catch (...) {
    // A value that cannot be converted (or anything else that fails) gives the answer of no text.
    reply.clear();
  }
  if (reply.isEmpty()) reply = kNoText;
  return reply.toStdString();
}

}  // namespace vx
