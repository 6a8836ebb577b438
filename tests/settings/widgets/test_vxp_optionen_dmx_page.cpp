// The options dialog's DMX page as a window over its model: clicks on the painted rows and
// buttons and edits in the fields reach the model and the live data; a red field, hidden
// address fields, the node list after its timer, the context menus; Enter in the IP field moves
// on to the Net field without ending the dialog; Universe 16 cannot be typed. Pictures in both
// colour schemes and both languages at 96 and 144 DPI go to the screenshot folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "common/uArtNetDefaults.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "settings/widgets/uVXPOptionenDmxPage.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

// Live DMX data held in memory. Besides the current values it logs each address, universe and
// backup call in order, so a test can also see a write that should not have happened or that a
// later one replaced.
struct Data : IOptionenDmxData {
  bool use = true;
  QString ip = QStringLiteral("10.0.0.100");
  int node = 0, sub = 0, uni = 0;
  int show = 5;
  std::vector<QString> ips;
  std::vector<int> universes;
  std::vector<std::pair<char, int>> backups;
  bool GetUseIt() const override { return use; }
  void SetUseIt(bool on) override { use = on; }
  QString GetIp() const override { return ip; }
  // Takes any text and reports success, so when a red address stays out of the data, the refusal
  // comes from the page or the model and not from here.
  bool SetIp(const QString& v) override {
    ips.push_back(v);
    ip = v;
    return true;
  }
  int GetNode() const override { return node; }
  void SetNode(int v) override { node = v; }
  int GetSubNode() const override { return sub; }
  void SetSubNode(int v) override { sub = v; }
  int GetUniverse() const override { return uni; }
  // The log is filled on each call, even when the value stays the same. An empty list therefore
  // proves that nothing was written back, not merely that the value is unchanged.
  void SetUniverse(int v) override {
    universes.push_back(v);
    uni = v;
  }
  // One bit per switch: p is bit 0, l is bit 1, k is bit 2. The initial 5 (binary 101) means p and
  // k on, l off.
  void GetDMXShow(bool& p, bool& l, bool& k) const override { p = show & 1, l = show & 2, k = show & 4; }
  void SetDMXShow(bool p, bool l, bool k) override { show = (p ? 1 : 0) | (l ? 2 : 0) | (k ? 4 : 0); }
  // Both calls go into one list, so the order of a backup ('b') and its restore ('r') can be
  // checked together with the slot.
  void BackItUp(int slot) override { backups.emplace_back('b', slot); }
  void RestoreBackUp(int slot) override { backups.emplace_back('r', slot); }
};

// The node list as the page sees it: a node's id is its index in the list, and the pair holds its
// display text and its address as one number.
struct Nodes : IOptionenArtNetNodes {
  std::vector<std::pair<QString, int>> list;
  int GetNumDevices() const override { return static_cast<int>(list.size()); }
  // An id outside the list, negative ones included, makes at() throw instead of reading past the
  // end.
  QString GetInfoById(int id) const override { return list.at(static_cast<std::size_t>(id)).first; }
  QString GetIpById(int id) const override { return QStringLiteral("127.0.0.%1").arg(id + 40); }
  std::uint16_t GetAddress(int id) const override {
    return static_cast<std::uint16_t>(list.at(static_cast<std::size_t>(id)).second);
  }
  // With two nodes on the same address the first one wins; -1 means that no node has it.
  int GetIdByAdr(int a) const override {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].second == a) return static_cast<int>(i);
    return -1;
  }
};

// Owns the data and the nodes and hands out plain pointers to them. Each test declares it before
// the model and the page, so it is destroyed after them.
struct Host : IOptionenDmxHost {
  Data data;
  Nodes nodes;
  std::vector<std::pair<int, int>> posts;
  int busy = 0;
  int editorScene = 0;
  IOptionenDmxData* DmxData() override { return &data; }
  IOptionenArtNetNodes* ArtNetNodes() override { return &nodes; }
  void PostCommand(int c, int a) override { posts.emplace_back(c, a); }
  // Notes the scene and returns false, which stands for an editor that was cancelled; this drives
  // the model down its path of taking the scene back.
  bool RunSceneEditor(int scene, TPoint) override {
    editorScene = scene;
    return false;
  }
  // Counts up for on and down for off, so 0 at the end means that every busy cursor was also taken
  // away again.
  void SetBusyCursor(bool b) override { busy += b ? 1 : -1; }
};

