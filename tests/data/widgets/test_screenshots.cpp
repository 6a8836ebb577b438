// Renders every painted control, the message dialog, the password prompt and the zoom window in
// both colour schemes at 96 and 144 DPI into the screenshot folder, so they can be looked at; a
// few probes check that each picture shows what it should.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include "common/uDrawHelpers.h"
#include "common/uGr32Neu.h"
#include "common/uTasteVX.h"
#include "common/uVXCheck.h"
#include "common/uVXDraw.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uZoomWindow.h"
#include "data/widgets/uAskPW.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

using Variant = test::ShotVariant;
using Apply = test::ApplyShotVariant;
using test::ShotPath;
constexpr const auto& kVariants = test::kShotVariants;

int S(double v) { return Round32(v * DpiScale); }

void DrawControlsSheet(TBitmap32& b) {
  b.Clear(Col32Background);
  const double s = DpiScale;
  // Buttons in every state, the last one with a caption too long for it.
  const int tags[] = {0, 1, 2, 257};
  const char* captions[] = {"Normal", "Hover A", "Hover B", "Pressed"};
  for (int i = 0; i < 4; ++i) {
    SetButtonFont(b, s);
    PaintButtonInRect(b, tags[i], Bounds(S(10 + 120 * i), S(10), S(110), S(33)), QString::fromLatin1(captions[i]), true,
                      true, false, false);
  }
  PaintButtonInRect(b, 0, Bounds(S(490), S(10), S(110), S(33)), QStringLiteral("A caption far too long"), true, true,
                    false, false);
  // Check boxes in the four states.
  const char* labels[] = {"On", "Off", "On, disabled", "Off, disabled"};
  for (int i = 0; i < 4; ++i) {
    TSelBox box;
    box.SetStatus(i == 0 || i == 2, i < 2);
    box.Paint(b, Bounds(S(10 + 150 * i), S(55), S(145), S(24)), s, QString::fromLatin1(labels[i]));
  }
  // Switches: off, on, disabled.
  for (int i = 0; i < 3; ++i) {
    TSchalterH sw;
    sw.SetWidth(S(66));
    sw.SetPos({S(50 + 90 * i), S(110)});
    if (i == 2) sw.SetEnabled(false);
    sw.DrawSwitch(b, i != 1);
  }
  // Symbols.
  for (int kind = 0; kind < 3; ++kind) {
    TBitmap32 icon(S(40), S(40));
    icon.Clear(Col32Background);
    DrawHintIcon(icon, kind);
    b.Draw(S(300 + 50 * kind), S(90), icon);
    TBitmap32 badge(S(100), S(100));
    badge.Clear(Col32Panel);
    DrawHintBadge(badge, kind, s);
    b.Draw(S(460 + 105 * kind), S(90), badge);
  }
  TBitmap32 info(S(450), S(40));
  InitPaintBoxFont(info, s);
  DrawInfoSymbol(info, s);
  b.Draw(S(10), S(140), info);
  // Display areas: a caption, a value field in its class colour (the text takes the class colour
  // in the dark layout, so the field is filled with the panel colour there), side text and both
  // level-bar styles.
  DisplayAreas[2] = Bounds(S(10), S(200), S(120), S(110));
  DisplayAreas[0] = Bounds(S(130), S(200), S(260), S(110));
  DisplayAreas[1] = Bounds(S(400), S(200), S(380), S(110));
  AreaBaselines[0] = S(290);
  AreaBaselines[1] = S(290);
  SideTextHeight = UiFontHeight(s);
  DrawAreaLabel(b, 2, QStringLiteral("LAeq"), ColText, UiFontHeight(s));
  DrawAreaBox(b, 0, DisplayLayout == 1 ? Col32Panel : Col32Green, true, true, AreaRadius);
  DrawAreaValue(b, 0, QStringLiteral("98.4"), ColGreen, S(-60));
  DrawAreaLevelBar(0, 0.6, b, AreaRadius);
  DrawAreaBox(b, 1, Col32Red, true, true, 0.4);
  DrawAreaSideText(b, 1, QStringLiteral("Limit exceeded since 21:14:05 & still rising"));
  DrawAreaLevelBar(1, 0.3, b, 0);
}

}  // namespace

