// The correction wizard's list, file, entry and result pages in their window, with a fake host:
// screenshots in both colour schemes and both languages at 96 and 144 DPI (build/screenshots),
// the hover tint and the delete symbol read back from the pixels, the folder tree over a
// temporary folder, the red direct-entry field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include <array>
#include <set>

#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "calibration/widgets/uGetKorrForm.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "data/uDaten.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/KorrFakeHost.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

// The wizard with everything it leans on. The logic holds on to the host and the form to the
// logic, so the members are declared in that order. The folder comes first and is therefore
// removed last, after the location list that was given its path.
struct Rig {
  QTemporaryDir dir;
  test::FakeHost host;
  std::unique_ptr<TKorrLocation> loc;
  std::vector<test::FakeTimer*> timers;
  std::unique_ptr<TaKorr> k;
  std::unique_ptr<TaKorrForm> form;
  Rig() {
    loc = std::make_unique<TKorrLocation>(dir.path());
    // The lambda reads host.output at the moment it is asked, so a test can change it later. It
    // captures this, so a Rig must stay where it was built.
    loc->SetOutputRunningSource([this] { return host.output; });
    host.loc = loc.get();
    loc->SetKorrConfig(host.cal, host.vcal, 1);
  }
  // Mode, correction mode and file name are set before the form is built and the logic opened;
  // Sync then brings the form to the page that Open chose. A failed ASSERT leaves only this
  // method, not the calling test, which is why the tests check cIndex afterwards.
  void Open(int mode, const QString& file = QString()) {
    k = std::make_unique<TaKorr>(host, test::FakeTimers(timers));
    k->SetMode(false, -60, false);
    k->SetCorrMode(mode);
    k->SetCorrFileName(file);
    form = std::make_unique<TaKorrForm>(nullptr, *k);
    form->ApplyScale(DpiScale);
    ASSERT_TRUE(k->Open());
    form->Sync();
  }
  // The form refers to *k and has to go first; k in turn uses the host, which is destroyed after
  // this body.
  ~Rig() {
    form.reset();
    k.reset();
  }
  // Enters a location description as a user would and presses the right button, which moves the
  // wizard one page on.
  void Describe(const QString& text) {
    form->editMemo->setPlainText(text);
    k->RightClick();
  }
  // Sync carries the state of the logic into the widgets, and the pending events are handled
  // before the picture is taken. This grabs the whole form, so its pixels don't match page
  // coordinates; use Page() for those.
  QImage Shot(const test::ShotVariant& v, const QString& what) {
    form->Sync();
    QApplication::processEvents();
    QImage img = form->grab().toImage();
    EXPECT_TRUE(img.save(test::ShotPath(v.Name(QStringLiteral("korrwizard_") + what + test::LanguageSuffix()))));
    return img;
  }
  // Grabs only the paint box, so rectangles such as showRect and deleteSymbol can index its pixels
  // directly. It does not call Sync.
  QImage Page() { return form->pbPage->grab().toImage(); }
};

// Accepts strong red only: 200, 40, 40 passes, while a pale 255, 120, 120 fails on green and blue.
// That keeps light tints from counting as the symbol or as a refused field.
bool Reddish(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

// Writes a loadable measurement file. The event comes back as the first line of the file box, and
// the 0.4 stored under id 4 is the klZ the file test expects on the result page.
void WriteMeasurement(const QString& path, const QString& event) {
  TDaten d;
  d.SetVeranstaltung(event);
  d.SetLocationText(QStringLiteral("Open-air stage"));
  d.SetKorrVal(1, -5.8);
  d.SetKorrVal(2, -2.0);
  d.SetKorrVal(4, 0.4);
  d.SetKorrTime(1, 46001.25);
  d.SetKorrTime(8, 46002.0);
  d.SetKorrText(1, QStringLiteral("Barrier left"));
  d.SetKorrText(8, QStringLiteral("Mixing desk"));
  d.SetKorrArt(1);
  ASSERT_TRUE(d.SaveToFile(path, QString()));
}

}  // namespace

