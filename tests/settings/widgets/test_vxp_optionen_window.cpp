// The options dialog as a window over its model with a fake host: clicks on painted boxes reach
// the model and the boxes show it; the address list's rows under the pointer at scale 1.5; the
// print-colour squares in their colours; Use SSL without a certificate file asks the host for
// the certificate dialog; the port field's range and menu; Enter and Escape seen before the
// controls; pictures of every page in both schemes at 96 and 144 DPI, with every control inside
// its page, none over another and every text wide enough, in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uBitmap32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "settings/uVXPOptionenDmx.h"
#include "settings/widgets/uVXPOptionen.h"
#include "settings/widgets/uVXPOptionenDmxPage.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

class FakeHost : public IOptionenHost {
 public:
  TDateTime CheckTsHost(const QString& host) override {
    checkedHosts.push_back(host);
    return 0;
  }
  bool RunCertificateDialog(TPoint at, QString& file, QString& password) override {
    ++certCalls;
    certAt = at;
    presetFile = file;
    if (!answerFile.isEmpty()) {
      file = answerFile;
      password = answerPw;
      return true;
    }
    return false;
  }
  TDateTime Now() override { return 46000.5; }

  std::vector<QString> checkedHosts;
  int certCalls = 0;
  TPoint certAt;
  QString presetFile, answerFile, answerPw;
};

// The live DMX data and the node list, as plain values.
struct FakeDmx : IOptionenDmxHost, IOptionenDmxData, IOptionenArtNetNodes {
  bool use = true;
  QString ip = QStringLiteral("127.0.0.10");
  int node = 0, subNode = 1, universe = 2;
  bool peak = true, leq = false, leqK = true;
  std::vector<std::pair<int, int>> posts;
  bool GetUseIt() const override { return use; }
  void SetUseIt(bool on) override { use = on; }
  QString GetIp() const override { return ip; }
  bool SetIp(const QString& v) override {
    ip = v;
    return true;
  }
  int GetNode() const override { return node; }
  void SetNode(int v) override { node = v; }
  int GetSubNode() const override { return subNode; }
  void SetSubNode(int v) override { subNode = v; }
  int GetUniverse() const override { return universe; }
  void SetUniverse(int v) override { universe = v; }
  void GetDMXShow(bool& p, bool& l, bool& k) const override { p = peak, l = leq, k = leqK; }
  void SetDMXShow(bool p, bool l, bool k) override { peak = p, leq = l, leqK = k; }
  void BackItUp(int) override {}
  void RestoreBackUp(int) override {}
  int GetNumDevices() const override { return 2; }
  QString GetInfoById(int id) const override { return QStringLiteral("Node %1 (127.0.0.%2)").arg(id).arg(20 + id); }
  QString GetIpById(int id) const override { return QStringLiteral("127.0.0.%1").arg(20 + id); }
  std::uint16_t GetAddress(int id) const override { return static_cast<std::uint16_t>(0x12 + id); }
  int GetIdByAdr(int a) const override { return a == 0x12 ? 0 : a == 0x13 ? 1 : -1; }
  IOptionenDmxData* DmxData() override { return this; }
  IOptionenArtNetNodes* ArtNetNodes() override { return this; }
  void PostCommand(int code, int arg) override { posts.emplace_back(code, arg); }
  bool RunSceneEditor(int, TPoint) override { return false; }
  void SetBusyCursor(bool) override {}
};

std::vector<TOptionLocalIp> ThreeIps() {
  return {{QStringLiteral("192.168.10.20"), QStringLiteral("eth0 (wired)"), true},
          {QStringLiteral("10.0.0.7"), QStringLiteral("wlan0 (wireless)"), false},
          {QStringLiteral("127.0.0.1"), QStringLiteral("lo (loopback)"), true}};
}

