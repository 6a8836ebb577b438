// The certificate dialog: its controls where the layout puts them at 96 and 144 DPI, the file
// picker started at the current file only when it exists, Apply 1 and Cancel 2 with the file and
// password, the eye showing and hiding the password; pictures in both schemes at both densities.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "net/widgets/uSSLManager.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"

namespace vx {
namespace {

TRect Geometry(const QWidget* w) { return TRect::FromQRect(w->geometry()); }

class SSLManager : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUiLanguage(kLangEnglish);
    ASSERT_TRUE(dir_.isValid());
    // A deep folder, so that the path is longer than the file box.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("event-2026/main-stage/front-of-house/certificates"))));
    cert_ = dir_.filePath(QStringLiteral("event-2026/main-stage/front-of-house/certificates/vexlo-web.pfx"));
    other_ = dir_.filePath(QStringLiteral("other.pfx"));
    for (const QString& f : {cert_, other_}) {
      QFile file(f);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("x");
    }
  }
  QTemporaryDir dir_;
  QString cert_, other_;
};

TEST_F(SSLManager, ControlsLieWhereTheLayoutSays) {
  for (int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    TSSLManager dlg;
    dlg.ApplyPixelsPerInch(ppi);
    const TSSLManagerTextHeights h = SSLManagerTextHeights(ppi);
    const TSSLManagerLayout want = SSLManagerLayout(ppi, h.label, h.edit, DefaultButtonSize(ppi / 96.0));
    const TSSLManagerLayout& l = dlg.Layout();
    EXPECT_EQ(l.clientWidth, ppi == 96 ? 400 : 600);
    EXPECT_EQ(l.clientHeight, want.clientHeight);
    EXPECT_EQ(dlg.size(), QSize(want.clientWidth, want.clientHeight));
    EXPECT_EQ(Geometry(dlg.pbFn), want.fileBox);
    EXPECT_EQ(Geometry(dlg.lPW), want.label);
    EXPECT_EQ(Geometry(dlg.ePW), want.edit);
    EXPECT_EQ(Geometry(dlg.pbSPW), want.toggle);
    EXPECT_EQ(Geometry(dlg.pbCancel), want.cancel);
    EXPECT_EQ(Geometry(dlg.pbOk), want.ok);
    EXPECT_EQ(dlg.ePW->font().pixelSize(), -want.editFontHeight);
    EXPECT_EQ(dlg.lPW->font().pixelSize(), -want.labelFontHeight);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Manage Certificate"));
    EXPECT_EQ(dlg.lPW->text(), GetUiText(1198));
  }
  // The text heights grow with the density; the edit holds its text with a frame.
  const TSSLManagerTextHeights h96 = SSLManagerTextHeights(96), h144 = SSLManagerTextHeights(144);
  EXPECT_GT(h96.label, 10);
  EXPECT_GT(h96.edit, h96.label);
  EXPECT_GT(h144.label, h96.label);
  EXPECT_GT(h144.edit, h96.edit);
}

// Runs the picker through a click on the file box; inspect sees the open picker and answers it.
void PickWith(TSSLManager& dlg, const std::function<void(QFileDialog&)>& inspect) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    seen = true;
    inspect(*picker);
  });
  dlg.pbFn->OnClick(*dlg.pbFn);
  EXPECT_TRUE(seen);
}

TEST_F(SSLManager, ThePickerStartsAtAnExistingFileOnlyAndTakesTheChoice) {
  TSSLManager dlg;
  dlg.SetCertFileName(dir_.filePath(QStringLiteral("gone.pfx")));
  EXPECT_EQ(dlg.FileBoxText(), GetUiText(1200));
  PickWith(dlg, [&](QFileDialog& picker) {
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Select Certificate"));
    EXPECT_EQ(picker.nameFilters(), QStringList{QStringLiteral("Certificate (*.pfx)")});
    for (const QString& f : picker.selectedFiles())
      EXPECT_FALSE(f.endsWith(QStringLiteral("gone.pfx"))) << f.toStdString();
    picker.reject();  // cancelled: nothing changes
  });
  EXPECT_EQ(dlg.GetCertFileName(), dir_.filePath(QStringLiteral("gone.pfx")));

  dlg.SetCertFileName(cert_);
  EXPECT_EQ(dlg.FileBoxText(), cert_);
  PickWith(dlg, [&](QFileDialog& picker) {
    EXPECT_EQ(picker.selectedFiles(), QStringList{cert_});
    picker.selectFile(other_);
    QMetaObject::invokeMethod(&picker, "accept", Qt::DirectConnection);
  });
  EXPECT_EQ(dlg.GetCertFileName(), other_);
}