TEST(KorrWizardPages, LocationListWithHoverAndDeleteSymbol) {
  for (const int lang : test::kShotLanguages)
    for (const test::ShotVariant& v : test::kShotVariants) {
      test::ApplyShotLanguage speak(lang);
      SCOPED_TRACE(v.Name(QStringLiteral("korrwizard_loclist") + test::LanguageSuffix()).toStdString());
      // The Rig is created after this object, so the form is built under the variant's scale and
      // destroyed before the variant ends.
      test::ApplyShotVariant apply(v);
      {
        // The list with a single row has its own Rig in its own block, so nothing of it remains
        // when the three-row list is built.
        Rig r;
        r.loc->Add(0.2, 0.2, 0.2, 46000.5, 0.2, 0.2, 0.2, QStringLiteral("Front row, 2 m left of the stage edge"));
        r.Open(1);
        ASSERT_EQ(r.k->cIndex, 30);
        r.Shot(v, QStringLiteral("loclist_1row"));
        ASSERT_EQ(r.k->aLocListInfo.size(), 1u);
      }
      Rig r;
      // The three texts differ on purpose: one plain, one with a line break and one too long for
      // its row.
      r.loc->Add(0.3, 0.1, 0.1, 46000.5, 0.3, 0.1, 0.1, QStringLiteral("Front row, 2 m left of the stage edge"));
      r.loc->Add(0.1, 0.1, 0.3, 46000.6, 0.1, 0.1, 0.3, QStringLiteral("Barrier right\r\nnear the subwoofers"));
      r.loc->Add(0.1, 0.3, 0.1, 46000.7, 0.1, 0.3, 0.1,
                 QStringLiteral("Standing area behind the mixing desk, a long description that does not fit"));
      r.Open(1);
      ASSERT_EQ(r.k->cIndex, 30);
      // The picture without hover is the baseline for the pixel comparisons below, so it must be
      // taken before the mouse moves.
      const QImage plain = r.Page();
      r.Shot(v, QStringLiteral("loclist_3rows"));
      ASSERT_EQ(r.k->aLocListInfo.size(), 3u);
      // The mouse over the second row: the row is tinted and carries the delete symbol.
      const TRect row = r.k->aLocListInfo[1].showRect;
      // The handler is called directly, with a point three pixels inside the row in page
      // coordinates.
      r.form->pbPage->OnMouseMove(*r.form->pbPage, row.Left + 3, row.Top + 3);
      EXPECT_EQ(r.k->locListSel, 1);
      r.Shot(v, QStringLiteral("loclist_hover"));
      const QImage hover = r.Page();
      // The sample lies at the row's lower left edge, clear of the text, so a difference there
      // comes from the tint.
      EXPECT_NE(hover.pixel(row.Left + 1, row.Bottom - 2), plain.pixel(row.Left + 1, row.Bottom - 2));
      const TRect sym = r.form->deleteSymbol;
      ASSERT_FALSE(sym.IsEmpty());
      // 22 pixels at a scale of 1.0, 33 at 1.5.
      EXPECT_EQ(sym.Width(), Round32(22 * DpiScale));
      EXPECT_LE(sym.Right, row.Right);
      // Samples the middle of the width, a fifth of the height below the top; for a height of 22
      // that is 4 pixels down. The same point in the plain picture must not be red, which shows
      // that the symbol appears only on hover.
      EXPECT_TRUE(Reddish(hover.pixelColor((sym.Left + sym.Right) / 2, sym.Top + sym.Height() / 5)));
      EXPECT_FALSE(Reddish(plain.pixelColor((sym.Left + sym.Right) / 2, sym.Top + sym.Height() / 5)));
      // The bottom line names the hovered location's levels.
      EXPECT_EQ(r.k->locListSel, 1);
      // Leaving the page drops the selection to -1, so the mouse has to enter the row again before
      // the click.
      r.form->pbPage->OnMouseLeave(*r.form->pbPage);
      EXPECT_EQ(r.k->locListSel, -1);
      // A click on the row, answered with Clear, removes that location.
      r.form->pbPage->OnMouseMove(*r.form->pbPage, row.Left + 3, row.Top + 3);
      // The answer is queued before the click because the question is asked during it. Clearing
      // the old questions lets the count below prove that exactly one was asked.
      r.host.answers = {kKorrMsgLeft};
      r.host.questions.clear();
      r.form->pbPage->OnMouseDown(*r.form->pbPage, Qt::LeftButton, row.Left + 3, row.Top + 3);
      EXPECT_EQ(r.loc->GetLocCount(), 2);
      EXPECT_EQ(r.host.questions.size(), 1);
    }
}