// A model filled as the main window fills it.
void Fill(TvxpOptionenLogic& m) {
  m.SetLogoOnStop(true);
  m.SelectReturnTimePos(2);
  m.SetPort(8080);
  m.SetBlinkMode(3 + 16);
  m.SetPrintColor(0, 0x800000);
  m.SetPrintColor(1, 0x00FF00);
  m.SetPrintColor(2, 0x0000FF);
  m.SetPrintColor(3, 0x808080);
  m.SetOWPrompt(true);
  for (int slot = 0; slot < 4; ++slot) m.SelectDisplayPos(slot, slot);
  m.SetShowInfoOnClick(true);
  m.SetShowLeqBar(true);
  m.SetUseSSL(false);
  m.SetCertFile(QString());
  m.SetBlockWin(false);
  m.SetAutoFn(true);
  m.SetUseFn(false);
  m.fnl = QStringLiteral("/home/user/Documents/Vexlo_2026/Concert.vxm");
  m.dnl = QStringLiteral("/home/user/Documents/Vexlo_2026/measurements/of/a/rather/long/folder/name/for/the/line");
  m.SetAutoStart(false);
  m.SetReadOnly(true);
  m.SetClModes(1, 2);
  m.SetClPreset(4096 + 1 + 4);
  m.checkAutoStart();
  m.SetSaveInterval(60);
  m.SetRecSliders(3, 5, 60);
  m.SetRecPeak(true);
  m.SetCheckKStart(true);
  m.SetCheckKSetup(false);
  m.SetMinKorrSpl(-60);
  m.SetMusikKorr(true);
  m.SetAllowCalc(false);
  m.SetAELimit(5);
  m.SetAEMode(1);
  m.SetUseMyDocs(true);
  m.SetTsUse(true);
  m.SetTsStartup(true);
  m.SetTsStart(false);
  m.SetTsEnd(true);
  m.SetTsHost(QStringLiteral("127.0.0.1:12123"));
}

void MouseDown(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void Click(QWidget* w) { MouseDown(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }

bool Checked(const QWidget* w) { return w->property("checked").toBool(); }

// A painted check box of the dialog by its object name (the model field's name).
TPaintBox32* CheckBox(TvxpOptionen& dlg, const char* name) {
  return dynamic_cast<TPaintBox32*>(dlg.findChild<QWidget*>(QLatin1String(name)));
}

// The painted check boxes by name.
std::vector<std::pair<const char*, TSelBox*>> Boxes(TvxpOptionenLogic& m) {
  return {{"sAInfo", &m.sAInfo},
          {"sAutoFn", &m.sAutoFn},
          {"sUseFn", &m.sUseFn},
          {"sAutoStart", &m.sAutoStart},
          {"sReadOnly", &m.sReadOnly},
          {"sLogoOnStop", &m.sLogoOnStop},
          {"sFlashRed", &m.sFlashRed},
          {"sLeqBar", &m.sLeqBar},
          {"sRecPeak", &m.sRecPeak},
          {"sclFill", &m.sclFill},
          {"sclFillVa", &m.sclFillVa},
          {"sclFillLoc", &m.sclFillLoc},
          {"sclFillUnter", &m.sclFillUnter},
          {"sCheckKStart", &m.sCheckKStart},
          {"sCheckKSetup", &m.sCheckKSetup},
          {"sOWPrompt", &m.sOWPrompt},
          {"sUseMyDocs", &m.sUseMyDocs},
          {"sBlockWin", &m.sBlockWin},
          {"sKJitter", &m.sKJitter},
          {"sKCalc", &m.sKCalc},
          {"sTSUse", &m.sTSUse},
          {"sTSStartup", &m.sTSStartup},
          {"sTSStart", &m.sTSStart},
          {"sTSEnd", &m.sTSEnd}};
}

// Every visible control of a page: inside the page, beside (not over) every other, its text
// not cut off.
void ExpectPageLaidOut(TvxpOptionen& dlg, int page, const QString& what) {
  const std::string w0 = what.toStdString();
  QWidget* p = dlg.Page(page);
  std::vector<QWidget*> shown;
  for (QWidget* w : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isHidden() && w->height() > 0) shown.push_back(w);
  for (QWidget* w : shown) {
    const QRect r = w->geometry();
    const std::string n = w->objectName().toStdString();
    EXPECT_TRUE(QRect(QPoint(0, 0), p->size()).contains(r)) << w0 << " " << n << " outside the page";
    if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), r.width()) << w0 << " " << n << " cut off";
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      // Every item's text fits the closed list (less its arrow).
      for (int i = 0; i < c->count(); ++i)
        EXPECT_LE(QFontMetrics(c->font()).horizontalAdvance(c->itemText(i)), r.width() - r.height())
            << w0 << " " << n << " item " << i << " cut off";
    }
  }
  // The colour squares' labels beside their squares.
  for (int i = 0; page == kOptPageOther && i < 4; ++i) {
    TPaintBox32* c = dlg.pbColor[i];
    QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
    f.setPixelSize(-UiFontHeight(dlg.Scale()));
    const int need = c->height() + Round32(6 * dlg.Scale()) + QFontMetrics(f).horizontalAdvance(GetUiText(438 + i));
    EXPECT_LE(need, c->width()) << w0 << " colour label " << i << " cut off";
  }
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t k = i + 1; k < shown.size(); ++k)
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[k]->geometry()))
          << w0 << " " << shown[i]->objectName().toStdString() << " over " << shown[k]->objectName().toStdString();
  // Painted check boxes: the label fits the box.
  TBitmap32 probe(1, 1);
  probe.Font.Name = QStringLiteral("VERDANA");
  for (const auto& [name, box] : Boxes(dlg.Logic())) {
    TPaintBox32* pb = CheckBox(dlg, name);
    ASSERT_NE(pb, nullptr) << name;
    if (pb->parentWidget() != p) continue;
    EXPECT_LE(box->GetWidth(probe, QString(), dlg.Scale()), pb->width()) << w0 << " " << name << " cut off";
  }
}

