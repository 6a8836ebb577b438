#include "mainwindow/widgets/VXProMainWindow.h"

#include "calibration/uApplyCalibration.h"

#include <QDir>
#include <QFileDialog>

#include "data/widgets/uRestoreBackupForm.h"
#include "mainwindow/widgets/uAutoTestChannel.h"
#include "mainwindow/widgets/uEndOfMeasurementForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "calibration/uKorrLocation.h"
#include "calibration/widgets/uIKal.h"
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "display/uDisplayLayout.h"
#include "display/uMainDisplay.h"
#include "display/uMainWindowTexts.h"
#include "display/widgets/uSelectDisplayForm.h"
#include "mainwindow/uMainKorrWizard.h"
#include "mainwindow/uWindowPlacement.h"
#include "mainwindow/widgets/uInfoWindow.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {
// The menu bar watches the events of its window for its Alt-key navigation and, for every one of
// them, asks the style of its style sheet whether that navigation is on: a lookup of the sheet's
// rules, made again for each repaint and posted call that reaches the window twenty times a
// second. This filter stands in its place on the window and hands it only the events it acts on.
class TMenuBarEvents : public QObject {
 public:
  TMenuBarEvents(QMenuBar* bar, QObject* parent) : QObject(parent), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    return bar_ && Wanted(e->type()) && TCall::Filter(bar_.data(), watched, e);
  }

 private:
  // The events the bar's filter acts on: its window's moves, key, mouse, focus and activation.
  static bool Wanted(QEvent::Type t) {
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
      bool (QObject::*const f)(QObject*, QEvent*) = &TCall::eventFilter;
      return (filter->*f)(watched, e);
    }
  };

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

void DisableItemsWithoutWindow(const std::map<QString, QAction*>& actions) {
  for (const char* name : kItemsWithoutWindow) {
    auto it = actions.find(QLatin1String(name));
    if (it != actions.end()) it->second->setEnabled(false);
  }
  for (const auto& [name, a] : actions)
    if (a->property(kNoHandler).toBool()) a->setEnabled(false);
}

}  // namespace

// The live displays with what only the window has: its palette and captions, and the picker
// that the value fields open.
class TWindowDisplays : public TMainDisplays {
 public:
  TWindowDisplays(TVXProMasterWindow& w, TVXProMaster& m) : TMainDisplays(m), w_(w) {}
  void SetDisplayColors(std::int32_t layout, bool forceIt) override {
    if (!forceIt && layout == DisplayLayout) return;
    TMainDisplays::SetDisplayColors(layout, true);
    w_.ApplyPalette();
  }
  void RefreshCaptions(std::int32_t lang) override {
    if (lang != kLangGerman && lang != kLangEnglish) return;
    TMainDisplays::RefreshCaptions(lang);
    w_.ApplyPalette();
    w_.SetGuiCaptions();
  }
  void DisplayChosen(std::int32_t arg) override {
    TMainDisplays::DisplayChosen(arg);
    w_.ClosePicker();
  }
  void ApplyDpiScale(int pixelsPerInch) override { w_.ApplyDpiScale(pixelsPerInch); }
  // The event list's menu follows the events and the measurement information.
  void EventListChanged() override {
    TMainDisplays::EventListChanged();
    w_.EventMenuPopup();
  }
  void SummaryChanged() override {
    TMainDisplays::SummaryChanged();
    w_.EventMenuPopup();
  }
  void BlockTableChanged(bool reset) override {
    TMainDisplays::BlockTableChanged(reset);
    w_.EventMenuPopup();
  }

 private:
  TVXProMasterWindow& w_;
};

TVXProMasterWindow::TVXProMasterWindow(TVXProMaster& logic)
    : QMainWindow(nullptr),
      logic_(logic),
      displays_(std::make_unique<TWindowDisplays>(*this, logic)),
      pbDisplay_(new TPaintBox32(this)),
      tray_(new QSystemTrayIcon(this)) {
  setObjectName(QStringLiteral("VXProMaster"));
  setWindowIcon(QIcon(QStringLiteral(":/vexlo/vexlo.svg")));
  auto* client = new QWidget(this);
  auto* lay = new QVBoxLayout(client);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  pbDisplay_->setObjectName(QStringLiteral("pbDisplay"));
  lay->addWidget(pbDisplay_, 1);
  setCentralWidget(client);
  pbDisplay_->OnPaintBuffer = [this](TPaintBox32& pb) { PaintDisplay(pb); };
  WireDisplays();
  // The display keeps to the smallest size whose layout is whole; it changes with the density
  // and the texts shown, and is set once the paint that found it is over.
  displays_->minimumSizeChanged = [this](int w, int h) {
    QTimer::singleShot(0, this, [this, w, h] { pbDisplay_->setMinimumSize(w, h); });
  };
  // The graph's count runs in 50-ms ticks and asks for a redraw on every sixth; the timer wakes
  // only when that redraw is due and counts the six ticks at once.
  graphTimer_.setInterval(kGraphTickMs * kGraphTicksPerRedraw);
  QObject::connect(&graphTimer_, &QTimer::timeout, this, [this] { GraphTimerTick(kGraphTicksPerRedraw); });
  trayAnimation_.setInterval(500);
  QObject::connect(&trayAnimation_, &QTimer::timeout, this, [this] {
    trayFrame_ ^= 1;
    tray_->setIcon(iconTask_[trayFrame_]);
  });
  BuildMenus();
  WireTestSignal();
  BuildTrayIcons();
  SetMainForm(this);
  ApplyDpi();
}

TVXProMasterWindow::~TVXProMasterWindow() {
  CloseInfoWindow();
  SetMainForm(nullptr);
}

