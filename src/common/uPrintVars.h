#pragma once
// Print choices: three print groups, the print language and the chosen printer, kept in the
// program's registry key. Main thread only.
#include <QString>

#include <cstdint>
#include <functional>

namespace vx {

// Eight choices of one print group; valSet: the group has been loaded or set.
struct TPrintInfo {
  bool option = false;
  bool selected = false;
  bool leq = false;
  bool leqK = false;
  bool peak = false;
  bool l120 = false;
  bool lFull = false;
  bool valSet = false;
  bool operator==(const TPrintInfo&) const = default;
};

// The registry mask of a group: bit 0 option, 1 selected, 2 leq, 3 leqK, 4 peak, 5 l120,
// 6 lFull, 7 valSet. Bits above 7 are ignored.
TPrintInfo PrintInfoFromMask(std::int32_t mask);
std::int32_t PrintInfoToMask(const TPrintInfo& info);

// The printer name that stands for the system's default printer.
inline const QString kDefaultPrinterName = QStringLiteral("DefaultPrinter");

// Information page, graph page, single values.
extern TPrintInfo InfoPrint;
extern TPrintInfo GrafikPrint;
extern TPrintInfo EinzelPrint;
extern std::int32_t PrintOutLangId;  // 1 German, 2 English
extern QString PrinterName;          // the chosen printer

// Reads "CurrentPrinter", "PrintOutLangId" (1 when absent) and the three masks ("InfoPrint",
// "GrafikPrint", "EinzelPrint"; all choices false when absent) from the program's key and returns
// the stored printer name, or "DefaultPrinter" when none is stored. When the key does not open,
// the globals stay as they were and the result is "DefaultPrinter".
QString ReadPrintSettings();
// Stores printerName in PrinterName and writes it, the print language and the three masks.
void WritePrintSettings(const QString& printerName);
// True when all three groups are set (valSet) and the system has a printer selected.
bool CanPrint();
// At program end: the three valSet flags are cleared.
void ClearPrintValSet();

// The question "does the system have a selected printer?" is answered by the printing layer,
// which registers it here; without one, no printer is assumed.
void SetPrinterSelectedCheck(std::function<bool()> check);

}  // namespace vx
