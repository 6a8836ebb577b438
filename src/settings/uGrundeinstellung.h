#pragma once
// The basic settings as a model without a window: the measuring set-up (one or two microphones,
// the level meter's assignment), the password rules, the precision class and the calibration and
// verification reminders with their intervals. The painted check boxes hold the state the dialog
// shows; clicks and the Set operations keep them consistent, the Get operations read them back.
// The layout of the dialog is a plan of rectangles computed from the display scale.
#include <QString>

#include <array>
#include <cstdint>

#include "common/uVXCheck.h"
#include "platform/uGeometry.h"

namespace vx {

// Level-meter assignments (vuMode).
inline constexpr std::int32_t kVuLeftMeasurement = 2;
inline constexpr std::int32_t kVuLeftReference = 1;
inline constexpr std::int32_t kVuByInput = 3;

// The interval ranges in days.
inline constexpr std::int32_t kKalIntervallMin = 1, kKalIntervallMax = 360;
inline constexpr std::int32_t kOffIntervallMin = 1, kOffIntervallMax = 133;

// The values the dialog takes and gives back.
struct TBasicSettings {
  std::int32_t mikroAnzahl = 1;  // 1 or 2
  std::int32_t vuAssign = kVuLeftMeasurement;
  bool usePw = true;
  bool forcePw = false;
  std::int32_t precision = 0;     // 0 not specified, 1 class 1, 2 class 2
  bool eKal = true, eOff = true;  // remind at program start
  bool sKal = true, sOff = true;  // check before each measurement
  std::int32_t intervallK = 30, intervallO = 7;
  bool operator==(const TBasicSettings&) const = default;
};

class TGrundeinstellungLogic {
 public:
  TGrundeinstellungLogic();

  // ---- Set and Get ----
  // Values other than 1 and 2 are ignored; userSelectEnabled enables the two microphone boxes.
  void SetMikroanzahl(std::int32_t n, bool userSelectEnabled);
  std::int32_t GetMikroanzahl() const { return mAnzahl; }
  void SetVuAssign(std::int32_t mode);
  std::int32_t GetVuAssign() const { return vuMode; }
  void SetUsePw(bool useIt);
  bool GetUsePw() const { return CheckPW.GetIsSelected(); }
  void SetForcePw(bool forceIt);
  // True only when both password boxes are ticked.
  bool GetForcePw() const { return CheckPW.GetIsSelected() && CheckPwForce.GetIsSelected(); }
  void SetPrecision(std::int32_t p);
  std::int32_t GetPrecision() const { return myPrecisionLatch; }
  void SetEKal(bool on) { CheckEKal.SetSelected(on); }
  bool GetEKal() const { return CheckEKal.GetIsSelected(); }
  void SetEOff(bool on) { CheckEoff.SetSelected(on); }
  bool GetEOff() const { return CheckEoff.GetIsSelected(); }
  void SetSKal(bool on) { CheckCalStart.SetSelected(on); }
  bool GetSKal() const { return CheckCalStart.GetIsSelected(); }
  void SetSOff(bool on) { CheckOffStart.SetSelected(on); }
  bool GetSOff() const { return CheckOffStart.GetIsSelected(); }
  // Clamped into 1 .. 360 and 1 .. 133.
  void SetIntervallK(std::int32_t v);
  std::int32_t GetIntervallK() const { return intervallK_; }
  void SetIntervallO(std::int32_t v);
  std::int32_t GetIntervallO() const { return intervallO_; }
  static std::int32_t ClampIntervallK(std::int32_t v);
  static std::int32_t ClampIntervallO(std::int32_t v);

  // All values at once, in the order the main window hands them in.
  void SetAll(const TBasicSettings& v);
  TBasicSettings GetAll() const;

  // ---- Clicks (true when a box changed) ----
  bool ClickCheckOne();
  bool ClickCheckTwo();
  // mode: 2, 1 or 3 (the box CheckVu0, CheckVu1, CheckVu2).
  bool ClickVu(std::int32_t mode);
  bool ClickPW();
  bool ClickPwForce();
  // p: 2, 1 or 0 (CheckClass2, CheckClass1, CheckClassOff).
  bool ClickPrecision(std::int32_t p);
  bool ClickCalStart() { return CheckCalStart.DoClick(); }
  bool ClickOffStart() { return CheckOffStart.DoClick(); }
  bool ClickEKal() { return CheckEKal.DoClick(); }
  bool ClickEoff() { return CheckEoff.DoClick(); }

  TSelBox CheckOne, CheckTwo, CheckVu0, CheckVu1, CheckVu2, CheckPW, CheckPwForce, CheckClass2, CheckClass1,
      CheckClassOff, CheckCalStart, CheckOffStart, CheckEKal, CheckEoff;

 private:
  // The microphone pair after CheckOne's tick; the level-meter boxes follow.
  void SyncMics();
  void TickVu();
  void TickPrecision();

  std::int32_t mAnzahl = 1;
  std::int32_t vuMode = kVuLeftMeasurement;
  std::int32_t myPrecisionLatch = 0;
  std::int32_t intervallK_ = 30;
  std::int32_t intervallO_ = 7;
};

// Where the dialog's controls go at a display scale (client coordinates).
struct TGrundeinstellungLayout {
  std::int32_t margin = 16, gap = 7, rowWidth = 320, rowHeight = 25;
  // Headers: microphones, level meter, calibration (left); password, precision, verification (right).
  TRect hMics, hVu, hKal, hPw, hPrecision, hOff;
  TRect checkOne, checkTwo, checkVu0, checkVu1, checkVu2, calStart, kalLabel, seKal, kalDays, eKal;
  TRect checkPW, checkPwForce, class2, class1, classOff, offStart, offLabel, seOff, offDays, eOff;
  TRect pbCancel, pbApply;
  std::int32_t clientWidth = 0, clientHeight = 0;
};
// buttonWidth/Height: the size of the painted buttons at this scale; widestBox: the width the
// longest check box needs with its label (the rows grow beyond 320 x scale for it, so that no
// label is cut off in either language).
TGrundeinstellungLayout GrundeinstellungLayout(double scale, std::int32_t buttonWidth, std::int32_t buttonHeight,
                                               std::int32_t widestBox = 0);

}  // namespace vx
