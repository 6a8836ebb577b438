// The program entry: one instance per user, the settings needed before any window exists, the
// splash window, the main window and its event loop.
#include <QApplication>
#include <QIcon>
#include <QPrinterInfo>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "app/uVXVar.h"
#include "audio/uAsio.h"
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "data/uDaten.h"
#include "data/widgets/uDatenQuestionsUi.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainCalibration.h"
#include "mainwindow/uMainNetwork.h"
#include "mainwindow/uMainProtocol.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/uAutoTestChannel.h"
#include "mainwindow/widgets/uCalibrationWindows.h"
#include "mainwindow/widgets/uProtocolWindows.h"
#include "mainwindow/widgets/uReportDataWindows.h"
#include "mainwindow/widgets/uStartUp.h"
#include "platform/uFileVersion.h"
#include "platform/uLaufNurEinmalEx.h"
#include "settings/uEarlySettings.h"

namespace {

const QString kInstanceName = QStringLiteral("VexloRun");
const QString kApplicationTitle = QStringLiteral("Vexlo 2026");

// The colours the splash window is drawn with before the main window applies the stored scheme.
void SetStartupColors() {
  using namespace vx;
  ColBackground = 0;
  Col32Background = Color32(ColBackground);
  ColText = 0x990033;
  ColInputBack = 0xBCF9FA;
  ColInputText = 0;
}

// What the measurement files and the printing ask of the program: new measurement files carry
// this build's version; the password prompt and the questions of loading and exporting are the
// program's dialogs; a printer is selected when the system has one.
void InstallProgramHooks() {
  using namespace vx;
  TDaten::SetProgramVersion(static_cast<std::int64_t>(PackFileVersion(GetFileVersion())));
  InstallDatenQuestionsUi();
  TDaten::SetMessageTextHook([](const QString& text, int headerId, int leftId, int centreId, int rightId) {
    return ShowMyMessageText(text, headerId, leftId, centreId, rightId);
  });
  SetPrinterSelectedCheck(
      [] { return !QPrinterInfo::defaultPrinterName().isEmpty() || !QPrinterInfo::availablePrinterNames().isEmpty(); });
}

// Another instance holds the lock: its window is brought up (asked once, so that a busy instance
// that answers late is raised once), and this start ends without a window of its own. An instance
// that does not answer is ending (its window is gone while it stops its input and stores its
// settings): this start waits for that end and then goes on as the first. False when the other
// instance answered, or did not end in time.
bool FirstAfterEndingInstance() {
  if (vx::RaiseFirstInstance(kInstanceName)) return false;
  for (int wait = 0; wait < 200; ++wait) {
    if (vx::IsFirstInstance(kInstanceName)) return true;
    QThread::msleep(100);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Sizes follow the monitor's pixels per inch through the program's own scale, not Qt's.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vexlo2026"));
  QApplication::setApplicationDisplayName(kApplicationTitle);
  QApplication::setDesktopFileName(QStringLiteral("vexlo"));
  QApplication::setQuitOnLastWindowClosed(false);

  if (!vx::IsFirstInstance(kInstanceName) && !FirstAfterEndingInstance()) return 0;

  const vx::TEarlySettings early = vx::ReadEarlySettings();
  vx::DisplayLayout = early.displayLayout;
  vx::SetUiLanguage(vx::ResolveUiLanguage(early));
  SetStartupColors();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/vexlo/vexlo.svg")));

  auto* splash = new vx::TStartUp();
  splash->show();
  splash->raise();
  splash->activateWindow();
  QApplication::processEvents();

  InstallProgramHooks();
  vx::TVXProMaster logic;
  logic.SetSystemEvents(true);
  vx::TMainCalibration calibration(logic);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  logic.SetCommandLine(args);
  vx::TMainGlobals globals;
  globals.setMainWindowHandle = [](vx::WindowHandle h) { vx::MainWindowHandle.store(h); };
  globals.setPresetHandler = [](vx::TVXPresetHandler* p) { vx::PresetHandler = p; };
  globals.displayLayout = [] { return static_cast<std::int32_t>(vx::DisplayLayout); };
  globals.uiLanguage = [] { return static_cast<std::int32_t>(vx::GetUiLanguage()); };
  logic.SetGlobals(std::move(globals));
  // The audio input (ALSA, JACK, PulseAudio) with the level meter.
  vx::TMainAudio audio(logic);
  // The network outputs: the local address list.
  vx::TMainNetwork network(logic);
  // Printing stored measurements and saving their protocols as PDF.
  vx::TMainProtocol protocol(logic);
  // Test automation: the current levels on standard output with each one-second tick.
  if (vx::AutoTest()) {
    logic.SetEverySecond([&audio] {
      std::printf("%s\n", audio.LevelReportLine().toUtf8().constData());
      std::fflush(stdout);
    });
  }

  int rc = 0;
  {
    vx::TVXProMasterWindow window(logic);
    // The calibration table and the remark and location-text editors beside the window.
    vx::TCalibrationWindows calibrationWindows(&window, calibration, logic);
    // The file choosers, print choices and print dialog of the printing service.
    vx::TProtocolWindows protocolWindows(&window, protocol, logic);
    // The report-data dialog and the notes editor.
    vx::TReportDataWindows reportDataWindows(&window, protocol.ReportData(), logic);
    window.SetSplash(splash);
    vx::SetRaiseHandler([&window] { window.BringToForeground(); });
    if (window.Create()) rc = QApplication::exec();
    vx::SetRaiseHandler({});
    window.hide();
    window.ReleaseMeasurement();
    logic.FormDestroy();
  }
  logic.SetEverySecond({});
  vx::ClearPrintValSet();
  vx::ReleaseFirstInstance();
  // A JACK client given up because its server hung, or an open that did not come back in time,
  // may still be inside the library's threads: everything is stored, and the process ends without
  // the exit handlers that would meet them.
  if (vx::JackCallsLeftBehind()) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
  }
  return rc;
}
