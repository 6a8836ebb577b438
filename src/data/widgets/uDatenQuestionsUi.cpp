/*
 * Answers a measurement object's questions with modal dialogs: each question blocks until the user
 * has replied and turns the reply into a plain value, with no state kept between calls.
 */
#include "data/widgets/uDatenQuestionsUi.h"

#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "common/uMainStrings.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "data/widgets/uAskPW.h"

namespace vx {

namespace {
QString WithFile(int textId, const QString& name) { return GetUiText(textId).replace(QLatin1String("%s"), name); }
}  // namespace

std::optional<QString> TDatenQuestionsUi::AskPassword(const QString& fileName) {
  TAskPW dlg(MainForm());
  // Comes before the position is worked out, because the file name can change the dialog's height.
  dlg.SetFileName(fileName);
  // The prompt opens at the mouse cursor, kept inside the work area.
  const QPoint c = QCursor::pos();
  const TPoint p = FitToWorkArea(Bounds(c.x(), c.y(), dlg.width(), dlg.height()));
  dlg.move(p.X, p.Y);
  // Cancel gives nullopt, while Okay on an empty field gives an empty string, so the caller can
  // tell the two apart.
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.GetPW();
}

bool TDatenQuestionsUi::ConfirmRepeatPassword(const QString& fileName, int) {
  // Only result 4 means yes; the second parameter has no influence.
  return ShowMyMessageText(WithFile(999, QFileInfo(fileName).fileName()), 998, 403, 0, 938) == 4;
}

void TDatenQuestionsUi::WaitBeforeRetry(int seconds) {
  // Waits without freezing the windows' painting; no input is taken meanwhile.
  QEventLoop loop;
  // The timer ends the loop: 3 seconds become 3000 ms.
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool TDatenQuestionsUi::AskSaveUpdatedFile(const QString& fileName) {
  return ShowMyMessageText(WithFile(783, fileName), 101, 843, 0, 403) == 2;
}

bool TDatenQuestionsUi::AskResetInvalidFile(const QString& fileName) {
  return ShowMyMessage(GetUiText(784), QFileInfo(fileName).fileName(), GetUiText(1122), QString(), GetUiText(403)) == 2;
}

void InstallDatenQuestionsUi() { TDaten::SetDefaultQuestions(std::make_shared<TDatenQuestionsUi>()); }

}  // namespace vx
