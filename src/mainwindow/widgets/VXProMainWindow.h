#pragma once
// The main window as a Qt window over the main window's logic (TVXProMaster): it is the view the
// logic talks to (dialogs, the info window, placement, menus, the graph timer), the receiver of
// the command message, and it turns the window's events (close request, resize, keys, change of
// monitor) into the logic's handlers. The live value fields, the level meter and the graph are
// painted by the displays (TWindowDisplays) into one area that fills the window below the menu.
// VXProMainWindow.cpp holds the window itself; its menus, info windows, tray icon, child windows
// and dialogs are in the VXProMainWindow*.cpp files beside it.
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QRegion>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "common/widgets/uZoomWindow.h"
#include "display/widgets/uSelectDisplayForm.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainDisplays.h"
#include "mainwindow/uMainMeasurement.h"
#include "mainwindow/uMainServices.h"
#include "mainwindow/widgets/uInfoWindow.h"

class QMenu;
class QAction;

namespace vx {

class TPaintBox32;
class TWindowDisplays;
class TMainDisplays;
class TSelectDisplay;
struct TDisplayAction;

class TVXProMasterWindow : public QMainWindow, public IMainView {
 public:
  explicit TVXProMasterWindow(TVXProMaster& logic);
  ~TVXProMasterWindow() override;

  // The splash window that HideSplash hides and releases.
  void SetSplash(QWidget* splash) { splash_ = splash; }
  // Wires this window into the logic, runs the creation handler and shows the window in its
  // stored placement. False when the window was closed during the creation (the session ended
  // while the welcome window waited): the program then ends without its event loop.
  bool Create();
  // Ends the measurement control before the logic's destruction handler frees what it uses.
  void ReleaseMeasurement();
  // Brings the window to the front (a later start of the program asks for it).
  void BringToForeground();

  // ---- IMainView ----
  int ShowMyMessage(const QString& text, const QString& header, const QString& left, const QString& centre,
                    const QString& right) override;
  void ShowNotice(const QString& text, const QString& header, const QString& button) override;
  void ShowInfoWindow(int x, int y, const QString& header, const QString& text, int autoCloseMs,
                      const QString& leftButton, const QString& rightButton, int maxWidth, int type,
                      bool closeByClick) override;
  void ShowInfoWindowCodes(int x, int y, const QString& header, const QString& text, int autoCloseMs,
                           const QString& leftButton, int leftCode, const QString& rightButton, int rightCode,
                           int restCode, int maxWidth, int type, bool closeByClick) override;
  bool InfoWindowExists() override { return !infoWindow_.isNull(); }
  void CloseInfoWindow() override;
  void ProcessMessages() override;
  void Sleep(int ms) override;
  void HideSplash() override;
  void SetCaption(const QString& text) override { setWindowTitle(text); }
  void SetStatusText(const QString& text) override;
  void SetMainWindowVisible(bool visible) override;
  TWindowPlacement GetWindowPlacement() override;
  void SetWindowPlacement(const TWindowPlacement& p) override;
  bool IsMaxi() override;
  bool IsMenuShown() override;
  void SetMaxi(bool on) override;
  void SetMenuShown(bool on) override;
  void RestoreApplication() override;
  bool IsForeground() override { return isActiveWindow(); }
  void BringToFront(bool stayOnTop) override;
  void Maximize() override { showMaximized(); }
  void Repaint(TMainBox box) override;
  void EnableGraphTimer(bool on) override;
  void SetMenuState(bool idle) override;
  void ShowResetVuPeakItem(bool visible) override;
  void SetHourglass(bool on) override;
  void CloseMainWindow() override { close(); }
  void EndProgram() override;
  void HideZoomWindow() override;
  bool ZoomWindowExists() override { return !zoom_.isNull(); }
  bool ZoomWindowVisible() override { return zoom_ && zoom_->isVisible(); }
  bool SetZoomWindowText(const QString& info, const QString& header) override;
  TWorkArea ZoomWindowFrame() override;
  void MoveZoomWindow(int left, int top) override;
  void ShowZoomWindowInFront() override;
  TWorkArea MainWorkArea() override { return GetWorkArea(); }
  void HideTrayIcon() override;
  TZoomWindow* ZoomWindow() const { return zoom_.data(); }
  void InfoButton(std::int32_t value) override;
  TWorkArea GetWorkArea() override;
  void InfoParameterPosition(int& x, int& y) override;
  void ApplyCalibrationActions(const TCalActions& a) override;
  void MenuPosition(const QString& menu, int& x, int& y) override;
  void MousePosition(int& x, int& y) override;
  // The audio I/O dialog over the audio input of the logic (in VXProMainWindowAudio.cpp).
  void ShowAudioDialog() override;
  // The basic-settings dialog over values (in VXProMainWindowSettings.cpp).
  bool ExecBasicSettings(TBasicSettings& values, bool atStartup) override;
  TMvEditResult ShowDefinitionEditor(TVXPresetHandler& handler, const TVXPreset& backup) override;
  std::optional<std::int32_t> SelectRegulation(const QString& preselectName, std::int32_t lastPresetId) override;
  // The options dialog and the two dialogs it opens (in VXProMainWindowOptions.cpp).
  bool ExecOptionsDialog(TvxpOptionenLogic& logic, const TOptionsPlace& place) override;
  bool RunCertificateDialog(const TPoint& at, QString& file, QString& password) override;
  bool RunDmxSceneEditor(TDMXData& dmx, int scene, const TPoint& at) override;
  // The menu "Audio Input": the report of the running input in the info window, with a button
  // that opens the audio I/O dialog (in VXProMainWindowAudio.cpp).
  void Soundkarten1Click();

