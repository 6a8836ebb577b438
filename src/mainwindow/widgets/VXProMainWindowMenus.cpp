// The main window's menus: the menu bar with its items, captions and states, the places of its
// menus for the info windows beside them, and the popup menus of the displays (the graph, the
// clock strip and the event list).
#include <QAction>
#include <QColorDialog>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cstring>
#include <map>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "display/uGraphView.h"
#include "display/uMainDisplay.h"
#include "display/uMainWindowTexts.h"
#include "mainwindow/uMainKorrWizard.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/VXProMainWindowDisplays.h"
#include "platform/uColor32.h"

namespace vx {

namespace {
// The menu bar watches the events of its window for its Alt-key navigation and, for every one of
// them, asks the style of its style sheet whether that navigation is on: a lookup of the sheet's
// rules, made again for each repaint and posted call that reaches the window twenty times a
// second. This filter stands in its place on the window and hands it only the events it acts on.
class TMenuBarEvents : public QObject {
 public:
  // The filter is a child of the window it watches, so it is destroyed together with it; the bar
  // is only observed.
  TMenuBarEvents(QMenuBar* bar, QObject* parent) : QObject(parent), bar_(bar) {}

 protected:
  // The tests run from cheap to costly: bar still there, event type wanted, and only then the
  // bar's own filter. Its true swallows the event; in every other case false lets the event go on
  // to the window.
  bool eventFilter(QObject* watched, QEvent* e) override {
    return bar_ && Wanted(e->type()) && TCall::Filter(bar_.data(), watched, e);
  }

 private:
  // The events the bar's filter acts on: its window's moves, key, mouse, focus and activation.
  static bool Wanted(QEvent::Type t) {
    // A type that is not listed here never reaches the bar's filter. If the bar is to react to a
    // further kind of window event, that type has to be added to this list.
    switch (t) {
      case QEvent::ParentChange:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::ActivationChange:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate: return true;
      default: return false;
    }
  }

  // The bar's own filter routine (a protected virtual of every object, reached through a class
  // that does not override it).
  struct TCall : QObject {
    static bool Filter(QObject* filter, QObject* watched, QEvent* e) {
      // C++ allows a protected member to be named only through the deriving class, hence
      // &TCall::eventFilter. As TCall does not override it, the pointer has QObject's type and
      // fits any object. The call through it is still virtual, so the menu bar's own override
      // runs.
      bool (QObject::*const f)(QObject*, QEvent*) = &TCall::eventFilter;
      return (filter->*f)(watched, e);
    }
  };