// Takes coordinates relative to the widget. sendEvent delivers at once, so the effects of the
// click can be checked right after the call, and the widget need not be shown.
void ClickAt(QWidget* w, int x, int y) {
  const QPointF at(x, y);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
void Click(QWidget* w) { ClickAt(w, w->width() / 2, w->height() / 2); }

// A text field inserts the event's text, not its key code, so digits need the text argument while
// Return does without. A key press that the widget ignores travels on to its parents.
void Key(QWidget* w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Keeps the event loop running for at least this long. Without it no QTimer would fire and no
// window activation would arrive, as these tests run no loop of their own.
void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A dialog that ends with OK on Enter, as the options dialog does.
class EnterDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  // Only an Enter that the focused field has not accepted arrives here, which is what makes the
  // dialog's result a probe for who handled the key.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      accept();
      return;
    }
    QDialog::keyPressEvent(e);
  }
};

QColor BaseOf(const QWidget* w) { return w->palette().color(QPalette::Base); }

}  // namespace

TEST(OptionenDmxPage, Screenshots) {
  for (const int lang : test::kShotLanguages)
    for (const test::ShotVariant& v : test::kShotVariants) {
      test::ApplyShotLanguage speak(lang);
      test::ApplyShotVariant a(v);
      // The four states of the page: in use with nodes found, in use with wrong entries, switched
      // off, and without any model.
      struct Shot {
        const char* name;
        bool data, use, nodes, red;
      } shots[] = {{"options_dmx", true, true, true, false},
                   {"options_dmx_red", true, true, false, true},
                   {"options_dmx_off", true, false, false, false},
                   {"options_dmx_nodata", false, false, false, false}};
      for (const Shot& s : shots) {
        Host h;
        h.data.use = s.use;
        // The red case stores universe 20, above the highest one, 15. The others hold 1/2/3, which
        // as one number is 0x123, the address of the second node.
        h.data.node = 1, h.data.sub = 2, h.data.uni = s.red ? 20 : 3;
        if (s.nodes)
          h.nodes.list = {{QStringLiteral("127.0.0.40 Stage left (0:0:1)"), 0x001},
                          {QStringLiteral("127.0.0.41 Stage right (1:2:3)"), 0x123},
                          {QStringLiteral("127.0.0.42 Truss (0:1:0)"), 0x010}};
        std::unique_ptr<TvxpOptionenDmx> m;
        // Without data the page gets a null model and must still lay itself out and paint. The
        // model is declared before the page, so it outlives it.
        if (s.data) m = std::make_unique<TvxpOptionenDmx>(h);
        TvxpOptionenDmxPage page(m.get());
        page.resize(Round32(590 * DpiScale), Round32(480 * DpiScale));
        page.ApplyScale(DpiScale);
        // Calls the timer's handler directly, which fills the node list without waiting for the
        // real interval.
        if (m) m->TimerFired();
        // The part 010 with its leading zero is what has to turn the field red.
        if (s.red) page.edIp->setText(QStringLiteral("192.168.010.1"));
        page.Refresh();
        const QImage shot = page.grab().toImage();
        EXPECT_TRUE(shot.save(test::ShotPath(v.Name(QString::fromLatin1(s.name) + test::LanguageSuffix()))));
        EXPECT_EQ(shot.pixel(2, 2), Col32Background) << s.name << v.ppi;
        const TDmxPageLayout& l = page.Layout();
        // Everything inside the page, the trademark line last, the fields right of their labels.
        const QRect all(0, 0, page.width(), page.height());
        for (const TRect& r : {l.scene[3], l.checks, l.field[0], l.field[3], l.nodeList, l.copy, l.trademark})
          EXPECT_TRUE(all.contains(r.ToQRect())) << s.name << " " << v.ppi;
        EXPECT_GE(l.trademark.Top, l.copy.Bottom);
        EXPECT_GE(l.field[0].Left, l.label[0].Right);
        EXPECT_GE(l.checks.Left, l.scene[0].Right);
        // The labels and the trademark notice fit their places.
        for (QLabel* lab : {page.lIp, page.lNode, page.lSubNode, page.lUniverse, page.lTrademark})
          EXPECT_LE(lab->sizeHint().width(), lab->width() + 1) << lab->text().toStdString() << v.ppi;
        // The captions change with the language and the font with the scale, so the width needed
        // is measured anew for each picture.
        for (TVXButton* b : page.pbScene)
          EXPECT_LE(ButtonWidthForText(*b, b->Caption(), DpiScale), b->width()) << b->Caption().toStdString();
        EXPECT_EQ(page.isEnabled(), s.data);
        // The page is never shown here, so isVisible() would be false for every field. isVisibleTo
        // tells whether the field would appear if the page were shown.
        EXPECT_EQ(page.edIp->isVisibleTo(&page), s.use);
        EXPECT_EQ(page.lbNodes->isVisibleTo(&page), s.nodes);
        if (s.red) {
          EXPECT_EQ(BaseOf(page.seUniverse), ToQColorWin(ColRed));
          EXPECT_EQ(BaseOf(page.edIp), ToQColorWin(ColRed));
          EXPECT_EQ(page.seUniverse->value(), 20);
        } else {
          EXPECT_EQ(BaseOf(page.seUniverse), ToQColorWin(ColInputBack));
        }
      }
    }
}