  // ---- Menus, colours, tray ----
  // The menu item or action of a component name (nullptr when unknown).
  QAction* Action(const QString& name) const;
  QMenu* Menu(const QString& name) const;
  // Sets every caption from the catalogue in the current language.
  void SetGuiCaptions();
  // Applies the colour scheme of a layout (0 light, 1 dark; another value re-applies the current).
  void ApplyColors(int layout);
  // The window's own colours (palette, menus, info window) after a scheme change.
  void ApplyPalette();
  // The live displays and the value-field picker (null until a field was clicked).
  TMainDisplays& Displays();
  // A mouse event on the display at display pixels, as the paint box hands it in (test
  // automation): kind "down", "up", "move" or "leave".
  void DisplayMouse(const QString& kind, int x, int y, bool rightButton);
  TSelectDisplay* Picker() const { return picker_.data(); }
  void OpenPicker(int slot, int currentId);
  void ClosePicker();
  // Repaints parts of the display (TMainDisplay::TPart bits).
  void InvalidateDisplay(unsigned parts);
  // The area of the display box that the last composition changed (all of it after a full one).
  QRegion DisplayRegion(unsigned parts) const;
  // Sets the check marks, captions and enabled states of the graph's popup menu.
  void GraphMenuPopup();
  void ToggleMainMenu();
  // Captions and enabled states of the event list's pop-up menu.
  void EventMenuPopup();
  // Lays the window out for a monitor's pixels per inch (a change of monitor).
  void ApplyDpiScale(double ppi);
  // Shows the tray icon with a balloon (the limit events); a click on it brings the window up.
  void ShowTrayBalloon(const QString& text, const QString& hint = QString());
  void tIconBalloonClick();
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  const QIcon& TrayImage(int index) const { return iconTask_[index]; }
  TinfoWindow* InfoWindow() const { return infoWindow_.data(); }
  TPaintBox32* DisplayBox() const { return pbDisplay_; }
  const QTimer& GraphTimer() const { return graphTimer_; }
  const QTimer& TrayAnimation() const { return trayAnimation_; }
  int GraphTicks() const { return gug_; }
  // The graph timer's count in ticks of 50 ms: every sixth asks for a redraw while no
  // measurement runs.
  static constexpr int kGraphTickMs = 50;
  static constexpr int kGraphTicksPerRedraw = 6;
  void GraphTimerTick(int ticks = 1);
  // While the level meter's frames arrive, each counts as a tick of the graph timer, and the
  // timer is set back by a whole redraw period: it wakes the thread only when no frames come.
  void MeterFrame() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  // Values of the info window's buttons the main window acts on.
  enum : int { kInfoClose = 0, kInfoAudio = 1, kInfoPicker = 3, kInfoCorrection = 5, kInfoVerify = 6 };
  // The info window's buttons and its time-out post their value (code 21) to this window while
  // posting is allowed.
  void PostInfoReplies(TinfoWindow& w, int timeoutMs, int leftValue, int rightValue);
  void BuildMenus();
  void BuildTrayIcons();
  QAction* AddItem(QMenu* menu, const char* name, std::function<void()> onClick = {});
  void CreateMeasurement();
  QMenu* AddMenu(const char* name);
  void PaintDisplay(TPaintBox32& pb);
  void WireDisplays();
  void DisplayAction(const TDisplayAction& a);
  void BuildGraphMenus();
  // The test signal: the loudest-position search's menu items, the arrows' repeat timer and the
  // level menu of the level meter.
  void WireTestSignal();
  void FindPeakClick(bool useRef);
  void ShowVolumeMenu(const QPoint& global);
  QTimer* TPNLevel_ = nullptr;
  QMenu* popVol_ = nullptr;
  QAction* AddCheckItem(QMenu* menu, const char* name, const QString& caption, int tag, std::function<void()> onClick);
  void ShowGraphMenu(const QPoint& global);
  void ShowTimeMenu(const QPoint& global);
  void ShowEventMenu(const QPoint& global);
  void BuildEventMenu();
  void ChooseGraphColour(int tag);
  void ApplyDpi();
  // Sets the display's smallest size for the current density and texts.
  void ApplyMinimumSize();
  // Narrows and moves the window so that its frame lies on its screen's work area.
  void KeepFrameOnScreen();
  void MenuColors();
  void AutoTestHooks();
  // The immission items' patterns and captions from the correction times of the settings
  // measurement (miImmi2 and miImmi3 only when the weightings were corrected at different
  // times); all hidden while measuring. idle: 1 idle, 0 measuring, -1 as the logic says.
  void UpdateImmissionItems(int idle = -1);
  // The start item names the definition in force; the start with the built-in definition is
  // shown only while another one is in force, so that no start is listed twice. Both hidden
  // while measuring. idle: 1 idle, 0 measuring, -1 as the logic says.
  void UpdateStartItems(int idle = -1);