TEST(Screenshots, PaintedControls) {
  for (const Variant& v : kVariants) {
    Apply a(v);
    TBitmap32 b(S(800), S(320));
    DrawControlsSheet(b);
    EXPECT_TRUE(b.SaveToFile(ShotPath(v.Name("controls"))));
    EXPECT_EQ(b.PixelS(1, 1), Col32Background);
    // The switch of the first (off) position shows its off colour right of the centre.
    EXPECT_EQ(b.PixelS(S(50) + S(16), S(110)), 0xFFFF0000u) << v.ppi;
    // The first check box is on.
    EXPECT_EQ(b.PixelS(S(10) + Round32(DpiScale + 7 * DpiScale), S(55) + S(24) / 2), Col32CheckOn) << v.ppi;
  }
}

TEST(Screenshots, MessageDialog) {
  for (const Variant& v : kVariants) {
    Apply a(v);
    TTMessage dlg;
    dlg.ApplyScale(DpiScale);
    dlg.MyMessage(QStringLiteral("Vexlo 2026"),
                  QStringLiteral("The measurement is still running.\r\nDo you really want to stop it & save the file?"),
                  QStringLiteral("Continue"), QStringLiteral("Later"), QStringLiteral("Stop"));
    const QImage shot = dlg.grab().toImage();
    EXPECT_TRUE(shot.save(ShotPath(v.Name("message"))));
    EXPECT_EQ(shot.width(), S(400));
    EXPECT_EQ(shot.pixel(0, 0), Col32Frame) << "the frame";
    EXPECT_EQ(shot.pixel(S(3), dlg.Layout().main.Bottom - 2), Col32Panel) << "the body";
    // A long text wraps inside the body; long captions widen the window.
    TTMessage wide;
    wide.ApplyScale(DpiScale);
    wide.MyMessage(QStringLiteral("A header much too long to fit into the header line of this small message window"),
                   QStringLiteral("Vexlo has updated the file\r\n/home/user/Documents/Vexlo/Open air festival "
                                  "2026-07-04 main stage.vxm\r\nduring the loading process. Click YES to save the "
                                  "modified version of the file. The modified file will no longer open with older "
                                  "versions."),
                   QStringLiteral("Measure anyway without calibration"), QStringLiteral("Calibrate now"),
                   QStringLiteral("Cancel"));
    const QImage wideShot = wide.grab().toImage();
    EXPECT_TRUE(wideShot.save(ShotPath(v.Name("message_long"))));
    EXPECT_GT(wideShot.width(), S(400));
  }
}

TEST(Screenshots, PasswordDialog) {
  for (const Variant& v : kVariants) {
    Apply a(v);
    QTemporaryDir tmp;
    const QString fn = tmp.filePath(QStringLiteral("Open air 2026-07-04.vxm"));
    QFile(fn).open(QIODevice::WriteOnly);
    TAskPW dlg;
    dlg.ApplyScale(DpiScale);
    dlg.SetFileName(fn);
    dlg.edPW->setText(QStringLiteral("secret"));
    const QImage shot = dlg.grab().toImage();
    EXPECT_TRUE(shot.save(ShotPath(v.Name("password"))));
    EXPECT_EQ(shot.pixel(1, 1), Col32Background);
    dlg.ToggleShowPassword();
    EXPECT_TRUE(dlg.grab().toImage().save(ShotPath(v.Name("password_shown"))));
  }
}

TEST(Screenshots, ZoomWindow) {
  for (const Variant& v : kVariants) {
    Apply a(v);
    TZoomWindow z;
    z.SetScale(DpiScale);
    z.SetInfoText(QStringLiteral("Event: Rock & Roll Night\r\nLocation: Town hall & park\r\nOrganiser: A & B Events"),
                  QStringLiteral("Measurement information"));
    const QImage shot = z.grab().toImage();
    EXPECT_TRUE(shot.save(ShotPath(v.Name("zoom"))));
    EXPECT_EQ(shot.pixel(2, 2), Color32(ColInputBack));
    // A lone "&" is drawn as a character, not taken for a mnemonic prefix.
    z.SetInfoText(QStringLiteral("&"), QString());
    TBitmap32& buf = z.PaintBox()->PrepareBuffer();
    bool ink = false;
    for (int y = 0; y < buf.Height(); ++y)
      for (int x = 0; x < 30; ++x) ink |= buf.PixelS(x, y) != Color32(ColInputBack);
    EXPECT_TRUE(ink);
  }
}
