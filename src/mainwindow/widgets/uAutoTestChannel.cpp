#include "mainwindow/widgets/uAutoTestChannel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>
#include <QVariant>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "calibration/widgets/uGetKorrForm.h"
#include "calibration/widgets/uIKal.h"
#include "calibration/widgets/uKalibrierung.h"
#include "common/uMainStrings.h"
#include "common/uVXDraw.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/uDaten.h"
#include "data/widgets/uRestoreBackupForm.h"
#include "display/uGraphView.h"
#include "display/uVUValues.h"
#include "display/widgets/uSelectDisplayForm.h"
#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainCalibration.h"
#include "mainwindow/uMainDisplays.h"
#include "mainwindow/uMainKorrWizard.h"
#include "mainwindow/uMainNetwork.h"
#include "mainwindow/uMainTestSignal.h"
#include "mainwindow/uMainWeb.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/uInfoWindow.h"
#include "net/uWebCommands.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "reports/widgets/uProtokoll.h"
#include "settings/uVXPOptionen.h"
#include "settings/widgets/uSelectMVForm.h"
#include "settings/widgets/uVXPOptionen.h"

namespace vx {

namespace {

// The dialogs in the order they were shown; the newest visible one is in front.
std::vector<QPointer<QWidget>>& ShownDialogs() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

QString NameOf(const QWidget* w) {
  if (!w) return QStringLiteral("none");
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// One line per answer: line breaks inside a text are written as \r and \n.
QString OneLine(QString s) {
  s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  return s;
}

// What a dialog says: the message's text, the restore dialog's selected folder and information,
// the save dialog's folder and proposed file name, otherwise the window title.
QString TextOf(QWidget* w) {
  if (auto* m = dynamic_cast<TTMessage*>(w)) return m->HeaderText() + QStringLiteral(" | ") + m->Text();
  if (auto* r = dynamic_cast<TRestoreBackup*>(w)) {
    const QModelIndex i = r->fs2->currentIndex();
    return QStringLiteral("folder=") + (i.isValid() ? r->model->filePath(i) : QString()) + QStringLiteral(" ok=") +
           (r->OkVisible() ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral(" insight=") +
           (r->SelectionInSight() ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral(" | ") + r->InfoText();
  }
  if (auto* f = qobject_cast<QFileDialog*>(w)) {
    const auto* name = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return QStringLiteral("folder=") + f->directory().absolutePath() + QStringLiteral(" name=") +
           (name ? name->text() : QString());
  }
  // The regulation chooser: its items and the selected one.
  if (auto* c = dynamic_cast<TSelectMV*>(w)) {
    QStringList items;
    for (const TSelectMVItem& i : c->List().Items()) items << QStringLiteral("%1=%2").arg(i.id).arg(i.text);
    return w->windowTitle() + QStringLiteral(" | selected=%1 | ").arg(c->GetPresetId()) +
           items.join(QStringLiteral(" ; "));
  }
  if (auto* k = dynamic_cast<TiKal*>(w)) {
    const TCalCheckContent& c = k->Content();
    return k->windowTitle() + QStringLiteral(" | ") + (c.loc + c.mode + c.error).join(QStringLiteral("\r\n"));
  }
  if (auto* l = dynamic_cast<TiLevel*>(w)) return l->windowTitle() + QStringLiteral(" | ") + l->GetLimitText();
  return w->windowTitle();
}

void SendClick(QWidget* w) {
  const QPointF local(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// The check state a control shows: a checkable button's, or the "checked" property a painted
// check box keeps; nothing when the control has none.
std::optional<bool> CheckedOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) return b->isChecked();
  const QVariant v = w->property("checked");
  if (v.isValid()) return v.toBool();
  return std::nullopt;
}

// Opens each menu of the menu bar and its submenus, then each pop-up menu of the window (the
// graph's, the clock's), as a click does (each prepares its items when it opens) and closes it
// again; calls f for every item that is no separator, with its path.
void ForEachMenuItem(QMainWindow& window, const std::function<void(const QString&, QAction*)>& f) {
  QMenuBar* bar = window.menuBar();
  std::function<void(QMenu*, const QString&)> walk = [&](QMenu* m, const QString& path) {
    const QPoint at = bar->isVisible() && m->parent() != &window ? bar->mapToGlobal(QPoint(0, bar->height()))
                                                                 : window.mapToGlobal(window.rect().center());
    m->popup(at);
    QCoreApplication::processEvents();
    const QList<QAction*> items = m->actions();
    for (QAction* a : items) {
      if (a->isSeparator()) continue;
      const QString p = path + QLatin1Char('/') + a->objectName();
      f(p, a);
      if (a->menu() && a->isVisible()) walk(a->menu(), p);
    }
    m->hide();
  };
  for (QAction* top : bar->actions()) {
    if (QMenu* m = top->menu()) {
      if (top->isVisible() && top->isEnabled()) walk(m, top->objectName());
    } else if (!top->objectName().isEmpty()) {
      f(top->objectName(), top);
    }
  }
  for (QMenu* m : window.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
    if (!m->objectName().isEmpty()) walk(m, QLatin1Char('~') + m->objectName());
}

// The visible windows besides the pop-up menus and tips, by name, sorted.
QStringList VisibleWindows() {
  QStringList names;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || qobject_cast<QMenu*>(w)) continue;
    const Qt::WindowType t = w->windowType();
    if (t == Qt::ToolTip || t == Qt::Popup) continue;
    names << NameOf(w);
  }
  names.sort();
  return names;
}

}  // namespace

TAutoTestChannel::TAutoTestChannel(TVXProMasterWindow& window, TVXProMaster& logic)
    : QObject(&window), window_(window), logic_(logic), firstRingIndex_(AudioShared().rings.GetWriteIndex()) {
  qApp->installEventFilter(this);
  notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

TAutoTestChannel::~TAutoTestChannel() {
  if (qApp) qApp->removeEventFilter(this);
}

void TAutoTestChannel::Answer(const QString& line) const {
  std::printf("VEXLO_%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

bool TAutoTestChannel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && qobject_cast<QDialog*>(w)) {
      auto& list = ShownDialogs();
      std::erase_if(list, [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
      list.emplace_back(w);
      Answer(QStringLiteral("MODAL_OPEN %1 modal=%2").arg(NameOf(w)).arg(w->isModal() ? 1 : 0));
    } else if (w->isWindow() && w != &window_ && !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip &&
               w->windowType() != Qt::Popup) {
      Answer(QStringLiteral("WINDOW_OPEN %1").arg(NameOf(w)));
    }
  }
  return QObject::eventFilter(watched, event);
}

void TAutoTestChannel::OnReadable() {
  char buf[4096];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n <= 0) {
    // The other end closed (or the descriptor failed): no more commands come.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) notifier_->setEnabled(false);
    return;
  }
  pending_.append(buf, static_cast<int>(n));
  for (;;) {
    const int nl = pending_.indexOf('\n');
    if (nl < 0) break;
    const QString line = QString::fromUtf8(pending_.left(nl)).trimmed();
    pending_.remove(0, nl + 1);
    if (line.isEmpty()) continue;
    // Each command runs from the event loop on its own: one that opens a dialog waits inside it,
    // and the commands after it run in the dialog's loop as a person's clicks would.
    QTimer::singleShot(0, this, [this, line] { Run(line); });
  }
}

TaKorr* TAutoTestChannel::OpenKorrWizard() const {
  auto* cal = dynamic_cast<TMainCalibration*>(&logic_.Calibration());
  return cal ? cal->KorrWizard().hKF() : nullptr;
}

QWidget* TAutoTestChannel::FrontDialog() {
  if (QWidget* m = QApplication::activeModalWidget()) return m;
  auto& list = ShownDialogs();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it && (*it)->isVisible()) return it->data();
  return nullptr;
}

QWidget* TAutoTestChannel::FindControl(const QString& name) const {
  QWidget* front = FrontDialog();
  if (!front) return nullptr;
  if (front->objectName() == name) return front;
  return front->findChild<QWidget*>(name);
}

void TAutoTestChannel::Run(const QString& line) {
  const QString cmd = line.section(QLatin1Char(' '), 0, 0);
  const QString arg = line.section(QLatin1Char(' '), 1, 1);
  const QString rest = line.section(QLatin1Char(' '), 2);
  const auto err = [&](const QString& why) { Answer(QStringLiteral("ERR %1 %2").arg(line, why)); };

  if (cmd == QLatin1String("menu")) {
    QAction* a = window_.Action(arg);
    if (!a) return err(QStringLiteral("unknown"));
    if (!a->isVisible() || !a->isEnabled()) return err(QStringLiteral("unreachable"));
    if (QApplication::activeModalWidget()) return err(QStringLiteral("a dialog is open"));
    Answer(QStringLiteral("OK ") + line);
    a->trigger();
  } else if (cmd == QLatin1String("close")) {
    Answer(QStringLiteral("OK ") + line);
    const bool closed = window_.close();
    Answer(QStringLiteral("CLOSED %1").arg(closed ? 1 : 0));
  } else if (cmd == QLatin1String("modal")) {
    QWidget* w = FrontDialog();
    if (!w) return Answer(QStringLiteral("MODAL none"));
    // The calibration wizard also tells its place in the flow, its buttons, status and results.
    if (const auto* kal = dynamic_cast<const TKalibrierung*>(w))
      return Answer(QStringLiteral("MODAL %1 modal=%2 %3 %4")
                        .arg(NameOf(w))
                        .arg(w->isModal() ? 1 : 0)
                        .arg(OneLine(kal->TestState()), OneLine(TextOf(w))));
    // The correction wizard tells its state, method, buttons, factors and level, then the web text
    // it published (last: it may hold blanks).
    if (const auto* korr = dynamic_cast<const TaKorrForm*>(w))
      if (const TaKorr* k = OpenKorrWizard())
        return Answer(QStringLiteral("MODAL %1 modal=%2 mode=%3 left=%4 middle=%5 right=%6 klA=%7 klC=%8 "
                                     "klZ=%9 level=%10 ramp=%11 %12")
                          .arg(NameOf(w))
                          .arg(w->isModal() ? 1 : 0)
                          .arg(k->KorrMode)
                          .arg(k->LeftCaption().isEmpty() ? 0 : 1)
                          .arg(k->middleShown ? 1 : 0)
                          .arg(k->rightShown ? 1 : 0)
                          .arg(k->klA, 0, 'f', 3)
                          .arg(k->klC, 0, 'f', 3)
                          .arg(k->klZ, 0, 'f', 3)
                          .arg(k->seOutVol)
                          .arg(const_cast<TaKorr*>(k)->LevelTimer().Active() ? 1 : 0)
                          .arg(OneLine(korr->TestState())));
    // The checks before a start name their visible buttons (name:caption) to press.
    QString buttons;
    if (const auto* k = dynamic_cast<const TiKal*>(w)) buttons = k->TestState();
    if (const auto* l = dynamic_cast<const TiLevel*>(w)) buttons = l->TestState();
    if (!buttons.isEmpty())
      return Answer(QStringLiteral("MODAL %1 modal=%2 %3 %4")
                        .arg(NameOf(w))
                        .arg(w->isModal() ? 1 : 0)
                        .arg(buttons, OneLine(TextOf(w))));
    Answer(QStringLiteral("MODAL %1 modal=%2 %3").arg(NameOf(w)).arg(w->isModal() ? 1 : 0).arg(OneLine(TextOf(w))));
  } else if (cmd == QLatin1String("korr")) {
    // The correction wizard as its user works it: "korr left|middle|right" presses a button,
    // "korr method N" and "korr duration S" tick a choice of its page, "korr memo TEXT" types the
    // description, "korr level DB" presses a level button, "korr pink" clicks the box of the
    // internal test signal.
    auto* form = dynamic_cast<TaKorrForm*>(FrontDialog());
    TaKorr* k = OpenKorrWizard();
    if (!form || !k) return err(QStringLiteral("no correction wizard"));
    const int n = rest.toInt();
    Answer(QStringLiteral("OK ") + line);
    if (arg == QLatin1String("left")) {
      SendClick(form->pbTasteLinks);
    } else if (arg == QLatin1String("middle")) {
      SendClick(form->pbTasteMitte);
    } else if (arg == QLatin1String("right")) {
      SendClick(form->pbTasteRechts);
    } else if (arg == QLatin1String("method")) {
      k->MethodClick(n);
    } else if (arg == QLatin1String("duration")) {
      k->DurationClick(n);
    } else if (arg == QLatin1String("memo")) {
      form->editMemo->setFocus();
      form->editMemo->setPlainText(rest);
    } else if (arg == QLatin1String("level")) {
      k->LevelButton(n);
    } else if (arg == QLatin1String("pink")) {
      k->PinkClick();
    }
  } else if (cmd == QLatin1String("set")) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(FindControl(arg))) {
      memo->setFocus();
      memo->setPlainText(rest);
      return Answer(QStringLiteral("OK ") + line);
    }
    auto* e = qobject_cast<QLineEdit*>(FindControl(arg));
    if (!e) return err(QStringLiteral("no line edit"));
    e->setFocus();
    e->setText(rest);
    Answer(QStringLiteral("OK ") + line);
  } else if (cmd == QLatin1String("memo")) {
    // A memo's text; "\n" in the command stands for a line break.
    auto* m = qobject_cast<QPlainTextEdit*>(FindControl(arg));
    if (!m) return err(QStringLiteral("no memo"));
    m->setFocus();
    m->setPlainText(QString(rest).replace(QLatin1String("\\n"), QLatin1String("\n")));
    m->moveCursor(QTextCursor::End);  // as after typing it
    Answer(QStringLiteral("OK ") + line);
  } else if (cmd == QLatin1String("caption")) {
    // The caption a button of the front dialog shows (painted or standard).
    QWidget* w = FindControl(arg);
    if (!w) return err(QStringLiteral("no control"));
    QString text;
    if (auto* b = dynamic_cast<TVXButton*>(w))
      text = b->Caption();
    else if (auto* q = qobject_cast<QAbstractButton*>(w))
      text = q->text();
    else
      return err(QStringLiteral("not a button"));
    Answer(QStringLiteral("CAPTION %1 %2").arg(arg, OneLine(text)));
  } else if (cmd == QLatin1String("memotext")) {
    auto* m = qobject_cast<QPlainTextEdit*>(FindControl(arg));
    if (!m) return err(QStringLiteral("no memo"));
    Answer(QStringLiteral("MEMO %1 %2").arg(arg, OneLine(m->toPlainText())));
  } else if (cmd == QLatin1String("value")) {
    // A spin edit's value, or a list's item by its index (as the user picks it).
    QWidget* w = FindControl(arg);
    bool number = false;
    const int v = rest.toInt(&number);
    if (!w || !number) return err(QStringLiteral("no control or no number"));
    if (!w->isVisible() || !w->isEnabled()) return err(QStringLiteral("unreachable"));
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
      spin->setValue(v);
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
      if (v < 0 || v >= list->count()) return err(QStringLiteral("no such item"));
      list->setCurrentIndex(v);
      emit list->activated(v);
    } else {
      return err(QStringLiteral("not a spin edit or list"));
    }
    Answer(QStringLiteral("OK ") + line);
  } else if (cmd == QLatin1String("combo")) {
    // Selects the item of a combo box by its text ("combo <name> <text>").
    auto* c = qobject_cast<QComboBox*>(FindControl(arg));
    if (!c) return err(QStringLiteral("no combo box"));
    const int i = c->findText(rest);
    if (i < 0) return err(QStringLiteral("no such item"));
    c->setCurrentIndex(i);
    Answer(QStringLiteral("OK ") + line);
  } else if (cmd == QLatin1String("check")) {
    QWidget* w = FindControl(arg);
    if (!w) return err(QStringLiteral("no control"));
    const std::optional<bool> was = CheckedOf(w);
    if (!was) return err(QStringLiteral("not a check box"));
    const bool want = rest == QLatin1String("1");
    if (*was != want) SendClick(w);
    if (CheckedOf(w) != want) return err(QStringLiteral("stays"));
    Answer(QStringLiteral("OK ") + line);
  } else if (cmd == QLatin1String("click")) {
    QPointer<QWidget> w = FindControl(arg);
    if (!w) return err(QStringLiteral("no control"));
    if (!w->isVisible() || !w->isEnabled()) return err(QStringLiteral("unreachable"));
    Answer(QStringLiteral("OK ") + line);
    if (auto* b = qobject_cast<QAbstractButton*>(w.data()))
      b->click();
    else
      SendClick(w);
  } else if (cmd == QLatin1String("key")) {
    QWidget* w = FindControl(arg);
    if (!w) return err(QStringLiteral("no control"));
    static const std::pair<const char*, int> keys[] = {
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab}};
    int key = 0;
    for (const auto& [n, k] : keys)
      if (rest == QLatin1String(n)) key = k;
    if (!key) return err(QStringLiteral("unknown key"));
    Answer(QStringLiteral("OK ") + line);
    w->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
  } else if (cmd == QLatin1String("shot")) {
    const QString file = line.section(QLatin1Char(' '), 1);
    QWidget* w = FrontDialog();
    if (!w) w = &window_;
    if (!w->grab().save(file)) return err(QStringLiteral("not written"));
    Answer(QStringLiteral("SHOT ") + file);
  } else if (cmd == QLatin1String("menus")) {
    if (QApplication::activeModalWidget()) return err(QStringLiteral("a dialog is open"));
    int n = 0;
    ForEachMenuItem(window_, [&](const QString& path, QAction* a) {
      ++n;
      Answer(QStringLiteral("ITEM %1 visible=%2 enabled=%3 checked=%4 submenu=%5")
                 .arg(path)
                 .arg(a->isVisible() ? 1 : 0)
                 .arg(a->isEnabled() ? 1 : 0)
                 .arg(a->isCheckable() ? QString::number(a->isChecked() ? 1 : 0) : QStringLiteral("-"))
                 .arg(a->menu() ? 1 : 0));
    });
    Answer(QStringLiteral("ITEMS %1").arg(n));
  } else if (cmd == QLatin1String("look")) {
    if (QApplication::activeModalWidget()) return err(QStringLiteral("a dialog is open"));
    QStringList checked;
    ForEachMenuItem(window_, [&](const QString& path, QAction* a) {
      if (a->isCheckable() && a->isChecked()) checked << path;
    });
    // the graph's view: where it shows (-1 follows the newest values) and whether by blocks
    QString graph = QStringLiteral("none");
    if (auto* d = dynamic_cast<TMainDisplays*>(&logic_.Displays()); d && d->Graph())
      graph = QStringLiteral("%1,%2").arg(d->Graph()->hDraw.GetAntPos()).arg(d->Graph()->hDraw.GetBlock() ? 1 : 0);
    // the test signal's level while the search plays it, and the shown short-term maximum
    const TMainTestSignal* pink = logic_.Audio().TestSignal();
    const QString levels = QStringLiteral("pink=%1 maxleqk=%2")
                               .arg(pink && pink->IsFindPeak() ? logic_.Audio().OutLevelDB() : 0)
                               .arg(logic_.EngineParams().cachedMaxLeqK, 0, 'f', 1);
    Answer(QStringLiteral("LOOK windows=%1 running=%2 layout=%3 lang=%4 menubar=%5 fullscreen=%6 bold=%7 graph=%9 "
                          "%10 checked=%8")
               .arg(VisibleWindows().join(QLatin1Char(',')))
               .arg(logic_.GetMessungLaeuft() ? QStringLiteral("yes") : QStringLiteral("no"))
               .arg(DisplayLayout)
               .arg(GetUiLanguage())
               .arg(window_.menuBar()->isHidden() ? 0 : 1)
               .arg(IsFullScreen() ? 1 : 0)
               .arg(GetBoldLabels() ? 1 : 0)
               .arg(checked.join(QLatin1Char(',')), graph, levels));
  } else if (cmd == QLatin1String("closeall")) {
    int n = 0;
    // Closing one window may end or delete another: each is looked at through a guard.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows) {
      if (!w || w.data() == static_cast<QWidget*>(&window_) || !w->isVisible() || qobject_cast<QMenu*>(w.data()))
        continue;
      const Qt::WindowType t = w->windowType();
      if (t == Qt::ToolTip || t == Qt::Popup) continue;
      ++n;
      if (auto* d = qobject_cast<QDialog*>(w.data()))
        d->reject();
      else
        w->close();
    }
    Answer(QStringLiteral("CLOSEDALL %1").arg(n));
  } else if (cmd == QLatin1String("state")) {
    const TDaten* mess = logic_.MessDaten();
    const bool samples = AudioShared().rings.GetWriteIndex() != firstRingIndex_;
    Answer(QStringLiteral("STATE running=%1 samples=%2 file=%3 last=%4 restore=%5 user=%6")
               .arg(logic_.GetMessungLaeuft() ? QStringLiteral("yes") : QStringLiteral("no"),
                    samples ? QStringLiteral("yes") : QStringLiteral("no"), mess ? mess->GetSaveName() : QString(),
                    logic_.settings.LastProt, logic_.RestorePfad, logic_.GetUserPath()));
  } else if (cmd == QLatin1String("cal")) {
    // The calibration state of the last check and the stored calibration time; whether the
    // calibration item and the start by the regulation are enabled.
    ICalibration& c = logic_.Calibration();
    const TDaten* d = logic_.EinstellDaten();
    Answer(QStringLiteral("CAL status=%1 caltime=%2 pegel=%3 start=%4 hint=%5")
               .arg(c.CalibrationStatusId())
               .arg(d ? d->GetCalTime() : 0.0, 0, 'f', 6)
               .arg(window_.Action(QStringLiteral("aPegel"))->isEnabled() ? 1 : 0)
               .arg(window_.Action(QStringLiteral("aMessungStarten"))->isEnabled() ? 1 : 0)
               .arg(OneLine(c.CalibrationStatusHint())));
  } else if (cmd == QLatin1String("korrdata")) {
    // The correction data of the settings measurement, the level offsets in force, the method
    // kept for the next correction wizard and the status line's correction text.
    const TDaten* d = logic_.EinstellDaten();
    auto* displays = dynamic_cast<TMainDisplays*>(&logic_.Displays());
    const TLevelOffsets& o = LevelOffsets();
    Answer(QStringLiteral("KORRDATA korrtyp=%1 korrA=%2 korrC=%3 korrZ=%4 calval=%5 off0=%6 off1=%7 off2=%8 "
                          "next=%9 status1=%10")
               .arg(d ? d->GetKorrArt() : -9)
               .arg(d ? d->GetKorr(1) : 0.0, 0, 'f', 3)
               .arg(d ? d->GetKorr(2) : 0.0, 0, 'f', 3)
               .arg(d ? d->GetKorr(4) : 0.0, 0, 'f', 3)
               .arg(d ? d->GetCalVal() : 0.0, 0, 'f', 3)
               .arg(o.GetKorr(0), 0, 'f', 3)
               .arg(o.GetKorr(1), 0, 'f', 3)
               .arg(o.GetKorr(2), 0, 'f', 3)
               .arg(logic_.korrModeForNext)
               .arg(displays ? OneLine(displays->Display().StatusInfo().Text(1)) : QString()));
  } else if (cmd == QLatin1String("texts")) {
    // The display texts the window published at its last paint: one line per display area
    // ("TEXT <area> class=<colour class>", then value;unit and the caption, tab-separated),
    // then the clock texts.
    const std::shared_ptr<const TDisplayTexts> t = TMainDisplays::PublishedTexts();
    for (int i = 0; i < 8; ++i)
      Answer(QStringLiteral("TEXT %1 class=%2\t%3\t%4")
                 .arg(i)
                 .arg(t->statusColor[i])
                 .arg(OneLine(t->feldWert[i]), OneLine(t->feldLabel[i])));
    Answer(QStringLiteral("TEXTS elapsed=%1 remaining=%2").arg(t->elapsedTime, t->remainingTime));
  } else if (cmd == QLatin1String("webtexts")) {
    // From now on the window's value texts of every snapshot the web pages read, as it is
    // published ("VEXLO_WEBTEXTS ...", a fresh one first), then "VEXLO_OK webtexts".
    logic_.Web().ReportTexts();
    Answer(QStringLiteral("OK ") + line);
  } else if (cmd == QLatin1String("webcmd")) {
    // A command of the web pages ("webcmd /js/GETSTATUS"), handled on a thread of its own as a
    // connection thread handles it: "WEBCMD <reply>".
    // The snapshot is the one a running web server would find: the main window keeps it
    // current only while a server runs, and this channel works without one.
    logic_.Web().Publish();
    std::string reply;
    const std::string target = arg.toStdString();
    std::thread([&reply, &target, this] { reply = HandleWebCommand(target, logic_.Web()); }).join();
    Answer(QStringLiteral("WEBCMD ") + OneLine(QString::fromStdString(reply)));
  } else if (cmd == QLatin1String("mainkey")) {
    // A key pressed in the main window ("Space", "Left", "Right", "M", "Ctrl+D", "Ctrl+E").
    static const std::pair<const char*, int> keys[] = {{"Space", Qt::Key_Space}, {"Left", Qt::Key_Left},
                                                       {"Right", Qt::Key_Right}, {"M", Qt::Key_M},
                                                       {"D", Qt::Key_D},         {"E", Qt::Key_E}};
    const bool ctrl = arg.startsWith(QLatin1String("Ctrl+"));
    const QString name = ctrl ? arg.mid(5) : arg;
    int key = 0;
    for (const auto& [n, k] : keys)
      if (name == QLatin1String(n)) key = k;
    if (!key) return err(QStringLiteral("unknown key"));
    Answer(QStringLiteral("OK ") + line);
    const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    QKeyEvent press(QEvent::KeyPress, key, mods, name == QLatin1String("Space") ? QStringLiteral(" ") : QString());
    QCoreApplication::sendEvent(&window_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(&window_, &release);
  } else if (cmd == QLatin1String("window")) {
    // The main window's menu bar, its zoom window (what it shows, where its centre is stored) and
    // the event lines.
    const TZoomWindow* z = window_.ZoomWindow();
    const QRect f = z ? z->frameGeometry() : QRect();
    Answer(QStringLiteral("WINDOW menu=%1 zoom=%2 zoomid=%3 zoomtitle=%4 zoomlines=%5 zoomx=%6 zoomy=%7 "
                          "centrex=%8 centrey=%9 events=%10 memo=%11 lang=%12")
               .arg(window_.IsMenuShown() ? 1 : 0)
               .arg(z ? (z->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")) : QStringLiteral("none"))
               .arg(logic_.lastZoomId)
               .arg(z ? OneLine(z->windowTitle()).replace(QLatin1Char(' '), QLatin1Char('_')) : QString())
               .arg(z ? z->Info().split(QStringLiteral("\r\n")).size() : 0)
               .arg(f.center().x())
               .arg(f.center().y())
               .arg(logic_.settings.zoomWindowPos.x)
               .arg(logic_.settings.zoomWindowPos.y)
               .arg(logic_.Measurement().CurrentEventLines().size())
               .arg(logic_.Measurement().CurrentMemoLines().size())
               .arg(GetUiLanguage()));
  } else if (cmd == QLatin1String("zoomshot")) {
    const QString file = line.section(QLatin1Char(' '), 1);
    TZoomWindow* z = window_.ZoomWindow();
    if (!z) return err(QStringLiteral("no zoom window"));
    if (!z->grab().save(file)) return err(QStringLiteral("not written"));
    Answer(QStringLiteral("SHOT ") + file);
  } else if (cmd == QLatin1String("dpi")) {
    // The scale the window lays out with, and the size it has.
    Answer(QStringLiteral("DPI scale=%1 size=%2x%3").arg(DpiScale).arg(window_.width()).arg(window_.height()));
  } else if (cmd == QLatin1String("pointer")) {
    // A mouse click on the display at display pixels: "pointer <x> <y> [right]".
    TPaintBox32* box = window_.DisplayBox();
    const QPointF local(arg.toInt(), rest.section(QLatin1Char(' '), 0, 0).toInt());
    const Qt::MouseButton b =
        rest.section(QLatin1Char(' '), 1, 1) == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton;
    Answer(QStringLiteral("OK ") + line);
    const QPointF global = box->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, b, b, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, b, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &release);
  } else if (cmd == QLatin1String("web")) {
    // The web server: running, TLS in force, its port, the strip's address area in display
    // pixels (left,top,width,height) and its text, then the server lines joined by "|".
    auto* n = dynamic_cast<TMainNetwork*>(&logic_.Network());
    if (!n) return err(QStringLiteral("no network"));
    const TMainLayoutPlan& p = window_.Displays().Display().Plan();
    const TRect a = window_.Displays().Display().IpInfoRect().address;
    Answer(QStringLiteral("WEB running=%1 tls=%2 port=%3 area=%4,%5,%6,%7 strip=%8 lines=%9")
               .arg(n->WebServerRunning() ? 1 : 0)
               .arg(n->WebTlsInForce() ? 1 : 0)
               .arg(logic_.settings.ipPort)
               .arg(p.pbIpInfo.Left + a.Left)
               .arg(p.pbIpInfo.Top + a.Top)
               .arg(a.Width())
               .arg(a.Height())
               .arg(OneLine(n->AddressStripText(logic_.GetMessungLaeuft())).replace(QLatin1Char(' '), QLatin1Char('_')),
                    OneLine(n->ServerLines().join(QLatin1Char('|')))));
  } else if (cmd == QLatin1String("layout")) {
    // The display's boxes in display pixels: "LAYOUT <box>=<left>,<top>,<width>,<height> ...".
    const TMainLayoutPlan& p = window_.Displays().Display().Plan();
    const std::pair<const char*, TRect> boxes[] = {{"pbTop", p.pbTop},     {"pbMitte", p.pbMitte},
                                                   {"status", p.status},   {"pbInfoMessung", p.pbInfoMessung},
                                                   {"pbMInfo", p.pbMInfo}, {"pbGrafik", p.pbGrafik}};
    QStringList parts;
    for (const auto& [n, r] : boxes)
      parts << QStringLiteral("%1=%2,%3,%4,%5")
                   .arg(QLatin1String(n))
                   .arg(r.Left)
                   .arg(r.Top)
                   .arg(r.Width())
                   .arg(r.Height());
    Answer(QStringLiteral("LAYOUT ") + parts.join(QLatin1Char(' ')));
  } else if (cmd == QLatin1String("areas")) {
    // Whether the layout is whole, and per value field and peak area (0..6) and for the meter
    // the rectangle in display pixels and the size of each text it holds at the font it is drawn
    // with: "AREA <i> rect=<l>,<t>,<w>,<h> value=<w>x<h> caption=<w>x<h>", "METER rect=...
    // pitch=<p> scale=<w>x<h>", then "AREAS faults=<n> min=<w>x<h> display=<w>x<h> at=<x>,<y>
    // (the display's place in the window) logo=<l>,<t>,<w>,<h> <fault>|..."; the faults
    // include those of the live graph's legend, drawn afresh for the check.
    const TMainDisplay& d = window_.Displays().Display();
    const TMainLayoutPlan& p = d.Plan();
    const std::shared_ptr<const TDisplayTexts> t = TMainDisplays::PublishedTexts();
    TBitmap32 m(8, 8);
    m.Font.Name = UiFontName;
    auto extent = [&m](const QString& text, int height, bool bold) {
      m.Font.Height = height;
      m.Font.Bold = bold;
      return m.TextExtent(text);
    };
    for (int i = 0; i < 7; ++i) {
      const TRect box = i < 2 ? p.pbTop : i < 4 ? p.pbMitte : p.pbPeakDisplay;
      const TRect a = p.areas[static_cast<std::size_t>(i)];
      const QString value = t->feldWert[static_cast<std::size_t>(i)].section(QLatin1Char(';'), 0, 0);
      const QString caption = t->feldLabel[static_cast<std::size_t>(i)];
      TSize v{}, c{};
      if (i < 4) {
        // The number at the field's font (narrowed as the drawing narrows a number too wide),
        // the caption word-wrapped in the width the drawing gives it.
        const int h = i < 2 ? TopValueHeight : MiddleValueHeight;
        v = extent(value, h, GetBoldLabels());
        const int fitted = AreaValueFontHeight(h, v.cx, a.Width());
        if (fitted != h) v = extent(value, fitted, GetBoldLabels());
        m.Font.Height = i < 2 ? TopLabelHeight : MiddleLabelHeight;
        m.Font.Bold = false;
        const int w = Round32(a.Width() * 0.95);
        const TRect need = m.CalcTextRect({0, 0, w, a.Height()}, tfWordBreak | tfCenter, caption);
        c = {need.Width(), need.Height()};
      } else {
        // The number left of the middle, the caption in the right half.
        v = extent(value, PeakValueHeight, GetBoldLabels());
        m.Font.Height = SideTextHeight;
        m.Font.Bold = false;
        const int w = Round32(a.Right - a.Width() * 0.02) - Round32(a.Left + a.Width() * 0.5);
        const TRect need = m.CalcTextRect({0, 0, w, a.Height()}, tfWordBreak, caption);
        c = {need.Width(), need.Height()};
        v.cx = v.cx * 100 / 47;  // the number ends at 47 % of the area's width
      }
      Answer(QStringLiteral("AREA %1 rect=%2,%3,%4,%5 value=%6x%7 caption=%8x%9")
                 .arg(i)
                 .arg(box.Left + a.Left)
                 .arg(box.Top + a.Top)
                 .arg(a.Width())
                 .arg(a.Height())
                 .arg(v.cx)
                 .arg(v.cy)
                 .arg(c.cx)
                 .arg(c.cy));
    }
    const TLayoutFonts fonts = ComputeLayoutFonts(p, d.PlanTexts());
    // The widest label of the scale.
    TSize scale{};
    for (const QString& label : VuLabels()) {
      const TSize e = extent(label, -fonts.vuLabel, true);
      scale = {std::max(scale.cx, e.cx), std::max(scale.cy, e.cy)};
    }
    Answer(QStringLiteral("METER rect=%1,%2,%3,%4 pitch=%5 scale=%6x%7 room=%8")
               .arg(p.pbVU.Left)
               .arg(p.pbVU.Top)
               .arg(p.pbVU.Width())
               .arg(p.pbVU.Height())
               .arg(p.vuPitch)
               .arg(scale.cx)
               .arg(scale.cy)
               .arg(p.pbVU.Width() - (Round32(6 * p.m.dpiScale) + p.vuBarArea.Right)));
    // The right panel's boxes and the heights their lines take in the box font: "BOXES
    // events=<h>/<two lines> limits=<h>/<all lines> blocks=<h>/<header and two rows>".
    m.Font.Height = p.m.boxFontHeight;
    m.Font.Bold = false;
    const TBoxHeights lines = MinimumBoxHeights(m.TextHeight(QStringLiteral("Gg1q")), p.m.smallMargin);
    Answer(QStringLiteral("BOXES events=%1/%2 limits=%3/%4 blocks=%5/%6")
               .arg(p.pbInfoMessung.Height())
               .arg(lines.events)
               .arg(p.pbRunten.Height())
               .arg(lines.limits)
               .arg(p.pbMInfo.Height())
               .arg(lines.blocks));
    QStringList faults;
    for (const QString& f : LayoutFaults(p, fonts)) faults << f;
    // The live graph's legend as drawn now: an entry for every trace shown, each label whole.
    if (TMainGraph* g = window_.Displays().Graph()) {
      window_.Displays().DrawGraphBitmap();
      std::vector<int> traces;
      if (g->dLeqk) traces.push_back(1);
      if (g->dLeq) traces.push_back(2);
      if (g->dLeqP) traces.push_back(3);
      if (g->dPeak) traces.push_back(0);
      TBitmap32 lf(8, 8);
      lf.Font.Name = QStringLiteral("VERDANA");
      lf.Font.Height = g->hDraw.GetFontHeight();
      const TTextMeasure legendMeasure = [&lf](const QString& text) {
        const TSize s = lf.TextExtent(text);
        return TLabelSize{double(s.cx), double(s.cy)};
      };
      for (const QString& f : LegendFaults(g->hDraw.LastLegend(), traces, legendMeasure)) faults << f;
    }
    const TClientSize least = MinimumClientSize(Round32(p.m.dpiScale * 96), p.menuShown, d.PlanTexts());
    const QPoint at = window_.DisplayBox()->mapTo(&window_, QPoint(0, 0));
    Answer(QStringLiteral("AREAS faults=%1 min=%2x%3 display=%4x%5 at=%6,%7 logo=%8,%9,%10,%11 %12")
               .arg(faults.size())
               .arg(least.width)
               .arg(least.height)
               .arg(window_.DisplayBox()->width())
               .arg(window_.DisplayBox()->height())
               .arg(at.x())
               .arg(at.y())
               .arg(p.pbLogo.Left)
               .arg(p.pbLogo.Top)
               .arg(p.pbLogo.Width())
               .arg(p.pbLogo.Height())
               .arg(faults.join(QLatin1Char('|')).replace(QLatin1Char(' '), QLatin1Char('_'))));
  } else if (cmd == QLatin1String("graph")) {
    // The time span the live graph's plot shows at its left and right edge, and the time now (all
    // as day numbers), with the number of records it draws.
    TMainGraph* g = window_.Displays().Graph();
    if (!g) return err(QStringLiteral("no graph"));
    const TLeqGrafik& h = g->hDraw;
    const int left = h.GetTraceLeftStart();
    TDateTime last = 0;
    for (int x = g->bmGrafik.Width(); x > left && last == 0; --x) last = h.GetTime(x);
    TDaten* d = logic_.AnzeigeDaten();
    Answer(QStringLiteral("GRAPH first=%1 last=%2 now=%3 records=%4")
               .arg(h.GetTime(left), 0, 'f', 8)
               .arg(last, 0, 'f', 8)
               .arg(CorrectedNow(), 0, 'f', 8)
               .arg(d ? d->GetWerteAnzahl() : -1));
  } else if (cmd == QLatin1String("resize")) {
    // The main window dragged to a size, as a person drags its corner: "resize <w> <h>"; the
    // window keeps to its smallest size.
    Answer(QStringLiteral("OK ") + line);
    window_.resize(arg.toInt(), rest.section(QLatin1Char(' '), 0, 0).toInt());
  } else if (cmd == QLatin1String("frame")) {
    // The frame of the front dialog (else the main window) on the screen, with the window
    // manager's decoration, and the screen's whole area: "FRAME name=<n> x= y= w= h= screen=x,y,w,h".
    QWidget* w = FrontDialog();
    if (!w) w = &window_;
    const QRect f = w->frameGeometry();
    const QScreen* sc = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect g = sc ? sc->geometry() : QRect();
    Answer(QStringLiteral("FRAME name=%1 x=%2 y=%3 w=%4 h=%5 screen=%6,%7,%8,%9")
               .arg(NameOf(w))
               .arg(f.x())
               .arg(f.y())
               .arg(f.width())
               .arg(f.height())
               .arg(g.x())
               .arg(g.y())
               .arg(g.width())
               .arg(g.height()));
  } else if (cmd == QLatin1String("picker")) {
    // The display-value picker: whether it is shown, its frame on the screen and its native window.
    TSelectDisplay* p = window_.Picker();
    if (!p) return Answer(QStringLiteral("PICKER none"));
    const QRect g = p->geometry();
    Answer(QStringLiteral("PICKER shown=%1 x=%2 y=%3 w=%4 h=%5 id=%6 slot=%7 win=0x%8")
               .arg(p->isVisible() ? 1 : 0)
               .arg(g.x())
               .arg(g.y())
               .arg(g.width())
               .arg(g.height())
               .arg(p->GetCurrentId())
               .arg(p->Logic().TargetId())
               .arg(p->windowHandle() ? p->winId() : 0, 0, 16));
  } else if (cmd == QLatin1String("infoclick")) {
    // A click on the left or right button of the info window.
    TinfoWindow* w = window_.InfoWindow();
    if (!w || !w->isVisible()) return err(QStringLiteral("no info window"));
    Answer(QStringLiteral("OK ") + line);
    w->ClickBottom(arg == QLatin1String("left") ? 2 : w->Bottom()->width() - 2);
  } else if (cmd == QLatin1String("screen")) {
    // A picture of the whole X screen as the server holds it (what is mapped, nothing else).
    const QString file = line.section(QLatin1Char(' '), 1);
    QScreen* sc = QGuiApplication::primaryScreen();
    if (!sc || !sc->grabWindow(0).save(file)) return err(QStringLiteral("not written"));
    Answer(QStringLiteral("SCREEN ") + file);
  } else if (cmd == QLatin1String("switches")) {
    // The display switches in force: the graph's traces and limit zones, the bold captions.
    TMainGraph* g = window_.Displays().Graph();
    Answer(QStringLiteral("SWITCHES dLeq=%1 dLeqk=%2 dPeak=%3 dLeqP=%4 drawMark=%5 bold=%6")
               .arg(int(g && g->dLeq))
               .arg(int(g && g->dLeqk))
               .arg(int(g && g->dPeak))
               .arg(int(g && g->dLeqP))
               .arg(int(g && g->drawMark))
               .arg(int(GetBoldLabels())));
  } else if (cmd == QLatin1String("mouse")) {
    // A mouse event on the main display at display pixels: "mouse down|up|move|leave x y [right]".
    const QStringList a = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (a.size() < 2 && arg != QLatin1String("leave")) return err(QStringLiteral("no point"));
    const int x = a.value(0).toInt(), y = a.value(1).toInt();
    const bool right = a.value(2) == QLatin1String("right");
    Answer(QStringLiteral("OK ") + line);
    window_.DisplayMouse(arg, x, y, right);
  } else if (cmd == QLatin1String("pink")) {
    // The test signal: output running and audible, level, the search, and the controls as drawn
    // (display pixels "left,top,right,bottom"; empty while they are not drawn).
    TMainDisplays& d = window_.Displays();
    const TRect& pb = d.Plan().pbPeakDisplay;
    const bool shown = d.Display().PinkNoiseShown();
    const TPinkNoiseRects& r = d.Display().PinkNoiseRects();
    auto rect = [&](const TRect& q) {
      if (!shown) return QString();
      return QStringLiteral("%1,%2,%3,%4")
          .arg(q.Left + pb.Left)
          .arg(q.Top + pb.Top)
          .arg(q.Right + pb.Left)
          .arg(q.Bottom + pb.Top);
    };
    TMainTestSignal* t = logic_.Audio().TestSignal();
    const TRect& vu = d.Plan().pbVU;
    Answer(QStringLiteral("PINK output=%1 on=%2 level=%3 search=%4 status=%5 switch=%6 arrows=%7 vol=%8 vu=%9")
               .arg(IsOutputRunning() ? 1 : 0)
               .arg(AudioShared().outputOn.load() ? 1 : 0)
               .arg(logic_.Audio().OutLevelDB())
               .arg(t && t->IsFindPeak() ? 1 : 0)
               .arg(logic_.statusMessung.load())
               .arg(rect(r.taste), rect(r.arrow), rect(r.vol))
               .arg(QStringLiteral("%1,%2,%3,%4").arg(vu.Left).arg(vu.Top).arg(vu.Right).arg(vu.Bottom)));
  } else if (cmd == QLatin1String("sound")) {
    // Whether the sound of the input is missing, whether the input runs, then (tab-separated) the
    // sound label and the status line's left text as the window last published it.
    const std::shared_ptr<const TDisplayTexts> t = TMainDisplays::PublishedTexts();
    auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
    Answer(QStringLiteral("SOUND missing=%1 input=%2\t%3\t%4")
               .arg(logic_.Audio().SoundMissing() ? 1 : 0)
               .arg(IsInputRunning() ? 1 : 0)
               .arg(OneLine(audio ? audio->SoundLabel() : QString()), OneLine(t->statusInfo[0])));
  } else if (cmd == QLatin1String("meterscreen")) {
    // The level meter's bars on the X screen: "METERSCREEN <x> <y> <width> <height>".
    const TMainLayoutPlan& p = window_.Displays().Display().Plan();
    const QPoint at =
        window_.DisplayBox()->mapToGlobal(QPoint(p.pbVU.Left + p.vuBarArea.Left, p.pbVU.Top + p.vuBarArea.Top));
    Answer(QStringLiteral("METERSCREEN %1 %2 %3 %4")
               .arg(at.x())
               .arg(at.y())
               .arg(p.vuBarArea.Width())
               .arg(p.vuBarArea.Height()));
  } else if (cmd == QLatin1String("audio")) {
    // The audio input: running, the mode, the measurement's event messages so far, and last the
    // sound label the window shows (the rest of the line).
    auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
    Answer(QStringLiteral("AUDIO input=%1 mode=%2 events=%3 label=%4")
               .arg(IsInputRunning() ? 1 : 0)
               .arg(audio ? audio->Control().Settings().IOMode : logic_.settings.IOMode)
               .arg(logic_.MessDaten() ? logic_.MessDaten()->GetSmsCount() : 0)
               .arg(audio ? OneLine(audio->SoundLabel()) : QString()));
    if (const TDaten* mess = logic_.MessDaten(); mess && logic_.GetMessungLaeuft())
      for (int i = 0; i < mess->GetSmsCount(); ++i) Answer(QStringLiteral("EVENT ") + OneLine(mess->GetSms(i).meldung));
  } else if (cmd == QLatin1String("soundcard")) {
    // What the window says of the input: running, the sound label and the device description.
    const auto* audio = dynamic_cast<TMainAudio*>(&logic_.Audio());
    const TDaten* e = logic_.EinstellDaten();
    Answer(QStringLiteral("SOUNDCARD running=%1 | %2 | %3")
               .arg(IsInputRunning() ? 1 : 0)
               .arg(OneLine(audio ? audio->SoundLabel() : QString()), OneLine(e ? e->GetSoundCard() : QString())));
  } else if (cmd == QLatin1String("presets")) {
    // The definitions read from preset files (id, file | English description), how often the
    // settings were applied, and the definition in force as the settings measurement holds it.
    const TVXPresetHandler* h = logic_.PresetHandler();
    const int n = h ? h->GetPresetCount() : 0;
    for (int i = 0; i < n; ++i)
      Answer(QStringLiteral("PRESET %1 %2 | %3").arg(i).arg(h->GetPreset(i).fn, OneLine(h->GetPresetText(i, 2))));
    const TDaten* e = logic_.EinstellDaten();
    Answer(QStringLiteral("PRESETS count=%1 applied=%2 warn=%3 max=%4 current=%5")
               .arg(n)
               .arg(logic_.applySettingsCount)
               .arg(e ? e->GetWarnLEQ() : 0)
               .arg(e ? e->GetMaxLEQ() : 0)
               .arg(QString(logic_.CurrentPreset().InfoE).replace(QLatin1Char(' '), QLatin1Char('_'))));
  } else if (cmd == QLatin1String("viewer")) {
    // The protocol viewer: "viewer" tells whether it exists, its view, records, first table row,
    // shown, title and bottom bar; "viewer act <name>" triggers one of its menu items.
    TProtokoll* v = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = dynamic_cast<TProtokoll*>(w); p && p->objectName() == QLatin1String("TProtokoll")) v = p;
    if (arg == QLatin1String("act")) {
      if (!v) return err(QStringLiteral("no viewer"));
      QAction* a = v->Action(rest);
      if (!a) return err(QStringLiteral("unknown"));
      if (!a->isVisible() || !a->isEnabled()) return err(QStringLiteral("unreachable"));
      Answer(QStringLiteral("OK ") + line);
      a->trigger();
      return;
    }
    // Its frame on the screen with the window manager's decoration, the screen's work area and
    // what is wrong with the view's layout ("-" when whole; blanks written as "_").
    const QRect f = v ? v->frameGeometry() : QRect();
    const QScreen* sc = v && v->screen() ? v->screen() : QGuiApplication::primaryScreen();
    const QRect a = sc ? sc->availableGeometry() : QRect();
    const QStringList faults = v ? v->LayoutFaults() : QStringList();
    auto rectText = [](const QRect& r) {
      return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    Answer(QStringLiteral("VIEWER exists=%1 shown=%2 mode=%3 records=%4 first=%5 frame=%6 avail=%7 faults=%8 "
                          "title=%9 bottom=%10")
               .arg(v ? 1 : 0)
               .arg(v && v->isVisible() ? 1 : 0)
               .arg(v ? v->getMode() : 0)
               .arg(v ? v->RecordCount() : 0)
               .arg(v ? v->ListStart() : 0)
               .arg(rectText(f), rectText(a),
                    faults.isEmpty() ? QStringLiteral("-")
                                     : faults.join(QLatin1Char(';')).replace(QLatin1Char(' '), QLatin1Char('_')))
               .arg(v ? OneLine(v->windowTitle()).replace(QLatin1Char(' '), QLatin1Char('_')) : QString())
               .arg(v ? OneLine(v->BottomText()) : QString()));
  } else if (cmd == QLatin1String("options")) {
    // The options dialog as its user works it, through its model: "options" tells the open
    // dialog's values (or open=0 with the settings in force), "options page N", "options display
    // SLOT POS", "options rlz POS", "options port N", "options logo", "options tshost TEXT" edit
    // them as the controls do, "options apply" / "options cancel" press Enter / Escape.
    TvxpOptionenLogic* o = logic_.OpenOptions();
    auto* dlg = dynamic_cast<TvxpOptionen*>(FrontDialog());
    const TMainSettings& s = logic_.settings;
    if (arg.isEmpty()) {
      if (!o)
        return Answer(QStringLiteral("OPTIONVALUES open=0 status=%1 lastpage=%2 oben=%3 mitte=%4 untenl=%5 untenr=%6 "
                                     "rlz=%7 port=%8 logo=%9 tshost=%10")
                          .arg(logic_.statusMessung.load())
                          .arg(logic_.lastOptionID)
                          .arg(s.Oben)
                          .arg(s.Mitte)
                          .arg(s.UntenL)
                          .arg(s.UntenR)
                          .arg(s.RLZ)
                          .arg(s.ipPort)
                          .arg(s.bLogoOnStop ? 1 : 0)
                          .arg(s.tsHost));
      return Answer(
          QStringLiteral("OPTIONVALUES open=1 status=%1 page=%2 oben=%3 mitte=%4 untenl=%5 untenr=%6 rlzpos=%7 "
                         "port=%8 logo=%9 tshost=%10 shown=%11")
              .arg(logic_.statusMessung.load())
              .arg(o->GetSelectedWindowID())
              .arg(o->GetDisplayValue(0))
              .arg(o->GetDisplayValue(1))
              .arg(o->GetDisplayValue(2))
              .arg(o->GetDisplayValue(3))
              .arg(o->GetReturnTimePos())
              .arg(o->GetPort())
              .arg(o->GetLogoOnStop() ? 1 : 0)
              .arg(o->GetTsHost())
              .arg(dlg && dlg->isVisible() ? 1 : 0));
    }
    if (!o || !dlg) return err(QStringLiteral("no options dialog"));
    const int n = rest.section(QLatin1Char(' '), 0, 0).toInt();
    if (arg == QLatin1String("page")) {
      dlg->SelectPage(n);
    } else if (arg == QLatin1String("display")) {
      o->SelectDisplayPos(n, rest.section(QLatin1Char(' '), 1, 1).toInt());
    } else if (arg == QLatin1String("rlz")) {
      o->SelectReturnTimePos(n);
    } else if (arg == QLatin1String("port")) {
      o->SetPort(n);
    } else if (arg == QLatin1String("logo")) {
      o->ClickLogoOnStop();
    } else if (arg == QLatin1String("tshost")) {
      o->SetTsHost(rest);
    } else if (arg == QLatin1String("apply") || arg == QLatin1String("cancel")) {
      Answer(QStringLiteral("OK ") + line);
      const int key = arg == QLatin1String("apply") ? Qt::Key_Return : Qt::Key_Escape;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(dlg, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
      QCoreApplication::sendEvent(dlg, &release);
      return;
    } else {
      return err(QStringLiteral("unknown"));
    }
    dlg->Refresh();
    Answer(QStringLiteral("OK ") + line);
  } else {
    err(QStringLiteral("unknown command"));
  }
}

void InstallAutoTestChannel(TVXProMasterWindow& window, TVXProMaster& logic) {
  if (!AutoTest()) return;
  new TAutoTestChannel(window, logic);
}

}  // namespace vx
