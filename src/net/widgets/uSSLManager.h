#pragma once
// TSSLManager: the small modal window in which the operator picks the PKCS#12 file (".pfx") with
// the web server's certificate and key and types its password. A click on the file box opens the
// file picker; the eye beside the password shows or hides it. Apply ends with 1, Cancel (and
// closing the window) with 2. The caller hands in the current file and takes back file and
// password on 1.
#include <QDialog>
#include <QString>

#include "net/uSSLManagerLayout.h"

class QLabel;
class QLineEdit;

namespace vx {

class TPaintBox32;
class TVXButton;

class TSSLManager : public QDialog {
 public:
  static constexpr int kResultOk = 1, kResultCancel = 2;

  explicit TSSLManager(QWidget* owner = nullptr);
  void SetCertFileName(const QString& name);
  QString GetCertFileName() const { return myFileName_; }
  QString GetPw() const;
  // Lays the window out for a pixel density (also when the window moves to another monitor).
  void ApplyPixelsPerInch(int pixelsPerInch);
  const TSSLManagerLayout& Layout() const { return layout_; }
  // The file picker, started at the current file when it exists; a confirmed choice becomes the
  // file name.
  void ChooseFile();
  // Switches the password between hidden (bullets) and shown, as a click on the eye does.
  void TogglePasswordShown();
  bool PasswordShown() const { return shown_; }
  // The text the file box shows (before it is shortened to the box).
  QString FileBoxText() const { return SSLManagerFileBoxText(myFileName_); }

  TPaintBox32* pbFn;
  QLabel* lPW;
  QLineEdit* ePW;
  TPaintBox32* pbSPW;
  TVXButton* pbOk;
  TVXButton* pbCancel;

  void reject() override { done(kResultCancel); }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void PaintFileBox(TPaintBox32& box);
  void PaintToggle(TPaintBox32& box);

  QString myFileName_;
  TSSLManagerLayout layout_;
  bool shown_ = false;
  bool fnHover_ = false, toggleHover_ = false;
  bool screenHooked_ = false;
};

}  // namespace vx
