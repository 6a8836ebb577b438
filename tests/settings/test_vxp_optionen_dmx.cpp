// The options dialog's DMX page as a model: it reads the live DMX data, sends every edit to it at
// once, switches the Art-Net output with the use flag, lists and matches the nodes found, copies
// a node's address, keeps a red IP address and a universe above 15 from the output, and protects
// the scenes with backup slot 1 around the scene editor. The DMX data behind the fake interface
// is the program's own TDMXData, so backups and the stored universe behave as in the program.
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <stdexcept>

#include "common/uArtNetDefaults.h"
#include "common/uMainStrings.h"
#include "net/uDMXData.h"
#include "platform/uRegistry.h"
#include "settings/uVXPOptionenDmx.h"
#include "support/TempRegistry.h"

namespace vx {
namespace {

// The live DMX data as the main window hands it to the page, with a record of what reached it.
struct FakeData : IOptionenDmxData {
  TDMXData d;
  std::vector<QString> ips;
  std::vector<int> universes;
  int flagWrites = 0;
  bool GetUseIt() const override { return d.GetUseIt(); }
  void SetUseIt(bool on) override {
    ++flagWrites;
    d.SetUseIt(on);
  }
  QString GetIp() const override { return d.GetIp(); }
  bool SetIp(const QString& ip) override {
    ips.push_back(ip);
    return d.SetIp(ip);
  }
  int GetNode() const override { return d.GetNode(); }
  void SetNode(int v) override { d.SetNode(v); }
  int GetSubNode() const override { return d.GetSubNode(); }
  void SetSubNode(int v) override { d.SetSubNode(v); }
  int GetUniverse() const override { return d.GetUniverse(); }
  void SetUniverse(int v) override {
    universes.push_back(v);
    d.SetUniverse(v);
  }
  void GetDMXShow(bool& peak, bool& leq, bool& leqK) const override { d.GetDMXShow(peak, leq, leqK); }
  void SetDMXShow(bool peak, bool leq, bool leqK) override { d.SetDMXShow(peak, leq, leqK); }
  void BackItUp(int slot) override { d.BackItUp(slot); }
  void RestoreBackUp(int slot) override { d.RestoreBackUp(slot); }
};

struct FakeNodes : IOptionenArtNetNodes {
  struct Node {
    QString info, ip;
    std::uint16_t adr;
  };
  std::vector<Node> nodes;
  int GetNumDevices() const override { return static_cast<int>(nodes.size()); }
  QString GetInfoById(int id) const override { return nodes.at(static_cast<std::size_t>(id)).info; }
  QString GetIpById(int id) const override { return nodes.at(static_cast<std::size_t>(id)).ip; }
  std::uint16_t GetAddress(int id) const override { return nodes.at(static_cast<std::size_t>(id)).adr; }
  int GetIdByAdr(int a) const override {
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].adr == a) return static_cast<int>(i);
    return -1;
  }
};

struct FakeHost : IOptionenDmxHost {
  FakeData data;
  FakeNodes nodes;
  bool hasData = true, hasNodes = true;
  std::vector<std::pair<int, int>> posts;
  int busy = 0;  // hourglasses set and not given back
  // The scene editor: what it does to the scene, and whether it is confirmed (or throws).
  std::function<void(TDMXData&, int scene)> edit;
  bool confirm = false, throwInEditor = false;
  std::vector<std::pair<int, TPoint>> editorCalls;
  IOptionenDmxData* DmxData() override { return hasData ? &data : nullptr; }
  IOptionenArtNetNodes* ArtNetNodes() override { return hasNodes ? &nodes : nullptr; }
  void PostCommand(int code, int arg) override { posts.emplace_back(code, arg); }
  bool RunSceneEditor(int scene, TPoint at) override {
    editorCalls.emplace_back(scene, at);
    if (edit) edit(data.d, scene);
    if (throwInEditor) throw std::runtime_error("editor failed");
    return confirm;
  }
  void SetBusyCursor(bool b) override { busy += b ? 1 : -1; }
};

// y in the middle of a row of a box 120 high.
double Row(int r) { return r * 30 + 15; }

