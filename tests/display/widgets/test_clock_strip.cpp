// The clock strip with the web server's addresses: hover on either area, in both schemes at 96
// and 144 DPI (pictures in build/screenshots).
#include <gtest/gtest.h>

#include <QImage>

#include "display/uMainDisplay.h"
#include "support/DisplayScene.h"
#include "support/Screenshots.h"

namespace vx {
namespace {

TEST(ClockStrip, AddressesAndClockPictures) {
  for (const test::ShotVariant& v : test::kShotVariants) {
    test::ApplyShotVariant apply(v);
    for (int hover = 0; hover <= 2; ++hover) {
      TMainDisplay d;
      const TDisplaySnapshot s = test::SceneSnapshot(2);
      TMainDisplayFrame f = test::SceneFrame(2);
      f.running = false;
      f.timeShowMode = 1;
      f.addressText = hover == 1 ? QStringLiteral("https://192.0.2.10:8443 \u2022 198.51.100.7:8443")
                                 : QStringLiteral("http://192.0.2.10 \u2022 198.51.100.7");
      f.ipInfoHover = hover;
      const TMainLayoutPlan plan = ComputeMainLayout(1000 * v.ppi / 96, 700 * v.ppi / 96, v.ppi);
      d.SetPlan(plan, s, f);
      TBitmap32 out;
      d.Compose(out, s, f, nullptr);
      const TRect r = plan.pbIpInfo;
      const QImage strip = out.Image().copy(r.Left, r.Top, r.Width(), r.Height());
      ASSERT_FALSE(strip.isNull());
      // The hovered area is filled with the highlight colour, the other keeps the background.
      const TIpInfoAreas& a = d.IpInfoRect();
      const QRgb address = strip.pixel(1, 1), clock = strip.pixel(a.clock.Left + 1, 1);
      EXPECT_LT(a.address.Right, a.clock.Left);
      EXPECT_EQ(address == clock, hover == 0) << hover;
      EXPECT_EQ(hover == 1 ? clock : address, strip.pixel(a.address.Right + 1, 1)) << hover;
      strip.save(test::ShotPath(v.Name(QStringLiteral("clock_strip_hover%1").arg(hover))));
    }
  }
}

}  // namespace
}  // namespace vx