bool TVXProMasterWindow::Create() {
  InstallAutoTestChannel(*this, logic_);
  logic_.SetView(this);
  logic_.SetDisplays(displays_.get());
  logic_.SetWindowObject(this);
  logic_.SetBeforeCompleteStartup([this] { CreateMeasurement(); });
  setWindowTitle(GetUiText(kTextCaption));
  logic_.FormCreate();
  // The session may have ended while the creation waited for the welcome window: then the window
  // is never shown and the event loop never starts.
  if (closing_) return false;
  if (pendingMaximize_)
    showMaximized();
  else
    show();
  raise();
  activateWindow();
  // The window manager frames the window a moment after it is shown: then its frame is kept on
  // the screen, the window narrowed and moved where the stored place did not leave room for it.
  frameToCheck_ = true;
  QTimer::singleShot(250, this, [this] { KeepFrameOnScreen(); });
  shownByCreate_ = true;
  for (; pendingRaises_ > 0; --pendingRaises_) BringToForeground();
  if (windowHandle()) {
    QObject::connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen*) { ApplyDpi(); });
  }
  if (AutoTest()) AutoTestHooks();
  return true;
}

// The measurement control with the window's dialogs: the end-of-measurement dialog, the save
// dialog of measurement files and the restore dialog of a measurement that did not end.
void TVXProMasterWindow::CreateMeasurement() {
  measurement_ = std::make_unique<TMainMeasurement>(logic_);
  TMainMeasurementHost& host = measurement_->Host();
  host.endDialog = [this](bool needToKal, const TMeasurementOptions& o) {
    return ShowEndOfMeasurementDialog(this, needToKal, o,
                                      [this](int code, std::intptr_t arg) { logic_.Post(code, arg); });
  };
  host.saveDialog = [this](const QString& dir, const QString& name, bool overwritePrompt) -> std::optional<QString> {
    QFileDialog::Options opts;
    if (!overwritePrompt) opts |= QFileDialog::DontConfirmOverwrite;
    if (AutoTest()) opts |= QFileDialog::DontUseNativeDialog;
    // The catalogue's filter is "description|pattern".
    const QString filter = GetUiText(39);
    const QString qtFilter = filter.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" (") +
                             filter.section(QLatin1Char('|'), 1, 1) + QLatin1Char(')');
    QFileDialog dlg(this, GetUiText(38), dir, qtFilter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOptions(opts);
    dlg.setDefaultSuffix(QStringLiteral("vxm"));
    dlg.selectFile(QDir(dir).filePath(name));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    const QString file = dlg.selectedFiles().constFirst();
    if (file.isEmpty()) return std::nullopt;
    return file;
  };
  host.balloon = [this](const QString& hint, const QString& text) { ShowTrayBalloon(text, hint); };
  host.calibrationCheck = [this](const TCalCheckContent& c) {
    // Under test automation a check of a fresh calibration starts at once without a window of
    // its own loop (the tests measure on small file systems, below the 300 MiB the check asks
    // for, and notices of the start come while it would wait); a stale or missing calibration
    // shows the check and waits for the test's answer.
    if (AutoTest() && c.warnMode == 0) {
      std::printf("VEXLO_CHECK_PASSED file=%d\n", c.fileCheckResult);
      std::fflush(stdout);
      return kKalStart;
    }
    return ShowCalibrationCheckWindow(c, this);
  };
  host.maxLevelWarning = [this](const QString& header, const QString& text, QString& limitText) {
    return ShowMaxLevelWindow(header, text, limitText, this);
  };
  host.restoreDialog = [this](const QString& startDir) {
    QString restored;
    ExecRestoreBackup(this, logic_.GetTreeBasePath(), logic_.GetUserPath(), startDir, &restored);
    // The restored measurement is the last one: its protocol is the one the menu shows and prints.
    if (!restored.isEmpty() && QFileInfo::exists(restored)) logic_.SetLastProt(restored);
  };
}

void TVXProMasterWindow::ReleaseMeasurement() { measurement_.reset(); }

void TVXProMasterWindow::BringToForeground() {
  // While the program is still starting the window is not shown yet: it comes up in front once
  // the start-up shows it.
  if (!shownByCreate_) {
    ++pendingRaises_;
    return;
  }
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
  if (AutoTest()) {
    std::printf("VEXLO_RAISED\n");
    std::fflush(stdout);
  }
}

// ---------------------------------------------------------------------------------------------
// Menus

QMenu* TVXProMasterWindow::AddMenu(const char* name) {
  auto* m = menuBar()->addMenu(QString());
  m->setObjectName(QLatin1String(name));
  m->menuAction()->setObjectName(QLatin1String(name));
  menus_[QLatin1String(name)] = m;
  actions_[QLatin1String(name)] = m->menuAction();
  return m;
}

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

