// The main window's print command with the print choices confirmed: the printer that the
// printer dialog chose is remembered (with the choices) only when a printer came back; a
// cancelled printer dialog or a busy printer, both of which give none, store nothing. Saving a
// PDF asks the choices as such.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainProtocol.h"
#include "reports/uPrintTarget.h"
#include "support/ReportFixtures.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

TEST(MainProtocolPrint, OnlyAPrinterThatCameBackIsRemembered) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  SetUiLanguage(kLangEnglish);
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  TMainProtocol protocol(m);
  TProtocolHost& h = protocol.Host();
  int asked = 0, remembered = 0;
  bool toPdf = true;
  h.askChoices = [&](TPrintChoices&, int&, const QString&, bool pdf) {
    ++asked;
    toPdf = pdf;
    return true;
  };
  h.rememberPrinter = [&] { ++remembered; };
  TDaten d;
  test::FillF1(d);

  // The printer dialog cancelled, or the printer still busy: no target, nothing remembered, and
  // the choices in force are those of before (here: none confirmed yet).
  InfoPrint = EinzelPrint = GrafikPrint = TPrintInfo{};
  PrintOutLangId = kLangGerman;
  h.printer = [](bool ask) {
    EXPECT_TRUE(ask);
    return std::unique_ptr<TPrintTarget>();
  };
  protocol.PrintData(d, true);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(toPdf);
  EXPECT_EQ(remembered, 0);
  EXPECT_FALSE(InfoPrint.valSet);
  EXPECT_FALSE(GrafikPrint.valSet);
  EXPECT_EQ(PrintOutLangId, kLangGerman);

  // A printer chosen: remembered once, and the protocol goes to it.
  const QString out = dir.filePath(QStringLiteral("printed.pdf"));
  h.printer = [&](bool) -> std::unique_ptr<TPrintTarget> { return std::make_unique<TPdfTarget>(out); };
  protocol.PrintData(d, true);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(remembered, 1);
  EXPECT_TRUE(InfoPrint.valSet);
  EXPECT_TRUE(QFile::exists(out));

  // Saving as PDF asks the choices for a PDF, and no printer is remembered.
  h.choosePdf = [](const QString&) { return QString(); };
  protocol.SavePdfData(d, dir.filePath(QStringLiteral("m.vxm")));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(toPdf);
  EXPECT_EQ(remembered, 1);
}
