// The correction wizard's window over its logic with a fake host: every page in both colour
// schemes and both languages at 96 and 144 DPI (build/screenshots), the measures at 144 DPI, the highlighted step
// row and the monitor's colours read back from the pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "calibration/widgets/uGetKorrForm.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/KorrFakeHost.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

// Steps the wizard's logic by direct calls and hand-fired timers, then checks its window through
// grabbed images and saves the screenshots. Each Rig owns a temporary location store, a fake host,
// the logic and the form, and opens the wizard in its constructor. Tests feed signal levels
// through the host's fields, move between pages with the click methods and let time pass with
// Ticks. Scale, colours and language come from guards that must be set up before the Rig, since
// its constructor reads DpiScale.
struct Rig {
  QTemporaryDir dir;
  test::FakeHost host;
  std::unique_ptr<TKorrLocation> loc;
  std::vector<test::FakeTimer*> timers;
  std::unique_ptr<TaKorr> k;
  std::unique_ptr<TaKorrForm> form;
  // The order matters: the host needs its location store before the logic is built on it, and the
  // form is attached and scaled before Open shows the first page. The lambda captures this, so a
  // Rig must stay where it was constructed.
  explicit Rig(int mode, bool dual = false) {
    loc = std::make_unique<TKorrLocation>(dir.path());
    loc->SetOutputRunningSource([this] { return host.output; });
    host.loc = loc.get();
    k = std::make_unique<TaKorr>(host, test::FakeTimers(timers));
    k->SetMode(dual, -60, false);
    k->SetCorrMode(mode);
    form = std::make_unique<TaKorrForm>(nullptr, *k);
    form->ApplyScale(DpiScale);
    EXPECT_TRUE(k->Open());
    form->Sync();
  }
  ~Rig() {
    form.reset();
    k.reset();
  }
  test::FakeTimer& Mess() { return *timers[0]; }
  // Stops early once the message timer is inactive, so a generous count such as 200 means "until
  // the measurement ends" and still cannot loop forever.
  void Ticks(int n) {
    for (int i = 0; i < n && Mess().active; ++i) Mess().fire();
  }
  // Fills the memo before the click because an empty description keeps the right button hidden;
  // the click then leaves the page.
  void Describe(const QString& text) {
    form->editMemo->setPlainText(text);
    k->RightClick();
  }
  QImage Shot(const test::ShotVariant& v, const QString& what) {
    form->Sync();
    QApplication::processEvents();
    QImage img = form->grab().toImage();
    EXPECT_TRUE(img.save(test::ShotPath(v.Name(QStringLiteral("korrwizard_") + what + test::LanguageSuffix()))));
    return img;
  }
};

}  // namespace

TEST(KorrWizardWindow, MeasuresAt144Dpi) {
  const TKorrLayout l = KorrLayout(1.5);
  EXPECT_EQ(l.mySSpace, 10);
  EXPECT_EQ(l.mySpace, 24);
  EXPECT_EQ(l.pageW, 825);
  EXPECT_EQ(l.pageH, 442);
  EXPECT_EQ(l.testSignalBox.Width(), 645);
  EXPECT_EQ(l.testSignalBox.Height(), 38);
  EXPECT_EQ(l.testSignalBox.Top, 291);
  // The first half checks the bare calculation at 1.5, which is 144 / 96; from here on a real
  // window must arrive at the same measures.
  test::ApplyShotVariant apply({0, 144});
  Rig r(1);
  EXPECT_EQ(r.form->pbPage->width(), 825);
  EXPECT_EQ(r.form->pbPage->height(), 442);
  EXPECT_EQ(r.form->Layout().mySSpace, 10);
}