QAction* TVXProMasterWindow::Action(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* TVXProMasterWindow::Menu(const QString& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

void TVXProMasterWindow::BuildMenus() {
  menuBar()->setNativeMenuBar(false);
  removeEventFilter(menuBar());
  installEventFilter(new TMenuBarEvents(menuBar(), this));
  QMenu* datei = AddMenu("Datei1");
  AddItem(datei, "Beenden1", [this] { close(); });

  QMenu* einst = AddMenu("Einstellung1");
  QObject::connect(einst, &QMenu::aboutToShow, this, [this] {
    logic_.Post(15, 0);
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
  QMenu* sprache = einst->addMenu(QString());
  sprache->setObjectName(QStringLiteral("Sprache1"));
  sprache->menuAction()->setObjectName(QStringLiteral("Sprache1"));
  menus_[QStringLiteral("Sprache1")] = sprache;
  actions_[QStringLiteral("Sprache1")] = sprache->menuAction();
  QAction* de = AddItem(sprache, "Deutsch1", [this] { logic_.Post(71, kLangGerman); });
  QAction* en = AddItem(sprache, "English1", [this] { logic_.Post(71, kLangEnglish); });
  de->setCheckable(true);
  en->setCheckable(true);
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
    QAction* a = AddItem(messung, n, [this, n, atMouse] {
      if (atMouse) logic_.settings.posEditKorr = {QCursor::pos().x(), QCursor::pos().y()};
      logic_.Calibration().ShowEditKorr(Action(QLatin1String(n))->data().toInt());
    });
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
  QObject::connect(prot, &QMenu::aboutToShow, this, [this] {
    const bool idle = !logic_.GetMessungLaeuft();
    const bool exists = !logic_.settings.LastProt.isEmpty() && QFileInfo::exists(logic_.settings.LastProt);
    QAction* last = Action(QStringLiteral("ProtokollderletztenMessungdrucken1"));
    last->setEnabled(exists && idle);
    last->setToolTip(exists ? logic_.settings.LastProt : GetUiText(109));
    Action(QStringLiteral("AbgebrocheneMessungwiederherstellen1"))->setVisible(idle);
    Action(QStringLiteral("miShowCalList"))->setVisible(logic_.Calibration().CalLogExists());
    // Direct printing with the stored choices, while a printer is selected.
    QAction* direct = Action(QStringLiteral("mmPPrintDirekt"));
    direct->setVisible(logic_.Protocol().CanPrintDirect());
    direct->setText(GetUiText(1214) + QStringLiteral(" (") + PrinterName + QLatin1Char(')'));
    QAction* directLast = Action(QStringLiteral("mmPAktuellDirekt"));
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
  for (QAction* a : {light, dark, full, hide, bold}) a->setCheckable(true);
  QObject::connect(layout, &QMenu::aboutToShow, this, [this, light, dark, full, hide, bold] {
    light->setChecked(DisplayLayout == 0);
    dark->setChecked(DisplayLayout == 1);
    full->setChecked(IsFullScreen());
    hide->setChecked(!IsMenuShown());
    bold->setChecked(GetBoldLabels());
  });

  QAction* reset = menuBar()->addAction(QString());
  reset->setObjectName(QStringLiteral("resetVuPeak"));
  actions_[QStringLiteral("resetVuPeak")] = reset;
  QObject::connect(reset, &QAction::triggered, this, [this] { logic_.Displays().ResetVuPeakLatch(); });
  reset->setVisible(false);
  // After every menu's own preparation: what has no window yet stays disabled.
  for (QAction* top : menuBar()->actions())
    if (QMenu* m = top->menu()) {
      QObject::connect(m, &QMenu::aboutToShow, this, [this] { DisableItemsWithoutWindow(actions_); });
      for (QAction* a : m->actions())
        if (QMenu* sub = a->menu())
          QObject::connect(sub, &QMenu::aboutToShow, this, [this] { DisableItemsWithoutWindow(actions_); });
    }
  DisableItemsWithoutWindow(actions_);
  SetGuiCaptions();
}

void TVXProMasterWindow::SetGuiCaptions() {
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  for (auto& [name, action] : actions_) {
    // A menu takes "&" as the mark of its shortcut letter: a catalogue "&" is shown as it stands.
    const QString c = MainWindowCaption(name, lang);
    if (!c.isEmpty()) action->setText(QString(c).replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
  // The layout menu's own items.
  const std::pair<const char*, int> layoutItems[] = {
      {"mDLMod_D", 1174}, {"mDlMod_N", 1173}, {"mmFullSize", 1175}, {"mmLHideMenu", 1176}, {"mmLBoldLabel", 1186}};
  for (const auto& [name, id] : layoutItems) Action(QLatin1String(name))->setText(GetUiTextByLang(id, lang));
  // The measurement menu's starts name their definition.
  Action(QStringLiteral("mmMDIN"))->setText(StartCaption(DinPreset(), lang));
  Action(QStringLiteral("aFreeStart"))
      ->setText(GetUiTextByLang(225, lang) + QStringLiteral(" (") +
                GetUiTextByLang(846, lang).trimmed().remove(QLatin1Char(':')) + QLatin1Char(')'));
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

void TVXProMasterWindow::UpdateImmissionItems(int idle) {
  TDaten* d = logic_.EinstellDaten();
  const bool show = d && (idle < 0 ? !logic_.GetMessungLaeuft() : idle == 1);
  const std::array<TImmissionMenuItem, 4> items =
      show ? ImmissionMenu(true, d->GetKorrTime(1), d->GetKorrTime(2), d->GetKorrTime(4), d->GetKorrArt())
           : ImmissionMenu(false, 0, 0, 0, -1);
  const char* names[] = {"miImmi1", "miImmi2", "miImmi3", "miEImmi"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* a = Action(QLatin1String(names[i]));
    if (!a) continue;
    a->setVisible(items[i].visible);
    a->setData(items[i].tag);
    if (!items[i].caption.isEmpty()) a->setText(items[i].caption);
  }
}

void TVXProMasterWindow::UpdateStartItems(int idle) {
  const bool show = idle < 0 ? !logic_.GetMessungLaeuft() : idle == 1;
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  Action(QStringLiteral("aMessungStarten"))->setVisible(show);
  Action(QStringLiteral("mmMDIN"))
      ->setVisible(show && StartCaption(DinPreset(), lang) != StartCaption(logic_.CurrentPreset(), lang));
}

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

void TVXProMasterWindow::ApplyCalibrationActions(const TCalActions& a) {
  const auto set = [this](const char* name, bool enabled, const QString& hint) {
    QAction* x = Action(QLatin1String(name));
    if (!x) return;
    x->setEnabled(enabled && !x->property(kNoHandler).toBool());
    x->setToolTip(hint);
    x->setStatusTip(hint);
  };
  set("aPegel", a.pegelEnabled, a.pegelHint);
  set("lsMic", a.lsMicEnabled, QString());
  set("lsRef", a.lsRefEnabled, QString());
  set("aFreeStart", a.freeStartEnabled, a.freeStartHint);
  set("aMessungStarten", a.messungStartenEnabled, a.messungStartenHint);
  // The correction wizard is not run from here yet: its item keeps its hint and stays disabled.
  if (QAction* k = Action(QStringLiteral("aGetKorr"))) k->setToolTip(a.getKorrHint);
  for (const auto& [name, on] : {std::pair{"lsMic", a.lsMicChecked}, std::pair{"lsRef", a.lsRefChecked}})
    if (QAction* x = Action(QLatin1String(name)); x && x->isCheckable()) x->setChecked(on);
  if (QAction* v = Action(QStringLiteral("miVerify"))) v->setVisible(a.verifyVisible);
}

void TVXProMasterWindow::ShowResetVuPeakItem(bool visible) {
  Action(QStringLiteral("resetVuPeak"))->setVisible(visible);
}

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

bool TVXProMasterWindow::IsMenuShown() { return !menuBar()->isHidden(); }

void TVXProMasterWindow::SetMenuShown(bool on) {
  menuBar()->setVisible(on);
  // The display's top bar carries the buttons that replace the menu.
  displays_->SetMenuShown(on);
}

// ---------------------------------------------------------------------------------------------
// Colours, DPI, painting

void TVXProMasterWindow::ApplyColors(int layout) { displays_->SetDisplayColors(layout, true); }

void TVXProMasterWindow::ApplyPalette() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColorWin(ColBackground));
  pal.setColor(QPalette::WindowText, ToQColorWin(ColText));
  setPalette(pal);
  MenuColors();
  if (infoWindow_) infoWindow_->Set_color(ColText, Col32Panel, Col32Frame);
  InvalidateDisplay(TMainDisplay::kPartAll);
}

void TVXProMasterWindow::ApplyDpi() {
  const QScreen* s =
      windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  ApplyDpiScale(s ? s->logicalDotsPerInch() : 96.0);
}

void TVXProMasterWindow::ApplyDpiScale(double ppi) {
  displays_->Display().ApplyDpiScale(Round32(ppi), displays_->Graph());
  ApplyDpiScaleValues(ppi);
  MenuColors();
  SetMenuShown(IsMenuShown());
  if (infoWindow_) infoWindow_->ApplyScale(DpiScale);
  if (picker_) picker_->SetDpi(Round32(ppi));
  displays_->RefreshDisplayLayout();
  if (isVisible()) ApplyMinimumSize();
}

void TVXProMasterWindow::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  // The frame's size is known once the window manager has framed the window.
  if (frameToCheck_) QTimer::singleShot(0, this, [this] { KeepFrameOnScreen(); });
}

void TVXProMasterWindow::KeepFrameOnScreen() {
  if (!frameToCheck_ || !isVisible() || isMaximized() || isFullScreen()) return;
  if (frameGeometry().size() == geometry().size()) {
    // Not framed yet: a window manager frames it within a few seconds, or there is none.
    if (++frameChecks_ < 30) QTimer::singleShot(100, this, [this] { KeepFrameOnScreen(); });
    return;
  }
  frameToCheck_ = false;
  const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!sc) return;
  const QRect avail = sc->availableGeometry();
  const QRect f = frameGeometry(), g = geometry();
  if (avail.contains(f)) return;
  const int extraW = f.width() - g.width(), extraH = f.height() - g.height();
  const int w = std::max(minimumWidth(), std::min(g.width(), avail.width() - extraW));
  const int h = std::max(minimumHeight(), std::min(g.height(), avail.height() - extraH));
  resize(w, h);
  const int x = std::clamp(f.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - (w + extraW)));
  const int y = std::clamp(f.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - (h + extraH)));
  move(x, y);
}

void TVXProMasterWindow::ApplyMinimumSize() {
  const TClientSize least = displays_->MinimumClientSize();
  pbDisplay_->setMinimumSize(least.width, least.height);
}

void TVXProMasterWindow::PaintDisplay(TPaintBox32& pb) {
  const unsigned parts = pendingParts_ ? pendingParts_ : unsigned(TMainDisplay::kPartAll);
  pendingParts_ = 0;
  const unsigned painted = displays_->Paint(pb.Buffer(), pb.width(), pb.height(), parts);
  // Only what changed reaches the screen: the composer leaves an area whose picture would not
  // change as it is, may paint more than was asked (a new layout, the peak display with the
  // meter, the start button), and names the rectangle around the pixels each drawn area changed.
  if (painted) pb.Show(DisplayRegion(painted));
  if (!firstFrame_ && isVisible()) {
    firstFrame_ = true;
    AutoTestReportTime("VEXLO_FIRST_FRAME");
    logic_.WindowFirstFrame();
  }
}

void TVXProMasterWindow::InvalidateDisplay(unsigned parts) {
  // A full repaint asked for earlier stays full.
  pendingParts_ |= parts;
  if (parts == TMainDisplay::kPartAll) {
    pbDisplay_->Invalidate();
    return;
  }
  // The parts are composed once the requests of this turn of the event loop are in; what
  // changed is then copied to the screen (PaintDisplay). A window that is not shown composes at
  // its next paint.
  pbDisplay_->MarkInvalid();
  if (composeQueued_) return;
  composeQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    composeQueued_ = false;
    const QWindow* w = window()->windowHandle();
    if (pbDisplay_->isVisible() && (!w || w->isExposed())) pbDisplay_->PrepareBuffer();
  });
}

QRegion TVXProMasterWindow::DisplayRegion(unsigned parts) const {
  if ((parts & TMainDisplay::kPartAll) == TMainDisplay::kPartAll) return QRegion(pbDisplay_->rect());
  QRegion region;
  for (const TRect& r : displays_->Display().ChangedRects())
    if (r.Width() > 0 && r.Height() > 0) region += QRect(r.Left, r.Top, r.Width(), r.Height());
  return region;
}

void TVXProMasterWindow::paintEvent(QPaintEvent* e) { QMainWindow::paintEvent(e); }

void TVXProMasterWindow::Repaint(TMainBox box) { InvalidateDisplay(TMainDisplays::PartsOf(box)); }

TMainDisplays& TVXProMasterWindow::Displays() { return *displays_; }

void TVXProMasterWindow::SetStatusText(const QString& text) {
  vx::SetStatusText(text);
  InvalidateDisplay(TMainDisplay::kPartStatus);
}

// ---------------------------------------------------------------------------------------------
// Window events

void TVXProMasterWindow::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  if (!logic_.FormCloseQuery()) {
    e->ignore();
    return;
  }
  closing_ = true;
  e->accept();
  CloseModalDialogsFromNowOn(this);
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void TVXProMasterWindow::EndProgram() {
  close();
  // Before the window was shown the creation sees closing_ and the event loop never starts.
  if (!shownByCreate_) return;
  // A close request already on its way, waiting in its question or in a notice, is not run a
  // second time (Qt ignores a close inside a close): its dialogs are closed from here.
  if (!closing_) {
    closing_ = true;
    CloseModalDialogsFromNowOn(this);
  }
  // The event loop ends after what is queued now, also when a window would refuse the quit.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void TVXProMasterWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  InvalidateDisplay(TMainDisplay::kPartAll);
  // The panels follow the layout plan of the displays, which takes its left panel's width from
  // the same rule; the logic posts the repaint of the values.
  logic_.FormResize(pbDisplay_->width(), DpiScale);
}

void TVXProMasterWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  logic_.FormShow();
}