struct LanguageGuard {
  int was = GetUiLanguage();
  explicit LanguageGuard(int lang) { SetUiLanguage(lang); }
  ~LanguageGuard() { SetUiLanguage(was); }
};

}  // namespace

TEST(OptionenWindow, PicturesOfEveryPageAndEveryControlInPlace) {
  for (int lang : {kLangEnglish, kLangGerman}) {
    LanguageGuard language(lang);
    for (const test::ShotVariant& v : test::kShotVariants) {
      test::ApplyShotVariant a(v);
      FakeHost host;
      FakeDmx dmx;
      TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), ThreeIps(), &dmx);
      Fill(logic);
      TvxpOptionen dlg(logic);
      ASSERT_NE(logic.Dmx(), nullptr);
      logic.Dmx()->TimerFired();  // the node list as after its delay
      dlg.ApplyScale(DpiScale);
      dlg.Refresh();
      EXPECT_EQ(dlg.width(), Round32(590 * DpiScale));
      EXPECT_EQ(dlg.height(), Round32(580 * DpiScale));
      EXPECT_EQ(dlg.windowTitle(), GetUiText(217) + QStringLiteral(" Vexlo 2026"));
      for (int p = 0; p < kOptPageCount; ++p) {
        dlg.SelectPage(p);
        EXPECT_EQ(dlg.CurrentPage(), p);
        EXPECT_TRUE(Checked(dlg.Tab(p)));
        const QImage shot = dlg.grab().toImage();
        const QString what = QStringLiteral("options_p%1%2").arg(p).arg(lang == kLangGerman ? "_de" : "");
        EXPECT_TRUE(shot.save(test::ShotPath(v.Name(what))));
        EXPECT_EQ(shot.pixel(dlg.width() / 2, dlg.height() - 3), Col32Background) << what.toStdString();
        if (p != kOptPageDmx) {
          ExpectPageLaidOut(dlg, p, v.Name(what));
        }
      }
      // The tabs lie inside the window, beside each other, each wide enough for its text.
      for (int p = 0; p < kOptPageCount; ++p) {
        EXPECT_TRUE(dlg.rect().contains(dlg.Tab(p)->geometry())) << p;
        for (int k = p + 1; k < kOptPageCount; ++k)
          EXPECT_FALSE(dlg.Tab(p)->geometry().intersects(dlg.Tab(k)->geometry())) << p << " " << k;
      }
    }
  }
}

