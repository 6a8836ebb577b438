#pragma once
// The options dialog as a model without a window: nine pages of options (display slots,
// logging and file names, the web server's addresses and TLS, visual indication, audio clips,
// DMX, verification remarks, other options, the time server). It keeps no storage of its own:
// the main window fills it through the Set operations, shows the dialog over it and reads every
// value back through the Get operations. The rules among the controls act on clicks (the Click
// operations), never on the Set operations: a Set never switches another box (sAutoFn and sUseFn
// may both be set on; checkAutoStart re-evaluates sAutoStart afterwards). Only whether a
// dependent box is enabled follows its master at once (sTSUse, sclFill), so that the boxes show
// what the Get operations will read. The window in widgets/ paints this model and hands it
// every click.
//
// What the model needs of the running program comes through IOptionenHost (the time-server
// check, the certificate dialog); the local addresses are handed in at creation. The DMX page
// is TvxpOptionenDmx (uVXPOptionenDmx.h), owned by this model.
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/uVXCheck.h"
#include "platform/uColor32.h"
#include "platform/uDateTime.h"
#include "platform/uGeometry.h"

namespace vx {

class TvxpOptionenDmx;
class IOptionenDmxHost;

// The pages in their order; the index is what the main window stores as lastOptionID.
enum TOptionsPage : int {
  kOptPageDisplay = 0,
  kOptPageLogging = 1,
  kOptPageCommunication = 2,
  kOptPageVisual = 3,
  kOptPageAudio = 4,
  kOptPageDmx = 5,
  kOptPageVerification = 6,
  kOptPageOther = 7,
  kOptPageTimeStamp = 8,
  kOptPageCount = 9
};

// One item of a list: its text id in the catalogue (0 for a fixed text) and its value.
struct TOptionItem {
  int textId = 0;
  std::int32_t value = 0;
  QString text;  // as shown (catalogue text in the UI language, %s filled in)
};

// One local network address at the dialog's creation.
struct TOptionLocalIp {
  QString ip;
  QString info;  // the address's description
  bool active = false;
};

// What the options dialog needs of the running program; implemented by the main window.
class IOptionenHost {
 public:
  virtual ~IOptionenHost() = default;
  // The time of a time server (TDateTime, local), or 0 when it does not answer.
  virtual TDateTime CheckTsHost(const QString& host) = 0;
  // The certificate dialog, opened with its top-left corner at `at` (screen pixels) and preset
  // to file. On its OK: true, file and password as confirmed there.
  virtual bool RunCertificateDialog(TPoint at, QString& file, QString& password) = 0;
  // The local clock (not the corrected one), for the time check's message.
  virtual TDateTime Now() = 0;
};

// Where the dialog opens: centred on the main window, or with a corner at (left, top) in screen
// pixels. The anchor is explicit: a screen position may be negative on a monitor left of or above
// the primary one. TopLeft puts the dialog's top-left corner at (left, top), TopRight its
// top-right corner (the right edge at left), BottomLeft its bottom-left corner (the bottom edge
// at top), BottomRight its bottom-right corner.
struct TOptionsPlace {
  enum TAnchor { Centre, TopLeft, TopRight, BottomLeft, BottomRight };
  TAnchor anchor = Centre;
  int left = 0, top = 0;
};

// The dialog's top-left corner before the work-area fit. mainWindow: the main window's frame
// (only its left and top count); clientWidth/clientHeight: its client size. Centring puts the
// dialog at round((client width - dialog width) x 0.5 + left), likewise vertically, rounding
// half to even.
TPoint OptionsDialogTopLeft(const TOptionsPlace& place, const TRect& mainWindow, int clientWidth, int clientHeight,
                            int dialogWidth, int dialogHeight);

class TvxpOptionenLogic {
 public:
  // Value displays: weightingLetter1/3 are "A", "C" or "Z" for measurements 1 and 3 of the
  // current definition. localIps: the address list at creation (empty: no address).
  // dmxHost may be null: the DMX page is then disabled.
  TvxpOptionenLogic(IOptionenHost* host, const QString& weightingLetter1, const QString& weightingLetter3,
                    std::vector<TOptionLocalIp> localIps, IOptionenDmxHost* dmxHost);
  ~TvxpOptionenLogic();
  TvxpOptionenLogic(const TvxpOptionenLogic&) = delete;
  TvxpOptionenLogic& operator=(const TvxpOptionenLogic&) = delete;

  // ---- Lists (in list order) ----
  // The 23 value displays; %s of the RMS texts becomes letter1 (values 13, 14) or letter3 (19, 20).
  static std::vector<TOptionItem> DisplayItems(const QString& letter1, const QString& letter3);