void TVXProMasterWindow::keyPressEvent(QKeyEvent* e) {
  using K = TVXProMaster::TMainKey;
  const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  K key = K::Other;
  switch (e->key()) {
    case Qt::Key_Space: key = K::Space; break;
    case Qt::Key_Left: key = K::Left; break;
    case Qt::Key_Right: key = K::Right; break;
    case Qt::Key_M: key = K::M; break;
    case Qt::Key_D: key = K::D; break;
    case Qt::Key_E: key = K::E; break;
    default: break;
  }
  const bool ctrl = mods == Qt::ControlModifier;
  const bool others = mods != Qt::NoModifier && !ctrl;
  if (key != K::Other && logic_.FormKeyDown(key, ctrl, others)) {
    e->accept();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// The view

void TVXProMasterWindow::PostInfoReplies(TinfoWindow& w, int timeoutMs, int leftValue, int rightValue) {
  const std::atomic<bool>* flag = &logic_.PostingFlag();
  const WindowHandle target = logic_.hMain();
  w.Set_mess(
      [flag, target](std::intptr_t reply) {
        if (flag->load()) PostCommand(target, 21, reply);
      },
      timeoutMs, leftValue, rightValue);
}

void TVXProMasterWindow::ShowNotice(const QString& text, const QString& header, const QString& button) {
  if (AutoTestAnswers()) {
    // The test reads the notice instead of answering it.
    QString said = header + QStringLiteral(" | ") + text;
    said.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("VEXLO_NOTICE %s\n", said.toUtf8().constData());
    std::fflush(stdout);
    return;
  }
  ShowMyMessage(text, header, QString(), QString(), button);
}

int TVXProMasterWindow::ShowMyMessage(const QString& text, const QString& header, const QString& left,
                                      const QString& centre, const QString& right) {
  return vx::ShowMyMessage(text, header, left, centre, right, isVisible() ? this : nullptr);
}

void TVXProMasterWindow::ShowInfoWindow(int x, int y, const QString& header, const QString& text, int autoCloseMs,
                                        const QString& leftButton, const QString& rightButton, int maxWidth, int type,
                                        bool closeByClick) {
  ShowInfoWindowCodes(x, y, header, text, autoCloseMs, leftButton, kInfoClose, rightButton, kInfoClose, kInfoClose,
                      maxWidth, type, closeByClick);
}

void TVXProMasterWindow::ShowInfoWindowCodes(int x, int y, const QString& header, const QString& text, int autoCloseMs,
                                             const QString& leftButton, int leftCode, const QString& rightButton,
                                             int rightCode, int, int maxWidth, int type, bool) {
  if (infoWindow_) InfoButton(static_cast<std::int32_t>(PackInfoReply(infoWindow_->Serial(), kInfoClose)));
  auto* w = new TinfoWindow(isVisible() ? this : nullptr);
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  infoWindow_ = w;
  w->ApplyScale(DpiScale);
  w->Set_color(ColText, Col32Panel, Col32Frame);
  // A width below the window's minimum (-1) limits the text to 30 % of the work area.
  w->Set_text(header, text, leftButton, rightButton, maxWidth);
  PostInfoReplies(*w, autoCloseMs, leftCode, rightCode);
  const TRect area = TRect::FromQRect(isVisible() && screen() ? screen()->availableGeometry()
                                                              : QGuiApplication::primaryScreen()->availableGeometry());
  const TPoint pos = InfoWindowPosition(x, y, w->width(), w->height(), type, area);
  w->move(pos.X, pos.Y);
  w->show();
  w->raise();
  if (AutoTest()) {
    // What the window says, on one line (line breaks as \r and \n).
    QString said = header + QStringLiteral(" | ") + text;
    said.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("VEXLO_INFO_SHOWN %s\n", said.toUtf8().constData());
    std::fflush(stdout);
  }
  // With VEXLO_AUTOTEST=hold the info window waits for its time-out or a click like for a person.
  if (AutoTestAnswers()) {
    QPointer<TinfoWindow> guard(w);
    // With a screenshot to take, the window stays a moment; otherwise its button is pressed at once.
    QTimer::singleShot(AutoTestScreenshotPrefix().isEmpty() ? 0 : 400, w, [guard] {
      if (!guard) return;
      const QString prefix = AutoTestScreenshotPrefix();
      if (!prefix.isEmpty()) guard->grab().save(prefix + QStringLiteral("-info.png"));
      guard->ClickBottom(guard->Bottom()->width() - 2);
    });
  }
}

void TVXProMasterWindow::InfoButton(std::int32_t arg) {
  std::uint32_t serial = 0;
  int value = 0;
  UnpackInfoReply(arg, serial, value);
  // A reply of an info window that is gone (queued before it closed) must not touch the next one.
  if (serial != 0 && (!infoWindow_ || infoWindow_->Serial() != serial)) return;
  switch (value) {
    case kInfoClose: CloseInfoWindow(); break;
    case kInfoAudio:
      CloseInfoWindow();
      ShowAudioDialog();
      break;
    case kInfoPicker: {
      CloseInfoWindow();
      const int slot = displays_->InfoSlot();
      if (slot >= 1 && slot <= 4) OpenPicker(slot, displays_->Slots().ids[slot - 1]);
      break;
    }
    case kInfoCorrection:
      CloseInfoWindow();
      // Through the menu's action: where the item is not offered (a measurement runs), nothing.
      if (QAction* a = Action(QStringLiteral("aGetKorr")); a && a->isEnabled() && a->isVisible()) a->trigger();
      break;
    case kInfoVerify:
      CloseInfoWindow();
      logic_.Calibration().DoCalibration(true, false);
      break;
    default: break;
  }
}

void TVXProMasterWindow::CloseInfoWindow() {
  if (!infoWindow_) return;
  TinfoWindow* w = infoWindow_.data();
  infoWindow_.clear();
  w->hide();
  w->deleteLater();
}

void TVXProMasterWindow::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

void TVXProMasterWindow::Sleep(int ms) { QThread::msleep(static_cast<unsigned long>(std::max(0, ms))); }

void TVXProMasterWindow::HideSplash() {
  if (!splash_) return;
  QWidget* s = splash_.data();
  splash_.clear();
  s->hide();
  s->deleteLater();
}

void TVXProMasterWindow::SetMainWindowVisible(bool visible) { setVisible(visible); }

TWindowPlacement TVXProMasterWindow::GetWindowPlacement() {
  TWindowPlacement p;
  QRect r = normalGeometry();
  if (!r.isValid()) r = geometry();
  p.left = r.left();
  p.top = r.top();
  p.right = r.left() + r.width();
  p.bottom = r.top() + r.height();
  p.showCmd = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
  return p;
}

void TVXProMasterWindow::SetWindowPlacement(const TWindowPlacement& p) {
  std::vector<QRect> areas;
  if (QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) areas.push_back(s->availableGeometry());
  ApplyMinimumSize();
  setGeometry(FitWindowToScreens(PlacementRect(p), areas));
  pendingMaximize_ = p.showCmd == 3;
}

bool TVXProMasterWindow::IsMaxi() { return IsFullScreen(); }

void TVXProMasterWindow::SetMaxi(bool on) {
  if (on != IsFullScreen()) SetFullScreen(on);
}

void TVXProMasterWindow::RestoreApplication() {
  if (isMinimized()) showNormal();
}

void TVXProMasterWindow::BringToFront(bool stayOnTop) {
  const bool was = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (stayOnTop && !was) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
  }
  RestoreApplication();
  raise();
  activateWindow();
  if (stayOnTop && !was) {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
  }
}

void TVXProMasterWindow::EnableGraphTimer(bool on) {
  if (on) {
    if (!graphTimer_.isActive()) graphTimer_.start();
  } else {
    graphTimer_.stop();
  }
}

void TVXProMasterWindow::GraphTimerTick(int ticks) {
  try {
    gug_ += ticks;
    if (gug_ >= kGraphTicksPerRedraw) {
      if (!logic_.GetMessungLaeuft()) logic_.Post(2, 0);
      gug_ = 0;
    }
    displayRefresh_ = false;
  } catch (...) {
  }
}

void TVXProMasterWindow::SetHourglass(bool on) {
  if (on)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QGuiApplication::overrideCursor())
    QGuiApplication::restoreOverrideCursor();
}

