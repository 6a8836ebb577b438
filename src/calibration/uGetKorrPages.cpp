// The correction wizard's pages apart from the measuring flow: the direct entry of the factors,
// the measurement file they are taken from, the list of the stored locations and the result page.
#include "calibration/uGetKorr.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <tuple>

#include "calibration/uCalLog.h"
#include "calibration/uGetKorrTexts.h"
#include "calibration/uKorrLocation.h"
#include "data/uDaten.h"
#include "platform/uRound.h"

namespace vx {

using namespace getkorr;

// ---------------------------------------------------------------------------------------------
// Direct entry, the measurement file

std::optional<double> ParseKorrEntry(const QString& text, const QLocale& locale) {
  QLocale l(locale);
  // "1.500" in a German notation is no 1500 dB: group separators are refused.
  l.setNumberOptions(l.numberOptions() | QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = l.toDouble(text.trimmed(), &ok);
  // The limits themselves are allowed. The finiteness test is needed for NaN, which would pass the
  // range check since both comparisons are false for it.
  if (!ok || !std::isfinite(v) || v < kKorrEntryMin || v > kKorrEntryMax) return std::nullopt;
  return v;
}

QString KorrDecimalHint(const QLocale& locale) {
  return T(508) + T(locale.decimalPoint() == QStringLiteral(",") ? 510 : 509);
}

bool IsKorrMeasurementFile(const QString& path) {
  const QFileInfo fi(path);
  // The suffix is what follows the last dot, in either case, so both day.1.vxm and DAY.VXM are
  // accepted; a folder or a missing file is not, even with that ending.
  return !path.isEmpty() && fi.isFile() && fi.suffix().compare(QLatin1String("vxm"), Qt::CaseInsensitive) == 0;
}

TKorrFileBox KorrFileBox(const QString& path) {
  TKorrFileBox box;
  if (!IsKorrMeasurementFile(path)) {
    box.text = T(589);
    return box;
  }
  TDaten d;
  // The box reads the header without deciphering. An enciphered file fails this load and is
  // recognised below by LastLoadIssue; ReadKorrFileFactors later opens it with
  // kLoadHeaderDecipher.
  if (d.LoadFromFile(path, kLoadHeaderPlain) == kLoadOk) {
    const QString nl = QStringLiteral("\n");
    QString t =
        d.GetVeranstaltung() + nl + d.GetLocationText() + nl + T(590) + nl + CalDateTimeText(d.GetKorrTime(1)) + nl;
    if (d.GetKorrTime(2) > 0) t += CalDateTimeText(d.GetKorrTime(2)) + nl;
    t += nl + T(591) + nl + d.GetKorrText(1) + nl + nl + T(592) + nl + d.GetKorrText(8);
    box.text = t;
    box.offer = true;
  } else if (d.LastLoadIssue() == TLoadIssue::Enciphered) {
    // Loading asks for the password, so an enciphered file is offered.
    box.text = T(1000);
    box.offer = true;
  } else {
    box.text = T(593) + path;
  }
  return box;
}

TKorrFileFactors ReadKorrFileFactors(const QString& path) {
  TKorrFileFactors f;
  if (!IsKorrMeasurementFile(path)) return f;
  TDaten d;
  const TLoadResult r = d.LoadFromFile(path, kLoadHeaderDecipher);
  if (r != kLoadOk) {
    // ok stays unset for both outcomes; cancelled lets LoadFactorsFromFile show a different text
    // for a cancelled load than for one that failed.
    f.cancelled = r == kLoadCancelled;
    return f;
  }
  f.ok = true;
  f.eOrt = d.GetKorrText(8);
  // The header getters number A, C and Z as 1, 2 and 4; 8 selects the entry read into eOrt and
  // ldE, for which no factor is taken.
  f.klA = d.GetKorr(1);
  f.klC = d.GetKorr(2);
  f.klZ = d.GetKorr(4);
  f.korrArt = d.GetKorrArt();
  f.vKorrDate = d.GetVMicCalDate();
  f.ldA = d.GetKorrTime(1);
  f.ldC = d.GetKorrTime(2);
  f.ldZ = d.GetKorrTime(4);
  f.ldE = d.GetKorrTime(8);
  f.ktA = d.GetKorrText(1);
  f.ktC = d.GetKorrText(2);
  f.ktZ = d.GetKorrText(4);
  return f;
}

void TaKorr::FileSelectionChanged(const QString& path) {
  fileSelected = path;
  const TKorrFileBox box = KorrFileBox(path);
  fileInfoText = box.text;
  // The right button follows the selection in state 14 alone; in other states only the file and
  // its text change, and the button stays as that step set it.
  if (cIndex == 14) rightShown = box.offer;
  Changed();
}

QString TaKorr::FileBottomLine() const {
  return IsKorrMeasurementFile(fileSelected) ? QDir::toNativeSeparators(fileSelected) : QStringLiteral("---");
}

bool TaKorr::LoadFactorsFromFile() {
  const TKorrFileFactors f = ReadKorrFileFactors(loadFileName);
  if (!f.ok) {
    // The file box says why; the previous factors stay.
    fileInfoText = f.cancelled ? T(1000) : T(593) + loadFileName;
    return false;
  }
  // The file's location, factors, method and dates, taken whole.
  std::tie(eOrtText, klA, klC, klZ, KorrModeLoad, VKorrDate, ldA, ldC, ldZ, ldE, ktA, ktC, ktZ) =
      std::tie(f.eOrt, f.klA, f.klC, f.klZ, f.korrArt, f.vKorrDate, f.ldA, f.ldC, f.ldZ, f.ldE, f.ktA, f.ktC, f.ktZ);
  fileLoaded = true;
  // Reached only after a good load. The factors now come from the file, so the locations stored
  // before are dropped; a failed load leaves them.
  if (TKorrLocation* loc = host_.Locations()) loc->Clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Location list

void TaKorr::BuildLocList() {
  aLocListInfo.clear();
  TKorrLocation* loc = host_.Locations();
  if (!loc || loc->GetLocCount() == 0) return;
  const int a = loc->GetIdKFA(), c = loc->GetIdKFC(), z = loc->GetIdKFZ();
  const int n = loc->GetNumDifLoc();
  // One row per different location, in the order A, C, Z. With n = 2 the second is whichever of C
  // and Z differs from A: ids 2, 2, 5 give the rows 2 and 5, and ids 2, 5, 5 do so too.
  std::vector<int> ids{a};
  if (n >= 2) ids.push_back(c != a ? c : z);
  if (n >= 3) ids.push_back(z);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    TLocInfo r;
    r.showPos = static_cast<int>(i);
    r.locPos = ids[i];
    // Bits 1, 2 and 4 mark A, C and Z: ids 2, 2, 5 give 3 for the first row and 4 for the second;
    // one location for all three gives 7.
    r.pattern = (ids[i] == a ? 1 : 0) | (ids[i] == c ? 2 : 0) | (ids[i] == z ? 4 : 0);
    aLocListInfo.push_back(r);
  }
}

int TaKorr::LayoutLocList(int w, int top, int th) {
  // With w = 1000, top = 0 and th = 20 the margin is 20, the first row starts at 32 and is 48
  // high, and the next starts at 96, which leaves a gap of 16.
  const int margin = static_cast<int>(Round(0.02 * w));
  const int first = top + static_cast<int>(Round(1.6 * th));
  const int rowH = static_cast<int>(Round(2 * 1.2 * th));
  const int pitch = static_cast<int>(Round(3.2 * th));
  int y = first;
  for (TLocInfo& r : aLocListInfo) {
    r.showRect = TRect{margin, y, w - margin, y + rowH};
    y += pitch;
  }
  return first;
}

QStringList TaKorr::LocListLabels(int row) const {
  QStringList labels;
  // A single row stands for A, C and Z alike, so it gets no labels; neither does a row outside the
  // list.
  if (row < 0 || row >= static_cast<int>(aLocListInfo.size()) || aLocListInfo.size() == 1) return labels;
  const int p = aLocListInfo[static_cast<std::size_t>(row)].pattern;
  if (p & 1) labels << T(1071);
  if (p & 2) labels << T(1072);
  if (p & 4) labels << T(1073);
  return labels;
}

bool TaKorr::LocListMouseMove(int x, int y) {
  int sel = -1;
  for (std::size_t i = 0; i < aLocListInfo.size(); ++i)
    if (aLocListInfo[i].showRect.Contains(x, y)) sel = static_cast<int>(i);
  if (sel == locListSel) return false;
  locListSel = sel;
  Changed();
  return true;
}

void TaKorr::LocListMouseLeave() {
  if (locListSel < 0) return;
  locListSel = -1;
  Changed();
}

void TaKorr::LocListClick(int x, int y) {
  if (page != TKorrPage::tsLocList) return;
  // Brings the selection up to date with the click itself, which may come without a move before
  // it.
  LocListMouseMove(x, y);
  TKorrLocation* loc = host_.Locations();
  if (!loc || locListSel < 0 || locListSel >= static_cast<int>(aLocListInfo.size())) return;
  const int id = aLocListInfo[static_cast<std::size_t>(locListSel)].locPos;
  const QString text = Fmt(1068, QStringLiteral("\r\n") + loc->GetLocText(id, false) + QStringLiteral("\r\n"));
  if (host_.ShowMyMessage(text, T(207), T(kTxtClear), T(kTxtCancel)) != kKorrMsgLeft) return;
  const int left = loc->RemoveEntry(id);
  locListSel = -1;
  if (left == 0) {
    host_.SendToMain(kCodeTestSignalOnOff, 0);
    aLocListInfo.clear();
    middleShown = false;
    ShowMethodPage();
    aRectVisible[1] = false;
  } else {
    // Another location may now supply A, C or Z, so the rows are derived again rather than one
    // being erased.
    BuildLocList();
  }
  Changed();
}

QString TaKorr::LocListBottomText(bool& twoLines) {
  twoLines = false;
  TKorrLocation* loc = host_.Locations();
  if (!loc) return QString();
  if (locListSel >= 0 && locListSel < static_cast<int>(aLocListInfo.size())) {
    twoLines = loc->IsDualKorr();
    return loc->GetValueInfoString(aLocListInfo[static_cast<std::size_t>(locListSel)].locPos);
  }
  const int n = loc->GetLocCount();
  return n >= 2 ? Fmt(1070, QString::number(n)) : QString();
}

// ---------------------------------------------------------------------------------------------
// Result page

std::array<TaKorr::TResultRow, 3> TaKorr::ResultRows() {
  std::array<TResultRow, 3> rows;
  const std::array<int, 3> labels{580, 581, 922};
  const std::array<double, 3> values{klA, klC, klZ};
  if (KorrMode == 2) {
    const TDateTime now = host_.Now();
    // This changes the members as well: in mode 2 the factors take the current time, read once so
    // that the three rows agree.
    ldA = ldC = ldZ = now;
  }
  TKorrLocation* loc = host_.Locations();
  const bool stored = (KorrMode == 1 || KorrMode == 3) && loc;
  const std::array<int, 3> ids =
      stored ? std::array<int, 3>{loc->GetIdKFA(), loc->GetIdKFC(), loc->GetIdKFZ()} : std::array<int, 3>{-1, -1, -1};
  const std::array<QString, 3> texts{KorrMode == 2 ? eOrtText : ktA, KorrMode == 2 ? eOrtText : ktC,
                                     KorrMode == 2 ? eOrtText : ktZ};
  const std::array<TDateTime, 3> times{ldA, ldC, ldZ};
  for (std::size_t i = 0; i < 3; ++i) {
    rows[i].labelId = labels[i];
    rows[i].value = values[i];
    if (stored) {
      // A negative id means no location for this row, which then shows an empty text and the time
      // 0.
      rows[i].text = ids[i] >= 0 ? loc->GetLocText(ids[i], false) : QString();
      rows[i].time = ids[i] >= 0 ? loc->GetDateTime(ids[i]) : 0;
    } else {
      rows[i].text = texts[i];
      rows[i].time = times[i];
    }
  }
  return rows;
}

}  // namespace vx