TEST(OptionenDmx, IpCheckTakesFourDecimalPartsOnly) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"192.168.0.1", true}, {"0.0.0.0", true},     {"255.255.255.255", true}, {"10.0.0.100", true},
      {"256.1.1.1", false},  {"1.2.3", false},      {"1.2.3.4.5", false},      {"1.2.3.", false},
      {".1.2.3", false},     {"1..2.3", false},     {"+1.2.3.4", false},       {" 1.2.3.4", false},
      {"1.2.3.4 ", false},   {"0x7F.0.0.1", false}, {"010.0.0.1", false},      {"1.2.3.0010", false},
      {"1.2.3.a", false},    {"", false},           {"1.2.3.-1", false},       {"1.2.3.\u0661", false},
      {"1,2,3,4", false},    {"1.2.3.00", false},   {"100.200.250.9", true},
  };
  for (const Case& c : cases) {
    FakeHost h;
    ASSERT_TRUE(h.data.d.SetIp(QStringLiteral("10.1.1.1")));
    TvxpOptionenDmx m(h);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(TvxpOptionenDmx::IsValidIp(text), c.valid) << c.text;
    m.EditIp(text);
    EXPECT_EQ(m.IpRed(), !c.valid) << c.text;
    EXPECT_EQ(m.IpText(), text);
    // A red address never reaches the DMX data: the previous one stays in force.
    EXPECT_EQ(h.data.d.GetIp(), c.valid ? text : QStringLiteral("10.1.1.1")) << c.text;
    EXPECT_EQ(h.data.ips.size(), c.valid ? 1u : 0u) << c.text;
  }
}

TEST(OptionenDmx, CreationReadsTheLiveDataOrDisablesThePage) {
  FakeHost h;
  h.data.d.SetUseIt(true);
  ASSERT_TRUE(h.data.d.SetIp(QStringLiteral("192.168.7.8")));
  h.data.d.SetAddress(0x2B5);
  h.data.d.SetDMXShowBits(5);  // peak and short-term Leq
  {
    TvxpOptionenDmx m(h);
    EXPECT_TRUE(m.PageEnabled());
    EXPECT_TRUE(m.sDmxUse.GetIsSelected());
    EXPECT_TRUE(m.sDmxPeak.GetIsSelected());
    EXPECT_FALSE(m.sDmxLeq.GetIsSelected());
    EXPECT_TRUE(m.sDmxLeqK.GetIsSelected());
    EXPECT_TRUE(m.sDmxLeq.GetIsEnabled());
    EXPECT_EQ(m.sDmxUse.GetLabel(), GetUiText(144));
    EXPECT_EQ(m.sDmxPeak.GetLabel(), GetUiText(908));
    EXPECT_EQ(m.IpText(), QStringLiteral("192.168.7.8"));
    EXPECT_EQ(m.dmxOldIP, QStringLiteral("192.168.7.8"));
    EXPECT_EQ(m.NodeValue(), 2);
    EXPECT_EQ(m.SubNodeValue(), 11);
    EXPECT_EQ(m.UniverseValue(), 5);
    EXPECT_EQ(m.dmxOldNode * 1000 + m.dmxOldSubNode * 100 + m.dmxOldUniverse, 2000 + 1100 + 5);
    EXPECT_TRUE(m.AddressVisible());
    // Use on: the output is switched on and the node list is asked for under the hourglass.
    EXPECT_EQ(h.posts, (std::vector<std::pair<int, int>>{{512, 2}}));
    EXPECT_TRUE(m.TimerWanted());
    EXPECT_EQ(h.busy, 1);
  }
  EXPECT_EQ(h.busy, 0);  // closed before the list came: the hourglass goes too

  FakeHost none;
  none.hasData = false;
  none.hasNodes = false;
  TvxpOptionenDmx m(none);
  EXPECT_FALSE(m.PageEnabled());
  EXPECT_FALSE(m.sDmxUse.GetIsEnabled());
  EXPECT_FALSE(m.sDmxLeq.GetIsEnabled());
  EXPECT_FALSE(m.AddressVisible());
  EXPECT_FALSE(m.ClickRow(Row(0), 120));
  m.ClickScene(0, {});
  EXPECT_TRUE(none.posts.empty());
  EXPECT_TRUE(none.editorCalls.empty());
  EXPECT_EQ(none.busy, 0);
}