void TVXProMasterWindow::HideZoomWindow() {
  if (!zoom_) return;
  zoom_->hide();
  delete zoom_.data();
}

bool TVXProMasterWindow::SetZoomWindowText(const QString& info, const QString& header) {
  const bool created = zoom_.isNull();
  if (created) {
    auto* z = new TZoomWindow(this);
    z->setObjectName(QStringLiteral("ZoomWindow"));
    z->setAttribute(Qt::WA_DeleteOnClose, false);
    z->SetScale(DpiScale);
    zoom_ = z;
  }
  zoom_->SetInfoText(info, header);
  return created;
}

TWorkArea TVXProMasterWindow::ZoomWindowFrame() {
  if (!zoom_) return TWorkArea{0, 0, 0, 0};
  const QRect f = zoom_->frameGeometry();
  return TWorkArea{f.left(), f.top(), f.width(), f.height()};
}

void TVXProMasterWindow::MoveZoomWindow(int left, int top) {
  if (zoom_) zoom_->move(left, top);
}

void TVXProMasterWindow::ShowZoomWindowInFront() {
  if (!zoom_) return;
  zoom_->show();
  zoom_->raise();
  if (AutoTest()) {
    std::printf("VEXLO_ZOOM_SHOWN %s\n", zoom_->windowTitle().toUtf8().constData());
    std::fflush(stdout);
  }
}

