// The basic settings as a model: the clamped intervals, the password rule, the precision, the
// microphone pair with the level-meter boxes, and the dialog's layout plan.
#include <gtest/gtest.h>

#include <vector>

#include "settings/uGrundeinstellung.h"

using namespace vx;

TEST(Grundeinstellung, IntervalsAreClampedIntoTheirRanges) {
  struct Case {
    int kIn, kShown, oIn, oShown;
  };
  const Case cases[] = {
      {0, 1, 0, 1}, {400, 360, 365, 133}, {-5, 1, -1, 1}, {360, 360, 133, 133}, {30, 30, 7, 7}, {361, 360, 134, 133},
  };
  for (const Case& c : cases) {
    TGrundeinstellungLogic g;
    g.SetIntervallK(c.kIn);
    g.SetIntervallO(c.oIn);
    EXPECT_EQ(g.GetIntervallK(), c.kShown) << c.kIn;
    EXPECT_EQ(g.GetIntervallO(), c.oShown) << c.oIn;
  }
}

TEST(Grundeinstellung, ForcingAPasswordNeedsItAllowed) {
  TGrundeinstellungLogic g;
  g.SetUsePw(false);
  g.SetForcePw(true);
  EXPECT_FALSE(g.CheckPwForce.GetIsSelected());
  EXPECT_FALSE(g.CheckPwForce.GetIsEnabled());
  EXPECT_FALSE(g.GetForcePw());
  EXPECT_FALSE(g.ClickPwForce()) << "a disabled box does not toggle";
  g.ClickPW();
  EXPECT_TRUE(g.GetUsePw());
  EXPECT_TRUE(g.CheckPwForce.GetIsEnabled());
  EXPECT_FALSE(g.GetForcePw());
  EXPECT_TRUE(g.ClickPwForce());
  EXPECT_TRUE(g.GetForcePw());
  // Allowing no password takes the force back with it, though its box keeps the tick it shows.
  g.ClickPW();
  EXPECT_FALSE(g.CheckPwForce.GetIsEnabled());
  EXPECT_FALSE(g.GetForcePw());
  // Handed in allowed and forced: both shown ticked.
  TGrundeinstellungLogic h;
  h.SetUsePw(true);
  h.SetForcePw(true);
  EXPECT_TRUE(h.GetForcePw());
}

TEST(Grundeinstellung, PrecisionTicksOneBoxOrNone) {
  struct Case {
    int set;
    bool c2, c1, off;
  };
  const Case cases[] = {{2, true, false, false},
                        {1, false, true, false},
                        {0, false, false, true},
                        {-1, false, false, true},
                        {3, false, false, false}};
  for (const Case& c : cases) {
    TGrundeinstellungLogic g;
    g.SetPrecision(c.set);
    EXPECT_EQ(g.CheckClass2.GetIsSelected(), c.c2) << c.set;
    EXPECT_EQ(g.CheckClass1.GetIsSelected(), c.c1) << c.set;
    EXPECT_EQ(g.CheckClassOff.GetIsSelected(), c.off) << c.set;
    EXPECT_EQ(g.GetPrecision(), c.set) << "read back unchanged until a box is clicked";
    g.ClickPrecision(1);
    EXPECT_EQ(g.GetPrecision(), 1);
    EXPECT_TRUE(g.CheckClass1.GetIsSelected());
    EXPECT_FALSE(g.CheckClass2.GetIsSelected() || g.CheckClassOff.GetIsSelected());
  }
}