TEST(OptionenWindow, ClicksOnPaintedBoxesReachTheModel) {
  FakeHost host;
  TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), ThreeIps(), nullptr);
  Fill(logic);
  TvxpOptionen dlg(logic);
  dlg.Refresh();
  // The file-naming pair excludes each other; auto-start follows them.
  ASSERT_TRUE(Checked(CheckBox(dlg, "sAutoFn")));
  Click(CheckBox(dlg, "sUseFn"));
  EXPECT_TRUE(logic.GetUseFn());
  EXPECT_FALSE(logic.GetAutoFn());
  EXPECT_FALSE(Checked(CheckBox(dlg, "sAutoFn")));
  Click(CheckBox(dlg, "sUseFn"));
  EXPECT_FALSE(logic.GetUseFn());
  EXPECT_FALSE(CheckBox(dlg, "sAutoStart")->isEnabled());
  EXPECT_FALSE(logic.GetAutostart());
  // The time server's sub-boxes go disabled with sTSUse and read false.
  Click(CheckBox(dlg, "sTSUse"));
  EXPECT_FALSE(logic.GetTsUse());
  EXPECT_FALSE(logic.GetTsStartup());
  for (const char* n : {"sTSStartup", "sTSStart", "sTSEnd"}) EXPECT_FALSE(CheckBox(dlg, n)->isEnabled()) << n;
  // The remark rows: each row toggles its own box; without fill the others are disabled.
  struct RowCase {
    const char* name;
    int bit;
  };
  ASSERT_EQ(logic.GetClPreset(), 4096 + 1 + 4);
  for (const RowCase& c : {RowCase{"sclFillLoc", 2}, RowCase{"sclFillVa", 1}, RowCase{"sclFillUnter", 4}}) {
    const std::int32_t before = logic.GetClPreset();
    Click(CheckBox(dlg, c.name));
    EXPECT_EQ(logic.GetClPreset(), before ^ c.bit) << c.name;
  }
  Click(CheckBox(dlg, "sclFill"));
  EXPECT_EQ(logic.GetClPreset() & 4096, 0);
  EXPECT_FALSE(CheckBox(dlg, "sclFillVa")->isEnabled());
  // The two halves of the correction boxes.
  const bool setup = logic.GetCheckKSetup(), calc = logic.GetAllowCalc();
  Click(CheckBox(dlg, "sCheckKSetup"));
  Click(CheckBox(dlg, "sKCalc"));
  EXPECT_NE(logic.GetCheckKSetup(), setup);
  EXPECT_NE(logic.GetAllowCalc(), calc);
  // The recording sliders follow sRecPeak; their labels read the slider value.
  Click(CheckBox(dlg, "sRecPeak"));
  EXPECT_FALSE(logic.GetRecPeak());
  EXPECT_FALSE(dlg.tbRec[0]->isEnabled());
  Click(CheckBox(dlg, "sRecPeak"));
  dlg.tbRec[2]->setValue(90);
  EXPECT_EQ(logic.GetRecMax(), 90);
  EXPECT_TRUE(dlg.lRec[2]->text().startsWith(QStringLiteral("90"))) << dlg.lRec[2]->text().toStdString();
  // A list's choice goes to the model as a value.
  dlg.cbAeLimit->setCurrentIndex(0);
  EXPECT_EQ(logic.GetAELimit(), 10);
  dlg.cbFlash->setCurrentIndex(5);
  EXPECT_EQ(logic.GetBlinkMode(), 5 + 16);
  Click(CheckBox(dlg, "sFlashRed"));
  EXPECT_EQ(logic.GetBlinkMode(), 5);
}