TEST(OptionenDmx, UseRowSwitchesTheOutputAtOnceAndControlRowsFollowIt) {
  FakeHost h;
  h.data.d.SetDMXShowBits(0);
  TvxpOptionenDmx m(h);
  EXPECT_TRUE(h.posts.empty());  // off already: nothing posted at creation
  EXPECT_FALSE(m.AddressVisible());
  EXPECT_FALSE(m.ClickRow(Row(1), 120));  // control rows are disabled while use is off
  EXPECT_EQ(h.data.flagWrites, 0);

  ASSERT_TRUE(m.ClickRow(Row(0), 120));
  EXPECT_TRUE(h.data.d.GetUseIt());
  EXPECT_EQ(h.posts.back(), std::make_pair(512, 2));
  EXPECT_TRUE(m.TimerWanted());
  EXPECT_EQ(h.busy, 1);
  EXPECT_TRUE(m.AddressVisible());
  // Rows 1..3 (Leq, short-term Leq, peak) go to the show bits at once (bit 1, bit 2, bit 0).
  ASSERT_TRUE(m.ClickRow(Row(1), 120));
  EXPECT_EQ(h.data.d.GetDMXShowBits(), 2u);
  ASSERT_TRUE(m.ClickRow(Row(3), 120));
  EXPECT_EQ(h.data.d.GetDMXShowBits(), 3u);
  ASSERT_TRUE(m.ClickRow(Row(2) * 2, 240));  // the row follows the box's height
  EXPECT_EQ(h.data.d.GetDMXShowBits(), 7u);
  EXPECT_FALSE(m.ClickRow(120, 120));  // below the box
  EXPECT_FALSE(m.ClickRow(-1, 120));

  // Off: the output stops at once (before the dialog closes), the list is no longer awaited.
  const std::size_t before = h.posts.size();
  ASSERT_TRUE(m.ClickRow(Row(0), 120));
  ASSERT_EQ(h.posts.size(), before + 1);
  EXPECT_EQ(h.posts.back(), std::make_pair(512, 0));
  EXPECT_FALSE(h.data.d.GetUseIt());
  EXPECT_FALSE(m.TimerWanted());
  EXPECT_EQ(h.busy, 0);
  EXPECT_FALSE(m.AddressVisible());
  EXPECT_FALSE(m.sDmxPeak.GetIsEnabled());
  EXPECT_EQ(h.data.d.GetDMXShowBits(), 7u);  // the control flags stay as set
}

TEST(OptionenDmx, NodeListMatchesTheAddressAndCopiesANode) {
  FakeHost h;
  h.data.d.SetUseIt(true);
  h.nodes.nodes = {{QStringLiteral("one"), QStringLiteral("127.0.0.21"), 0x0001},
                   {QStringLiteral("two"), QStringLiteral("127.0.0.22"), 0x1234},
                   {QStringLiteral("three"), QStringLiteral("127.0.0.23"), 0x0102}};
  TvxpOptionenDmx m(h);
  EXPECT_FALSE(m.NodeListVisible());
  m.TimerFired();
  EXPECT_EQ(h.busy, 0);
  EXPECT_FALSE(m.TimerWanted());
  EXPECT_EQ(m.NodeEntries(), (std::vector<QString>{"one", "two", "three"}));
  EXPECT_TRUE(m.NodeListVisible());
  EXPECT_TRUE(m.NodeListEnabled());
  EXPECT_TRUE(m.CopyVisible());
  EXPECT_EQ(m.SelectedNode(), 0);  // address 0.0.0 matches no node: the first
  m.EditNode(1);
  m.EditUniverse(2);
  EXPECT_EQ(m.SelectedNode(), 2);  // 0x102
  m.EditSubNode(4);
  EXPECT_EQ(m.SelectedNode(), 0);

  m.SelectNode(1);
  ASSERT_TRUE(m.ClickCopy());
  EXPECT_EQ(m.NodeValue(), 18);
  EXPECT_EQ(m.SubNodeValue(), 3);
  EXPECT_EQ(m.UniverseValue(), 4);
  EXPECT_EQ(m.IpText(), QStringLiteral("127.0.0.22"));
  // Each field acted as typed: the live data carries the node's address, the entry stays chosen.
  EXPECT_EQ(h.data.d.GetPortAddress(), 0x1234);
  EXPECT_EQ(h.data.d.GetIp(), QStringLiteral("127.0.0.22"));
  EXPECT_EQ(m.SelectedNode(), 1);
  m.SelectNode(7);  // no such entry
  EXPECT_EQ(m.SelectedNode(), 1);

  // One node: visible, not enabled, and the fields do not move its selection.
  h.nodes.nodes.resize(1);
  m.TimerFired();
  EXPECT_TRUE(m.NodeListVisible());
  EXPECT_FALSE(m.NodeListEnabled());
  EXPECT_EQ(m.SelectedNode(), 0);
  m.EditNode(5);
  m.EditIp(QStringLiteral("127.0.0.9"));
  EXPECT_EQ(m.SelectedNode(), 0);
  // No node at all: list and Copy hidden, Copy does nothing.
  h.nodes.nodes.clear();
  m.TimerFired();
  EXPECT_FALSE(m.NodeListVisible());
  EXPECT_FALSE(m.CopyVisible());
  EXPECT_FALSE(m.ClickCopy());
}

