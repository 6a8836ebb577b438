// The measurement-definition editor's window: its controls reach the logic and show what it
// holds, Enter confirms and Escape cancels (not from the description), and pictures in both
// schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/widgets/uPaintBox32.h"
#include "settings/widgets/uOptionenMessungForm.h"
#include "support/Screenshots.h"

namespace vx {
namespace {

using M = TOptionenMessungModel;

void Press(QWidget& w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

void Click(QWidget& w) {
  const QPointF at(4, w.height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &release);
}

struct EditorWindow : ::testing::Test {
  QTemporaryDir dir;
  std::unique_ptr<TVXPresetHandler> h;
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetUiLanguage(kLangEnglish);
    h = std::make_unique<TVXPresetHandler>(dir.filePath(QStringLiteral("P")), dir.filePath(QStringLiteral("U")));
    TVXPreset p = DinPreset();
    p.vor = p.InfoD = p.InfoE = QStringLiteral("Open air 2026");
    p.messungen[0].Dauer = 1200;  // not in the list: an item of its own
    p.offCheck = false;
    h->SetPreset(kPresetUser, p);
  }
};

TEST_F(EditorWindow, ControlsReachTheDefinition) {
  TOptionenMessung dlg(*h);
  dlg.InitUserPreset(h->GetPreset(kPresetUser));
  EXPECT_EQ(dlg.lists[M::cbLEQTime]->currentText(), QStringLiteral("20 Minutes, Fixed"));
  EXPECT_EQ(dlg.lists[M::cbLEQTime]->count(), 16);
  EXPECT_EQ(dlg.edInfo->text(), QStringLiteral("Open air 2026"));
  // linked: the short-term Leq's limits are disabled
  EXPECT_FALSE(dlg.spins[M::seKRot - 1]->isEnabled());
  dlg.spins[M::seAGelb - 1]->setValue(105);
  EXPECT_EQ(dlg.spins[M::seARot - 1]->value(), 106);
  EXPECT_EQ(dlg.spins[M::seKRot - 1]->value(), 106);
  EXPECT_EQ(h->GetPreset(kPresetUser).messungen[1].Rot, 106);
  // the quick-value menu sets the spin edit entered last
  dlg.spins[M::seCrot - 1]->setFocus();
  QFocusEvent in(QEvent::FocusIn);
  QCoreApplication::sendEvent(dlg.spins[M::seCrot - 1], &in);
  dlg.QuickValue(120);
  EXPECT_EQ(dlg.spins[M::seCrot - 1]->value(), 120);
  EXPECT_EQ(dlg.spins[M::seCGelb - 1]->value(), 119);
  // the painted check boxes
  Click(*dlg.checkBoxes[M::CheckLinkLeq]);
  EXPECT_TRUE(dlg.spins[M::seKRot - 1]->isEnabled());
  EXPECT_TRUE(dlg.checkBoxes[M::CheckAutoEnd]->isEnabled());
  Click(*dlg.checkBoxes[M::CheckKalEnde]);
  EXPECT_FALSE(dlg.checkBoxes[M::CheckAutoEnd]->isEnabled());
  EXPECT_TRUE(dlg.IsKalEnde());
  EXPECT_TRUE(dlg.checkBoxes[M::CheckKalEnde]->property("checked").toBool());
  // a list
  emit dlg.lists[M::cbNKS]->activated(2);
  EXPECT_EQ(dlg.NksIndex(), 2);
  EXPECT_EQ(h->GetPreset(kPresetUser).naKoS, 2);
  // the description
  dlg.edInfo->setText(QString());
  dlg.edInfo->insert(QStringLiteral("Hall"));
  EXPECT_EQ(h->GetPreset(kPresetUser).InfoE, QStringLiteral("Hall"));
}

TEST_F(EditorWindow, EnterConfirmsEscapeCancels) {
  {
    TOptionenMessung dlg(*h);
    dlg.show();
    Press(*dlg.edInfo, Qt::Key_Return);  // swallowed by the description
    Press(*dlg.edInfo, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    Press(dlg, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  TOptionenMessung dlg(*h);
  dlg.show();
  Press(dlg, Qt::Key_Escape);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(EditorWindow, Pictures) {
  for (const test::ShotVariant& v : test::kShotVariants) {
    for (int lang : {kLangEnglish, kLangGerman}) {
      SetUiLanguage(lang);
      test::ApplyShotVariant apply(v);
      TOptionenMessung dlg(*h);
      dlg.ApplyScale(v.ppi / 96.0);
      dlg.InitUserPreset(h->GetPreset(kPresetUser));
      const QImage shot = dlg.grab().toImage();
      const QString what = lang == kLangEnglish ? QStringLiteral("mv_editor") : QStringLiteral("mv_editor_de");
      EXPECT_TRUE(shot.save(test::ShotPath(v.Name(what))));
      // the form in the scheme's background; the buttons inside it, OK at the right edge
      EXPECT_EQ(shot.pixelColor(2, 2), ToQColorWin(ColBackground)) << v.Name(what).toStdString();
      const QRect ok = dlg.pbOk->geometry();
      EXPECT_EQ(dlg.width() - ok.right() - 1, dlg.pbCancel->geometry().left());
      EXPECT_LE(ok.bottom(), dlg.height());
      // every entry of every list fits its list's text field, in both languages
      for (QComboBox* c : dlg.findChildren<QComboBox*>()) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.rect = QRect(QPoint(), c->size());
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        for (int i = 0; i < c->count(); ++i)
          EXPECT_LE(QFontMetrics(c->font()).horizontalAdvance(c->itemText(i)), field.width())
              << v.Name(what).toStdString() << " " << c->itemText(i).toStdString();
      }
      // every control lies inside the window and no two overlap
      std::vector<QRect> rects;
      for (QWidget* w : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && !w->inherits("QMenu")) rects.push_back(w->geometry());
      for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(dlg.rect().contains(rects[i])) << i;
        for (std::size_t k = i + 1; k < rects.size(); ++k)
          EXPECT_FALSE(rects[i].intersects(rects[k])) << v.Name(what).toStdString() << " " << i << " " << k;
      }
    }
  }
  SetUiLanguage(kLangEnglish);
}

}  // namespace
}  // namespace vx