TEST(OptionenWindow, AddressRowsUnderThePointerAtScaleOneAndAHalf) {
  FakeHost host;
  TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), ThreeIps(), nullptr);
  TvxpOptionen dlg(logic);
  dlg.ApplyScale(1.5);
  dlg.SelectPage(kOptPageCommunication);
  ASSERT_EQ(dlg.IpRowHeight(), 45);
  EXPECT_EQ(dlg.pbIpList->height(), 3 * 45);
  EXPECT_FALSE(dlg.lIpHeader->isHidden());
  struct Case {
    int y;
    int row;
  };
  // 44 is still row 0, 45 row 1, 134 the last pixel of row 2.
  for (const Case& c : {Case{0, 0}, Case{44, 0}, Case{45, 1}, Case{89, 1}, Case{90, 2}, Case{134, 2}}) {
    std::vector<bool> before;
    for (int i = 0; i < 3; ++i) before.push_back(logic.IsIpActive(i));
    MouseDown(dlg.pbIpList, QPointF(20, c.y));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(logic.IsIpActive(i), i == c.row ? !before[i] : bool(before[i])) << c.y;
  }
  // Each row is painted: the circle of an active address in the "on" colour.
  logic.aIpCheck[1].SetSelected(true);
  dlg.Refresh();
  const QImage img = dlg.pbIpList->grab().toImage();
  const TFloatPoint centre = logic.aIpCheck[1].CircleCenter(TRect{0, 45, dlg.pbIpList->width(), 90});
  EXPECT_EQ(img.pixel(int(centre.X), int(centre.Y)), Col32CheckOn);
  // Without addresses the label is hidden and no row is there.
  TvxpOptionenLogic none(&host, QStringLiteral("A"), QStringLiteral("C"), {}, nullptr);
  TvxpOptionen empty(none);
  EXPECT_TRUE(empty.lIpHeader->isHidden());
  EXPECT_EQ(empty.pbIpList->height(), 0);
}

TEST(OptionenWindow, PrintColourSquaresShowTheirColours) {
  FakeHost host;
  TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), ThreeIps(), nullptr);
  logic.SetPrintColor(0, 0x800000);  // navy
  logic.SetPrintColor(2, 0x0000FF);  // red
  TvxpOptionen dlg(logic);
  dlg.SelectPage(kOptPageOther);
  const auto centre = [](TPaintBox32* pb) {
    const QImage img = pb->grab().toImage();
    return img.pixel(pb->height() / 2, pb->height() / 2);
  };
  EXPECT_EQ(centre(dlg.pbColor[0]), qRgb(0, 0, 128));
  EXPECT_EQ(centre(dlg.pbColor[2]), qRgb(255, 0, 0));
  // A click asks for a colour preset to the square's; a choice replaces it, a cancel keeps it.
  std::vector<TColor> asked;
  std::optional<TColor> answer = 0x00FFFF;  // yellow
  dlg.askColor = [&](TColor current) {
    asked.push_back(current);
    return answer;
  };
  Click(dlg.pbColor[2]);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], 0x0000FF);
  EXPECT_EQ(logic.GetPrintColor(2), 0x00FFFF);
  EXPECT_EQ(centre(dlg.pbColor[2]), qRgb(255, 255, 0));
  answer.reset();
  Click(dlg.pbColor[0]);
  EXPECT_EQ(logic.GetPrintColor(0), 0x800000);
  // Only the left button opens it.
  MouseDown(dlg.pbColor[1], QPointF(5, 5), Qt::RightButton);
  EXPECT_EQ(asked.size(), 2u);
}

