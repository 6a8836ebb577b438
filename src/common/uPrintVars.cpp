#include "common/uPrintVars.h"

#include "platform/uRegistry.h"

namespace vx {

TPrintInfo InfoPrint;
TPrintInfo GrafikPrint;
TPrintInfo EinzelPrint;
std::int32_t PrintOutLangId = 1;
QString PrinterName;

namespace {
std::function<bool()> gPrinterSelected;

const QString kRegCurrentPrinter = QStringLiteral("CurrentPrinter");
const QString kRegPrintOutLangId = QStringLiteral("PrintOutLangId");
const QString kRegInfoPrint = QStringLiteral("InfoPrint");
const QString kRegGrafikPrint = QStringLiteral("GrafikPrint");
const QString kRegEinzelPrint = QStringLiteral("EinzelPrint");
}  // namespace

TPrintInfo PrintInfoFromMask(std::int32_t mask) {
  TPrintInfo p;
  p.option = mask & 0x01;
  p.selected = mask & 0x02;
  p.leq = mask & 0x04;
  p.leqK = mask & 0x08;
  p.peak = mask & 0x10;
  p.l120 = mask & 0x20;
  p.lFull = mask & 0x40;
  p.valSet = mask & 0x80;
  return p;
}

std::int32_t PrintInfoToMask(const TPrintInfo& p) {
  return (p.option ? 0x01 : 0) | (p.selected ? 0x02 : 0) | (p.leq ? 0x04 : 0) | (p.leqK ? 0x08 : 0) |
         (p.peak ? 0x10 : 0) | (p.l120 ? 0x20 : 0) | (p.lFull ? 0x40 : 0) | (p.valSet ? 0x80 : 0);
}

QString ReadPrintSettings() {
  QString name = kDefaultPrinterName;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + kRegistryKey)) return name;
  name = reg.ReadString(kRegCurrentPrinter, name);
  PrintOutLangId = reg.ReadInteger(kRegPrintOutLangId, 1);
  InfoPrint = PrintInfoFromMask(reg.ReadInteger(kRegInfoPrint, 0));
  GrafikPrint = PrintInfoFromMask(reg.ReadInteger(kRegGrafikPrint, 0));
  EinzelPrint = PrintInfoFromMask(reg.ReadInteger(kRegEinzelPrint, 0));
  reg.CloseKey();
  return name;
}

void WritePrintSettings(const QString& printerName) {
  PrinterName = printerName;
  TRegistry reg;
  if (!reg.OpenKey(QLatin1Char('\\') + kRegistryKey, true)) return;
  reg.WriteString(kRegCurrentPrinter, printerName);
  reg.WriteInteger(kRegPrintOutLangId, PrintOutLangId);
  reg.WriteInteger(kRegInfoPrint, PrintInfoToMask(InfoPrint));
  reg.WriteInteger(kRegGrafikPrint, PrintInfoToMask(GrafikPrint));
  reg.WriteInteger(kRegEinzelPrint, PrintInfoToMask(EinzelPrint));
  reg.CloseKey();
}

bool CanPrint() {
  if (!(InfoPrint.valSet && GrafikPrint.valSet && EinzelPrint.valSet)) return false;
  return gPrinterSelected && gPrinterSelected();
}

void ClearPrintValSet() {
  InfoPrint.valSet = false;
  GrafikPrint.valSet = false;
  EinzelPrint.valSet = false;
}

void SetPrinterSelectedCheck(std::function<bool()> check) { gPrinterSelected = std::move(check); }

}  // namespace vx
