// Every menu of the main window opened and every enabled item triggered in turn through the real
// program, as a person would (the menu bar's and the pop-up menus of the graph and the clock): each item opens a window
// or a message, or changes what the program shows or does (a measurement, the colour scheme, the language, a tick).
// What the item does is found out, not known here: the visible windows and the readable state before and after are
// compared, so items that other parts of the program enable later are checked the same way. The
// items that wait for windows the program does not have yet are listed; they must be disabled or
// hidden.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "data/uDaten.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Field;
using vxtest::Program;
using vxtest::ReadCatalogue;

struct Item {
  QString path;  // menu/item, submenus in between
  bool visible = false, enabled = false, submenu = false;
  QString Name() const { return path.section(QLatin1Char('/'), -1); }
};

// Every item of the menu bar as the program lists it after opening each menu.
std::vector<Item> ListItems(Program& p) {
  p.Send(QStringLiteral("menus"));
  std::vector<Item> items;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    const QString line = p.WaitFor(QStringLiteral("VEXLO_ITEM"), 10000);
    if (line.isNull() || !line.contains(QStringLiteral("visible="))) break;  // "VEXLO_ITEMS n" ends the list
    const QString body = line;
    Item i;
    i.path = body.section(QLatin1Char(' '), 0, 0);
    i.visible = Field(body, QStringLiteral("visible")) == QLatin1String("1");
    i.enabled = Field(body, QStringLiteral("enabled")) == QLatin1String("1");
    i.submenu = Field(body, QStringLiteral("submenu")) == QLatin1String("1");
    items.push_back(i);
  }
  return items;
}

QString Look(Program& p) {
  p.Send(QStringLiteral("look"));
  return p.WaitFor(QStringLiteral("VEXLO_LOOK"), 10000);
}

// Closes whatever the item opened (dialogs with their close button, one after the other as they
// come) until only the main window is left; true when something was open.
bool CloseAll(Program& p) {
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    p.Send(QStringLiteral("closeall"));
    const int n = p.WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 10000).toInt();
    if (n == 0) break;
    any = true;
    QThread::msleep(400);
  }
  return any;
}

// The items that may not be reachable: the start with the user's own definition until the start is wired to it.
const std::set<QString>& MayWait() {
  static const std::set<QString> s{
      // printing the last measurement, while there is none
      "ProtokollderletztenMessungdrucken1",
      "aFreeStart",
      // the reset of the short-term maximum, while none is shown
      "miResetLEQKurz",
  };
  return s;
}

}  // namespace

TEST(ProgramMenus, EveryEnabledItemOpensChangesOrTells) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  CloseAll(p);

  // What is not reachable at the start: listed; an item that is not reachable must be one that
  // waits for a window to come.
  const std::vector<Item> first = ListItems(p);
  ASSERT_GT(first.size(), 10u) << p.Lines().join('\n').toStdString();
  for (const Item& i : first) {
    if (i.submenu || (i.visible && i.enabled)) continue;
    std::printf("not reachable (%s): %s\n", i.visible ? "disabled" : "hidden", i.path.toUtf8().constData());
    // Pop-up menus ("~") disable items by the graph's state (a range above the top, blocks
    // outside interval mode); the menu bar's disabled items wait for their windows.
    if (i.visible && !i.path.startsWith(QLatin1Char('~'))) {
      EXPECT_TRUE(MayWait().count(i.Name())) << i.path.toStdString() << " is disabled";
    }
  }
  for (const QString& name : MayWait())
    for (const Item& i : first)
      if (i.Name() == name && i.visible && i.enabled)
        std::printf("now reachable and checked below: %s\n", i.path.toUtf8().constData());

  // Every reachable item in turn; the menus are read again after each, since an item may show or
  // hide others (a started measurement shows its stop). The close comes last.
  const QString closeItem = QStringLiteral("Beenden1");
  std::set<QString> tried;
  int triggered = 0;
  for (int round = 0; round < 100; ++round) {
    const std::vector<Item> items = ListItems(p);
    const Item* next = nullptr;
    for (const Item& i : items)
      if (!i.submenu && i.visible && i.enabled && i.Name() != closeItem && !tried.count(i.path)) {
        next = &i;
        break;
      }
    if (!next) break;
    const Item item = *next;
    tried.insert(item.path);
    const QString before = Look(p);
    ASSERT_FALSE(before.isNull()) << p.Lines().join('\n').toStdString();
    p.Send(QStringLiteral("menu ") + item.Name());
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK menu ") + item.Name(), 10000).isNull())
        << item.path.toStdString() << "\n"
        << p.Lines().join('\n').toStdString();
    ++triggered;
    // A window or message the item opens comes at once (a window may close again by itself, as
    // an info window does when test automation answers it); a state change is there after a
    // moment.
    bool dialog = false, window = false;
    QElapsedTimer waited;
    waited.start();
    while (!dialog && !window && waited.elapsed() < 1500) {
      const QString line = p.WaitFor(QStringLiteral("VEXLO_"), static_cast<int>(1500 - waited.elapsed()));
      if (line.isNull()) break;
      dialog = line.startsWith(QStringLiteral("MODAL_OPEN"));
      window = line.startsWith(QStringLiteral("WINDOW_OPEN"));
    }
    QString after;
    if (dialog) {
      CloseAll(p);
    } else {
      after = Look(p);
      window = window || Field(after, QStringLiteral("windows")) != Field(before, QStringLiteral("windows"));
      CloseAll(p);
    }
    if (after.isNull()) after = Look(p);
    const bool changed = after != before;
    // A choice that is in force already (the current scheme or language) shows its tick.
    const bool chosen = Field(after, QStringLiteral("checked")).split(QLatin1Char(',')).contains(item.path);
    // The graph's steps to its start or end: a short measurement fits on the screen, where start
    // and end are one place and the graph shows it already.
    const bool there = (item.Name() == QLatin1String("pmGStart") || item.Name() == QLatin1String("pmGende")) &&
                       Field(after, QStringLiteral("graph")) == QLatin1String("0,0");
    const char* what = dialog    ? "a dialog"
                       : window  ? "a window"
                       : changed ? "a change"
                       : chosen  ? "in force"
                       : there   ? "the graph is there already"
                                 : "NOTHING";
    std::printf("menu item %s: %s\n", item.path.toUtf8().constData(), what);
    EXPECT_TRUE(dialog || window || changed || chosen || there)
        << item.path.toStdString() << " did nothing\nbefore: " << before.toStdString()
        << "\nafter:  " << after.toStdString();
  }
  EXPECT_GE(triggered, 10);

  // The close: the program ends, or says why it does not (a measurement runs).
  p.Send(QStringLiteral("menu ") + closeItem);
  const QString ok = p.WaitFor(QStringLiteral("VEXLO_OK menu ") + closeItem, 10000);
  if (!ok.isNull()) {
    const bool told = !p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN"), 5000).isNull();
    const bool ended = p.Ended(told ? 0 : 15000);
    std::printf("menu item Datei1/%s: %s\n", closeItem.toUtf8().constData(),
                ended  ? "ended"
                : told ? "a dialog"
                       : "NOTHING");
    EXPECT_TRUE(told || ended);
    if (!ended) CloseAll(p);
  }
  if (!p.Ended(0)) {
    p.Signal(SIGTERM);
    EXPECT_TRUE(p.Ended(20000));
  }
  EXPECT_EQ(p.ExitCode(), 0);
}
