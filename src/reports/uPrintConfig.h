#pragma once
// The print choices: what goes on paper (the protocol with its quantities, the single values, the
// graph) and the language of the printout. TPrintChoices holds the sixteen boxes of the print
// dialog with their group rules; TPrintConfig prepares them from a measurement and the stored
// groups and keeps the confirmed result. The dialog (reports/widgets/uPrint.h) shows them.
#include <QString>

#include <array>

#include "common/uPrintVars.h"
#include "common/uVXCheck.h"
#include "data/uDaten.h"

namespace vx {

class TPrintChoices {
 public:
  enum Box {
    spProt,
    spLeq,
    spLeqK,
    spPeak,
    spL120,
    spLFull,
    sEinzel,
    sELeq,
    sELeqK,
    sEPeak,
    sEOver,
    sGrafik,
    sGLeq,
    sGLeqK,
    sGPeak,
    sGColor,
    kBoxCount
  };
  TPrintChoices();
  TSelBox& operator[](Box b) { return boxes_[b]; }
  const TSelBox& operator[](Box b) const { return boxes_[b]; }
  bool Ticked(Box b) const { return boxes_[b].GetIsSelected(); }

  void SetLabels(const QString& lLeq, const QString& lLeqK, const QString& lPeak);
  void SetL120(bool showIt, const QString& label);
  void SetLFull(bool showIt, const QString& label);
  // mode 1 protocol, 2 single values, 3 graph.
  void SetDefault(int mode, const TPrintInfo& info);
  void PresetInfos(const TDaten& daten);
  TPrintInfo GetValues(int mode) const;
  // A click on a box: toggles an enabled box and runs its group's rule.
  void Click(Box b);
  // The Print button shows while a main box is ticked.
  bool PrintShown() const { return Ticked(spProt) || Ticked(sEinzel) || Ticked(sGrafik); }

  void ProtocolRule();
  void SingleValueRule();
  void GraphRule();

 private:
  void GroupRule(Box main, Box leq, Box leqK, Box peak, Box option);
  std::array<TSelBox, kBoxCount> boxes_;
};

class TPrintConfig {
 public:
  // Fills choices for the measurement and the stored groups (InfoPrint, EinzelPrint,
  // GrafikPrint): first use ticks the protocol with the quantities the measurement records and
  // leaves the attachments off (the graph in colour). uiLanguage that is not offered falls back
  // to German.
  void Prepare(TPrintChoices& choices, const TDaten& data, int uiLanguage);
  // The dialog was confirmed with Print: the groups come from the boxes, each with valSet.
  void Confirm(const TPrintChoices& choices, int langId);
  // id 1 protocol, 2 single values, 3 graph; any other id all false.
  TPrintInfo GetPrintSettings(int id) const;
  int GetLangId() const { return langIdLatch; }

 private:
  TPrintInfo protInfo, graphInfo, einzelInfo;
  int langIdLatch = 0;
};

}  // namespace vx