TEST(OptionenDmx, SceneEditorCancelRestoresTheSceneAndKeepsTheAddress) {
  FakeHost h;
  (*h.data.d.GetData(1))[10] = 77;
  h.edit = [](TDMXData& d, int scene) { (*d.GetData(scene))[10] = 200; };
  TvxpOptionenDmx m(h);
  m.EditIp(QStringLiteral("127.0.0.30"));
  m.EditUniverse(9);
  h.posts.clear();
  m.ClickScene(1, {300, -40});  // warning, on a monitor above the primary one
  ASSERT_EQ(h.editorCalls.size(), 1u);
  EXPECT_EQ(h.editorCalls[0].first, 17);
  EXPECT_EQ(h.editorCalls[0].second, (TPoint{300, -40}));
  EXPECT_EQ(h.posts, (std::vector<std::pair<int, int>>{{513, 17}, {513, 255}}));
  EXPECT_EQ((*h.data.d.GetData(1))[10], 77);
  EXPECT_EQ(h.data.d.GetIp(), QStringLiteral("127.0.0.30"));
  EXPECT_EQ(h.data.d.GetSubUni(), 9);

  // Confirmed: the edit stays.
  h.confirm = true;
  h.posts.clear();
  m.ClickScene(3, {});
  EXPECT_EQ(h.editorCalls.back().first, 20);
  EXPECT_EQ((*h.data.d.GetData(4))[10], 200);
  EXPECT_EQ(h.posts, (std::vector<std::pair<int, int>>{{513, 20}, {513, 255}}));

  // An editor that fails: the scene is taken back and the blackout returns all the same.
  h.confirm = true;
  h.throwInEditor = true;
  h.posts.clear();
  (*h.data.d.GetData(0))[10] = 5;
  EXPECT_THROW(m.ClickScene(0, {}), std::runtime_error);
  EXPECT_EQ((*h.data.d.GetData(0))[10], 5);
  EXPECT_EQ(h.posts, (std::vector<std::pair<int, int>>{{513, 16}, {513, 255}}));
  m.ClickScene(4, {});  // no such button
  EXPECT_EQ(h.posts.size(), 2u);
}

TEST(OptionenDmx, UniverseAboveFifteenIsNeitherEnteredNorSent) {
  test::TempRegistry reg;
  FakeHost h;
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
    r.WriteInteger(QStringLiteral("DMX_UNI"), 20);
    r.WriteInteger(QStringLiteral("DMX_SUBNODE"), 3);
    h.data.d.LoadFromReg(r);
  }
  // The stored 20 is kept as it is, shown red, and keeps the output silent.
  EXPECT_EQ(h.data.d.GetUniverse(), 20);
  EXPECT_FALSE(h.data.d.UniverseInRange());
  TvxpOptionenDmx m(h);
  EXPECT_EQ(m.UniverseValue(), 20);
  EXPECT_TRUE(m.UniverseRed());
  EXPECT_EQ(m.dmxOldUniverse, 20);
  // "Last used" never offers the value the packets cannot carry.
  EXPECT_EQ(m.UniverseMenu().size(), 2u);
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
    h.data.d.SaveToReg(r);  // not folded into universe 4 at the program's end
    EXPECT_EQ(r.ReadInteger(QStringLiteral("DMX_UNI"), -1), 20);
  }
  // Typed values above 15 (and below 0) are taken into the range before they reach the data.
  for (int typed : {16, 255, 1000, -3}) {
    m.EditUniverse(typed);
    EXPECT_FALSE(m.UniverseRed()) << typed;
    EXPECT_EQ(m.UniverseValue(), typed < 0 ? 0 : 15) << typed;
  }
  for (int v : h.data.universes) EXPECT_TRUE(v >= 0 && v <= 15) << v;
  EXPECT_TRUE(h.data.d.UniverseInRange());
  m.EditUniverse(4);
  EXPECT_EQ(h.data.d.GetUniverse(), 4);
  EXPECT_EQ(h.data.d.GetPortAddress(), 0x34);
  // Net and SubNet likewise.
  m.EditNode(128);
  m.EditSubNode(16);
  EXPECT_EQ(m.NodeValue(), 127);
  EXPECT_EQ(m.SubNodeValue(), 15);
  EXPECT_EQ(h.data.d.GetPortAddress(), 127 * 256 + 15 * 16 + 4);
}

