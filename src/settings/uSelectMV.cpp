/*
 * Keeps the selection list of measurement definitions, lays out and draws the summary of one
 * definition, and imports a definition file into the user preset folder. The summary works in two
 * stages: a plan first fixes every text with its position, colour and weight, and drawing then
 * only follows the plan. The import talks to the user through the host interface, copies the file
 * unless it is already in place, and then has the handler rescan, refills the list and selects the
 * imported file. List items carry handler ids, which are positions in the handler's presets, so
 * the list has to be filled again after a rescan.
 */
#include "settings/uSelectMV.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVxDrawCommon.h"
#include "platform/uAtomicFile.h"
#include "platform/uBitmap32.h"
#include "platform/uRound.h"

namespace vx {

namespace {
constexpr int kAskLeft = 2;
// At a name clash this answer keeps the name and replaces the existing file.
constexpr int kAskCentre = 8;
// Goes on with the import at the confirmation, and asks for another file name at a name clash.
constexpr int kAskRight = 4;
constexpr TColor kRed = 0x0000FF;  // RGB 255, 0, 0 as a window colour

// Every language other than English is treated as German.
int UiLang() { return GetUiLanguage() == kLangEnglish ? kLangEnglish : kLangGerman; }

QString Description(const TVXPreset& p) { return GetUiLanguage() == kLangEnglish ? p.InfoE : p.InfoD; }

QString LimitText(const TPresetMessung& e, int naKoS) {
  // Clamped to 0 to 2 decimals, with the width growing along: 1 gives width 4 and one decimal,
  // while a stored 5 counts as 2.
  const int d = std::clamp(naKoS, 0, 2);
  return FormatFixed(e.Rot, d + 3, d);
}

QString SameFile(const QString& a, const QString& b) {
  // The canonical path resolves links and is empty for a file that does not exist, so two missing
  // files never count as the same.
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath() ? ca : QString();
}
}  // namespace

// ---- The list ----

void TSelectMVList::Fill(const TVXPresetHandler& handler, std::int32_t lastPresetId) {
  items_.clear();
  const int lang = UiLang();
  for (std::int32_t i = 0; i < handler.GetPresetCount(); ++i) items_.push_back({handler.GetPresetText(i, lang), i});
  items_.push_back({GetUiTextByLang(826, lang), kPresetUser});
  index_ = 0;
  for (int i = 0; i < int(items_.size()); ++i)
    if (items_[i].id == lastPresetId) {
      index_ = i;
      break;
    }
}

std::int32_t TSelectMVList::GetPresetId() const { return index_ >= 0 ? items_[index_].id : -1; }

// The first match wins, regardless of case. Without a match the selection stays as it was.
void TSelectMVList::SetCurrentPresetByName(const QString& name) {
  for (int i = 0; i < int(items_.size()); ++i)
    if (items_[i].text.compare(name, Qt::CaseInsensitive) == 0) {
      index_ = i;
      return;
    }
}

bool TSelectMVList::SelectByFile(const TVXPresetHandler& handler, const QString& fn) {
  for (int i = 0; i < int(items_.size()); ++i) {
    const std::int32_t id = items_[i].id;
    // Skips ids that are no position in the handler's current presets, so that GetPreset is not
    // asked for one of those.
    if (id < 0 || id >= handler.GetPresetCount()) continue;
    const QString f = handler.GetPreset(id).fn;
    // The plain name comparison comes first and needs no file access; the second test also matches
    // different spellings of one path.
    if (f == fn || !SameFile(f, fn).isEmpty()) {
      index_ = i;
      return true;
    }
  }
  return false;
}

// ---- The summary ----

const TSummaryText* TSummaryPlan::Find(const QString& start) const {
  for (const TSummaryText& t : texts)
    if (t.text.startsWith(start)) return &t;
  return nullptr;
}

int SelectMVAgeYears(TDateTime lastModDate, TDateTime now) {
  // Written as a negated comparison so that NaN also gives 0. A date in the future gives no age
  // either.
  if (!(lastModDate > 10.0) || !std::isfinite(now) || now < lastModDate) return 0;
  const double years = std::floor((now - lastModDate) / 365.25);
  // The warning starts at three full years: 1095 days give 2 and so 0, 1096 days give 3. The upper
  // bound keeps the conversion to int in range.
  return years > 2.0 && years < 100000.0 ? int(years) : 0;
}

TSummaryPlan SelectMVSummaryPlan(const TVXPresetHandler& handler, const TVXPreset& p, TDateTime now, double scale,
                                 int width, int height) {
  TSummaryPlan plan;
  plan.background = ColPanel;
  plan.fontHeight = Round32(-13 * scale);
  // Nothing is drawn on this small bitmap; it only supplies text sizes in the font that
  // DrawSummaryPlan uses.
  TBitmap32 measure(4, 4);
  measure.Font.Name = QStringLiteral("VERDANA");
  measure.Font.Height = plan.fontHeight;
  // Texts are placed by line number only; the pixel position y follows at the end, once all lines
  // are known.
  auto add = [&](const QString& text, int x, int line, bool bold, TColor color) {
    plan.texts.push_back({text, x, 0, line, bold, color, false, {}});
  };
  // 1. The age warning, one line above everything else.
  int offset = 0;
  if (const int years = SelectMVAgeYears(p.lastModDate, now); years > 0) {
    add(GetUiText(1157).replace(QStringLiteral("%d"), QString::number(years)), 0, 0, true, kRed);
    offset = 1;
  }
  // 2-3. The headers: "Limits" over the monitored entries, "For Information only" over the
  // others. Without a monitored entry only the second one is shown (both would share a line).
  int m = 0;
  for (const TPresetMessung& e : p.messungen) m += e.Status == 2 ? 1 : 0;
  const QString limits = GetUiText(m == 1 ? 820 : 821) + QLatin1Char(':');
  const QString info = GetUiText(824) + QLatin1Char(':');
  measure.Font.Bold = false;
  plan.lineHeight = Round32(measure.TextHeight(limits) * 1.3);
  int w = 0;
  if (m > 0) {
    add(limits, 0, offset + 2, false, ColText);
    w = std::max(w, measure.TextWidth(limits));
  }
  if (m < 3) {
    add(info, 0, offset + 2 + 3 * m, false, ColText);
    w = std::max(w, measure.TextWidth(info));
  }
  // The entries start to the right of the wider header shown, with a gap that grows with the
  // scale.
  const int x = w + Round32(20 * scale);
  // 4. The regulation's name.
  add(p.vor, x, offset, true, ColText);
  // 5-6. Monitored entries in bold, then the entries for information.
  int line = offset + 2;
  // Monitored entries have to come first to match the header lines computed above. An entry with
  // any other status is left out and takes no lines.
  for (const int status : {2, 1}) {
    for (int i = 0; i < 3; ++i) {
      const TPresetMessung& e = p.messungen[i];
      if (e.Status != status) continue;
      add(handler.GetInfo(p, i), x, line, status == 2, ColText);
      add(LimitText(e, p.naKoS) + DbUnitText(e.Filter), x, line + 1, status == 2, ColText);
      line += 3;
    }
  }
  for (TSummaryText& t : plan.texts) t.y = t.line * plan.lineHeight;
  // 7. The closing advice, wrapped in the rest of the box.
  TSummaryText advice{GetUiText(825), 0, line * plan.lineHeight, line, true, kRed, true, {}};
  // The bottom edge is never above the top, even if the entries already reach below the given
  // height.
  advice.box = {0, advice.y, width, std::max(height, advice.y)};
  plan.texts.push_back(advice);
  return plan;
}

void DrawSummaryPlan(TBitmap32& b, const TSummaryPlan& plan) {
  b.Clear(Color32(plan.background));
  // Font name and height must be those used for measuring in the plan, or line height and header
  // width no longer fit.
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = plan.fontHeight;
  for (const TSummaryText& t : plan.texts) {
    b.Font.Bold = t.bold;
    b.Font.Color = t.color;
    if (t.wrapped)
      b.TextRect(t.box, tfWordBreak, t.text);
    else
      b.Textout(t.x, t.y, t.text);
  }
}

// ---- The import ----

QString ImportConfirmText(const TVXPreset& d) {
  const QString nl = QStringLiteral("\r\n");
  QString t = Description(d) + QStringLiteral(" (") + FormatDateProgram(d.lastModDate) + QLatin1Char(')');
  t += nl + nl + GetUiText(402) + QLatin1Char(':');
  int monitored = 0;
  for (int i = 0; i < 3; ++i) {
    const TPresetMessung& e = d.messungen[i];
    if (e.Status != 2) continue;
    ++monitored;
    t += nl + MeasurementDefinitionText(e) + QLatin1Char(' ') + LimitText(e, d.naKoS) + QStringLiteral(" dB");
    // Only the first entry gets this addition, and only for a positive period; moving periods are
    // stored as negative values.
    if (i == 0 && e.Dauer > 0) t += QLatin1Char(' ') + GetUiText(121);
  }
  if (monitored < 3) {
    t += nl + nl + GetUiText(819);
    for (const TPresetMessung& e : d.messungen)
      if (e.Status == 1) t += nl + MeasurementDefinitionText(e);
  }
  return t;
}

// Judges the name without its extension, which the import appends. Path separators and ".." are
// refused so that the target stays in the preset folder; this also rules out a name like "a..b".
bool IsAcceptableImportName(const QString& name) {
  const QString n = name.trimmed();
  return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) &&
         !n.contains(QStringLiteral("..")) && !n.contains(QChar(0));
}