void TVXProMasterWindow::HideTrayIcon() {
  trayAnimation_.stop();
  tray_->hide();
}

TWorkArea TVXProMasterWindow::GetWorkArea() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
  return TWorkArea{r.left(), r.top(), r.width(), r.height()};
}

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

void TVXProMasterWindow::InfoParameterPosition(int& x, int& y) {
  const QRect r = menuBar()->actionGeometry(Action(QStringLiteral("Info1")));
  const QPoint p = menuBar()->mapToGlobal(r.bottomRight());
  x = p.x();
  y = p.y();
}

// ---------------------------------------------------------------------------------------------
// The live displays: their sources, the mouse on the display, the picker and the popup menus

void TVXProMasterWindow::WireDisplays() {
  TMainDisplays& d = *displays_;
  d.invalidate = [this](unsigned parts) { InvalidateDisplay(parts); };
  d.memoLines = [this]() -> QStringList {
    return measurement_ ? measurement_->Control().MemoLines() : logic_.mMemoLines;
  };
  d.toScreen = [this](int x, int y) {
    const QPoint g = pbDisplay_->mapToGlobal(QPoint(x, y));
    return std::pair<int, int>{g.x(), g.y()};
  };
  // A graph that cannot be drawn is reported once, after the drawing has let go of its lock and
  // outside the paint: the message box's event loop may paint the graph again.
  d.showReport = [this](const QString& text) {
    vx::SetStatusText(text);
    QTimer::singleShot(0, this, [this, text] {
      if (AutoTest())
        std::printf("VEXLO_GRAPH_REPORT %s\n", text.toUtf8().constData());
      else
        ShowMyMessage(text, GetUiText(kTextCaption), QString(), QString(), GetUiText(kTextOkay));
      InvalidateDisplay(TMainDisplay::kPartStatus);
    });
  };
  d.cursorPos = [] {
    const QPoint p = QCursor::pos();
    return std::pair<int, int>{p.x(), p.y()};
  };
  pbDisplay_->setMouseTracking(true);
  pbDisplay_->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton b, int x, int y) {
    DisplayAction(displays_->MouseDown(x, y, b == Qt::RightButton));
  };
  pbDisplay_->OnMouseMove = [this](TPaintBox32&, int x, int y) { DisplayAction(displays_->MouseMove(x, y)); };
  pbDisplay_->OnMouseUp = [this](TPaintBox32&, Qt::MouseButton b, int x, int y) {
    DisplayAction(displays_->MouseUp(x, y, b == Qt::RightButton));
  };
  pbDisplay_->OnDblClick = [this](TPaintBox32&, int x, int y) { DisplayAction(displays_->DoubleClick(x, y)); };
  pbDisplay_->OnMouseLeave = [this](TPaintBox32&) { DisplayAction(displays_->MouseLeave()); };
  BuildGraphMenus();
  BuildEventMenu();
}

