/*
 * Keeps the verification state and the two password texts, and derives from them whether the
 * dialog may finish. A setter that accepts its input ends in UpdateDone, which recomputes the
 * cached verdict and hint; FormClose relies on that verdict, so a new setter has to call
 * UpdateDone too. PasswordRefusal and its text work straight from the fields instead, so they can
 * name a reason where the cached verdict is just a yes or no.
 */
#include "mainwindow/uEndOfMeasurement.h"

#include <cmath>

namespace vx {

TEndOfMeasurementLogic::TEndOfMeasurementLogic(bool allowPW, bool forcePW) : allowPW_(allowPW), forcePW_(forcePW) {
  UpdateDone();
}

// Requiring the verification also withdraws an earlier skip, so the user has to choose it anew; a
// verification already accepted stays valid.
void TEndOfMeasurementLogic::SetForceKal(bool needToKal) {
  noForceKal_ = !needToKal;
  calIgnore_ = !needToKal;
  UpdateDone();
}

bool TEndOfMeasurementLogic::SetKalDone(TDateTime kalTime, double pegelDiff) {
  // The negated comparisons also turn away NaN, which fails both tests: -49.9 is taken, 50.0 and
  // NaN are not. A refused result leaves an earlier accepted one in place.
  if (!(kalTime > 0) || !(std::fabs(pegelDiff) < 50.0)) return false;
  calDone_ = true;
  cnd_ = pegelDiff;
  cnt_ = kalTime;
  UpdateDone();
  return true;
}

void TEndOfMeasurementLogic::SetCalIgnore(bool ignore) {
  calIgnore_ = ignore;
  UpdateDone();
}

void TEndOfMeasurementLogic::SetPasswords(const QString& pw, const QString& pw2) {
  if (!allowPW_) return;
  pw_ = pw;
  pw2_ = pw2;
  UpdateDone();
}

void TEndOfMeasurementLogic::SetLeastLength(int pwLength) {
  leastLength_ = pwLength > 0 ? pwLength : 0;
  UpdateDone();
}

// The largest of the minimums in force wins: with pwLength 8 and a forced password it is max(2, 8,
// 5) = 8, with pwLength 3 and none forced it is 3.
int TEndOfMeasurementLogic::RequiredLength() const {
  int n = kMinCipherPasswordLength;
  if (leastLength_ > n) n = leastLength_;
  if (forcePW_ && kMinForcedPasswordLength > n) n = kMinForcedPasswordLength;
  return n;
}

TEndOfMeasurementLogic::TPasswordRefusal TEndOfMeasurementLogic::PasswordRefusal() const {
  if (!allowPW_) return TPasswordRefusal::None;
  if (pw_.isEmpty()) {
    if (forcePW_) return TPasswordRefusal::Missing;
  } else if (pw_.size() < RequiredLength()) {
    return TPasswordRefusal::TooShort;
  }
  // An empty first field gets here when no password is forced, so text in the repetition alone
  // still counts as a mismatch.
  if (pw_ != pw2_) return TPasswordRefusal::Mismatch;
  return TPasswordRefusal::None;
}

QString TEndOfMeasurementLogic::PasswordRefusalText(int lang) const {
  const bool de = lang == 1;
  const QString n = QString::number(RequiredLength());
  switch (PasswordRefusal()) {
    case TPasswordRefusal::None: return QString();
    case TPasswordRefusal::Missing:
      return (de ? QStringLiteral("Für diese Messung ist ein Passwort mit mindestens %1 Zeichen erforderlich.")
                 : QStringLiteral("This measurement needs a password of at least %1 characters."))
          .arg(n);
    case TPasswordRefusal::TooShort: {
      QString t = (de ? QStringLiteral("Das Passwort ist zu kurz: es muss mindestens %1 Zeichen lang sein.")
                      : QStringLiteral("The password is too short: it needs at least %1 characters."))
                      .arg(n);
      // Blank fields are a way out only when no password is forced, hence the condition on this
      // hint.
      if (!forcePW_)
        t += de ? QStringLiteral("\r\nFür eine Datei ohne Verschlüsselung lassen Sie beide Felder leer.")
                : QStringLiteral("\r\nLeave both fields blank for a file without encryption.");
      return t;
    }
    case TPasswordRefusal::Mismatch:
      return de ? QStringLiteral(
                      "Die beiden Passwörter stimmen nicht überein.\r\nGroß- und Kleinschreibung wird "
                      "unterschieden.")
                : QStringLiteral(
                      "The two passwords do not match.\r\nUpper and lower case letters count as "
                      "different.");
  }
  return QString();
}

void TEndOfMeasurementLogic::UpdateDone() {
  // Starts from the verification alone; the password checks below can only turn the result to
  // false, never back to true.
  bool ok = calIgnore_ || noForceKal_ || calDone_;
  hintId_ = 0;
  const QString pw = allowPW_ ? pw_ : QString();
  const QString pw2 = allowPW_ ? pw2_ : QString();
  if (forcePW_ && allowPW_ && pw.size() < kMinForcedPasswordLength) {
    ok = false;
    hintId_ = 1005;  // "Password (at least 5 characters long)"
  }
  // The repetition must match exactly: the file is enciphered with the first field's text, and
  // a spelling that differs in case could not open it again.
  if (pw != pw2) ok = false;
  // A password too short to encipher with would leave the file plain although the user gave one.
  if (!pw.isEmpty() && pw.size() < kMinCipherPasswordLength) {
    ok = false;
    hintId_ = 995;  // "Password (leave blank for no encryption)"
  } else if (!pw.isEmpty() && pw.size() < leastLength_) {
    ok = false;
    hintId_ = 995;
  }
  done_ = ok;
}

TEndOfMeasurementLogic::TCloseAction TEndOfMeasurementLogic::FormClose() const {
  if (!done_) return TCloseAction::Nothing;
  // Asks only if the skip is the sole reason for closing; once a verification is done, a ticked
  // skip box no longer matters.
  if (!noForceKal_ && !calDone_ && calIgnore_) return TCloseAction::AskSkipCheck;
  return TCloseAction::Close;
}

}  // namespace vx