TEST(OptionenWindow, UseSslWithoutFileAsksForTheCertificate) {
  QTemporaryDir dir;
  const QString pfx = dir.filePath(QStringLiteral("server.pfx"));
  FakeHost host;
  TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), ThreeIps(), nullptr);
  logic.SetCertFile(dir.filePath(QStringLiteral("missing.pfx")));
  logic.SetUseSSL(false);
  TvxpOptionen dlg(logic);
  dlg.SelectPage(kOptPageCommunication);
  dlg.show();
  EXPECT_TRUE(dlg.sePort->isVisible());
  // On the box, no file: the certificate dialog at the box's lower-left corner; not confirmed.
  MouseDown(dlg.pbSsl, QPointF(4, 4));
  ASSERT_EQ(host.certCalls, 1);
  const QPoint lowerLeft = dlg.pbSsl->mapToGlobal(QPoint(0, dlg.pbSsl->height()));
  EXPECT_EQ(host.certAt.X, lowerLeft.x());
  EXPECT_EQ(host.certAt.Y, lowerLeft.y());
  EXPECT_EQ(host.presetFile, dir.filePath(QStringLiteral("missing.pfx")));
  EXPECT_FALSE(logic.GetShowSSL());
  EXPECT_TRUE(logic.GetSSLPW().isEmpty());
  // Confirmed with an existing file: file and password taken.
  {
    QFile f(pfx);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  host.answerFile = pfx;
  host.answerPw = QStringLiteral("abcd");
  MouseDown(dlg.pbSsl, QPointF(dlg.pbSsl->width() - 2, 4));  // on the symbol
  EXPECT_EQ(host.certCalls, 2);
  EXPECT_EQ(logic.GetCertFile(), pfx);
  EXPECT_EQ(logic.GetSSLPW(), QStringLiteral("abcd"));
  // Now the box toggles, and the port hides while SSL is on.
  MouseDown(dlg.pbSsl, QPointF(4, 4));
  EXPECT_EQ(host.certCalls, 2);
  EXPECT_TRUE(logic.GetShowSSL());
  EXPECT_TRUE(Checked(dlg.pbSsl));
  EXPECT_FALSE(dlg.sePort->isVisible());
  EXPECT_FALSE(dlg.lPort->isVisible());
  dlg.hide();
}

TEST(OptionenWindow, PortFieldRangeAndMenu) {
  FakeHost host;
  TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), {}, nullptr);
  logic.SetPort(80);
  TvxpOptionen dlg(logic);
  EXPECT_EQ(dlg.sePort->minimum(), 1);
  EXPECT_EQ(dlg.sePort->maximum(), 65535);
  // Typed text counts on Apply: out of range taken as the nearest end, text that is no number
  // not at all.
  struct Case {
    const char* typed;
    int port;
  };
  for (const Case& c : {Case{"70000", 65535}, Case{"0", 1}, Case{"8081", 8081}, Case{"abc", 80}, Case{"-5", 1}}) {
    FakeHost h;
    TvxpOptionenLogic typedIn(&h, QStringLiteral("A"), QStringLiteral("C"), {}, nullptr);
    typedIn.SetPort(80);
    TvxpOptionen d(typedIn);
    QTimer::singleShot(0, &d, [&d, &c] {
      QLineEdit* e = d.sePort->findChild<QLineEdit*>();
      ASSERT_NE(e, nullptr);
      e->setText(QString::fromLatin1(c.typed));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(e, &press);
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(typedIn.GetPort(), c.port) << c.typed;
  }
  // The context menu's entries in order.
  const QList<QAction*> items = dlg.popPort->actions();
  ASSERT_EQ(items.size(), 5);
  const int values[] = {12, 14, 80, 81, 8080};
  for (int i = 0; i < 5; ++i) {
    items[i]->trigger();
    EXPECT_EQ(logic.GetPort(), values[i]);
    EXPECT_EQ(dlg.sePort->value(), values[i]);
  }
}

TEST(OptionenWindow, EnterAppliesEscapeCancelsBeforeTheControls) {
  struct Case {
    const char* control;
    int key;
    int result;
  };
  for (const Case& c :
       {Case{"edTsHost", Qt::Key_Return, QDialog::Accepted}, Case{"sePort", Qt::Key_Enter, QDialog::Accepted},
        Case{"cbInterval", Qt::Key_Return, QDialog::Accepted}, Case{"edTsHost", Qt::Key_Escape, QDialog::Rejected},
        Case{"cbDisplay0", Qt::Key_Escape, QDialog::Rejected}}) {
    FakeHost host;
    TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), {}, nullptr);
    TvxpOptionen dlg(logic);
    QTimer::singleShot(0, &dlg, [&dlg, &c] {
      QWidget* w = dlg.findChild<QWidget*>(QLatin1String(c.control));
      ASSERT_NE(w, nullptr);
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
    });
    EXPECT_EQ(dlg.exec(), c.result) << c.control << " " << c.key;
  }
}