TEST(Grundeinstellung, LevelMeterBoxesFollowTheMicrophones) {
  TGrundeinstellungLogic g;
  g.SetVuAssign(kVuLeftReference);
  g.SetMikroanzahl(1, true);
  EXPECT_EQ(g.GetMikroanzahl(), 1);
  EXPECT_TRUE(g.CheckOne.GetIsSelected());
  EXPECT_FALSE(g.CheckTwo.GetIsSelected());
  // One microphone: the boxes are disabled, the first keeps its tick, clicks change nothing.
  for (const TSelBox* b : {&g.CheckVu0, &g.CheckVu1, &g.CheckVu2}) EXPECT_FALSE(b->GetIsEnabled());
  EXPECT_TRUE(g.CheckVu0.GetIsSelected());
  EXPECT_FALSE(g.ClickVu(kVuByInput));
  EXPECT_EQ(g.GetVuAssign(), kVuLeftReference);
  // Two microphones: enabled with the stored assignment's tick.
  EXPECT_TRUE(g.ClickCheckTwo());
  EXPECT_EQ(g.GetMikroanzahl(), 2);
  EXPECT_FALSE(g.CheckOne.GetIsSelected());
  EXPECT_TRUE(g.CheckTwo.GetIsSelected());
  for (const TSelBox* b : {&g.CheckVu0, &g.CheckVu1, &g.CheckVu2}) EXPECT_TRUE(b->GetIsEnabled());
  EXPECT_EQ(std::vector<bool>({g.CheckVu0.GetIsSelected(), g.CheckVu1.GetIsSelected(), g.CheckVu2.GetIsSelected()}),
            std::vector<bool>({false, true, false}));
  EXPECT_TRUE(g.ClickVu(kVuByInput));
  EXPECT_EQ(g.GetVuAssign(), kVuByInput);
  EXPECT_EQ(std::vector<bool>({g.CheckVu0.GetIsSelected(), g.CheckVu1.GetIsSelected(), g.CheckVu2.GetIsSelected()}),
            std::vector<bool>({false, false, true}));
  // Back to one: disabled, the ticks stay as shown; the assignment is kept.
  EXPECT_TRUE(g.ClickCheckOne());
  EXPECT_FALSE(g.CheckVu2.GetIsEnabled());
  EXPECT_TRUE(g.CheckVu2.GetIsSelected());
  EXPECT_EQ(g.GetVuAssign(), kVuByInput);
  // Numbers other than 1 and 2 are ignored.
  g.SetMikroanzahl(3, true);
  EXPECT_EQ(g.GetMikroanzahl(), 1);
  g.SetMikroanzahl(2, true);
  g.SetMikroanzahl(0, true);
  EXPECT_EQ(g.GetMikroanzahl(), 2);
}

TEST(Grundeinstellung, ValuesComeBackAsHandedIn) {
  TBasicSettings v;
  v.mikroAnzahl = 2;
  v.vuAssign = kVuByInput;
  v.usePw = true;
  v.forcePw = true;
  v.precision = 2;
  v.eKal = false;
  v.eOff = true;
  v.sKal = true;
  v.sOff = false;
  v.intervallK = 90;
  v.intervallO = 14;
  TGrundeinstellungLogic g;
  g.SetAll(v);
  EXPECT_EQ(g.GetAll(), v);
  v.intervallK = 0;
  v.intervallO = 365;
  g.SetAll(v);
  EXPECT_EQ(g.GetAll().intervallK, 1);
  EXPECT_EQ(g.GetAll().intervallO, 133);
}

TEST(Grundeinstellung, LayoutKeepsTwoColumnsAndTheButtonsBelow) {
  for (double sf : {1.0, 1.5}) {
    const TGrundeinstellungLayout l = GrundeinstellungLayout(sf, 100, 30);
    const int m = l.margin;
    EXPECT_EQ(l.checkOne.Left, m);
    EXPECT_EQ(l.checkPW.Left, m + l.rowWidth + m) << "one margin right of the rows";
    EXPECT_EQ(l.clientWidth, l.checkPW.Right + m);
    // The precision boxes stand level with the level-meter boxes, the blocks level with each other.
    EXPECT_EQ(l.class2.Top, l.checkVu0.Top);
    EXPECT_EQ(l.classOff.Top, l.checkVu2.Top);
    EXPECT_EQ(l.hOff.Top, l.hKal.Top);
    // A doubled gap above each header.
    EXPECT_EQ(l.hVu.Top - l.checkTwo.Bottom, 2 * l.gap);
    EXPECT_EQ(l.seKal.Top, l.kalDays.Top);
    EXPECT_LT(l.seKal.Right, l.kalDays.Left);
    EXPECT_EQ(l.pbCancel.Left, m);
    EXPECT_EQ(l.pbApply.Right, l.clientWidth - m);
    EXPECT_EQ(l.pbCancel.Top, l.eKal.Bottom + m);
    EXPECT_EQ(l.clientHeight, l.pbApply.Bottom + m);
    // No two controls of a column overlap.
    const std::vector<TRect> leftCol{l.hMics, l.checkOne, l.checkTwo, l.hVu,   l.checkVu0, l.checkVu1, l.checkVu2,
                                     l.hKal,  l.calStart, l.kalLabel, l.seKal, l.eKal,     l.pbCancel};
    for (std::size_t i = 1; i < leftCol.size(); ++i) EXPECT_GE(leftCol[i].Top, leftCol[i - 1].Bottom) << i;
  }
  // A label longer than the row widens both columns.
  const TGrundeinstellungLayout wide = GrundeinstellungLayout(1.0, 100, 30, 400);
  EXPECT_EQ(wide.checkOne.Width(), 400);
  EXPECT_EQ(wide.checkPW.Left, 16 + 400 + 16);
  EXPECT_EQ(wide.clientWidth, 3 * 16 + 2 * 400);
}
