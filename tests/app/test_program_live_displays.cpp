// The whole main window of the real program during a measurement of a sine of known amplitude,
// in both colour schemes, both languages and at 96 and 144 DPI: the value fields show the levels
// the engine computed (the short-term Leq and the peak, rounded as the field shows them, and 3 dB
// apart as a sine's are), the window lays out at the DPI the X server's fonts are given, and a
// picture of each variant is written to the screenshots folder. After a measurement has ended,
// the top field shows its dashes and its caption again, as before the start.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QStringList>
#include <QThread>

#include <cmath>
#include <optional>

#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

struct Variant {
  const char* lang;  // LANG of the program
  int ppi;           // logical DPI of its fonts
  const char* screen;
  const char* tag;  // in the picture names
};

// The five numbers of "VEXLO_LEVELS <leqK> <leq> <peak> <vuRms> <vuPeak>".
struct Levels {
  double leqK, leq, peak, vuRms, vuPeak;
};
std::optional<Levels> NextLevels(Program& p) {
  const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (f.size() != 5) return std::nullopt;
  return Levels{f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()};
}

// The published display texts: per area the value text (before the unit), the unit and the caption.
struct AreaText {
  QString value, unit, label;
};
std::vector<AreaText> Texts(Program& p) {
  p.Send(QStringLiteral("texts"));
  std::vector<AreaText> areas(8);
  for (int i = 0; i < 8; ++i) {
    // "<area> class=<c>\t<value>;<unit>\t<caption>"; empty texts at the end are cut off.
    QStringList cols = p.WaitFor(QStringLiteral("VEXLO_TEXT %1 ").arg(i), 5000).split(QLatin1Char('\t'));
    if (cols.isEmpty() || !cols[0].startsWith(QStringLiteral("class="))) return {};
    while (cols.size() < 3) cols << QString();
    areas[i] = {cols[1].section(QLatin1Char(';'), 0, 0), cols[1].section(QLatin1Char(';'), 1), cols[2]};
  }
  return areas;
}

// A field's number read in the locale's way; nullopt when the text is no number with decimals
// written with sep.
std::optional<double> FieldNumber(QString text, QChar sep, int* decimals) {
  const int at = text.indexOf(sep);
  *decimals = at < 0 ? 0 : static_cast<int>(text.size()) - at - 1;
  if (text.contains(sep == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','))) return std::nullopt;
  bool ok = false;
  const double v = text.replace(sep, QLatin1Char('.')).toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// Whether shown is value as a field rounds it to its decimals. The level line itself carries two
// decimals, so the field may be any rounding of a value within 0.005 of it.
bool ShowsRounded(double shown, int decimals, double value) {
  return std::fabs(shown - value) <= 0.5 * std::pow(10.0, -decimals) + 0.005 + 1e-9;
}

class LiveDisplays : public ::testing::TestWithParam<Variant> {};