TEST_F(SSLManager, ApplyGivesOneCancelTwo) {
  struct Case {
    const char* how;
    int result;
  } cases[] = {{"apply", 1}, {"enter", 1}, {"cancel", 2}, {"close", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TSSLManager dlg;
    dlg.SetCertFileName(cert_);
    QTimer::singleShot(0, [&] {
      dlg.ePW->setText(QStringLiteral("Geheim#2026"));
      const QString how = QString::fromLatin1(c.how);
      if (how == QLatin1String("apply")) dlg.pbOk->OnAction();
      if (how == QLatin1String("cancel")) dlg.pbCancel->OnAction();
      if (how == QLatin1String("close")) dlg.close();
      if (how == QLatin1String("enter")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dlg.ePW, &press);
      }
    });
    EXPECT_EQ(dlg.exec(), c.result);
    EXPECT_EQ(dlg.GetCertFileName(), cert_);
    EXPECT_EQ(dlg.GetPw(), QStringLiteral("Geheim#2026"));
  }
  TSSLManager empty;
  EXPECT_EQ(empty.GetPw(), QString());  // no password typed: an empty text
}

TEST_F(SSLManager, TheEyeShowsAndHidesThePassword) {
  TSSLManager dlg;
  dlg.ePW->setText(QStringLiteral("Geheim#2026"));
  EXPECT_EQ(dlg.ePW->echoMode(), QLineEdit::Password);
  const QImage hidden = dlg.pbSPW->grab().toImage();
  dlg.pbSPW->OnClick(*dlg.pbSPW);
  EXPECT_TRUE(dlg.PasswordShown());
  EXPECT_EQ(dlg.ePW->echoMode(), QLineEdit::Normal);
  const QImage shown = dlg.pbSPW->grab().toImage();
  EXPECT_NE(hidden, shown);
  dlg.pbSPW->OnClick(*dlg.pbSPW);
  EXPECT_EQ(dlg.ePW->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg.pbSPW->grab().toImage(), hidden);
}

TEST_F(SSLManager, Pictures) {
  for (const test::ShotVariant& v : test::kShotVariants) {
    test::ApplyShotVariant apply(v);
    for (bool missing : {true, false}) {
      TSSLManager dlg;
      dlg.ApplyPixelsPerInch(v.ppi);
      dlg.SetCertFileName(missing ? dir_.filePath(QStringLiteral("gone.pfx")) : cert_);
      dlg.ePW->setText(QStringLiteral("Geheim#2026"));
      if (!missing) {
        dlg.pbSPW->OnClick(*dlg.pbSPW);     // the password shown
        dlg.pbFn->OnMouseEnter(*dlg.pbFn);  // the mouse over the file box
      }
      const QImage shot = dlg.grab().toImage();
      EXPECT_TRUE(shot.save(test::ShotPath(v.Name(missing ? "ssl_manager_missing" : "ssl_manager_file"))));
      // The form in the scheme's background; the hovered file box in the highlight.
      EXPECT_EQ(shot.pixelColor(2, 2), ToQColorWin(ColBackground)) << v.Name("").toStdString();
      const QRect box = dlg.pbFn->geometry();
      const QColor boxCorner = shot.pixelColor(box.left() + 1, box.top() + 1);
      if (missing)
        EXPECT_EQ(boxCorner, ToQColorWin(ColBackground));
      else
        EXPECT_EQ(boxCorner.rgb(), QColor::fromRgba(Col32Highlight).rgb());
    }
  }
}

}  // namespace
}  // namespace vx