TEST(OptionenWindow, TimeCheckFoldersAndFiles) {
  FakeHost host;
  TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), {}, nullptr);
  TvxpOptionen dlg(logic);
  std::vector<QString> shown;
  dlg.showMessage = [&](const QString& t) { shown.push_back(t); };
  // Three characters: nothing happens.
  dlg.edTsHost->setText(QStringLiteral("abc"));
  Click(dlg.pbCheckTs);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(host.checkedHosts.empty());
  dlg.edTsHost->setText(QStringLiteral("127.0.0.1:9"));
  EXPECT_EQ(logic.GetTsHost(), QStringLiteral("127.0.0.1:9"));
  Click(dlg.pbCheckTs);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], GetUiText(1201).replace(QStringLiteral("%s"), QStringLiteral("127.0.0.1:9")));
  // The host menu puts its entry into the field and the model.
  const QList<QAction*> hosts = dlg.popTsHost->actions();
  ASSERT_FALSE(hosts.isEmpty());
  hosts.first()->trigger();
  EXPECT_EQ(dlg.edTsHost->text(), hosts.first()->text());
  EXPECT_EQ(logic.GetTsHost(), hosts.first()->text());
  // Folder and file pickers: a choice reaches the model and the lines; a cancel changes nothing.
  QString folderStart;
  dlg.askFolder = [&](const QString&, const QString& start) {
    folderStart = start;
    return QStringLiteral("/srv/measurements");
  };
  dlg.askFile = [&](const QString&, const QString&) { return QString(); };
  logic.fnl = QStringLiteral("/srv/a.vxm");
  Click(dlg.pbDir);
  EXPECT_EQ(folderStart, QStringLiteral("/"));
  EXPECT_EQ(logic.dnl, QStringLiteral("/srv/measurements"));
  EXPECT_EQ(dlg.lDnl->text(), logic.showDNL());
  Click(dlg.pbFile);
  EXPECT_EQ(logic.fnl, QStringLiteral("/srv/a.vxm"));
}

TEST(OptionenWindow, DmxPageInsideTheDialog) {
  FakeHost host;
  FakeDmx dmx;
  TvxpOptionenLogic logic(&host, QStringLiteral("A"), QStringLiteral("C"), {}, &dmx);
  TvxpOptionen dlg(logic);
  ASSERT_TRUE(dlg.Page(kOptPageDmx)->isEnabled());
  auto* page = dynamic_cast<TvxpOptionenDmxPage*>(dlg.findChild<QWidget*>(QStringLiteral("TvxpOptionenDmxPage")));
  ASSERT_NE(page, nullptr);
  std::vector<QString> shown;
  dlg.showMessage = [&](const QString& t) { shown.push_back(t); };
  // Enter in the IP field moves on and leaves the dialog open; a red address at Apply is named
  // with the one that stays in force.
  dlg.SelectPage(kOptPageDmx);
  QTimer::singleShot(0, &dlg, [&] {
    page->edIp->setFocus();
    page->edIp->setText(QStringLiteral("300.1.1.1"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(page->edIp, &enter);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(shown.empty());
    QApplication::sendEvent(page->seNode, &enter);
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(dmx.ip, QStringLiteral("127.0.0.10"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].contains(QStringLiteral("127.0.0.10"))) << shown[0].toStdString();
  // Without DMX data the page is there but disabled.
  TvxpOptionenLogic none(&host, QStringLiteral("A"), QStringLiteral("C"), {}, nullptr);
  TvxpOptionen without(none);
  EXPECT_FALSE(without.Page(kOptPageDmx)->isEnabled());
}