TEST_P(LiveDisplays, ValueFieldsShowTheEngineLevelsInBothSchemes) {
  const Variant v = GetParam();
  const bool german = QByteArray(v.lang).startsWith("de");
  const QChar sep = german ? QLatin1Char(',') : QLatin1Char('.');
  vxtest::Venue venue(QStringLiteral("vx_pipe"), QString::fromLatin1(v.screen));
  ASSERT_TRUE(venue.Up());
  vxtest::PipeSine sine(venue.room.Fifo(), 0.5);
  ASSERT_TRUE(sine.ok());
  const vxtest::UserHome& home = venue.home;
  home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  // The window as its user left it: at 144 DPI the default size of a first start is too small for
  // the layout, so that user made it half as large again.
  if (v.ppi > 96)
    home.WriteInts({{QStringLiteral("Left"), 0},
                    {QStringLiteral("Top"), 0},
                    {QStringLiteral("Right"), 1485},
                    {QStringLiteral("Bottom"), 1080}});

  Program p(vxtest::AtFontDpi(venue.Env(QString::fromLatin1(v.lang)), v.ppi));
  ASSERT_TRUE(vxtest::Ready(p));

  // The window lays out at the fonts' DPI.
  const QString dpi = p.Ask(QStringLiteral("dpi"), QStringLiteral("VEXLO_DPI"));
  EXPECT_DOUBLE_EQ(vxtest::Field(dpi, QStringLiteral("scale")).toDouble(), v.ppi / 96.0) << dpi.toStdString();
  const QStringList size = vxtest::Field(dpi, QStringLiteral("size")).split(QLatin1Char('x'));
  ASSERT_EQ(size.size(), 2) << dpi.toStdString();

  vxtest::StartFromMenu(p);
  // A sine of 0.5 full scale: its peak lies 20 log10(sqrt 2) = 3.01 dB above its RMS, and the
  // short-term Leq is the RMS plus the calibration offset the peak carries as well.
  const double crest = 20 * std::log10(std::sqrt(2.0));
  const double rms = 20 * std::log10(0.5 / std::sqrt(2.0));
  std::optional<Levels> l;
  bool settled = false;
  for (int i = 0; i < 20 && !settled; ++i) {
    l = NextLevels(p);
    ASSERT_TRUE(l) << p.Lines().join('\n').toStdString();
    const double offset = l->peak - l->vuPeak;
    settled = std::fabs(l->vuRms - rms) < 0.3 && std::fabs(l->leqK - offset - rms) < 0.3 &&
              std::fabs(l->peak - l->leqK - crest) < 0.3;
  }
  ASSERT_TRUE(settled) << p.Lines().join('\n').toStdString();

  const auto cat = vxtest::ReadCatalogue();
  const QString current = german ? cat.at(60).first : cat.at(60).second;
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  for (const auto& [scheme, action] : {std::pair{"light", "mDLMod_D"}, std::pair{"dark", "mDlMod_N"}}) {
    SCOPED_TRACE(scheme);
    vxtest::Do(p, QStringLiteral("menu ") + QLatin1String(action));
    // Area 1 shows the short-term Leq, area 4 the current peak. The level line and the paint
    // are a moment apart: a few tries.
    bool matched = false;
    std::vector<AreaText> t;
    for (int i = 0; i < 6 && !matched; ++i) {
      l = NextLevels(p);
      ASSERT_TRUE(l);
      t = Texts(p);
      ASSERT_EQ(t.size(), 8u) << p.Lines().join('\n').toStdString();
      int dLeq = -1, dPeak = -1;
      const auto leqK = FieldNumber(t[1].value, sep, &dLeq);
      const auto peak = FieldNumber(t[4].value, sep, &dPeak);
      ASSERT_TRUE(leqK && peak) << t[1].value.toStdString() << " / " << t[4].value.toStdString();
      EXPECT_EQ(dLeq, dPeak);
      EXPECT_NEAR(*peak - *leqK, crest, 0.3);
      matched = ShowsRounded(*leqK, dLeq, l->leqK) && ShowsRounded(*peak, dPeak, l->peak);
      if (!matched) QThread::msleep(200);
    }
    EXPECT_TRUE(matched) << "fields " << t[1].value.toStdString() << " and " << t[4].value.toStdString() << ", levels "
                         << l->leqK << " and " << l->peak;
    EXPECT_EQ(t[1].unit.trimmed(), QStringLiteral("dB"));
    // The caption of the calibrated peak names the current value in the program's language.
    EXPECT_TRUE(t[4].label.contains(current)) << t[4].label.toStdString();

    const QString file = QStringLiteral(VEXLO_SCREENSHOT_DIR "/program_live_%1_%2_%3dpi.png")
                             .arg(QLatin1String(scheme), QLatin1String(v.tag))
                             .arg(v.ppi);
    const QImage img = vxtest::ShotImage(p, file);
    ASSERT_FALSE(img.isNull()) << file.toStdString();
    EXPECT_EQ(img.width(), size[0].toInt());
    EXPECT_EQ(img.height(), size[1].toInt());
  }

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

// The top field (area 0) as the window shows it, cut out of the window's picture.
QImage TopField(Program& p, const QString& file) {
  p.Send(QStringLiteral("areas"));
  const QStringList r =
      vxtest::Field(p.WaitFor(QStringLiteral("VEXLO_AREA 0 "), 5000), QStringLiteral("rect")).split(QLatin1Char(','));
  const QStringList at =
      vxtest::Field(p.WaitFor(QStringLiteral("VEXLO_AREAS"), 5000), QStringLiteral("at")).split(QLatin1Char(','));
  if (r.size() != 4 || at.size() != 2) return QImage();
  const QImage img = vxtest::ShotImage(p, file);
  return img.copy(r[0].toInt() + at[0].toInt(), r[1].toInt() + at[1].toInt(), r[2].toInt(), r[3].toInt());
}

// Pixels of a and b (of one size) that differ.
int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The top field shows the Leq of the measurement's period: "---" with its caption before a start.
// After the stop, when the check after the measurement was begun and left (its wizard hides the
// values while it runs), it stayed an empty box without dashes or caption: the field's text had
// not changed, so it was not drawn again. It shows them again, drawn as before the start.
TEST(LiveDisplaysStop, AfterTheStopTheTopFieldShowsItsDashesAndCaption) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  venue.home.WriteInts({{QStringLiteral("DisplayLayout"), 0}});
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  const QString dir = QStringLiteral(VEXLO_SCREENSHOT_DIR);
  QThread::msleep(500);
  const QImage before = TopField(p, dir + QStringLiteral("/program_live_before_start.png"));
  ASSERT_FALSE(before.isNull());

  ASSERT_FALSE(vxtest::StartFromMenu(p).isEmpty());
  QThread::msleep(2500);
  p.Send(QStringLiteral("menu aStopMessung"));
  ASSERT_EQ(vxtest::DialogOpens(p), QStringLiteral("TTMessage"));
  vxtest::Do(p, QStringLiteral("click btnRight"));
  ASSERT_EQ(vxtest::DialogOpens(p), QStringLiteral("TEndOfMeasurement"));
  // The check after the measurement is begun, then left without a result.
  vxtest::Do(p, QStringLiteral("click pbKal"));
  ASSERT_EQ(vxtest::DialogOpens(p), QStringLiteral("TKalibrierung")) << p.Lines().join('\n').toStdString();
  QThread::msleep(1000);
  vxtest::Do(p, QStringLiteral("key TKalibrierung Escape"));
  for (int i = 0; i < 50 && !vxtest::FrontDialog(p).startsWith(QStringLiteral("TEndOfMeasurement")); ++i)
    QThread::msleep(100);
  ASSERT_TRUE(vxtest::FrontDialog(p).startsWith(QStringLiteral("TEndOfMeasurement")))
      << vxtest::FrontDialog(p).toStdString();
  vxtest::Do(p, QStringLiteral("check pbNoCal 1"));
  vxtest::Do(p, QStringLiteral("click pbDone"));
  ASSERT_EQ(vxtest::DialogOpens(p), QStringLiteral("TTMessage"));
  vxtest::Do(p, QStringLiteral("click btnLeft"));
  ASSERT_EQ(vxtest::Field(vxtest::StateWhen(p, false), QStringLiteral("running")), QStringLiteral("no"));

  QImage after;
  int differing = 0;
  for (int i = 0; i < 10; ++i) {
    QThread::msleep(300);
    after = TopField(p, dir + QStringLiteral("/program_live_after_stop.png"));
    ASSERT_EQ(after.size(), before.size());
    differing = Differing(before, after);
    if (differing == 0) break;
  }
  EXPECT_EQ(differing, 0) << "of " << before.width() * before.height() << " pixels";
  p.Send(QStringLiteral("texts"));
  const QString top = p.WaitFor(QStringLiteral("VEXLO_TEXT 0 "), 5000);
  EXPECT_TRUE(top.contains(QStringLiteral("\t---;"))) << top.toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

INSTANTIATE_TEST_SUITE_P(
    LanguagesAndDpi, LiveDisplays,
    ::testing::Values(Variant{"C", 96, "1280x800x24", "en"}, Variant{"de_DE.UTF-8", 96, "1280x800x24", "de"},
                      Variant{"C", 144, "1920x1200x24", "en"}, Variant{"de_DE.UTF-8", 144, "1920x1200x24", "de"}),
    [](const auto& info) { return std::string(info.param.tag) + "_" + std::to_string(info.param.ppi) + "dpi"; });

}  // namespace