  // Becomes null by itself when the bar is destroyed, which eventFilter tests before each use.
  QPointer<QMenuBar> bar_;
};

// The description of a definition in a language: the English one in English, else the German.
QString PresetDescription(const TVXPreset& p, int lang) { return lang == kLangEnglish ? p.InfoE : p.InfoD; }

// A start item's caption: "Start Measurement (<the definition's description>)".
QString StartCaption(const TVXPreset& p, int lang) {
  return GetUiTextByLang(225, lang) + QStringLiteral(" (") + PresetDescription(p, lang) + QLatin1Char(')');
}

// Menu items whose windows belong to parts of the program that are not there yet: the settings
// and definition dialogs, the calibration and correction wizards with their log and locations,
// the protocol with its viewer and printing. They show disabled, never as items that do nothing.
// An item added without a handler is disabled the same way.
// clang-format off
constexpr const char* kItemsWithoutWindow[] = {
    // settings and definitions
    // calibration and corrections
    // protocol, viewer and printing
};
// clang-format on
const char kNoHandler[] = "vexloNoHandler";

// Only ever disables, never enables, so it has to run after the code that sets the states of the
// items. Names that are not in the map are passed over.
void DisableItemsWithoutWindow(const std::map<QString, QAction*>& actions) {
  for (const char* name : kItemsWithoutWindow) {
    auto it = actions.find(QLatin1String(name));
    if (it != actions.end()) it->second->setEnabled(false);
  }
  // AddItem leaves the mark on items it got no handler for. An action without the mark, such as
  // that of a submenu, reads as false and keeps its state.
  for (const auto& [name, a] : actions)
    if (a->property(kNoHandler).toBool()) a->setEnabled(false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Menus

QMenu* TVXProMasterWindow::AddMenu(const char* name) {
  // The caption stays empty until SetGuiCaptions fills it. The name goes into both maps: menus_
  // finds the menu to connect or walk its items, actions_ finds its title entry, through which
  // SetMenuState hides a whole menu and MenuPosition locates it.
  auto* m = menuBar()->addMenu(QString());
  m->setObjectName(QLatin1String(name));
  m->menuAction()->setObjectName(QLatin1String(name));
  menus_[QLatin1String(name)] = m;
  actions_[QLatin1String(name)] = m->menuAction();
  return m;
}

// Creates the item without a caption and registers it under its name. Names must be unique over
// all menus, popups included, since a second item of the same name would replace the first in
// actions_; thus the graph's range item is N100dB2 and its top item N100dB1. An item without a
// handler is only marked here; DisableItemsWithoutWindow acts on the mark.
QAction* TVXProMasterWindow::AddItem(QMenu* menu, const char* name, std::function<void()> onClick) {
  QAction* a = menu->addAction(QString());
  a->setObjectName(QLatin1String(name));
  actions_[QLatin1String(name)] = a;
  if (onClick)
    QObject::connect(a, &QAction::triggered, this, [f = std::move(onClick)] { f(); });
  else
    a->setProperty(kNoHandler, true);
  return a;
}

// Returns null for an unknown name. Many callers use the result without a test, so renaming an
// item means changing each lookup of its name as well.
QAction* TVXProMasterWindow::Action(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* TVXProMasterWindow::Menu(const QString& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

// Builds the bar from left to right. Click handlers read settings and data when they are clicked,
// and the aboutToShow handlers bring ticks, texts and visibility up to date on each opening, so
// little state is set here. The tray icon must exist before this runs, because SetGuiCaptions at
// the end sets its tooltip.
void TVXProMasterWindow::BuildMenus() {
  // Keeps the bar a widget inside the window, also on platforms with a global menu bar. Hiding it,
  // its style sheet and the coordinates from MenuPosition depend on that.
  menuBar()->setNativeMenuBar(false);
  // The bar has installed itself as a filter on its window. It must be taken off before the
  // replacement goes on, or the wanted events would reach it twice and the others would still
  // reach it directly.
  removeEventFilter(menuBar());
  installEventFilter(new TMenuBarEvents(menuBar(), this));
  QMenu* datei = AddMenu("Datei1");
  AddItem(datei, "Beenden1", [this] { close(); });

  QMenu* einst = AddMenu("Einstellung1");
  QObject::connect(einst, &QMenu::aboutToShow, this, [this] {
    logic_.Post(15, 0);
    // The reference input can be chosen only with input assignment 3; with any other assignment
    // the item is hidden.
    Action(QStringLiteral("lsRef"))->setVisible(logic_.settings.InputAssign == 3);
  });
  AddItem(einst, "DoGrundeinstellung", [this] { logic_.ShowBasicSettings(); });
  AddItem(einst, "aSelectSC", [this] { ShowAudioDialog(); });
  AddItem(einst, "miVerify", [this] { logic_.Calibration().miVerifyClick(); });
  AddItem(einst, "aPegel", [this] { logic_.Calibration().aPegelExecute(); });
  AddItem(einst, "lsMic", [this] { FindPeakClick(false); });
  AddItem(einst, "lsRef", [this] { FindPeakClick(true); });
  AddItem(einst, "aGetKorr", [this] { logic_.Calibration().aGetKorrExecute(); });
  AddItem(einst, "aEditMv", [this] { logic_.EditMeasurementDefinition(); });
  AddItem(einst, "Optionen1", [this] { logic_.ShowOptionsDialog(logic_.lastOptionID, 0, 0); });
  AddItem(einst, "miResetAll", [this] { logic_.ResetAllSettings(); });
  // AddMenu would place this menu on the bar, so the submenu is made by hand, with the same
  // entries in both maps.
  QMenu* sprache = einst->addMenu(QString());
  sprache->setObjectName(QStringLiteral("Sprache1"));
  sprache->menuAction()->setObjectName(QStringLiteral("Sprache1"));
  menus_[QStringLiteral("Sprache1")] = sprache;
  actions_[QStringLiteral("Sprache1")] = sprache->menuAction();
  // The choice is posted as a command and not carried out inside the click. The command's argument
  // is the language constant itself.
  QAction* de = AddItem(sprache, "Deutsch1", [this] { logic_.Post(71, kLangGerman); });
  QAction* en = AddItem(sprache, "English1", [this] { logic_.Post(71, kLangEnglish); });
  de->setCheckable(true);
  en->setCheckable(true);
  // A click flips a checkable item's own tick, even on the language already in force. Setting both
  // ticks from the current language at each opening corrects that.
  QObject::connect(sprache, &QMenu::aboutToShow, this, [de, en] {
    de->setChecked(GetUiLanguage() == kLangGerman);
    en->setChecked(GetUiLanguage() == kLangEnglish);
  });
  QAction* n9 = einst->addSeparator();
  n9->setObjectName(QStringLiteral("N9"));

  QMenu* messung = AddMenu("Messung1");
  AddItem(messung, "miDaten", [this] { logic_.Protocol().EditProtocolData(); });
  AddItem(messung, "Hinweisendern1", [this] { logic_.Post(294, 0); });
  // The location texts: each item carries its weighting pattern (8 the measuring position).
  for (const char* n : {"miImmi1", "miImmi2", "miImmi3", "miEImmi"}) {
    // The second and third items open where the editor was last.
    const bool atMouse = std::strcmp(n, "miImmi2") != 0 && std::strcmp(n, "miImmi3") != 0;
    // The lambda may keep the bare pointer n because it points to a string literal, which lives as
    // long as the program. The pattern is read from the item at the click, not captured, since
    // UpdateImmissionItems can change it after the menu is built.
    QAction* a = AddItem(messung, n, [this, n, atMouse] {
      if (atMouse) logic_.settings.posEditKorr = {QCursor::pos().x(), QCursor::pos().y()};
      logic_.Calibration().ShowEditKorr(Action(QLatin1String(n))->data().toInt());
    });
    // Starting values: UpdateImmissionItems writes the tags again whenever this menu opens or
    // SetMenuState runs.
    a->setData(std::strcmp(n, "miEImmi") == 0 ? 8 : 7);
  }
  QObject::connect(messung, &QMenu::aboutToShow, this, [this] { UpdateImmissionItems(); });

  QMenu* din = AddMenu("DIN1590551");
  AddItem(din, "AuswahlMessung", [this] { logic_.aSelMVExecute(); });
  AddItem(din, "aMessungStarten", [this] { logic_.aMessungStartenExecute(); });
  AddItem(din, "mmMDIN", [this] { logic_.StartDinMeasurement(); });
  AddItem(din, "aFreeStart", [this] { logic_.aFreeStartExecute(); });
  AddItem(din, "aStopMessung", [this] { logic_.Measurement().StopMessung(1); });
  AddItem(din, "miResetLEQKurz", [this] {
    logic_.EngineParams().ResetLEQKurz();
    InvalidateDisplay(TMainDisplay::kPartAll);
  });
  // The definition in force may have changed since the last opening, so its name is put into the
  // start caption first, and UpdateStartItems then decides which of the two starts are shown.
  QObject::connect(din, &QMenu::aboutToShow, this, [this] {
    // The reset of the shown short-term maximum, while there is one.
    Action(QStringLiteral("miResetLEQKurz"))->setEnabled(logic_.EngineParams().cachedMaxLeqK > 0.0);
    // The start names the definition in force.
    const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    Action(QStringLiteral("aMessungStarten"))->setText(StartCaption(logic_.CurrentPreset(), lang));
    UpdateStartItems();
    logic_.DIN1590551Click();
  });

  QMenu* prot = AddMenu("Protokoll1");
  AddItem(prot, "aShowProt", [this] { logic_.Protocol().OpenProtocolWindow(logic_.settings.LastProt); });
  // The last measurement's protocol, with the choices asked or the stored ones; when its file is
  // gone, a measurement is chosen first.
  auto printLast = [this](bool ask) {
    // The path is read at the click, so a measurement finished after the menus were built is
    // found. The lambda is copied into both handlers and holds only the window pointer, so it
    // outlives BuildMenus without harm.
    const QString last = logic_.settings.LastProt;
    if (QFileInfo::exists(last))
      logic_.Protocol().PrintProtocol(last, ask);
    else
      logic_.Protocol().SelectAndPrint(ask);
  };
  AddItem(prot, "ProtokollderletztenMessungdrucken1", [printLast] { printLast(true); });
  AddItem(prot, "mmPAktuellDirekt", [printLast] { printLast(false); });
  AddItem(prot, "Durcken1", [this] { logic_.Protocol().SelectAndPrint(true); });
  AddItem(prot, "mmPPrintDirekt", [this] { logic_.Protocol().SelectAndPrint(false); });
  AddItem(prot, "mmPSavePdf", [this] { logic_.Protocol().SaveProtocolPdf(QString()); });
  AddItem(prot, "AbgebrocheneMessungwiederherstellen1",
          [this] { logic_.Measurement().RestoreAbortedMeasurement(logic_.RestorePfad); });
  AddItem(prot, "miShowCalList", [this] { logic_.Calibration().ShowCalTable(); });
  // Printing the last protocol needs both its file and no running measurement; restoring an
  // aborted measurement is offered only while none runs. Files can come and go between two
  // openings, so their existence is tested again each time.
  QObject::connect(prot, &QMenu::aboutToShow, this, [this] {
    const bool idle = !logic_.GetMessungLaeuft();
    const bool exists = !logic_.settings.LastProt.isEmpty() && QFileInfo::exists(logic_.settings.LastProt);
    QAction* last = Action(QStringLiteral("ProtokollderletztenMessungdrucken1"));
    last->setEnabled(exists && idle);
    // With a file the hint shows its path, otherwise a text from the catalogue.
    last->setToolTip(exists ? logic_.settings.LastProt : GetUiText(109));
    Action(QStringLiteral("AbgebrocheneMessungwiederherstellen1"))->setVisible(idle);
    Action(QStringLiteral("miShowCalList"))->setVisible(logic_.Calibration().CalLogExists());
    // Direct printing with the stored choices, while a printer is selected.
    QAction* direct = Action(QStringLiteral("mmPPrintDirekt"));
    direct->setVisible(logic_.Protocol().CanPrintDirect());
    direct->setText(GetUiText(1214) + QStringLiteral(" (") + PrinterName + QLatin1Char(')'));
    QAction* directLast = Action(QStringLiteral("mmPAktuellDirekt"));
    // Takes over the visibility just set on the other direct item, so this line must stay below
    // that one. Both items appear or vanish together.
    directLast->setVisible(direct->isVisible());
    directLast->setText(GetUiText(1213) + QStringLiteral(" (") + PrinterName + QLatin1Char(')'));
  });

  QMenu* info = AddMenu("Info1");
  AddItem(info, "mInfoParameter", [this] { logic_.mInfoParameterClick(); });
  AddItem(info, "VexloPRO1", [this] { logic_.ShowAboutBox(); });
  AddItem(info, "Soundkarten1", [this] { Soundkarten1Click(); });

  QMenu* layout = AddMenu("Layout");
  QAction* light = AddItem(layout, "mDLMod_D", [this] { logic_.Displays().SetDisplayColors(0, true); });
  QAction* dark = AddItem(layout, "mDlMod_N", [this] { logic_.Displays().SetDisplayColors(1, true); });
  QAction* full = AddItem(layout, "mmFullSize", [] { ToggleFullScreen(); });
  QAction* hide = AddItem(layout, "mmLHideMenu", [this] { ToggleMainMenu(); });
  QAction* bold = AddItem(layout, "mmLBoldLabel", [this] { displays_->ToggleBoldLabels(); });
  // Like the language items, these flip their own ticks when clicked. The handler below sets the
  // ticks from the real state on every opening, which also covers changes made elsewhere, such as
  // the menu being shown again by another control.
  for (QAction* a : {light, dark, full, hide, bold}) a->setCheckable(true);
  QObject::connect(layout, &QMenu::aboutToShow, this, [this, light, dark, full, hide, bold] {
    light->setChecked(DisplayLayout == 0);
    dark->setChecked(DisplayLayout == 1);
    full->setChecked(IsFullScreen());
    hide->setChecked(!IsMenuShown());
    bold->setChecked(GetBoldLabels());
  });

  // This entry sits directly on the bar and has no menu, so the loop below passes over it. It
  // starts hidden and ShowResetVuPeakItem brings it out.
  QAction* reset = menuBar()->addAction(QString());
  reset->setObjectName(QStringLiteral("resetVuPeak"));
  actions_[QStringLiteral("resetVuPeak")] = reset;
  QObject::connect(reset, &QAction::triggered, this, [this] { logic_.Displays().ResetVuPeakLatch(); });
  reset->setVisible(false);
  // After every menu's own preparation: what has no window yet stays disabled.
  for (QAction* top : menuBar()->actions())
    if (QMenu* m = top->menu()) {
      // Qt calls the slots of a signal in the order they were connected, so connecting here, after
      // the menus' own handlers, gives this call the last word over them. A handler connected to
      // these menus later runs after it and must not enable an item without a handler. The loop
      // goes one submenu deep, which is enough for the language menu.
      QObject::connect(m, &QMenu::aboutToShow, this, [this] { DisableItemsWithoutWindow(actions_); });
      for (QAction* a : m->actions())
        if (QMenu* sub = a->menu())
          QObject::connect(sub, &QMenu::aboutToShow, this, [this] { DisableItemsWithoutWindow(actions_); });
    }
  // Sets the states once now, since no menu has been opened yet; the captions, empty so far,
  // follow.
  DisableItemsWithoutWindow(actions_);
  SetGuiCaptions();
}

// Runs at the end of BuildMenus and again on each language change. The order matters: the general
// captions come first, and the items with composed or fixed texts are overwritten after them. The
// items named below are used without a null test, so the menu bar must be complete.
void TVXProMasterWindow::SetGuiCaptions() {
  // Every language but German falls back to English.
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  // The popup menus of the displays register in the same map, so their items are captioned here
  // too once they are built. An item for which no caption is found keeps the text it has.
  for (auto& [name, action] : actions_) {
    // A menu takes "&" as the mark of its shortcut letter: a catalogue "&" is shown as it stands.
    const QString c = MainWindowCaption(name, lang);
    // "A & B" becomes "A && B", which the menu shows as "A & B".
    if (!c.isEmpty()) action->setText(QString(c).replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
  // The layout menu's own items.
  const std::pair<const char*, int> layoutItems[] = {
      {"mDLMod_D", 1174}, {"mDlMod_N", 1173}, {"mmFullSize", 1175}, {"mmLHideMenu", 1176}, {"mmLBoldLabel", 1186}};
  for (const auto& [name, id] : layoutItems) Action(QLatin1String(name))->setText(GetUiTextByLang(id, lang));
  // The measurement menu's starts name their definition.
  Action(QStringLiteral("mmMDIN"))->setText(StartCaption(DinPreset(), lang));
  // The catalogue text is written as a label: spaces at its ends and every colon are removed, so
  // that "Name:" becomes "(Name)" behind the start text.
  Action(QStringLiteral("aFreeStart"))
      ->setText(GetUiTextByLang(225, lang) + QStringLiteral(" (") +
                GetUiTextByLang(846, lang).trimmed().remove(QLatin1Char(':')) + QLatin1Char(')'));
  // Before the settings data exist the plain "LEQ" stands in for the label.
  Action(QStringLiteral("miResetLEQKurz"))
      ->setText(GetUiTextByLang(1122, lang) + QLatin1Char(' ') +
                (logic_.EinstellDaten() ? logic_.EinstellDaten()->GetLEQKLabel(lang) : QStringLiteral("LEQ")) +
                QStringLiteral(" max"));
  Action(QStringLiteral("Layout"))->setText(QStringLiteral("Layout"));
  Action(QStringLiteral("mmPSavePdf"))
      ->setText(lang == kLangGerman ? QStringLiteral("Protokoll als PDF speichern…")
                                    : QStringLiteral("Save protocol as PDF…"));
  setWindowTitle(GetUiTextByLang(kTextCaption, lang));
  tray_->setToolTip(GetUiTextByLang(kTextCaption, lang));
}

// A negative idle asks the logic whether a measurement runs; 1 means none runs and 0 means one
// does. SetMenuState passes its own value, so the items follow that state and not what the logic
// reports at that moment.
void TVXProMasterWindow::UpdateImmissionItems(int idle) {
  TDaten* d = logic_.EinstellDaten();
  const bool show = d && (idle < 0 ? !logic_.GetMessungLaeuft() : idle == 1);
  // Without settings data, or during a measurement, ImmissionMenu is asked with neutral values,
  // which also keeps d from being used while it is null. Either way four entries come back, so the
  // code below needs no second case.
  const std::array<TImmissionMenuItem, 4> items =
      show ? ImmissionMenu(true, d->GetKorrTime(1), d->GetKorrTime(2), d->GetKorrTime(4), d->GetKorrArt())
           : ImmissionMenu(false, 0, 0, 0, -1);
  // The order must match the entries of ImmissionMenu, as the two are paired by index.
  const char* names[] = {"miImmi1", "miImmi2", "miImmi3", "miEImmi"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* a = Action(QLatin1String(names[i]));
    if (!a) continue;
    a->setVisible(items[i].visible);
    // The click handler reads this tag and hands it to ShowEditKorr, so caption and tag have to
    // change together.
    a->setData(items[i].tag);
    // An empty caption leaves the former text in place.
    if (!items[i].caption.isEmpty()) a->setText(items[i].caption);
  }
}

// idle is read as in UpdateImmissionItems: negative asks the logic, 1 is idle, 0 is measuring.
void TVXProMasterWindow::UpdateStartItems(int idle) {
  const bool show = idle < 0 ? !logic_.GetMessungLaeuft() : idle == 1;
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  Action(QStringLiteral("aMessungStarten"))->setVisible(show);
  // The DIN start is hidden when it would read the same as the start of the current definition.
  // The captions are compared, not the definitions, so two definitions with equal descriptions in
  // the current language count as one. Both sides use the same language.
  Action(QStringLiteral("mmMDIN"))
      ->setVisible(show && StartCaption(DinPreset(), lang) != StartCaption(logic_.CurrentPreset(), lang));
}

// Switches the menus between idle and measuring. Hiding Einstellung1 takes the whole settings menu
// off the bar during a measurement, and the stop item is the opposite of the rest. The helper
// functions get the same state explicitly, so all items agree.
void TVXProMasterWindow::SetMenuState(bool idle) {
  for (const char* n :
       {"aFreeStart", "Durcken1", "Einstellung1", "miDaten", "AuswahlMessung", "Optionen1", "miResetAll"})
    Action(QLatin1String(n))->setVisible(idle);
  Action(QStringLiteral("aStopMessung"))->setVisible(!idle);
  UpdateStartItems(idle ? 1 : 0);
  UpdateImmissionItems(idle ? 1 : 0);
  Action(QStringLiteral("aShowProt"))->setVisible(true);
  if (popEvents_) EventMenuPopup();
  logic_.Post(70, 0);
}

// Puts the availability worked out by the calibration onto the items, each with a hint that says
// more about its state. Names that are not registered are skipped.
void TVXProMasterWindow::ApplyCalibrationActions(const TCalActions& a) {
  const auto set = [this](const char* name, bool enabled, const QString& hint) {
    QAction* x = Action(QLatin1String(name));
    if (!x) return;
    // An item without a handler stays disabled even if the calibration would allow it.
    x->setEnabled(enabled && !x->property(kNoHandler).toBool());
    x->setToolTip(hint);
    // The same hint serves as tooltip and status text; an empty one clears the hint set before.
    x->setStatusTip(hint);
  };
  set("aPegel", a.pegelEnabled, a.pegelHint);
  set("lsMic", a.lsMicEnabled, QString());
  set("lsRef", a.lsRefEnabled, QString());
  set("aFreeStart", a.freeStartEnabled, a.freeStartHint);
  set("aMessungStarten", a.messungStartenEnabled, a.messungStartenHint);
  // The correction wizard's item is offered while a calibration to correct exists (also while
  // correction data are missing); without one its hint says which microphone to calibrate first.
  set("aGetKorr", a.getKorrEnabled, a.getKorrHint);
  // These two become checkable only in WireTestSignal, so no tick is set before that. While the
  // menu opens, the handler connected there sets the ticks again from the test signal.
  for (const auto& [name, on] : {std::pair{"lsMic", a.lsMicChecked}, std::pair{"lsRef", a.lsRefChecked}})
    if (QAction* x = Action(QLatin1String(name)); x && x->isCheckable()) x->setChecked(on);
  if (QAction* v = Action(QStringLiteral("miVerify"))) v->setVisible(a.verifyVisible);
}

void TVXProMasterWindow::ShowResetVuPeakItem(bool visible) {
  Action(QStringLiteral("resetVuPeak"))->setVisible(visible);
}

// Run again after a change of scheme or scale, since the sheet is built from both. ShowVolumeMenu
// calls this first and then copies the bar's sheet to its own popup.
void TVXProMasterWindow::MenuColors() {
  // The menu bar is drawn in the scheme's colours (the hot item in the header colour), in the
  // program's font scaled with the monitor: the same sheet as the protocol viewer's menu.
  const QString sheet = SchemeMenuStyleSheet(DpiScale);
  menuBar()->setStyleSheet(sheet);
  // The popup menus of the graph and the clock strip are windows of their own: the same colours.
  for (QMenu* m : {pmGraphic_, popTimeMode_})
    if (m) m->setStyleSheet(sheet);
}

void TVXProMasterWindow::ToggleMainMenu() {
  const bool shown = menuBar()->isVisible();
  SetMenuShown(!shown);
}

// isHidden tells whether the bar itself was hidden. isVisible would also be false while the window
// around it is not on screen, and the tick in the layout menu would then be wrong.
bool TVXProMasterWindow::IsMenuShown() { return !menuBar()->isHidden(); }

void TVXProMasterWindow::SetMenuShown(bool on) {
  // The bar and the display's top bar must change together, so the menu is to be shown or hidden
  // through this method and not on the bar directly.
  menuBar()->setVisible(on);
  // The display's top bar carries the buttons that replace the menu.
  displays_->SetMenuShown(on);
}

// Gives the lower right corner of the menu's title in screen coordinates, for a window to be
// placed beside it. When the menu is unknown or the bar is not visible, both values are -1, which
// the caller has to tell from a real position.
void TVXProMasterWindow::MenuPosition(const QString& menu, int& x, int& y) {
  QAction* a = Action(menu);
  if (!a || !menuBar()->isVisible()) {
    x = y = -1;
    return;
  }
  const QRect r = menuBar()->actionGeometry(a);
  const QPoint p = menuBar()->mapToGlobal(r.bottomRight());
  x = p.x();
  y = p.y();
}

void TVXProMasterWindow::MousePosition(int& x, int& y) {
  const QPoint p = QCursor::pos();
  x = p.x();
  y = p.y();
}

// The same corner as in MenuPosition, taken for the Info1 title.
void TVXProMasterWindow::InfoParameterPosition(int& x, int& y) {
  const QRect r = menuBar()->actionGeometry(Action(QStringLiteral("Info1")));
  const QPoint p = menuBar()->mapToGlobal(r.bottomRight());
  x = p.x();
  y = p.y();
}

// An empty caption leaves the text to SetGuiCaptions or to the handler that prepares the menu. The
// tag is the value the item stands for; the menus compare it with the setting in force to place
// the tick.
QAction* TVXProMasterWindow::AddCheckItem(QMenu* menu, const char* name, const QString& caption, int tag,
                                          std::function<void()> onClick) {
  QAction* a = AddItem(menu, name, std::move(onClick));
  a->setCheckable(true);
  a->setData(tag);
  if (!caption.isEmpty()) a->setText(caption);
  return a;
}

// The lambdas that capture d refer to the displays object itself, not to the local name, so they
// stay valid after this method returns. That object must live as long as these menus and must not
// be replaced.
void TVXProMasterWindow::BuildGraphMenus() {
  TMainDisplays& d = *displays_;
  pmGraphic_ = new QMenu(this);
  pmGraphic_->setObjectName(QStringLiteral("pmGraphic"));
  menus_[QStringLiteral("pmGraphic")] = pmGraphic_;
  // Does for a submenu of a popup what AddMenu does for the bar, including the entries in both
  // maps.
  auto sub = [this](QMenu* parent, const char* name) {
    QMenu* m = parent->addMenu(QString());
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    menus_[QLatin1String(name)] = m;
    actions_[QLatin1String(name)] = m->menuAction();
    return m;
  };
  QMenu* range = sub(pmGraphic_, "Anzeigebereich1");
  for (auto [name, tag] : {std::pair{"N40dB1", 40}, {"N60dB1", 60}, {"N80dB1", 80}, {"N100dB2", 100}})
    AddCheckItem(range, name, QStringLiteral("%1 dB").arg(tag), tag, [&d, tag] { d.SetGraphRangeItem(tag); });
  QObject::connect(range, &QMenu::aboutToShow, this, [this] {
    const TDaten* e = logic_.EinstellDaten();
    if (!e) return;
    // The two menus limit each other: the 100 dB range depends on the top in force, and the 80 dB
    // top below depends on the range in force. Testing at each opening lets a change in one menu
    // show in the other.
    Action(QStringLiteral("N100dB2"))->setEnabled(GraphRange100Enabled(e->GetGraGap()));
    // Comparing every tag with the setting leaves one tick at most: a range of 60 ticks only "60
    // dB". A value without an item ticks none.
    for (QAction* a : Menu(QStringLiteral("Anzeigebereich1"))->actions())
      a->setChecked(a->data().toInt() == e->GetGraRange());
  });
  QMenu* top = sub(pmGraphic_, "Obergrenze1");
  for (auto [name, tag] :
       {std::pair{"N160dB1", 160}, {"N140dB1", 140}, {"N120dB1", 120}, {"N100dB1", 100}, {"azb80", 80}})
    AddCheckItem(top, name, QStringLiteral("%1 dB").arg(tag), tag, [&d, tag] { d.SetGraphTopItem(tag); });
  QObject::connect(top, &QMenu::aboutToShow, this, [this] {
    const TDaten* e = logic_.EinstellDaten();
    if (!e) return;
    Action(QStringLiteral("azb80"))->setEnabled(GraphTop80Enabled(e->GetGraRange()));
    for (QAction* a : Menu(QStringLiteral("Obergrenze1"))->actions())
      a->setChecked(a->data().toInt() == e->GetGraGap());
  });
  QMenu* colours = sub(pmGraphic_, "Farbe1");
  // The tag is the colour number that ChooseGraphColour reads and writes. It is not the trace
  // number of the Aktive1 menu: Peak1 is 0 here, while skPeak is 2 there.
  for (auto [name, tag] :
       {std::pair{"Peak1", 0}, {"LeqKurz1", 1}, {"Leq1", 2}, {"LeqProzent1", 3}, {"Beschriftung1", 4}}) {
    QAction* a = AddItem(colours, name, [this, tag] { ChooseGraphColour(tag); });
    a->setData(tag);
  }
  Action(QStringLiteral("LeqProzent1"))->setText(QStringLiteral("Leq Prozent"));
  QMenu* width = sub(pmGraphic_, "Strichstrke1");
  for (auto [name, tag] : {std::pair{"Dnn1", 1}, {"Normal1", 2}, {"Dick1", 4}})
    AddCheckItem(width, name, QString(), tag, [this, tag] {
      // The tag is the line width itself, 1, 2 or 4. It is stored first, as the ticks are taken
      // from the setting, and then applied to the graph.
      logic_.settings.lineWidth = tag;
      displays_->SetGraphLineWidth(tag);
    });
  QObject::connect(width, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : Menu(QStringLiteral("Strichstrke1"))->actions())
      a->setChecked(a->data().toInt() == logic_.settings.lineWidth);
  });
  QMenu* traces = sub(pmGraphic_, "Aktive1");
  // These tags number the traces for ToggleTrace, in another order than the colours above. The
  // ticks come from the graph in GraphMenuPopup.
  for (auto [name, tag] : {std::pair{"skLeq", 0}, {"skLeqK", 1}, {"skPeak", 2}, {"skLeqP", 3}})
    AddCheckItem(traces, name, QString(), tag, [&d, tag] { d.ToggleTrace(tag); });
  Action(QStringLiteral("skLeqP"))->setText(QStringLiteral("Leq Prozent"));
  AddCheckItem(pmGraphic_, "cbDrawMark", QString(), 0, [&d] { d.ToggleDrawMark(); });
  pmGraphic_->addSeparator();
  AddCheckItem(pmGraphic_, "pmGAutoScroll", QString(), 0, [&d] { d.NavAutoScroll(); });
  AddCheckItem(pmGraphic_, "pmGBlock", QString(), 0, [&d] { d.NavBlock(); });
  AddItem(pmGraphic_, "pmGende", [&d] { d.NavEnd(); });
  AddItem(pmGraphic_, "pmGStart", [&d] { d.NavStart(); });
  QObject::connect(pmGraphic_, &QMenu::aboutToShow, this, [this] { GraphMenuPopup(); });

  popTimeMode_ = new QMenu(this);
  popTimeMode_->setObjectName(QStringLiteral("popTimeMode"));
  menus_[QStringLiteral("popTimeMode")] = popTimeMode_;
  // The stored mode counts from 1 and the tags from 0: choosing mTimeRun, tag 1, stores 2. The
  // handler below ticks by the same rule, item i for mode i + 1.
  for (auto [name, tag] : {std::pair{"mTimeTime", 0}, {"mTimeRun", 1}, {"mTimeDown", 2}})
    AddCheckItem(popTimeMode_, name, QString(), tag, [this, tag] {
      logic_.settings.timeShowMode = tag + 1;
      logic_.Post(14, 4);
    });
  // Starts hidden, though its text and tick are still kept up to date on opening.
  Action(QStringLiteral("mTimeDown"))->setVisible(false);
  AddCheckItem(popTimeMode_, "pmTimeWeb", QString(), 0, [this] {
    // The setting is flipped before SwitchTimeSync is called, since that call is not told the new
    // state.
    logic_.settings.syncWebTime = !logic_.settings.syncWebTime;
    logic_.Network().SwitchTimeSync();
  });
  QObject::connect(popTimeMode_, &QMenu::aboutToShow, this, [this] {
    const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    const std::pair<const char*, int> items[] = {{"mTimeTime", 305}, {"mTimeRun", 306}, {"mTimeDown", 307}};
    for (int i = 0; i < 3; ++i) {
      QAction* a = Action(QLatin1String(items[i].first));
      a->setText(GetUiTextByLang(items[i].second, lang));
      a->setChecked(logic_.settings.timeShowMode == i + 1);
    }
    QAction* web = Action(QStringLiteral("pmTimeWeb"));
    web->setText(GetUiTextByLang(1102, lang));
    web->setChecked(logic_.settings.syncWebTime);
    // The time source cannot be switched during a measurement.
    web->setEnabled(!logic_.GetMessungLaeuft());
  });
}

// The indices in eventItems_ are fixed by the order used here, and EventMenuPopup relies on them
// for texts and states. The separator takes no index.
void TVXProMasterWindow::BuildEventMenu() {
  popEvents_ = new QMenu(this);
  popEvents_->setObjectName(QStringLiteral("popEvents"));
  menus_[QStringLiteral("popEvents")] = popEvents_;
  eventItems_[0] = AddItem(popEvents_, "mEvent", [this] { logic_.mEventClick(); });
  eventItems_[1] = AddItem(popEvents_, "mMessung", [this] { logic_.mMessungClick(); });
  popEvents_->addSeparator();
  eventItems_[2] = AddItem(popEvents_, "ClearEvent1", [this] { logic_.ClearEvent1Click(); });
  QObject::connect(popEvents_, &QMenu::aboutToShow, this, [this] { EventMenuPopup(); });
}

// Called when the menu opens, by SetMenuState, and by the live displays when events, summary or
// block table change, so an open menu stays current. The displays may report before BuildEventMenu
// has run, hence the null test, which also covers the three items.
void TVXProMasterWindow::EventMenuPopup() {
  if (!popEvents_) return;
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  // Text numbers in the order of eventItems_: event, measurement, clear.
  const int ids[] = {861, 868, 1017};
  for (int i = 0; i < 3; ++i) eventItems_[i]->setText(GetUiTextByLang(ids[i], lang));
  // The measurement information needs more than its first line; the list is emptied only while
  // no measurement runs.
  eventItems_[1]->setEnabled(logic_.Measurement().CurrentMemoLines().size() > 1);
  eventItems_[2]->setEnabled(!logic_.GetMessungLaeuft());
}

// The items are prepared explicitly so that their state is right even under test automation, where
// the menu is not opened. Otherwise popup() raises aboutToShow and prepares them once more.
void TVXProMasterWindow::ShowEventMenu(const QPoint& global) {
  EventMenuPopup();
  if (AutoTestAnswers()) return;
  popEvents_->popup(global);
}

// Prepares the graph's menu from three sources: the settings data name the colour item, the
// measurement data name the traces, and the graph gives the ticks. Where a source is absent, the
// items keep what they showed before.
void TVXProMasterWindow::GraphMenuPopup() {
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  TMainDisplays& d = *displays_;
  TMainGraph* g = d.Graph();
  if (const TDaten* e = logic_.EinstellDaten()) Action(QStringLiteral("LeqKurz1"))->setText(e->GetLEQKLabel(lang));
  Action(QStringLiteral("Leq1"))->setText(QStringLiteral("LEQ"));
  if (const TDaten* mess = logic_.MessDaten()) {
    Action(QStringLiteral("skLeq"))->setText(mess->GetLEQLabel(lang));
    Action(QStringLiteral("skLeqK"))->setText(mess->GetLEQKLabel(lang));
    Action(QStringLiteral("skPeak"))->setText(mess->GetPeakLabel());
  }
  if (g) {
    Action(QStringLiteral("skLeq"))->setChecked(g->dLeq);
    Action(QStringLiteral("skLeqK"))->setChecked(g->dLeqk);
    Action(QStringLiteral("skPeak"))->setChecked(g->dPeak);
    Action(QStringLiteral("skLeqP"))->setChecked(g->dLeqP);
    Action(QStringLiteral("cbDrawMark"))->setChecked(g->drawMark);
    // Automatic scrolling is ticked only when the view is not blocked and its position is -1. A
    // blocked view at -1 therefore shows no tick.
    Action(QStringLiteral("pmGAutoScroll"))->setChecked(!g->hDraw.GetBlock() && g->hDraw.GetAntPos() == -1);
    const bool blockOk = d.BlockItemEnabled();
    Action(QStringLiteral("pmGBlock"))->setEnabled(blockOk);
    // A disabled block item never shows a tick, even if the view is still blocked.
    Action(QStringLiteral("pmGBlock"))->setChecked(blockOk && g->hDraw.GetBlock());
  }
}

// Under test automation the items are prepared but no popup opens. Otherwise popup() returns at
// once, and GraphMenuPopup runs through aboutToShow.
void TVXProMasterWindow::ShowGraphMenu(const QPoint& global) {
  if (AutoTestAnswers()) {
    GraphMenuPopup();
    return;
  }
  pmGraphic_->popup(global);
}

void TVXProMasterWindow::ShowTimeMenu(const QPoint& global) {
  if (AutoTestAnswers()) return;
  popTimeMode_->popup(global);
}

// The tag comes from the Farbe1 menu and is used for both reading and writing the colour. Without
// a graph nothing happens.
void TVXProMasterWindow::ChooseGraphColour(int tag) {
  TMainGraph* g = displays_->Graph();
  if (!g) return;
  const TColor old = g->hDraw.GetColorById(tag);
  const QColor chosen = QColorDialog::getColor(ToQColorWin(old), this);
  // Cancelling the dialog returns an invalid colour, and the old one stays.
  if (!chosen.isValid()) return;
  // TColor holds red in the lowest byte, then green, then blue, the reverse of the usual RGB
  // order. Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023, or 0x0080FF.
  g->hDraw.SetColorById(tag, static_cast<TColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
  logic_.Post(2, 0);
}

}  // namespace vx