  static std::vector<TOptionItem> IntervalItems();    // seconds
  static std::vector<TOptionItem> FlashItems();       // positions 0..5
  static std::vector<TOptionItem> AeModeItems();      // 0..4
  static std::vector<TOptionItem> AeLimitItems();     // dB below the limit
  static std::vector<TOptionItem> ReturnTimeItems();  // positions 0..7
  static std::vector<TOptionItem> RemarkModeItems();  // 1, 2, 3, 0
  static std::vector<TOptionItem> MinKorrSplItems();  // -40 .. -100
  static std::vector<TOptionItem> PortMenuItems();    // 12, 14, 80, 81, 8080
  static std::vector<QString> TimeServerHosts();      // the host field's context menu

  // The address list's row height at scale 1 (the display scale multiplies it).
  static constexpr int kIpRowHeight = 30;
  // Paths longer than this are shown by their last kPathShown characters after ": ...".
  static constexpr int kPathShown = 64;

  // ---- Pages ----
  // An index outside 0..8 opens page 0.
  void Select_Window(int page);
  int GetSelectedWindowID() const { return page_; }

  // ---- Page 0: value displays (slot 0 top, 1 middle, 2 lower left, 3 lower right) ----
  const std::vector<TOptionItem>& DisplayList() const { return displayItems_; }
  // Selects the item whose value is id; false (nothing changed) when no item has it.
  bool SelectDisplayValue(int slot, std::int32_t id);
  void SelectDisplayPos(int slot, int pos);  // -1: none
  int GetDisplayPos(int slot) const;
  // The value of the selected item; 0 when none is selected.
  std::int32_t GetDisplayValue(int slot) const;
  void SetShowInfoOnClick(bool on);
  bool GetShowInfoOnClick() const;

  // ---- Page 1: logging ----
  void SetAutoFn(bool on);
  bool GetAutoFn() const;
  void SetUseFn(bool on);
  bool GetUseFn() const;
  void SetAutoStart(bool on);
  bool GetAutostart() const;  // on and enabled
  void SetReadOnly(bool on);
  bool GetReadOnly() const;
  void checkAutoStart();
  QString fnl;  // fixed file name of measurements
  QString dnl;  // folder of measurement files
  // "Folder: ..." / "File: ..." as the lines show them (the last 64 characters of a longer path).
  QString showDNL() const;
  QString showFNL() const;
  // A value not in the list selects "1 Minute"; an unselected list reads as 60.
  void SetSaveInterval(std::int32_t seconds);
  std::int32_t GetSaveInterval() const;
  int GetSaveIntervalPos() const;
  void SelectSaveIntervalPos(int pos);

  // ---- Page 2: communication ----
  void SetPort(std::int32_t port);  // clamped into 1..65535
  std::int32_t GetPort() const { return port_; }
  void SetLogoOnStop(bool on);
  bool GetLogoOnStop() const;
  void SetUseSSL(bool on);
  bool GetShowSSL() const;
  void SetCertFile(const QString& file);
  QString GetCertFile() const { return certFileLoc; }
  // The password confirmed in the certificate dialog during this opening; empty otherwise.
  QString GetSSLPW() const { return mySSLPW; }
  bool SslPasswordConfirmed() const { return sslConfirmed_; }
  // Port label and field are shown only while Use SSL is off.
  bool PortVisible() const;
  int NumLocalIps() const { return static_cast<int>(localIps_.size()); }
  const std::vector<TOptionLocalIp>& LocalIps() const { return localIps_; }
  bool IpLabelVisible() const { return !localIps_.empty(); }
  bool IsIpActive(int index) const;  // false outside the list

  // ---- Page 3: visual indication ----
  void SetBlinkMode(std::int32_t bits);  // position 0..5, +16 for flashing on exceeding
  std::int32_t GetBlinkMode() const;
  void SetAEMode(std::int32_t mode);  // not in the list: "Current Size"
  std::int32_t GetAEMode() const;
  void SetAELimit(std::int32_t db);  // not in the list: "5 dB below limit"
  std::int32_t GetAELimit() const;
  void SelectReturnTimePos(int pos);  // -1: none
  int GetReturnTimePos() const;
  void SetShowLeqBar(bool on);
  bool GetShowLeqBar() const;

  // ---- Page 4: audio recording ----
  void SetRecPeak(bool on);
  bool GetRecPeak() const;
  // Before 1..10, after 1..10, maximum 10..120 seconds (clamped).
  void SetRecSliders(int before, int after, int maximum);
  int GetRecBefore() const { return recVor_; }
  int GetRecAfter() const { return recNach_; }
  int GetRecMax() const { return recMax_; }
  bool RecSlidersEnabled() const;
  QString RecSliderLabel(int which) const;  // 0 before, 1 after, 2 maximum
  static QString RecSliderHint(int which);  // the slider's hint text

  // ---- Page 5: DMX (null when the DMX data does not exist: the page is disabled) ----
  TvxpOptionenDmx* Dmx() { return dmx_.get(); }