void TVXProMasterWindow::DisplayAction(const TDisplayAction& a) {
  switch (a.kind) {
    case TDisplayAction::GraphMenu: ShowGraphMenu(pbDisplay_->mapToGlobal(QPoint(a.x, a.y))); break;
    case TDisplayAction::TimeMenu: ShowTimeMenu(pbDisplay_->mapToGlobal(QPoint(a.x, a.y))); break;
    case TDisplayAction::Hint:
      if (a.hint.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(pbDisplay_->mapToGlobal(QPoint(a.x, a.y)), a.hint, pbDisplay_);
      break;
    case TDisplayAction::CloseWindow:
      if (!logic_.GetMessungLaeuft()) close();
      break;
    case TDisplayAction::ShowMenu: SetMenuShown(true); break;
    case TDisplayAction::StartMeasurement: logic_.StartDinMeasurement(); break;
    case TDisplayAction::StopMeasurement: logic_.Measurement().StopMessung(1); break;
    case TDisplayAction::VolumeMenu: ShowVolumeMenu(pbDisplay_->mapToGlobal(QPoint(a.x, a.y))); break;
    case TDisplayAction::EventMenu: ShowEventMenu(pbDisplay_->mapToGlobal(QPoint(a.x, a.y))); break;
    default: break;
  }
}

void TVXProMasterWindow::DisplayMouse(const QString& kind, int x, int y, bool right) {
  if (kind == QLatin1String("down"))
    DisplayAction(displays_->MouseDown(x, y, right));
  else if (kind == QLatin1String("up"))
    DisplayAction(displays_->MouseUp(x, y, right));
  else if (kind == QLatin1String("move"))
    DisplayAction(displays_->MouseMove(x, y));
  else if (kind == QLatin1String("leave"))
    DisplayAction(displays_->MouseLeave());
}

void TVXProMasterWindow::OpenPicker(int slot, int currentId) {
  const int ppi = Round32(DpiScale * 96.0);
  const bool created = !picker_;
  if (created) {
    auto* p = new TSelectDisplay(ppi, this);
    p->setObjectName(QStringLiteral("SelectDisplay"));
    p->setWindowFlags(Qt::Tool);
    p->setAttribute(Qt::WA_DeleteOnClose, false);
    picker_ = p;
  }
  picker_->SetMeHa(logic_.hMain());
  if (TDaten* e = logic_.EinstellDaten()) {
    picker_->SetDefinition(logic_.CurrentPreset(), e->GetLEQDauer(), e->GetLEQKurzDauer(),
                           e->GetLEQKLabel(GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish));
  }
  picker_->SetCurrentId(currentId, slot);
  QPalette pal = picker_->palette();
  pal.setColor(QPalette::Window, ToQColorWin(ColBackground));
  picker_->setPalette(pal);
  picker_->setAutoFillBackground(true);
  if (created) {
    // In front of the main window, centred on it and inside the work area.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect g = frameGeometry();
    int x = g.center().x() - picker_->width() / 2, y = g.center().y() - picker_->height() / 2;
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - picker_->width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - picker_->height()));
    picker_->move(x, y);
  }
  picker_->show();
  picker_->raise();
  picker_->activateWindow();
}

void TVXProMasterWindow::ClosePicker() {
  if (picker_) picker_->hide();
}

QAction* TVXProMasterWindow::AddCheckItem(QMenu* menu, const char* name, const QString& caption, int tag,
                                          std::function<void()> onClick) {
  QAction* a = AddItem(menu, name, std::move(onClick));
  a->setCheckable(true);
  a->setData(tag);
  if (!caption.isEmpty()) a->setText(caption);
  return a;
}

void TVXProMasterWindow::BuildGraphMenus() {
  TMainDisplays& d = *displays_;
  pmGraphic_ = new QMenu(this);
  pmGraphic_->setObjectName(QStringLiteral("pmGraphic"));
  menus_[QStringLiteral("pmGraphic")] = pmGraphic_;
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
    Action(QStringLiteral("N100dB2"))->setEnabled(GraphRange100Enabled(e->GetGraGap()));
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
  for (auto [name, tag] :
       {std::pair{"Peak1", 0}, {"LeqKurz1", 1}, {"Leq1", 2}, {"LeqProzent1", 3}, {"Beschriftung1", 4}}) {
    QAction* a = AddItem(colours, name, [this, tag] { ChooseGraphColour(tag); });
    a->setData(tag);
  }
  Action(QStringLiteral("LeqProzent1"))->setText(QStringLiteral("Leq Prozent"));
  QMenu* width = sub(pmGraphic_, "Strichstrke1");
  for (auto [name, tag] : {std::pair{"Dnn1", 1}, {"Normal1", 2}, {"Dick1", 4}})
    AddCheckItem(width, name, QString(), tag, [this, tag] {
      logic_.settings.lineWidth = tag;
      displays_->SetGraphLineWidth(tag);
    });
  QObject::connect(width, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : Menu(QStringLiteral("Strichstrke1"))->actions())
      a->setChecked(a->data().toInt() == logic_.settings.lineWidth);
  });
  QMenu* traces = sub(pmGraphic_, "Aktive1");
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
  for (auto [name, tag] : {std::pair{"mTimeTime", 0}, {"mTimeRun", 1}, {"mTimeDown", 2}})
    AddCheckItem(popTimeMode_, name, QString(), tag, [this, tag] {
      logic_.settings.timeShowMode = tag + 1;
      logic_.Post(14, 4);
    });
  Action(QStringLiteral("mTimeDown"))->setVisible(false);
  AddCheckItem(popTimeMode_, "pmTimeWeb", QString(), 0, [this] {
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
    web->setEnabled(!logic_.GetMessungLaeuft());
  });
}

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

