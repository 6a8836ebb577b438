// The correction wizard's remote control: the command codes the web interface sends to the open
// wizard, and the reply text and snapshot the web threads read of it.
#include "calibration/uGetKorr.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "calibration/uGetKorrTexts.h"
#include "calibration/uKorrLocation.h"
#include "platform/uRound.h"

namespace vx {

using namespace getkorr;

// ---------------------------------------------------------------------------------------------
// Remote control

bool TaKorr::IsIpEnabled() { return checkUseIp && (KorrMode == 1 || KorrMode == 3) && host_.NumActiveAddresses() > 0; }

// A level asked for from afar moves the test signal through the ramp, like the level buttons,
// and only where the level field is in use: with remote control, while the level is set before
// an immission measurement and the field takes changes.
void TaKorr::RemoteLevel(int target) {
  if (!IsIpEnabled() || !In(cIndex, {11, 19}) || !levelEnabled || !levelControlsShown) return;
  target = std::clamp(target, -60, 0);
  if (target == levelTarget && (target == seOutVol || levelTimer_->Active())) return;
  levelTarget = target;
  levelTimer_->Start(25);
}

void TaKorr::RemoteCommand(int code, std::intptr_t arg) {
  if (modalResult_ != 0) return;
  switch (code) {
    case kCodeKorrTestSignalLost:
      // The loss wins over an error page its step showed first (a dying server takes the volumes
      // and the level with it): the page tells the loss and its way on.
      if (!TestSignalPlays() || (page == TKorrPage::tsError && warnHeader == TestSignalStoppedHeader())) return;
      TestSignalStoppedError();
      break;
    case kCodeKorrLevel:
      if (arg < -1000 || arg > 1000) return;
      RemoteLevel(static_cast<int>(arg));
      break;
    case kCodeKorrStep: {
      // Relative steps count from where the ramp is heading.
      const int base = levelTimer_->Active() ? levelTarget : seOutVol;
      if (arg == 0) {
        if (base > -60) RemoteLevel(base - 1);
      } else if (arg == 1) {
        if (base < 0) RemoteLevel(base + 1);
      } else if (arg >= 2 && arg <= 1000) {
        RemoteLevel(-static_cast<int>(arg));
      }
      break;
    }
    case kCodeKorrVolumeChanged:
    case kCodeKorrCancel: Cancel(); return;
    case kCodeKorrMiddle:
      // Only where the middle button acts: where it is shown, and at the measuring position,
      // where it leads back to the location list.
      if (!middleShown && cIndex != 8) return;
      MiddlePress();
      return;
    case kCodeKorrRight: RightClick(); return;
    case kCodeKorrPink:
      // A disabled box keeps its tick.
      if (!In(cIndex, {4, 20}) || !pinkShown || !pinkEnabled) return;
      if (checkUsePink == (arg > 0)) return;
      checkUsePink = arg > 0;
      ApplyPinkChoice();
      return;
    case kCodeKorrFileBox: break;
    default: return;
  }
  Changed();
}

// The location text of the list (state 30): the loudest locations, each part cut to 50 characters.
QString TaKorr::WebLocationText() {
  TKorrLocation* loc = host_.Locations();
  if (!loc) return QString();
  const int a = loc->GetIdKFA(), c = loc->GetIdKFC(), z = loc->GetIdKFZ();
  const QString tA = loc->GetLocText(a, false).left(50), tC = loc->GetLocText(c, false).left(50),
                tZ = loc->GetLocText(z, false).left(50);
  auto cut = [](const QString& s) { return s.left(50); };
  const QString sep = QStringLiteral(" \u00a7 ");
  switch (loc->GetNumDifLoc()) {
    case 1: return tA;
    case 2:
      if (a == c) return cut(QStringLiteral("A, C: ") + tA) + sep + cut(QStringLiteral("Z:   ") + tZ);
      if (a == z) return cut(QStringLiteral("A, Z: ") + tA) + sep + cut(QStringLiteral("C:   ") + tC);
      return cut(QStringLiteral("A:   ") + tA) + sep + cut(QStringLiteral("C, Z: ") + tZ);
    default:
      return cut(QStringLiteral("A: ") + tA) + sep + cut(QStringLiteral("C: ") + tC) + sep +
             cut(QStringLiteral("Z: ") + tZ);
  }
}

QString TaKorr::GetWebString() {
  QString s = QString::number(cIndex) + QLatin1Char(';');
  auto num = [&s](long v) { s += QString::number(v) + QLatin1Char(';'); };
  auto tenths = [](double v) { return static_cast<long>(Round(10.0 * v)); };
  if (In(cIndex, {8, 26})) {
    num(wla.load());
    num(wlc.load());
    num(wlf.load());
  } else if (In(cIndex, {11, 19})) {
    // The input level in dB full scale; silence gets its own value, not a factor that reads
    // like a level.
    const double r = host_.GetRMSSlow(false);
    long in = kKorrWebNoSignal;
    if (r >= 1e-5 && std::isfinite(r)) in = r >= 1.0 ? 0 : static_cast<long>(Round(Db(r)));
    num(in);
    num(tenths(klC));
    num(tenths(klZ));
  } else {
    num(tenths(klA));
    num(tenths(klC));
    num(tenths(klZ));
  }
  if (In(cIndex, {1, 6, 32})) {
    s += memo + QLatin1Char(';');
  } else if (In(cIndex, {4, 20})) {
    s += !pinkEnabled ? QStringLiteral("NONE;") : checkUsePink ? QStringLiteral("ON;") : QStringLiteral("OFF;");
  } else if (In(cIndex, {5, 8, 26, 35})) {
    num((messEnd - messCount - 1) / 10 + 1);
  } else if (In(cIndex, {11, 19})) {
    s += QString::number(seOutVol) + QStringLiteral("dB;");
  } else if (cIndex == 24) {
    TKorrLocation* loc = host_.Locations();
    s += T(960) + KorrDurationText(loc ? loc->GetDauer() : durationTicked_) + QLatin1Char(';');
  } else if (cIndex == 30) {
    s += WebLocationText();
  }
  return s;
}

std::shared_ptr<const TKorrWebSnapshot> TaKorr::WebSnapshot() {
  auto s = std::make_shared<TKorrWebSnapshot>();
  s->ipEnabled = IsIpEnabled();
  s->useIp = GetUseIP();
  s->webString = GetWebString();
  return s;
}

}  // namespace vx
