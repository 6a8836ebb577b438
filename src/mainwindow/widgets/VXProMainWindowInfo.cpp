// The main window's info windows and messages: the message dialog, the notices, the info window
// with its buttons and the replies they post, and what the info window's buttons open.
#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "common/uAutoTest.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "display/uMainWindowTexts.h"
#include "mainwindow/uInfoWindowLayout.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/VXProMainWindowDisplays.h"
#include "mainwindow/widgets/uInfoWindow.h"
#include "platform/uCommandBus.h"

namespace vx {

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

}  // namespace vx