// Confirming the dialog with a red field is answered with what stays in force.
TEST(OptionenDmx, RedFieldsAreNamedWhenTheDialogIsConfirmed) {
  test::TempRegistry reg;
  FakeHost h;
  ASSERT_TRUE(h.data.d.SetIp(QStringLiteral("127.0.0.8")));
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
    r.WriteInteger(QStringLiteral("DMX_UNI"), 31);
    r.WriteString(QStringLiteral("DMX_IP"), QStringLiteral("127.0.0.8"));
    h.data.d.LoadFromReg(r);
  }
  TvxpOptionenDmx m(h);
  m.EditIp(QStringLiteral("127.0.0.010"));
  const int lang = GetUiLanguage();
  SetUiLanguage(kLangEnglish);
  EXPECT_EQ(m.RedFieldNote(), QStringLiteral("The ArtNet IP address \"127.0.0.010\" is not valid: 127.0.0.8 stays in "
                                             "force.\r\nArtNet Universe 31 is above 15: nothing is sent until it is "
                                             "corrected."));
  SetUiLanguage(kLangGerman);
  EXPECT_TRUE(m.RedFieldNote().contains(QStringLiteral("127.0.0.8 bleibt in Kraft")));
  SetUiLanguage(lang);
  m.EditIp(QStringLiteral("127.0.0.10"));
  m.EditUniverse(1);
  EXPECT_TRUE(m.RedFieldNote().isEmpty());
  FakeHost none;
  none.hasData = false;
  EXPECT_TRUE(TvxpOptionenDmx(none).RedFieldNote().isEmpty());
}

TEST(OptionenDmx, ContextMenusOfferDefaultAndLastUsed) {
  FakeHost h;
  ASSERT_TRUE(h.data.d.SetIp(QStringLiteral("192.168.1.50")));
  h.data.d.SetAddress(0x345);
  TvxpOptionenDmx m(h);
  const QString def = QString::fromLatin1(kDefaultArtNetIp);
  using E = TvxpOptionenDmx::TMenuEntry;
  const auto texts = [](const std::vector<E>& es) {
    QStringList t;
    for (const E& e : es) t << (e.header ? QStringLiteral("[%1]").arg(e.text) : e.text + QStringLiteral("=") + e.value);
    return t.join(QLatin1Char('|'));
  };
  const QString dv = GetUiText(929), lu = GetUiText(930);
  // The field holds the address found at creation: no "Last used".
  EXPECT_EQ(texts(m.IpMenu()), QStringLiteral("[%1]|%2 %3=%3").arg(GetUiText(902), dv, def));
  m.EditIp(QStringLiteral("192.168.1.51"));
  EXPECT_EQ(texts(m.IpMenu()),
            QStringLiteral("[%1]|%2 %3=%3|%4 192.168.1.50=192.168.1.50").arg(GetUiText(902), dv, def, lu));
  EXPECT_EQ(texts(m.NodeMenu()), QStringLiteral("[%1]|%2: 0=0").arg(GetUiText(906), dv));
  m.EditNode(9);
  EXPECT_EQ(texts(m.NodeMenu()), QStringLiteral("[%1]|%2: 0=0|%3: 3=3").arg(GetUiText(906), dv, lu));
  m.EditSubNode(1);
  EXPECT_EQ(texts(m.SubNodeMenu()), QStringLiteral("[%1]|%2: 0=0|%3: 4=4").arg(GetUiText(903), dv, lu));
  EXPECT_EQ(texts(m.MenuOf(TvxpOptionenDmx::kFieldUniverse)), QStringLiteral("[%1]|%2: 0=0").arg(GetUiText(907), dv));
  // Choosing an entry acts as typed.
  m.ChooseMenu(TvxpOptionenDmx::kFieldSubNode, QStringLiteral("4"));
  m.ChooseMenu(TvxpOptionenDmx::kFieldUniverse, QStringLiteral("0"));
  m.ChooseMenu(TvxpOptionenDmx::kFieldIp, def);
  EXPECT_EQ(h.data.d.GetPortAddress(), 9 * 256 + 4 * 16);
  EXPECT_EQ(h.data.d.GetIp(), def);
  // The default address as "Last used" is not offered twice.
  FakeHost h2;
  TvxpOptionenDmx m2(h2);
  m2.EditIp(QStringLiteral("1.2.3.4"));
  EXPECT_EQ(m2.IpMenu().size(), 2u);
}

}  // namespace
}  // namespace vx
