#include "mainwindow/uEndOfMeasurement.h"

#include <cmath>

namespace vx {

TEndOfMeasurementLogic::TEndOfMeasurementLogic(bool allowPW, bool forcePW) : allowPW_(allowPW), forcePW_(forcePW)
{
    UpdateDone();
}

void TEndOfMeasurementLogic::SetForceKal(bool needToKal)
{
    noForceKal_ = !needToKal;
    calIgnore_ = !needToKal;
    UpdateDone();
}

bool TEndOfMeasurementLogic::SetKalDone(TDateTime kalTime, double pegelDiff)
{
    if (!(kalTime > 0) || !(std::fabs(pegelDiff) < 50.0)) return false;
    calDone_ = true;
    cnd_ = pegelDiff;
    cnt_ = kalTime;
    UpdateDone();
    return true;
}

void TEndOfMeasurementLogic::SetCalIgnore(bool ignore)
{
    calIgnore_ = ignore;
    UpdateDone();
}

void TEndOfMeasurementLogic::SetPasswords(const QString& pw, const QString& pw2)
{
    if (!allowPW_) return;
    pw_ = pw;
    pw2_ = pw2;
    UpdateDone();
}

void TEndOfMeasurementLogic::UpdateDone()
{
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
    }
    done_ = ok;
}

TEndOfMeasurementLogic::TCloseAction TEndOfMeasurementLogic::FormClose() const
{
    if (!done_) return TCloseAction::Nothing;
    if (!noForceKal_ && !calDone_ && calIgnore_) return TCloseAction::AskSkipCheck;
    return TCloseAction::Close;
}

}  // namespace vx