TEST(OptionenDmxPage, ClicksAndEditsReachTheLiveData) {
  Host h;
  // Starts switched off, so that the first click below has to bring up the address fields and
  // start the timer.
  h.data.use = false;
  h.nodes.list = {{QStringLiteral("a"), 0x001}, {QStringLiteral("b"), 0x1234}};
  TvxpOptionenDmx m(h);
  TvxpOptionenDmxPage page(&m);
  page.resize(590, 480);
  page.ApplyScale(1.0);
  EXPECT_FALSE(page.edIp->isVisibleTo(&page));
  EXPECT_FALSE(page.tNodes->isActive());
  // The use row (the top quarter of the box): on, the output is asked for, the list awaited.
  const int rowH = page.pbChecks->height() / 4;
  ClickAt(page.pbChecks, 30, rowH / 2);
  EXPECT_TRUE(h.data.use);
  EXPECT_EQ(h.posts.back(), std::make_pair(512, 2));
  EXPECT_TRUE(page.edIp->isVisibleTo(&page));
  EXPECT_TRUE(page.tNodes->isActive());
  EXPECT_EQ(page.tNodes->interval(), 1000);
  EXPECT_FALSE(page.lbNodes->isVisibleTo(&page));
  // The timer's 1000 ms plus a margin of 300 ms for a slow machine.
  Spin(1300);
  EXPECT_FALSE(page.tNodes->isActive());
  EXPECT_EQ(h.busy, 0);
  ASSERT_EQ(page.lbNodes->count(), 2);
  EXPECT_TRUE(page.lbNodes->isVisibleTo(&page));
  EXPECT_TRUE(page.lbNodes->isEnabled());
  EXPECT_TRUE(page.pbCopy->isVisibleTo(&page));
  // The peak row (the bottom quarter).
  ClickAt(page.pbChecks, 30, 3 * rowH + rowH / 2);
  // The mask started as 5; the click clears bit 0 and leaves bit 2 set, which gives 4.
  EXPECT_EQ(h.data.show, 4);

  // Choose the second node and copy it: 0x1234 gives 18/3/4 in the fields and in the data.
  page.lbNodes->setCurrentRow(1);
  Click(page.pbCopy);
  // The high byte 0x12 is 18, the next four bits are 3 and the lowest four are 4.
  EXPECT_EQ(page.seNode->value(), 18);
  EXPECT_EQ(page.seSubNode->value(), 3);
  EXPECT_EQ(page.seUniverse->value(), 4);
  EXPECT_EQ(page.edIp->text(), QStringLiteral("127.0.0.41"));
  // Packs the three parts into one number for a single comparison: 18 * 10000 + 3 * 100 + 4 =
  // 180304.
  EXPECT_EQ(h.data.node * 10000 + h.data.sub * 100 + h.data.uni, 180304);
  EXPECT_EQ(h.data.ip, QStringLiteral("127.0.0.41"));

  // A red address stays out of the data.
  page.edIp->setText(QStringLiteral("127.0.0.0x7F"));
  EXPECT_EQ(BaseOf(page.edIp), ToQColorWin(ColRed));
  EXPECT_EQ(h.data.ip, QStringLiteral("127.0.0.41"));
  page.edIp->setText(QStringLiteral("127.0.0.7"));
  EXPECT_EQ(BaseOf(page.edIp), ToQColorWin(ColInputBack));
  EXPECT_EQ(h.data.ip, QStringLiteral("127.0.0.7"));

  // Universe 16 cannot be typed: the field admits 0..15.
  EXPECT_EQ(page.seUniverse->maximum(), 15);
  page.seUniverse->setValue(1);
  // With the old digit selected, the typed 1 replaces it and the 6 would make 16. Without the
  // selection the digits would join the old text and test another number.
  page.seUniverse->selectAll();
  Key(page.seUniverse, Qt::Key_1, QStringLiteral("1"));
  Key(page.seUniverse, Qt::Key_6, QStringLiteral("6"));
  Key(page.seUniverse, Qt::Key_Return);
  EXPECT_LE(page.seUniverse->value(), 15);
  // Looks at each universe written since the start of the test, so a 16 that was stored for a
  // moment and then corrected would fail too.
  for (int u : h.data.universes) EXPECT_LE(u, 15);

  // A scene button: the editor for its scene, cancelled: the scene taken back.
  h.posts.clear();
  Click(page.pbScene[2]);
  EXPECT_EQ(h.editorScene, 18);
  // The chosen scene is sent first, and 255 follows once the editor reports cancel. The backup of
  // slot 1 must likewise come before its restore.
  EXPECT_EQ(h.posts, (std::vector<std::pair<int, int>>{{513, 18}, {513, 255}}));
  EXPECT_EQ(h.data.backups, (std::vector<std::pair<char, int>>{{'b', 1}, {'r', 1}}));

  // Use off: the output stops at once and the address fields go.
  ClickAt(page.pbChecks, 30, rowH / 2);
  EXPECT_EQ(h.posts.back(), std::make_pair(512, 0));
  EXPECT_FALSE(page.edIp->isVisibleTo(&page));
  EXPECT_FALSE(page.lbNodes->isVisibleTo(&page));
}

