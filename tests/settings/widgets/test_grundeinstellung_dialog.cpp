// The basic-settings dialog as a window: clicks on its painted boxes reach the model and every
// box shows the model's state; typed intervals are read back clamped; Enter applies and Escape
// cancels. Pictures in both colour schemes at 96 and 144 DPI go to the screenshot folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>

#include "common/uVxDrawCommon.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "settings/widgets/uGrundeinstellung.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

void Click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

bool Checked(const QWidget* w) { return w->property("checked").toBool(); }

TBasicSettings TwoMicsForced() {
  TBasicSettings v;
  v.mikroAnzahl = 2;
  v.vuAssign = kVuLeftReference;
  v.usePw = true;
  v.forcePw = true;
  v.precision = 1;
  v.intervallK = 400;
  v.intervallO = 365;
  return v;
}

}  // namespace

TEST(GrundeinstellungDialog, Screenshots) {
  for (const test::ShotVariant& v : test::kShotVariants) {
    test::ApplyShotVariant a(v);
    for (int mics : {1, 2}) {
      TGrundeinstellung dlg;
      dlg.ApplyScale(DpiScale);
      TBasicSettings s = TwoMicsForced();
      s.mikroAnzahl = mics;
      dlg.SetValues(s);
      const QImage shot = dlg.grab().toImage();
      EXPECT_TRUE(shot.save(test::ShotPath(v.Name(mics == 1 ? "basicsettings" : "basicsettings_two"))));
      EXPECT_GE(shot.width(), 3 * Round32(16 * DpiScale) + 2 * Round32(320 * DpiScale));
      // Every label fits its row, in either language.
      TBitmap32 probe(1, 1);
      probe.Font.Name = QStringLiteral("VERDANA");
      for (TPaintBox32* pb : {dlg.pbCheckTwo, dlg.pbCheckVu0, dlg.pbCheckVu1})
        EXPECT_LE(dlg.Logic().CheckTwo.GetWidth(probe, QString(), DpiScale), pb->width()) << v.ppi;
      EXPECT_EQ(shot.pixel(1, 1), Col32Background) << v.ppi;
      // Intervals handed in outside their ranges show clamped.
      EXPECT_EQ(dlg.seKalIntervall->value(), 360);
      EXPECT_EQ(dlg.seOffIntervall->value(), 133);
    }
  }
}

TEST(GrundeinstellungDialog, ClicksReachTheModelAndTheBoxesShowIt) {
  TGrundeinstellung dlg;
  dlg.SetValues(TwoMicsForced());
  EXPECT_TRUE(Checked(dlg.pbCheckTwo));
  EXPECT_TRUE(Checked(dlg.pbCheckVu1));
  EXPECT_TRUE(dlg.pbCheckVu2->isEnabled());
  // One microphone: the level-meter boxes go disabled.
  Click(dlg.pbCheckOne);
  EXPECT_TRUE(Checked(dlg.pbCheckOne));
  EXPECT_FALSE(Checked(dlg.pbCheckTwo));
  EXPECT_FALSE(dlg.pbCheckVu0->isEnabled());
  // Allowing no password disables the force box.
  Click(dlg.pbCheckPW);
  EXPECT_FALSE(Checked(dlg.pbCheckPW));
  EXPECT_FALSE(dlg.pbCheckPwForce->isEnabled());
  Click(dlg.pbCheckClass2);
  EXPECT_TRUE(Checked(dlg.pbCheckClass2));
  EXPECT_FALSE(Checked(dlg.pbCheckClass1));
  // Typed intervals outside the range are read back clamped.
  for (auto [spin, typed] : {std::pair{dlg.seKalIntervall, "999"}, std::pair{dlg.seOffIntervall, "0"}}) {
    QLineEdit* e = spin->findChild<QLineEdit*>();
    ASSERT_NE(e, nullptr);
    e->setText(QString::fromLatin1(typed));
  }
  const TBasicSettings got = dlg.Values();
  EXPECT_EQ(got.mikroAnzahl, 1);
  EXPECT_FALSE(got.usePw);
  EXPECT_FALSE(got.forcePw);
  EXPECT_EQ(got.precision, 2);
  EXPECT_EQ(got.intervallK, 360);
  EXPECT_EQ(got.intervallO, 1);
}

TEST(GrundeinstellungDialog, EnterAppliesEscapeCancels) {
  struct Case {
    int key;
    int result;
  };
  for (const Case& c : {Case{Qt::Key_Return, QDialog::Accepted}, Case{Qt::Key_Enter, QDialog::Accepted},
                        Case{Qt::Key_Escape, QDialog::Rejected}}) {
    TGrundeinstellung dlg;
    QTimer::singleShot(0, &dlg, [&dlg, &c] {
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      QApplication::sendEvent(dlg.seKalIntervall, &press);
    });
    EXPECT_EQ(dlg.exec(), c.result) << c.key;
  }
}
