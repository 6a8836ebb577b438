#pragma once
// The rules of the end-of-measurement dialog without the window: whether the Done button shows
// (verification after the measurement done, skipped or not required; passwords equal and long
// enough), the verification result it accepts, the password it hands to the finish, and what a
// close request does. The window draws what this class decides; tests drive it directly.
#include <QString>

#include "platform/uDateTime.h"

namespace vx {

class TEndOfMeasurementLogic {
 public:
  // allowPW: the dialog offers a password; forcePW: a password of at least 5 characters is
  // required.
  TEndOfMeasurementLogic(bool allowPW, bool forcePW);

  // A verification after the measurement is required (the definition asks for it).
  void SetForceKal(bool needToKal);
  // The verification's result; taken only with a time above 0 and a deviation below 50 dB in
  // magnitude. True when taken.
  bool SetKalDone(TDateTime kalTime, double pegelDiff);
  // The "skip the verification" box.
  void SetCalIgnore(bool ignore);
  // The texts of the two password fields (ignored while no password is offered).
  void SetPasswords(const QString& pw, const QString& pw2);
  // The least length of a given password (the option "pwLength"; 0 or below: only the cipher's
  // own least length).
  void SetLeastLength(int pwLength);

  bool DoneVisible() const { return done_; }
  // Catalogue id of the hint the dialog shows beside the fields while Done stays hidden because
  // of the password; 0 for none.
  int PasswordHintId() const { return hintId_; }
  QString GetPW() const { return allowPW_ ? pw_ : QString(); }

  // The verification after the measurement lets the dialog close (done, skipped or not
  // required). The window shows its Done button on this alone and refuses a password that does
  // not pass with a message when Done is pressed, so the user learns why.
  bool CheckAllowsClose() const { return calIgnore_ || noForceKal_ || calDone_; }
  // Why the passwords cannot be taken: none; a password is required and the field is empty; the
  // password is shorter than RequiredLength; the repetition differs (exact comparison).
  enum class TPasswordRefusal { None, Missing, TooShort, Mismatch };
  TPasswordRefusal PasswordRefusal() const;
  // The least length of a given password: the cipher's, "pwLength", 5 when one is forced.
  int RequiredLength() const;
  // The message that tells the user why the password is refused (empty for none), in language
  // lang (1 German, 2 English).
  QString PasswordRefusalText(int lang) const;

  bool NoForceKal() const { return noForceKal_; }
  bool CalDone() const { return calDone_; }
  bool CalIgnore() const { return calIgnore_; }
  double Deviation() const { return cnd_; }
  TDateTime KalTime() const { return cnt_; }

  // What a close request does: nothing (Done hidden), ask first whether the verification is to be
  // skipped, or close (the owner then posts the closed code).
  enum class TCloseAction { Nothing, AskSkipCheck, Close };
  TCloseAction FormClose() const;

 private:
  void UpdateDone();

  bool allowPW_;
  bool forcePW_;
  bool noForceKal_ = true;
  bool calDone_ = false;
  bool calIgnore_ = true;
  double cnd_ = 0.0;
  TDateTime cnt_ = 0.0;
  QString pw_, pw2_;
  bool done_ = false;
  int hintId_ = 0;
  int leastLength_ = 0;
};

// The shortest password a measurement file is enciphered with (a shorter one leaves the file
// plain, so the dialog refuses it).
inline constexpr int kMinCipherPasswordLength = 2;
inline constexpr int kMinForcedPasswordLength = 5;

}  // namespace vx