  TVXProMaster& logic_;
  std::unique_ptr<TWindowDisplays> displays_;
  std::unique_ptr<TMainMeasurement> measurement_;
  QPointer<QWidget> splash_;
  QPointer<TinfoWindow> infoWindow_;
  TPaintBox32* pbDisplay_;
  QPointer<TSelectDisplay> picker_;
  QPointer<TZoomWindow> zoom_;
  QMenu* popEvents_ = nullptr;
  // Its items (event, measurement information, clear the events), refreshed on every new maximum.
  std::array<QAction*, 3> eventItems_{};
  QMenu* pmGraphic_ = nullptr;
  QMenu* popTimeMode_ = nullptr;
  unsigned pendingParts_ = 0;
  bool composeQueued_ = false;  // a compose of the pending parts is queued
  QTimer graphTimer_;
  int gug_ = 0;
  bool displayRefresh_ = false;
  QSystemTrayIcon* tray_;
  QIcon iconTask_[2];
  QTimer trayAnimation_;
  int trayFrame_ = 0;
  std::map<QString, QAction*> actions_;
  std::map<QString, QMenu*> menus_;
  bool pendingMaximize_ = false;
  bool closing_ = false;
  // Raise requests of later starts that came before the window was first shown.
  bool shownByCreate_ = false;
  int pendingRaises_ = 0;
  bool firstFrame_ = false;
  // The frame is kept on the screen once, when the window manager has framed the shown window.
  bool frameToCheck_ = false;
  int frameChecks_ = 0;
};

}  // namespace vx
