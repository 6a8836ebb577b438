#pragma once
// A line-based command channel on the program's standard input, present only when the variable
// VEXLO_AUTOTEST is set: a test drives the running program through it as a person would, through
// the same objects a click or a key reaches, also while a dialog runs its own event loop. Every
// answer is one line on standard output with the prefix "VEXLO_"; every dialog that opens says so
// with "VEXLO_MODAL_OPEN <name> modal=<0|1>", every other window but the main window and the
// pop-up menus with "VEXLO_WINDOW_OPEN <name>".
//
// Commands (one per line, words separated by one space; a text is the rest of the line):
//   menu <action>            triggers a menu item (refused when a person could not reach it:
//                            hidden or disabled)
//   close                    the main window's close request; answers "VEXLO_CLOSED 1|0"
//                            after the request was handled
//   modal                    "VEXLO_MODAL <name> modal=<0|1> <text>" of the dialog in front (the
//                            active modal one, else the newest visible dialog), or "none"
//   set <object> <text>      types a text into a line edit of that dialog
//   check <object> 0|1       sets a check box (a click when it differs)
//   click <object>           clicks a button or painted control
//   key <object> <key>       a key press (Return, Escape, Tab) on a control
//   shot <file>              saves a picture of the dialog in front, else of the main window
//   menus                    opens each menu of the menu bar (and its submenus), then the
//                            window's pop-up menus, as a click does and closes it again; then one line per item
//                            "VEXLO_ITEM <menu>/<item> visible=0|1 enabled=0|1 checked=0|1|-
//                            submenu=0|1" and "VEXLO_ITEMS <count>"; a pop-up menu's path
//                            begins with "~"
//   look                     what a person sees besides the level display, after opening every
//                            menu: "VEXLO_LOOK windows=<visible windows> running=yes|no
//                            layout=<n> lang=<n> menubar=0|1 fullscreen=0|1 bold=0|1
//                            graph=<shown position>,<by blocks 0|1> checked=<checked items>"
//   closeall                 closes every window but the main window (dialogs as their close
//                            button does); "VEXLO_CLOSEDALL <count>"
//   state                    "VEXLO_STATE running=yes|no samples=yes|no file=<measurement
//                            file> last=<last saved protocol> restore=<restore folder>
//                            user=<user folder>"; samples: an input has delivered samples
//                            since the channel was created
//   pointer <x> <y> [right]  a mouse click on the live display at display pixels
//   layout                   "VEXLO_LAYOUT <box>=<left>,<top>,<width>,<height> ..." of the display
//   picker                   "VEXLO_PICKER shown=0|1 x= y= w= h= id= slot= win=" or "none"
//   infoclick left|right     clicks a button of the info window
//   screen <file>            saves a picture of the whole X screen (what the server shows)
//   switches                 "VEXLO_SWITCHES dLeq= dLeqk= dPeak= dLeqP= drawMark= bold=" (0/1)
//   webtexts                 from now on "VEXLO_WEBTEXTS <eight value;unit texts, tab-separated>"
//                            of every snapshot the web pages read, before they can read it (a
//                            fresh one first); then "VEXLO_OK webtexts"
//   soundcard                "VEXLO_SOUNDCARD running=0|1 | <sound label> | <device description>"
// A command that starts an action answers "VEXLO_OK <command>" before the action runs (it may
// open a dialog that waits for further commands); a command that cannot run answers
// "VEXLO_ERR <command> <reason>".
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "common/uAutoTest.h"

class QSocketNotifier;
class QWidget;

namespace vx {

class TVXProMaster;
class TVXProMasterWindow;
class TaKorr;

class TAutoTestChannel : public QObject {
 public:
  TAutoTestChannel(TVXProMasterWindow& window, TVXProMaster& logic);
  ~TAutoTestChannel() override;

  // Runs one command line (tests of the channel call it directly).
  void Run(const QString& line);
  // The dialog the commands act on: the active modal widget, else the newest visible dialog.
  static QWidget* FrontDialog();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnReadable();
  QWidget* FindControl(const QString& name) const;
  void Answer(const QString& line) const;
  // The open correction wizard's logic, or null.
  TaKorr* OpenKorrWizard() const;

  TVXProMasterWindow& window_;
  TVXProMaster& logic_;
  QSocketNotifier* notifier_ = nullptr;
  QByteArray pending_;
  std::int32_t firstRingIndex_;
};

// Creates the channel for the window when VEXLO_AUTOTEST is set (owned by the window).
void InstallAutoTestChannel(TVXProMasterWindow& window, TVXProMaster& logic);

}  // namespace vx