namespace {
// Copies source to target in one step (temporary file beside the target, synced, renamed).
bool CopyInOneStep(const QString& source, const QString& target, QString& error) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    error = in.errorString();
    return false;
  }
  const QByteArray data = in.readAll();
  // readAll returns what it got before an error, so without this test a truncated file could be
  // written.
  if (in.error() != QFileDevice::NoError) {
    error = in.errorString();
    return false;
  }
  // Cleared so that a failure does not report a code left from an earlier call. If the write sets
  // none, EIO stands in.
  errno = 0;
  if (!AtomicWriteFile(target, data, false)) {
    error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
  }
  return true;
}

QString FailedText(const QString& file, const QString& why) {
  // Both values are put in by one arg call, so a "%2" inside the file name is not taken for a
  // placeholder.
  return UiLang() == kLangGerman ? QStringLiteral("Die Datei %1 konnte nicht importiert werden:\r\n%2").arg(file, why)
                                 : QStringLiteral("The file %1 could not be imported:\r\n%2").arg(file, why);
}

QString InvalidNameText() {
  return UiLang() == kLangGerman
             ? QStringLiteral("Der Name darf nicht leer sein und weder \"/\" noch \"..\" enthalten.")
             : QStringLiteral("The name must not be empty nor contain \"/\" or \"..\".");
}
}  // namespace