// The files are written once and only read by the wizard in every language and variant.
TEST(KorrWizardPages, FilePageOverATemporaryFolder) {
  QTemporaryDir files;
  const QString good = files.filePath(QStringLiteral("show.vxm"));
  const QString upper = files.filePath(QStringLiteral("SHOW2.VXM"));
  const QString damaged = files.filePath(QStringLiteral("damaged.vxm"));
  WriteMeasurement(good, QStringLiteral("Summer night"));
  WriteMeasurement(upper, QStringLiteral("Winter night"));
  {
    // The block closes both files, so their contents are on disk before the wizard reads them. The
    // folder ends up with five entries, of which the tree may list four: notes.txt must be
    // filtered out.
    QFile d(damaged);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write("VXM but not really");
    QFile t(files.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("text");
  }
  ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("older")));
  for (const int lang : test::kShotLanguages)
    for (const test::ShotVariant& v : test::kShotVariants) {
      test::ApplyShotLanguage speak(lang);
      SCOPED_TRACE(v.Name(QStringLiteral("korrwizard_file") + test::LanguageSuffix()).toStdString());
      test::ApplyShotVariant apply(v);
      Rig r;
      // Has to be set before Open, which builds the form with its tree.
      r.host.treeRoot = files.path();
      r.Open(4, good);  // the file of the last copy is preset
      r.k->RightClick();
      ASSERT_EQ(r.k->cIndex, 14);
      r.form->Sync();
      // The tree lists the folder and the measurement files of any case, nothing else.
      QFileSystemModel* m = r.form->fs2Model;
      ASSERT_NE(m, nullptr);
      const QModelIndex root = r.form->fs2->rootIndex();
      EXPECT_EQ(m->filePath(root), files.path());
      // QFileSystemModel reads a folder in the background and adds the rows through the event
      // loop, so the test keeps processing events for up to ten seconds. If the time runs out, the
      // comparison of the names fails.
      const QDeadlineTimer until(10000);
      while (m->rowCount(root) < 4 && !until.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
      std::set<QString> names;
      for (int i = 0; i < m->rowCount(root); ++i) names.insert(m->fileName(m->index(i, 0, root)));
      EXPECT_EQ(names, (std::set<QString>{QStringLiteral("older"), QStringLiteral("show.vxm"),
                                          QStringLiteral("SHOW2.VXM"), QStringLiteral("damaged.vxm")}));
      // The preset file is selected; the selection reaches the file box through the posted code.
      QApplication::processEvents();
      EXPECT_EQ(r.form->SelectedPath(), good);
      EXPECT_TRUE(r.k->fileInfoText.startsWith(QStringLiteral("Summer night\n")));
      EXPECT_TRUE(r.k->rightShown);
      r.Shot(v, QStringLiteral("file"));
      r.form->SelectPath(damaged);
      // The selection arrives as a posted code, so the file box is out of date until the events
      // have been processed.
      QApplication::processEvents();
      // A file that can't be read gives the message with its path and takes the right button away,
      // so the wizard can't go on with it.
      EXPECT_EQ(r.k->fileInfoText, GetUiText(593) + damaged);
      EXPECT_FALSE(r.k->rightShown);
      r.Shot(v, QStringLiteral("file_damaged"));
      r.form->SelectPath(upper);
      QApplication::processEvents();
      ASSERT_TRUE(r.k->rightShown);
      r.k->RightClick();
      EXPECT_EQ(r.k->cIndex, 10);
      EXPECT_DOUBLE_EQ(r.k->klZ, 0.4);
      r.Shot(v, QStringLiteral("result_file"));
    }
}

