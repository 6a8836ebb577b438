// The regulation chooser's window: its list follows the handler, a change of the list repaints
// the summary from its plan (pixel probes of the age line and the background), OK and Cancel end
// it with their results, and screenshots in both colour schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/widgets/uPaintBox32.h"
#include "settings/widgets/uSelectMVForm.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

struct Folders {
  QTemporaryDir dir;
  Folders() {
    QDir().mkpath(dir.filePath(QStringLiteral("VX_PRESETS")));
    Write(QStringLiteral("old.vup"),
          "[Info]\r\nVorschrift=Club rules 2019\r\nInfoD=Klub\r\nInfoE=Club\r\nLastModDate=43466\r\n"
          "[Messung 1]\r\nRot=96\r\nStatus=2\r\n[Messung 2]\r\nStatus=1\r\n[Messung 3]\r\nStatus=1\r\n"
          "[Nachkomma]\r\nStellen=1\r\n");
    Write(QStringLiteral("stage.vup"),
          "[Info]\r\nVorschrift=Stage\r\nInfoD=Buehne\r\nInfoE=Stage\r\nLastModDate=46000\r\n");
  }
  void Write(const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(QStringLiteral("VX_PRESETS/") + name));
    if (f.open(QIODevice::WriteOnly)) f.write(text);
  }
  QString Builtin() const { return dir.filePath(QStringLiteral("Presets")); }
  QString User() const { return dir.filePath(QStringLiteral("VX_PRESETS")); }
};

constexpr TDateTime kNow = 46005.5;  // the "Club" file is six years old then

// Whether the image has a pixel of pure red (the age warning) in its top rows.
bool RedInTopRows(const QImage& img, int rows) {
  for (int y = 0; y < std::min(rows, img.height()); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
    }
  return false;
}

}  // namespace

TEST(SelectMVWindow, ListSummaryAndButtons) {
  SetUiLanguage(kLangEnglish);
  Folders f;
  TVXPresetHandler h(f.Builtin(), f.User());
  TSelectMV dlg(nullptr, &h, 1);
  dlg.SetNowForTest(kNow);
  dlg.ApplyScale(1.0);
  ASSERT_EQ(dlg.cbEntries->count(), 3);
  EXPECT_EQ(dlg.cbEntries->itemText(0), QStringLiteral("Club"));
  EXPECT_EQ(dlg.cbEntries->itemText(2), QStringLiteral("User defined setting"));
  EXPECT_EQ(dlg.cbEntries->currentIndex(), 1);  // the stored id
  EXPECT_EQ(dlg.GetPresetId(), 1);
  dlg.SetCurrentPresetByName(QStringLiteral("club"));
  EXPECT_EQ(dlg.cbEntries->currentIndex(), 0);
  EXPECT_EQ(dlg.GetPresetId(), 0);
  dlg.cbEntries->setCurrentIndex(1);
  EXPECT_EQ(dlg.GetPresetId(), 1);
  // The layout: 420 x 16 design pixels, the summary 290 high, three buttons in one row.
  EXPECT_EQ(dlg.width(), 420);
  EXPECT_EQ(dlg.pbInfo->height(), 290);
  EXPECT_EQ(dlg.pbCancel->x(), 16);
  EXPECT_EQ(dlg.pbOk->geometry().right() + 1, 420 - 16);
  EXPECT_EQ(dlg.pbLoad->y(), dlg.pbOk->y());
  EXPECT_EQ(dlg.height(), dlg.pbOk->geometry().bottom() + 1 + 16);

  // The summary: the old definition shows the red age line, the new one none; the rest of the
  // box is the panel colour.
  dlg.show();
  QApplication::processEvents();
  dlg.cbEntries->setCurrentIndex(0);
  QApplication::processEvents();
  QImage old = dlg.pbInfo->grab().toImage();
  EXPECT_TRUE(RedInTopRows(old, 16));
  EXPECT_EQ(old.pixelColor(old.width() - 2, old.height() / 2), ToQColorWin(ColPanel));
  dlg.cbEntries->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_FALSE(RedInTopRows(dlg.pbInfo->grab().toImage(), 16));

  // OK with the selected entry, Cancel with none.
  QTimer::singleShot(0, &dlg, [&] { dlg.pbOk->OnAction(); });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  QTimer::singleShot(0, &dlg, [&] { dlg.pbCancel->OnAction(); });
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST(SelectMVWindow, Screenshots) {
  QLocale::setDefault(QLocale::c());
  for (int lang : {kLangEnglish, kLangGerman}) {
    SetUiLanguage(lang);
    const QString suffix = lang == kLangGerman ? QStringLiteral("_de") : QString();
    for (const test::ShotVariant& v : test::kShotVariants) {
      SCOPED_TRACE(v.Name("selectmv").toStdString());
      test::ApplyShotVariant apply(v);
      Folders f;
      TVXPresetHandler h(f.Builtin(), f.User());
      TSelectMV dlg(nullptr, &h, 0);
      dlg.SetNowForTest(kNow);
      dlg.ApplyScale(DpiScale);
      dlg.show();
      QApplication::processEvents();
      EXPECT_EQ(dlg.width(), v.ppi == 144 ? 630 : 420);
      EXPECT_TRUE(dlg.grab().toImage().save(test::ShotPath(v.Name("selectmv" + suffix))));
      if (lang == kLangEnglish) {
        // The built-in-like definition: two limits, one entry for information.
        dlg.cbEntries->setCurrentIndex(1);
        QApplication::processEvents();
        EXPECT_TRUE(dlg.grab().toImage().save(test::ShotPath(v.Name("selectmv_stage"))));
      }
    }
  }
}
