#pragma once
// The command interface of the web pages: a POST whose path names a command is answered with a
// short plain text (a value text, a caption, the status block the pages poll, the event name) or
// switches the test signal, resets the held peak, or presses a wizard's buttons when its remote
// control is allowed.
//
// The handler runs on a connection thread of the web server. It reads one immutable snapshot of
// the main window's state (TWebStatus), which the main thread publishes, and changes nothing
// itself: every action is a code posted to the main window or to a wizard, and the peak reset is
// run by the main thread.
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "calibration/uKalibrierung.h"

namespace vx {

// What the status reply reads of the open correction wizard.
struct TWebKorrView {
  bool open = false;       // the wizard is open
  bool ipEnabled = false;  // its remote control is allowed (IsIpEnabled)
  bool useIp = false;      // its status goes to the web (GetUseIP)
  QString webString;       // GetWebString
};

// The main window's state as the web threads see it: one immutable snapshot, published by the
// main thread beside the display texts.
struct TWebStatus {
  // The value fields as painted: value text ";" unit text, caption, the change counters of both
  // and the colour class (0..5).
  std::array<QString, 8> feldWert;
  std::array<QString, 8> feldLabel;
  std::array<std::uint32_t, 8> statusWert{};
  std::array<std::uint32_t, 8> statusColor{};
  std::array<std::uint32_t, 8> statusLabel{};
  std::int32_t statusMessung = 0;  // the main window's activity state
  std::int32_t statusInfo = 0;     // counts the starts and stops of measurements
  std::int32_t kalStatus = 0;      // the calibration wizard's last reported status
  std::int32_t numBlocks = 0;      // evaluation blocks of the recording
  QString veranstaltung;           // the event name of the settings measurement
  // The open calibration wizard's values; null while no wizard is open.
  std::shared_ptr<const TKalWebSnapshot> kal;
  // Without an open wizard while the calibration status is shown: the calibration log and the
  // settings measurement's verification values.
  bool calLogPresent = false;
  double calLogAverage = 0;
  std::int32_t warnPeak = 0;
  std::int32_t werteAnzahl = 0;
  double offDif = 0;
  TWebKorrView korr;
};

// What the command handler needs of the program. Every member may be called from any thread.
class IWebCommandHost {
 public:
  virtual ~IWebCommandHost() = default;
  // The last published snapshot; never null.
  virtual std::shared_ptr<const TWebStatus> Status() const = 0;
  // Command codes (command message) to the main window, the calibration wizard, the correction
  // wizard. A post to a wizard that is not open is dropped.
  virtual void PostToMain(int code, std::intptr_t arg) = 0;
  virtual void PostToKal(int code, std::intptr_t arg) = 0;
  virtual void PostToKorr(int code, std::intptr_t arg) = 0;
  // Resets the held maxima of the loudest-position search on the main thread (it checks there
  // that the search still runs).
  virtual void PeakReset() = 0;
};

// Handles the command named by target (the request path, "/" first, optionally "js/" after it)
// and returns the reply text in UTF-8; never empty ("---" stands for no text).
std::string HandleWebCommand(std::string_view target, IWebCommandHost& host);

// The fixed volume commands ABSVOL10 .. ABSVOL50 (code 19 with -10 .. -50 to the open correction
// wizard). True when the command was one of them, whether or not the wizard is open.
bool HandleAbsVolCommand(const QString& command, const TWebStatus& status, IWebCommandHost& host);

// The status block: the length of the text in characters, ";", then the text.
QString WebStatusBlock(const TWebStatus& s);

}  // namespace vx