void TVXProMasterWindow::EventMenuPopup() {
  if (!popEvents_) return;
  const int lang = GetUiLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  const int ids[] = {861, 868, 1017};
  for (int i = 0; i < 3; ++i) eventItems_[i]->setText(GetUiTextByLang(ids[i], lang));
  // The measurement information needs more than its first line; the list is emptied only while
  // no measurement runs.
  eventItems_[1]->setEnabled(logic_.Measurement().CurrentMemoLines().size() > 1);
  eventItems_[2]->setEnabled(!logic_.GetMessungLaeuft());
}

void TVXProMasterWindow::ShowEventMenu(const QPoint& global) {
  EventMenuPopup();
  if (AutoTestAnswers()) return;
  popEvents_->popup(global);
}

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
    Action(QStringLiteral("pmGAutoScroll"))->setChecked(!g->hDraw.GetBlock() && g->hDraw.GetAntPos() == -1);
    const bool blockOk = d.BlockItemEnabled();
    Action(QStringLiteral("pmGBlock"))->setEnabled(blockOk);
    Action(QStringLiteral("pmGBlock"))->setChecked(blockOk && g->hDraw.GetBlock());
  }
}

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

void TVXProMasterWindow::ChooseGraphColour(int tag) {
  TMainGraph* g = displays_->Graph();
  if (!g) return;
  const TColor old = g->hDraw.GetColorById(tag);
  const QColor chosen = QColorDialog::getColor(ToQColorWin(old), this);
  if (!chosen.isValid()) return;
  g->hDraw.SetColorById(tag, static_cast<TColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
  logic_.Post(2, 0);
}

// ---------------------------------------------------------------------------------------------
// Tray icon

void TVXProMasterWindow::BuildTrayIcons() {
  const int n = std::max(16, style()->pixelMetric(QStyle::PM_SmallIconSize));
  iconTask_[0] = QIcon(QIcon(QStringLiteral(":/vexlo/vexlo.svg")).pixmap(n, n));
  QImage warn(n, n, QImage::Format_ARGB32_Premultiplied);
  warn.fill(Qt::transparent);
  {
    QPainter p(&warn);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    const double base = n / std::sqrt(2.0) + 2;
    tri.moveTo(n * 0.5, 3);
    tri.lineTo(n - 3, base);
    tri.lineTo(3, base);
    tri.closeSubpath();
    p.fillPath(tri, QColor::fromRgba(0xFFFFFF00u));
    QPen pen(QColor::fromRgba(0xFFFF0000u), 3);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(tri, pen);
  }
  iconTask_[1] = QIcon(QPixmap::fromImage(warn));
  tray_->setIcon(iconTask_[0]);
  QObject::connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] { tIconBalloonClick(); });
  QObject::connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger) tIconBalloonClick();
  });
}

void TVXProMasterWindow::ShowTrayBalloon(const QString& text, const QString& hint) {
  if (AutoTest()) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("VEXLO_BALLOON %s\n", line.toUtf8().constData());
    std::fflush(stdout);
  }
  tray_->hide();
  if (!hint.isEmpty()) tray_->setToolTip(hint);
  tray_->show();
  // The icon blinks where a system tray shows it; without one the timer would wake for nothing.
  if (QSystemTrayIcon::isSystemTrayAvailable()) trayAnimation_.start();
  tray_->showMessage(GetUiText(kTextCaption), text, iconTask_[1]);
}

void TVXProMasterWindow::tIconBalloonClick() {
  trayAnimation_.stop();
  tray_->hide();
  if (isMinimized()) showNormal();
  showMaximized();
  raise();
  if (isEnabled()) activateWindow();
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// Test hooks: with VEXLO_AUTOTEST set, the window reports its first frame and its menu captions
// on standard output and (with VEXLO_SCREENSHOT naming a file prefix) saves what it shows.

void TVXProMasterWindow::AutoTestHooks() {
  QTimer::singleShot(700, this, [this] {
    const QString prefix = AutoTestScreenshotPrefix();
    if (!prefix.isEmpty()) {
      grab().save(prefix + QStringLiteral("-main.png"));
      // One menu opened, so the screenshots show its items too.
      QMenu* m = Menu(QStringLiteral("Einstellung1"));
      m->popup(mapToGlobal(menuBar()->actionGeometry(m->menuAction()).bottomLeft()));
      QTimer::singleShot(300, this, [this, m, prefix] {
        QImage img = grab().toImage();
        QPainter p(&img);
        const QPoint at = mapFromGlobal(m->pos());
        p.drawPixmap(at, m->grab());
        p.end();
        img.save(prefix + QStringLiteral("-menu.png"));
        m->hide();
      });
    }
    QStringList captions;
    for (QAction* a : menuBar()->actions())
      if (a->isVisible()) captions << a->objectName() + QLatin1Char('=') + a->text();
    std::printf("VEXLO_MENU %s\n", captions.join(QLatin1Char('|')).toUtf8().constData());
    std::printf("VEXLO_READY\n");
    std::fflush(stdout);
  });
}

}  // namespace vx