TEST(KorrWizardWindow, EveryPageInBothSchemesScalesAndLanguages) {
  for (const int lang : test::kShotLanguages)
    for (const test::ShotVariant& v : test::kShotVariants) {
      test::ApplyShotLanguage speak(lang);
      SCOPED_TRACE(v.Name(QStringLiteral("korrwizard") + test::LanguageSuffix()).toStdString());
      test::ApplyShotVariant apply(v);
      {
        // One microphone in succession, with the internal noise.
        Rig r(1);
        r.Shot(v, QStringLiteral("method"));
        // The highlighted step row is framed in the highlight colour.
        const QImage rows = r.form->pbRects->grab().toImage();
        const TRect hr = r.form->rowRects[0];
        const int fx = (hr.Left + hr.Right) / 2;
        bool framed = false;
        // Compares the top four pixel rows at the row's middle column with the pixel at its
        // centre, so the test does not depend on the exact line the frame is drawn on.
        for (int y = hr.Top; y <= hr.Top + 3 && !framed; ++y)
          framed = rows.pixelColor(fx, y) != rows.pixelColor(fx, (hr.Top + hr.Bottom) / 2);
        EXPECT_TRUE(framed);
        r.k->RightClick();
        r.Shot(v, QStringLiteral("config"));
        r.k->RightClick();
        r.Shot(v, QStringLiteral("describe_hint"));
        r.Describe(QStringLiteral("Front row, 2 m left of the stage edge"));
        ASSERT_EQ(r.k->cIndex, 4);
        r.Shot(v, QStringLiteral("immission"));
        r.k->RightClick();
        ASSERT_EQ(r.k->cIndex, 11);
        r.Shot(v, QStringLiteral("levelsetting"));
        r.k->RightClick();
        // The first tick finds the level and starts the countdown; the 20 that follow bring the
        // picture into the middle of the measurement.
        r.Mess().fire();
        r.Ticks(20);
        r.Shot(v, QStringLiteral("measuring_immission"));
        // These are the values the measurement ends with, and they become the reference for the
        // monitor and the factor further down.
        r.host.stops = {{0.2, 0.2, 0.2}};
        r.Ticks(200);
        ASSERT_EQ(r.k->cIndex, 16);
        r.Shot(v, QStringLiteral("immission_done"));
        r.k->RightClick();
        ASSERT_EQ(r.k->cIndex, 30);
        r.Shot(v, QStringLiteral("loclist"));
        r.k->RightClick();
        r.Describe(QStringLiteral("Mixing desk, centre"));
        ASSERT_EQ(r.k->cIndex, 7);
        r.Shot(v, QStringLiteral("measuringposition"));
        r.k->RightClick();
        // The test signal has to ramp up to the stored level before the measuring page 8 appears,
        // so the level timer is fired first and the message timer after it.
        for (int i = 0; i < 20; ++i) r.timers[1]->fire();
        ASSERT_EQ(r.k->cIndex, 8);
        r.Mess().fire();
        // The difference is the stored 0.2 over the present value: 20*log10(0.2 / 0.4) = -6.02 dB,
        // 20*log10(0.2 / 0.2) = 0 dB and 20*log10(0.2 / 0.19) = +0.45 dB.
        r.host.valM = {0.4, 0.2, 0.19};  // A -6 dB (green), C 0 dB (yellow), Z +0.45 dB (yellow)
        r.Ticks(5);
        const QImage img = r.Shot(v, QStringLiteral("measuring_position_monitor"));
        const QImage page = r.form->pbPage->grab().toImage();
        const TRect la = r.form->monitorLines[0];
        ASSERT_FALSE(la.IsEmpty());
        // Setting the alpha byte on both sides leaves only the RGB part to be compared.
        EXPECT_EQ(page.pixel((la.Left + la.Right) / 2, la.Top) | 0xFF000000u, GetBrushColor32(1) | 0xFF000000u);
        const TRect lc = r.form->monitorLines[1];
        EXPECT_EQ(page.pixel((lc.Left + lc.Right) / 2, lc.Top) | 0xFF000000u, GetBrushColor32(2) | 0xFF000000u);
        (void)img;
        // Half the reference gives 20*log10(0.2 / 0.1) = +6.02 dB, which leads to the warning page
        // before the result.
        r.host.stops = {{0.1, 0.1, 0.1}};
        r.Ticks(200);
        ASSERT_EQ(r.k->cIndex, 28);  // +6 dB: the positive-factor warning
        r.Shot(v, QStringLiteral("positive"));
        r.k->RightClick();
        ASSERT_EQ(r.k->cIndex, 10);
        r.Shot(v, QStringLiteral("result"));
      }
      {
        // Errors: the input level stays low, then the level varies.
        Rig r(1);
        r.k->RightClick();
        r.k->RightClick();
        r.Describe(QStringLiteral("Front row, 2 m left of the stage edge"));
        // With the test signal off, the next right click skips the level setting page and goes
        // straight to measuring.
        if (r.k->checkUsePink) r.k->PinkClick();
        r.k->RightClick();
        r.host.rmsM = 0.0001;
        r.Ticks(31);
        ASSERT_EQ(r.k->cIndex, 9);
        r.timers[2]->fire();
        r.Shot(v, QStringLiteral("error_inputlevel"));
        // The warning symbol stands inside the page's top-right corner, at least a text line high.
        const TRect sym = r.form->warnSymbol;
        EXPECT_TRUE(QRect(0, 0, r.form->pbPage->width(), r.form->pbPage->height()).contains(sym.ToQRect()));
        EXPECT_GT(sym.Left, r.form->pbPage->width() / 2);
        // The layout's font is negated because it holds a negative height; a font of -20 would ask
        // for a symbol at least 30 pixels high.
        EXPECT_GE(sym.Height(), -r.form->Layout().font * 3 / 2);
        r.k->MiddleClick();
        r.host.rmsM = 0.1;
        r.k->RightClick();
        r.Ticks(3);
        // After three steady ticks the level jumps from 0.1 to 1.0, which is 20 dB, and a single
        // tick must be enough to report it.
        r.host.rmsM = 1.0;
        r.Ticks(1);
        ASSERT_EQ(r.k->cIndex, 25);
        r.Shot(v, QStringLiteral("error_levelvaries"));
        const QImage rows = r.form->pbRects->grab().toImage();
        (void)rows;
      }
      {
        // Two microphones: the information page and the dual monitor.
        Rig r(3, true);
        r.k->RightClick();
        r.Shot(v, QStringLiteral("dualinfo"));
        r.k->RightClick();
        r.k->RightClick();
        // With two microphones both positions are described before anything is measured, hence two
        // calls in a row.
        r.Describe(QStringLiteral("Barrier, left of the stage"));
        r.Describe(QStringLiteral("Mixing desk, centre"));
        if (r.k->checkUsePink) r.k->PinkClick();
        r.Shot(v, QStringLiteral("immission_dual"));
        r.k->RightClick();
        // The level is found at 0.05 first; then valR is set to twice valM, so the two sides of
        // the monitor differ by about 6 dB.
        r.host.rmsM = 0.05;
        r.Mess().fire();
        r.host.valM = {0.05, 0.05, 0.05};
        r.host.valR = {0.1, 0.1, 0.1};
        r.Ticks(5);
        r.Shot(v, QStringLiteral("measuring_dual"));
      }
      {
        // Direct entry and the file page.
        Rig r(5);
        r.k->RightClick();
        r.Describe(QStringLiteral("Front row, 2 m left of the stage edge"));
        r.Describe(QStringLiteral("Mixing desk, centre"));
        ASSERT_EQ(r.k->cIndex, 3);
        r.form->Edit1->setText(QStringLiteral("-5.5"));
        r.form->Edit2->setText(QStringLiteral("-2"));
        // The other two entries are valid numbers, so this one alone must be what hides the right
        // button.
        r.form->edRFlat->setText(QStringLiteral("x"));
        r.Shot(v, QStringLiteral("directentry"));
        EXPECT_FALSE(r.k->rightShown);
        Rig f(4);
        f.k->RightClick();
        f.Shot(v, QStringLiteral("file_empty"));
      }
    }
}
