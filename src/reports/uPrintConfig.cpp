/*
 * Translates between print settings and the boxes of the print dialog. Prepare takes each group
 * from its stored settings or derives it from the measurement, then sets labels, visibility and
 * ticks. Clicks run the rule of the group they hit, and Confirm reads the boxes back into one
 * TPrintInfo per group. The stored groups InfoPrint, EinzelPrint and GrafikPrint are only read
 * here; the result stays in the TPrintConfig.
 */
#include "reports/uPrintConfig.h"

#include "common/uMainStrings.h"

namespace vx {

// Only these labels are fixed; those of the quantities depend on the measurement and are set by
// Prepare.
TPrintChoices::TPrintChoices() {
  boxes_[spProt].SetLabel(704);
  boxes_[sEinzel].SetLabel(706);
  boxes_[sEOver].SetLabel(707);
  boxes_[sGrafik].SetLabel(708);
  boxes_[sGColor].SetLabel(709);
}

void TPrintChoices::SetLabels(const QString& lLeq, const QString& lLeqK, const QString& lPeak) {
  for (Box b : {spLeq, sELeq, sGLeq}) boxes_[b].SetLabel(lLeq);
  for (Box b : {spLeqK, sELeqK, sGLeqK}) boxes_[b].SetLabel(lLeqK);
  for (Box b : {spPeak, sEPeak, sGPeak}) boxes_[b].SetLabel(lPeak);
}

void TPrintChoices::SetL120(bool showIt, const QString& label) {
  boxes_[spL120].SetVisible(showIt);
  boxes_[spL120].SetLabel(label);
}

void TPrintChoices::SetLFull(bool showIt, const QString& label) {
  boxes_[spLFull].SetVisible(showIt);
  boxes_[spLFull].SetLabel(label);
}

void TPrintChoices::SetDefault(int mode, const TPrintInfo& info) {
  // Changes the tick but keeps the enabled state, which belongs to the rules. For modes 2 and 3
  // the rule runs after all ticks are set, since it looks at the group as a whole.
  auto set = [&](Box b, bool on) { boxes_[b].SetStatus(on, boxes_[b].GetIsEnabled()); };
  switch (mode) {
    case 1:
      set(spLeq, info.leq);
      set(spLeqK, info.leqK);
      set(spPeak, info.peak);
      set(spL120, info.l120);
      set(spLFull, info.lFull);
      set(spProt, info.selected);
      break;
    case 2:
      set(sELeq, info.leq);
      set(sELeqK, info.leqK);
      set(sEPeak, info.peak);
      set(sEinzel, info.selected);
      set(sEOver, info.option);
      SingleValueRule();
      break;
    case 3:
      set(sGLeq, info.leq);
      set(sGLeqK, info.leqK);
      set(sGPeak, info.peak);
      set(sGrafik, info.selected);
      set(sGColor, info.option);
      GraphRule();
      break;
    default: break;
  }
}

void TPrintChoices::PresetInfos(const TDaten& daten) {
  const Box boxes[3] = {spLeq, spLeqK, spPeak};
  for (int id = 0; id < 3; ++id) boxes_[boxes[id]].SetStatus(daten.ForceProt(id), daten.InsProtokoll(id));
}

TPrintInfo TPrintChoices::GetValues(int mode) const {
  TPrintInfo r;
  // A hidden box reports nothing, whatever it held before it was hidden.
  auto on = [&](Box b) { return boxes_[b].GetVisible() && Ticked(b); };
  switch (mode) {
    case 1:
      r.leq = Ticked(spLeq);
      r.leqK = Ticked(spLeqK);
      r.peak = Ticked(spPeak);
      r.l120 = on(spL120);
      r.lFull = on(spLFull);
      // A ticked main box is not enough: with all five quantities off the protocol counts as not
      // selected. Hidden boxes cannot make up for that, as they were read as false above.
      r.selected = Ticked(spProt) && (r.leq || r.leqK || r.peak || r.l120 || r.lFull);
      break;
    case 2:
      r.option = Ticked(sEOver);
      r.leq = Ticked(sELeq);
      r.leqK = Ticked(sELeqK);
      r.peak = Ticked(sEPeak);
      r.selected = Ticked(sEinzel) && (r.leq || r.leqK || r.peak);
      break;
    case 3:
      r.option = Ticked(sGColor);
      r.leq = Ticked(sGLeq);
      r.leqK = Ticked(sGLeqK);
      r.peak = Ticked(sGPeak);
      r.selected = Ticked(sGrafik) && (r.leq || r.leqK || r.peak);
      break;
    default: break;
  }
  return r;
}

void TPrintChoices::Click(Box b) {
  boxes_[b].DoClick();
  if (b == spProt) ProtocolRule();
  // Relies on the order of the enum: the boxes of the single values lie together, and those of the
  // graph run to the end. A new box must be placed inside its group's range.
  if (b >= sEinzel && b <= sEOver) SingleValueRule();
  if (b >= sGrafik) GraphRule();
}

// Keeps at least one quantity ticked: if the last one is switched off, Leq is ticked in its place,
// so Leq alone cannot be unticked. The other boxes are enabled only while the main box is ticked,
// but keep their ticks, so the choice returns with it.
void TPrintChoices::GroupRule(Box main, Box leq, Box leqK, Box peak, Box option) {
  if (!Ticked(leq) && !Ticked(leqK) && !Ticked(peak)) boxes_[leq].SetStatus(true, boxes_[leq].GetIsEnabled());
  const bool on = Ticked(main);
  for (Box b : {leq, leqK, peak, option}) boxes_[b].SetStatus(Ticked(b), on);
}

void TPrintChoices::SingleValueRule() { GroupRule(sEinzel, sELeq, sELeqK, sEPeak, sEOver); }
void TPrintChoices::GraphRule() { GroupRule(sGrafik, sGLeq, sGLeqK, sGPeak, sGColor); }

// Unlike the other two groups, all quantities may be off here; GetValues then reports the protocol
// as not selected.
void TPrintChoices::ProtocolRule() {
  const bool on = Ticked(spProt);
  for (Box b : {spLeq, spLeqK, spPeak, spL120, spLFull}) boxes_[b].SetEnable(on);
}

void TPrintConfig::Prepare(TPrintChoices& c, const TDaten& data, int uiLanguage) {
  const int L = uiLanguage == kLangGerman || uiLanguage == kLangEnglish ? uiLanguage : kLangGerman;
  langIdLatch = L;
  c.SetLabels(data.GetLEQLabel(L), data.GetLEQKLabel(L), data.GetPeakLabel());
  c.SetL120(data.GetLEQ120() > 10, QStringLiteral("Leq 120"));
  // The value over the whole measurement is offered from 2 minutes on and above a level of 30;
  // otherwise its box is hidden and reads as false.
  if (data.GetDauerInMinuten() >= 2 && data.GetLeqFull() > 30)
    c.SetLFull(true, GetUiTextByLang(716, L));
  else
    c.SetLFull(false, QStringLiteral("---"));
  bool fl = false, fk = false, fp = false;
  data.GetFlags(fl, fk, fp);
  // With no flag set all three quantities are chosen, so the attachments do not start without one.
  if (!fl && !fk && !fp) fl = fk = fp = true;
  // A stored group is taken over whole; nothing from the measurement is mixed into it.
  if (InfoPrint.valSet) {
    protInfo = InfoPrint;
  } else {
    protInfo = TPrintInfo{};
    protInfo.selected = true;
    protInfo.leq = data.InsProtokoll(0);
    protInfo.leqK = data.InsProtokoll(1);
    protInfo.peak = data.InsProtokoll(2);
  }
  c.SetDefault(1, protInfo);
  if (EinzelPrint.valSet) {
    einzelInfo = EinzelPrint;
  } else {
    einzelInfo = TPrintInfo{};
    einzelInfo.leq = fl;
    einzelInfo.leqK = fk;
    einzelInfo.peak = fp;
  }
  c.SetDefault(2, einzelInfo);
  if (GrafikPrint.valSet) {
    graphInfo = GrafikPrint;
  } else {
    graphInfo = TPrintInfo{};
    graphInfo.leq = fl;
    graphInfo.leqK = fk;
    graphInfo.peak = fp;
    graphInfo.option = true;
  }
  c.SetDefault(3, graphInfo);
  c.PresetInfos(data);
}

void TPrintConfig::Confirm(const TPrintChoices& c, int langId) {
  protInfo = c.GetValues(1);
  einzelInfo = c.GetValues(2);
  graphInfo = c.GetValues(3);
  // With valSet a confirmed group can be told from a default one, even if all its choices are off.
  protInfo.valSet = einzelInfo.valSet = graphInfo.valSet = true;
  langIdLatch = langId;
}

TPrintInfo TPrintConfig::GetPrintSettings(int id) const {
  switch (id) {
    case 1: return protInfo;
    case 2: return einzelInfo;
    case 3: return graphInfo;
    default: return TPrintInfo{};
  }
}

}  // namespace vx
