// The main window as a Qt window: its creation with the displays it shows, the colours, the
// screen density and the painting of the displays, the window's events, the view's placement and
// graph timer, the wiring of the displays' mouse and the test hooks. Its menus, info windows,
// tray icon and child windows are in the VXProMainWindow*.cpp files beside it.
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/VXProMainWindowDisplays.h"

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
  // The graph's count runs in 50-ms ticks and asks for a redraw on every sixth; the level
  // meter's frames are its ticks while they arrive (MeterFrame), and otherwise the timer wakes
  // when that redraw is due and counts the six ticks at once.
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
    // It opens in `dir`; a name is proposed only when there is one (selecting the folder itself
    // would open its parent with the folder's name as the file name).
    if (!name.isEmpty()) dlg.selectFile(name);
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
  if (avail.contains(frameGeometry())) return;
  const QRect r = KeepFrameInArea(frameGeometry(), geometry(), avail, minimumSize());
  resize(r.size());
  move(r.topLeft());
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
// The view: messages, the splash, placement, the graph timer, the work area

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
  ApplyMinimumSize();
  setGeometry(FitWindowToScreens(PlacementRect(p), ScreenWorkAreas()));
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

void TVXProMasterWindow::MeterFrame() {
  if (!graphTimer_.isActive()) return;
  graphTimer_.start();
  GraphTimerTick(1);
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

TWorkArea TVXProMasterWindow::GetWorkArea() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
  return TWorkArea{r.left(), r.top(), r.width(), r.height()};
}

// ---------------------------------------------------------------------------------------------
// The live displays: their sources and the mouse on the display (the picker and the popup menus
// are in VXProMainWindowChildWindows.cpp and VXProMainWindowMenus.cpp)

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
