#pragma once
// The measurement object's questions answered with the program's dialogs: the password prompt,
// and messages 999 (wrong password), 783 (older file converted) and 784 (unreadable file).
#include "data/uDaten.h"

namespace vx {

class TDatenQuestionsUi : public TDatenQuestions {
 public:
  std::optional<QString> AskPassword(const QString& fileName) override;
  bool ConfirmRepeatPassword(const QString& fileName, int k) override;
  void WaitBeforeRetry(int seconds) override;
  bool AskSaveUpdatedFile(const QString& fileName) override;
  bool AskResetInvalidFile(const QString& fileName) override;
};

// Makes the dialogs answer the questions of every measurement object without questions of its
// own (the program calls it once its main window exists).
void InstallDatenQuestionsUi();

}  // namespace vx