// Leaving early by any cancel returns the untouched result before anything is written, rescanned
// or refilled.
TImportResult SelectMVImport(TVXPresetHandler& handler, TSelectMVList& list, ISelectMVImportHost& host,
                             std::int32_t lastPresetId) {
  TImportResult r;
  // 1. The file.
  const QString filter = GetUiText(840) + QLatin1Char('|') + GetUiText(844);
  const QString chosen = host.ChooseFile(handler.GetPresetDir(), GetUiText(845), filter);
  if (chosen.isEmpty()) return r;
  // 2-4. What it holds, and the confirmation.
  const TVXPreset d = handler.LoadPreset(chosen);
  if (host.Ask(ImportConfirmText(d), GetUiText(845), GetUiText(403), QString(), GetUiText(1158)) != kAskRight) return r;
  // 5. The name in the user preset folder.
  const QFileInfo chosenInfo(chosen);
  const QString folder = handler.GetPresetDir();
  QString target = QDir(folder).filePath(chosenInfo.fileName());
  bool copy = true;
  // Runs again after each new name, so a name that also exists leads to the same question instead
  // of an unasked replacement.
  while (QFileInfo::exists(target)) {
    const QString name = QFileInfo(target).fileName();
    const int a = host.Ask(GetUiText(782).replace(QStringLiteral("%s"), name), GetUiText(845), GetUiText(403),
                           GetUiText(1123), GetUiText(1159));
    if (a == kAskCentre) {
      // Replace: a file that already is the target stays as it is (copying it onto itself
      // would lose it).
      if (!SameFile(chosen, target).isEmpty()) copy = false;
      break;
    }
    if (a != kAskRight) return r;
    // Change file name: asked until the name is acceptable; Cancel ends the import.
    QString prompt = GetUiText(1159);
    // Only the last extension is removed, and the chosen file's last extension is added again
    // below: "a.b.vup" proposes "a.b" and gives "a.b.vup" if left unchanged.
    QString proposal = QFileInfo(target).completeBaseName();
    for (;;) {
      const std::optional<QString> entered = host.InputName(GetUiText(1159), prompt, proposal);
      if (!entered) return r;
      if (IsAcceptableImportName(*entered)) {
        target = QDir(folder).filePath(entered->trimmed() + QLatin1Char('.') + chosenInfo.suffix());
        break;
      }
      prompt = GetUiText(1159) + QStringLiteral("\n") + InvalidNameText();
      // The refused name is offered again, so the user can correct it instead of starting over.
      proposal = *entered;
    }
  }
  r.target = target;
  if (copy) {
    if (!QDir().mkpath(folder) || !CopyInOneStep(chosen, target, r.error)) {
      // An empty error here means the folder could not be created, as the copy is then not tried
      // and sets no text.
      if (r.error.isEmpty()) r.error = QStringLiteral("no folder %1").arg(folder);
      r.kind = TImportResult::Failed;
      host.Tell(FailedText(chosenInfo.fileName(), r.error), GetUiText(845));
    } else {
      r.kind = TImportResult::Copied;
    }
  } else {
    r.kind = TImportResult::AlreadyThere;
  }
  // 6. The folder anew, the list after it, the imported file selected.
  handler.ScanForData();
  // The order matters: Fill needs the rescanned presets and resets the selection to lastPresetId,
  // so the imported file can only be selected afterwards. After a failed copy lastPresetId stays
  // selected if the list has it.
  list.Fill(handler, lastPresetId);
  if (r.kind != TImportResult::Failed) list.SelectByFile(handler, target);
  return r;
}

}  // namespace vx