TEST(KorrWizardPages, DirectEntryWithARedFieldAndTheResult) {
  const QLocale before;
  // The fields are filled with a decimal point, so the default locale is fixed to one that uses
  // it; the previous one is put back at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  for (const int lang : test::kShotLanguages)
    for (const test::ShotVariant& v : test::kShotVariants) {
      test::ApplyShotLanguage speak(lang);
      SCOPED_TRACE(v.Name(QStringLiteral("korrwizard_entry") + test::LanguageSuffix()).toStdString());
      test::ApplyShotVariant apply(v);
      Rig r;
      r.Open(5);
      // The first press leaves the opening page; the two descriptions that follow lead to the
      // entry page, index 3.
      r.k->RightClick();
      r.Describe(QStringLiteral("Front row, 2 m left of the stage edge"));
      r.Describe(QStringLiteral("Mixing desk, centre"));
      ASSERT_EQ(r.k->cIndex, 3);
      r.form->Edit1->setText(QStringLiteral("-5.8"));
      r.form->Edit2->setText(QStringLiteral("-2"));
      // Number parsers commonly accept "inf", but it is no usable correction: the field must turn
      // red and the right button must go.
      r.form->edRFlat->setText(QStringLiteral("inf"));
      EXPECT_FALSE(r.k->rightShown);
      r.Shot(v, QStringLiteral("entry_red"));
      // Each label stands left of its field, on the field's middle line; the fields end above
      // the two hint lines at the page's foot.
      const TKorrLayout& l = r.form->Layout();
      // The font height is negative, hence the minus sign, and a line takes one and a half times
      // its size. With pageH 400, mySpace 10 and font -12, a line is 18 and the hints start at 400
      // - 10 - 36 = 354.
      const int hintTop = l.pageH - l.mySpace - 2 * (-l.font * 3 / 2);
      // The order must match entryLabels, since both are read with the same index.
      const std::array<QLineEdit*, 3> fields{r.form->Edit1, r.form->Edit2, r.form->edRFlat};
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const QRect f = fields[i]->geometry();
        const TRect lab = r.form->entryLabels[i];
        EXPECT_FALSE(lab.IsEmpty()) << i;
        EXPECT_LT(lab.Right, f.left()) << i;
        // One pixel of tolerance covers the halves that arise when a label and its field differ in
        // height by an odd number.
        EXPECT_NEAR((lab.Top + lab.Bottom) / 2.0, f.top() + f.height() / 2.0, 1.0) << i;
        EXPECT_LE(f.bottom(), hintTop) << i;
      }
      const QImage field = r.form->edRFlat->grab().toImage();
      // Samples the background near the right edge, away from the short text. Edit1 serves as the
      // counter-check that only the refused field is red.
      EXPECT_TRUE(Reddish(field.pixelColor(field.width() - 4, field.height() / 2)));
      const QImage fine = r.form->Edit1->grab().toImage();
      EXPECT_FALSE(Reddish(fine.pixelColor(fine.width() - 4, fine.height() / 2)));
      // Enter in a field never presses the right button.
      r.form->edRFlat->setText(QStringLiteral("0.5"));
      // The right button must be available here, otherwise the unchanged page after Enter would
      // prove nothing.
      ASSERT_TRUE(r.k->rightShown);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(r.form->Edit1, &enter);
      EXPECT_EQ(r.k->cIndex, 3);
      const QImage ok = r.form->edRFlat->grab().toImage();
      EXPECT_FALSE(Reddish(ok.pixelColor(ok.width() - 4, ok.height() / 2)));
      r.k->RightClick();
      ASSERT_EQ(r.k->cIndex, 10);
      r.Shot(v, QStringLiteral("result_direct"));
    }
  QLocale::setDefault(before);
}