TEST(OptionenDmxPage, StoredUniverseAboveFifteenShownRedUntilCorrected) {
  Host h;
  h.data.uni = 20;
  TvxpOptionenDmx m(h);
  TvxpOptionenDmxPage page(&m);
  // A spin box clamps to its maximum, so showing 20 means that the limit has to be above 15 until
  // the value is corrected.
  EXPECT_EQ(page.seUniverse->value(), 20);
  EXPECT_EQ(BaseOf(page.seUniverse), ToQColorWin(ColRed));
  // Showing the wrong value must not change it: building the page writes nothing.
  EXPECT_TRUE(h.data.universes.empty());
  page.seUniverse->stepDown();  // 19 is no universe either: the field goes to 15
  EXPECT_EQ(page.seUniverse->value(), 15);
  EXPECT_EQ(page.seUniverse->maximum(), 15);
  EXPECT_EQ(BaseOf(page.seUniverse), ToQColorWin(ColInputBack));
  // Exactly one write: the step to 19 must not reach the data on its way to 15.
  EXPECT_EQ(h.data.universes, std::vector<int>{15});
}

TEST(OptionenDmxPage, EnterInTheIpFieldMovesToNetAndDoesNotEndTheDialog) {
  Host h;
  // Declared before the dialog, because the dialog owns the page and destroys it, and the page
  // works on this model until then.
  TvxpOptionenDmx m(h);
  EnterDialog dlg;
  auto* lay = new QVBoxLayout(&dlg);
  auto* page = new TvxpOptionenDmxPage(&m, &dlg);
  lay->addWidget(page);
  dlg.resize(590, 480);
  dlg.show();
  // focusWidget() reports a field only in the active window, so activation needs some time in the
  // event loop before the focus is set.
  dlg.activateWindow();
  Spin(50);
  page->edIp->setFocus();
  Spin(20);
  // The options dialog, which sees every key first, leaves Enter to a field marked so.
  EXPECT_TRUE(page->edIp->property("ownEnter").toBool());
  Key(page->edIp, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  // 0 is the initial result but also the value of Rejected, so only together with the visible
  // window does it show that the dialog has not ended.
  EXPECT_EQ(dlg.result(), 0);
  EXPECT_EQ(QApplication::focusWidget(), page->seNode);
  // Elsewhere Enter still reaches the dialog.
  Key(page->seSubNode, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(OptionenDmxPage, ContextMenusSetTheirField) {
  Host h;
  h.data.ip = QStringLiteral("192.168.3.3");
  h.data.node = 7;
  h.data.sub = 2;
  TvxpOptionenDmx m(h);
  TvxpOptionenDmxPage page(&m);
  // Moves all three fields away from their stored values. The menus must still offer the values
  // from when the page was made, not the ones just entered.
  page.edIp->setText(QStringLiteral("192.168.3.4"));
  page.seNode->setValue(1);
  page.seSubNode->setValue(9);
  struct Case {
    TvxpOptionenDmx::TField field;
    int header;
    const char* lastUsed;  // the last entry's text ends so
  } cases[] = {{TvxpOptionenDmx::kFieldIp, 902, "192.168.3.3"},
               {TvxpOptionenDmx::kFieldNode, 906, ": 7"},
               {TvxpOptionenDmx::kFieldSubNode, 903, ": 2"}};
  for (const Case& c : cases) {
    QMenu* menu = page.MakeMenu(c.field);
    const QList<QAction*> acts = menu->actions();
    // The bold header, the default value and the value last used, in this order; the indexes below
    // rely on it.
    ASSERT_EQ(acts.size(), 3);
    auto* head = dynamic_cast<QWidgetAction*>(acts[0]);
    ASSERT_NE(head, nullptr);
    auto* label = qobject_cast<QLabel*>(head->defaultWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), GetUiText(c.header));
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(acts[2]->text().endsWith(QLatin1String(c.lastUsed))) << acts[2]->text().toStdString();
    // Triggers the entry without opening the menu, which would block in its own loop.
    acts[2]->trigger();
    // The menu is made afresh on each call and is deleted here, once its action has run.
    delete menu;
  }
  EXPECT_EQ(page.edIp->text(), QStringLiteral("192.168.3.3"));
  EXPECT_EQ(page.seNode->value(), 7);
  EXPECT_EQ(page.seSubNode->value(), 2);
  EXPECT_EQ(h.data.ip, QStringLiteral("192.168.3.3"));
  // 7 * 100 + 2: both numbers are back in the data, not only in the fields.
  EXPECT_EQ(h.data.node * 100 + h.data.sub, 702);
  QMenu* menu = page.MakeMenu(TvxpOptionenDmx::kFieldIp);
  menu->actions()[1]->trigger();  // the default address
  delete menu;
  EXPECT_EQ(h.data.ip, QString::fromLatin1(kDefaultArtNetIp));
}
