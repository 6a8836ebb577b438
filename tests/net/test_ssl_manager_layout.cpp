// The certificate dialog's layout at 96 and 144 pixels per inch, the file box's text and the
// shortening of long paths in their middle.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "net/uSSLManagerLayout.h"

namespace vx {
namespace {

TEST(SSLManagerLayout, NumbersAt96And144Dpi) {
  // The first four values of a row (ppi, labelH, editH, button) are the call's inputs and the rest
  // its expected results. The rows fill the members by position, so a new member needs its value
  // at the same place in both.
  struct Expect {
    int ppi, labelH, editH;
    TSize button;
    int margin, width, height, labelFont, editFont;
    // Rectangles are left, top, right, bottom. At 96 the rows stack as 15 + 33 = 48 for the file
    // box, a margin to the label at 63, 3 below its end at 78 to the edit at 81, a margin from 106
    // to the buttons at 121, and 154 + 15 = 169 as the client height.
    TRect fileBox, label, edit, toggle, cancel, ok;
  } cases[] = {
      {96,
       15,
       25,
       {110, 33},
       15,
       400,
       169,
       -12,
       -14,
       {15, 15, 385, 48},
       {15, 63, 385, 78},
       {15, 81, 360, 106},
       {360, 81, 385, 106},
       {15, 121, 125, 154},
       {275, 121, 385, 154}},
      // 22.5, 49.5 and 4.5 round to the even neighbour.
      {144,
       22,
       37,
       {165, 50},
       22,
       600,
       251,
       -19,
       -21,
       {22, 22, 578, 72},
       {22, 94, 578, 116},
       {22, 120, 541, 157},
       {541, 120, 578, 157},
       {22, 179, 187, 229},
       {413, 179, 578, 229}},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.ppi);
    const TSSLManagerLayout l = SSLManagerLayout(e.ppi, e.labelH, e.editH, e.button);
    EXPECT_EQ(l.margin, e.margin);
    EXPECT_EQ(l.clientWidth, e.width);
    EXPECT_EQ(l.clientHeight, e.height);
    EXPECT_EQ(l.labelFontHeight, e.labelFont);
    EXPECT_EQ(l.editFontHeight, e.editFont);
    EXPECT_EQ(l.fileBox, e.fileBox);
    EXPECT_EQ(l.label, e.label);
    EXPECT_EQ(l.edit, e.edit);
    EXPECT_EQ(l.toggle, e.toggle);
    EXPECT_EQ(l.cancel, e.cancel);
    EXPECT_EQ(l.ok, e.ok);
    // The toggle is a square that ends where the file box ends.
    EXPECT_EQ(l.toggle.Width(), l.toggle.Height());
    EXPECT_EQ(l.toggle.Right, l.fileBox.Right);
  }
}

TEST(SSLManagerLayout, FileBoxTextAndPickerStart) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString there = dir.filePath(QStringLiteral("web.pfx"));
  QFile f(there);
  // Opening for writing creates the file. It stays empty, so the path counts by its existence, not
  // its content.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString gone = dir.filePath(QStringLiteral("gone.pfx"));
  // The expected text is fetched anew in each language, so a file box text kept from the first
  // pass would fail in the second.
  for (int lang : {kLangEnglish, kLangGerman}) {
    SetUiLanguage(lang);
    EXPECT_EQ(SSLManagerFileBoxText(there), there);
    EXPECT_EQ(SSLManagerFileBoxText(gone), GetUiText(1200));
    EXPECT_EQ(SSLManagerFileBoxText(QString()), GetUiText(1200));
    EXPECT_EQ(SSLManagerFileBoxText(dir.path()), GetUiText(1200));  // a folder is no file
  }
  // The language outlives the loop, which ends in German; the literals below are English.
  SetUiLanguage(kLangEnglish);
  EXPECT_EQ(GetUiText(1200), QStringLiteral("Click here to select certificate file"));
  EXPECT_EQ(SSLManagerPickerStart(there), there);
  EXPECT_EQ(SSLManagerPickerStart(gone), QString());
  EXPECT_EQ(SSLManagerPickerFilter(), QStringLiteral("Certificate (*.pfx)"));
}

TEST(SSLManagerLayout, LongPathsLoseTheirMiddle) {
  // Ten units per UTF-16 code unit, the ellipsis included: width 60 holds six, so "abcdefghij"
  // keeps three in front and two behind.
  auto tenEach = [](const QString& t) { return static_cast<int>(t.size()) * 10; };
  struct Case {
    const char* text;
    int width;
    const char* shown;
  } cases[] = {
      {"/home/ab/web.pfx", 160, "/home/ab/web.pfx"},  // fits exactly
      {"/home/ab/web.pfx", 150, "/home/a…web.pfx"},
      {"abcdefghij", 50, "ab…ij"},
      {"abcdefghij", 60, "abc…ij"},
      {"abcdefghij", 10, "…"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const QString shown = ElideMiddle(QString::fromUtf8(c.text), c.width, tenEach);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text << " in " << c.width;
    // An empty text or a lone ellipsis is exempt from the width limit.
    if (shown.size() > 1) {
      EXPECT_LE(tenEach(shown), c.width);
    }
  }
}

}  // namespace
}  // namespace vx