  // ---- Page 6: verification remarks ----
  // A value not in the list selects "Do not show remark - edit window".
  void SetClModes(std::int32_t pre, std::int32_t post);
  std::int32_t GetClModePre() const;  // 0 when nothing is selected
  std::int32_t GetClModePost() const;
  // Bits: 4096 fill on, 1 event, 2 location, 4 signer, decoded here (no calibration log is
  // needed). Bits beyond these four are kept as they came and returned by GetClPreset.
  void SetClPreset(std::int32_t bits);
  std::int32_t GetClPreset() const;

  // ---- Page 7: other options ----
  void SetCheckKStart(bool on);
  bool GetCheckKStart() const;
  void SetCheckKSetup(bool on);
  bool GetCheckKSetup() const;
  void SetOWPrompt(bool on);
  bool GetOWPrompt() const;
  void SetUseMyDocs(bool on);
  bool GetUseMyDocs() const;
  void SetBlockWin(bool on);
  bool GetBlockWin() const;
  void SetMinKorrSpl(std::int32_t db);  // not in the list: "-60 dB"
  std::int32_t GetMinKorrSpl() const;   // unselected: -60
  void SetMusikKorr(bool on);
  bool GetMusikKorr() const;
  void SetAllowCalc(bool on);
  bool GetAllowCalc() const;
  // Print colours: 0 Leq, 1 short-term Leq, 2 peak, 3 grid.
  void SetPrintColor(int which, TColor c);
  TColor GetPrintColor(int which) const;

  // ---- Page 8: time server ----
  void SetTsUse(bool on);
  bool GetTsUse() const;
  void SetTsStartup(bool on);
  bool GetTsStartup() const;  // false whenever sTSUse is off
  void SetTsStart(bool on);
  bool GetTsStart() const;
  void SetTsEnd(bool on);
  bool GetTsEnd() const;
  void SetTsHost(const QString& host);
  QString GetTsHost() const { return tsHost_; }
  // The check button: false when the host holds 3 characters or fewer (nothing happens);
  // otherwise true with the message text (header text 1204, button text 1054).
  bool CheckTime(QString& message);
  bool CheckButtonHot() const { return tsHost_.size() > 3; }

  // ---- Clicks: the rules among the controls (true when something changed) ----
  bool ClickAInfo();
  bool ClickAutoFn();
  bool ClickUseFn();
  bool ClickAutoStart();
  bool ClickReadOnly();
  bool ClickLogoOnStop();
  // Use SSL: x inside the box's paint box; a click left of sslCheckRight toggles the box when
  // the certificate file exists, any other opens the certificate dialog at `at`.
  bool ClickSsl(int x, TPoint at);
  // The address list: y inside the list's paint box, scale the display scale.
  bool ClickIpRow(double y, double scale);
  bool ClickFlashRed();
  bool ClickLeqBar();
  bool ClickRecPeak();
  // The fill box of page 6, split into four rows; h its height.
  bool ClickClFill(double y, double h);
  // The correction-data and correction-options boxes, each split into two halves.
  bool ClickCheckK(double y, double h);
  bool ClickKOptions(double y, double h);
  bool ClickOWPrompt();
  bool ClickUseMyDocs();
  bool ClickBlockWin();
  bool ClickTsUse();
  bool ClickTsStartup();
  bool ClickTsStart();
  bool ClickTsEnd();

  // The check boxes, for painting.
  TSelBox sAInfo, sAutoFn, sUseFn, sAutoStart, sReadOnly, sslCheck, sLogoOnStop, sFlashRed, sLeqBar, sRecPeak, sclFill,
      sclFillVa, sclFillLoc, sclFillUnter, sCheckKStart, sCheckKSetup, sOWPrompt, sUseMyDocs, sBlockWin, sKJitter,
      sKCalc, sTSUse, sTSStartup, sTSStart, sTSEnd;
  std::vector<TSelBox> aIpCheck;
  std::vector<bool> aLocalIpState;
  QString certFileLoc;
  QString mySSLPW;
  int sslCheckRight = 0;  // set by the window's layout

 private:
  IOptionenHost* host_;
  std::vector<TOptionItem> displayItems_;
  std::array<int, 4> displayPos_{-1, -1, -1, -1};
  std::vector<TOptionLocalIp> localIps_;
  std::unique_ptr<TvxpOptionenDmx> dmx_;
  int page_ = 0;
  int intervalPos_ = -1, flashPos_ = -1, aeModePos_ = -1, aeLimitPos_ = -1, returnPos_ = -1, clPrePos_ = -1,
      clPostPos_ = -1, minKorrPos_ = -1;
  std::int32_t port_ = 80;
  int recVor_ = 1, recNach_ = 1, recMax_ = 10;
  std::array<TColor, 4> printColors_{};
  QString tsHost_;
  bool sslConfirmed_ = false;
  std::int32_t presetOther_ = 0;  // bits of the remark preset that no box shows
};

}  // namespace vx
