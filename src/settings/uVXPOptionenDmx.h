#pragma once
// The DMX page of the options dialog as a model without a window. Unlike the other pages it
// works on the live DMX data: every edit goes to it at once, so the lights follow the user. The
// main window protects the previous state with a backup slot and takes it back on Cancel. The
// page also lists the Art-Net nodes found on the network and opens the scene editor.
//
// The live objects are reached through the interfaces below, implemented by the main window.
#include <QString>

#include <cstdint>
#include <vector>

#include "common/uVXCheck.h"
#include "platform/uGeometry.h"

namespace vx {

// The live DMX data: addressing, use and control flags, backup slots.
class IOptionenDmxData {
 public:
  virtual ~IOptionenDmxData() = default;
  virtual bool GetUseIt() const = 0;
  virtual void SetUseIt(bool on) = 0;
  virtual QString GetIp() const = 0;
  virtual bool SetIp(const QString& ip) = 0;
  virtual int GetNode() const = 0;
  virtual void SetNode(int v) = 0;
  virtual int GetSubNode() const = 0;
  virtual void SetSubNode(int v) = 0;
  // The universe as stored (may exceed 15 in an old store).
  virtual int GetUniverse() const = 0;
  virtual void SetUniverse(int v) = 0;
  virtual void GetDMXShow(bool& peak, bool& leq, bool& leqK) const = 0;
  virtual void SetDMXShow(bool peak, bool leq, bool leqK) = 0;
  virtual void BackItUp(int slot) = 0;
  virtual void RestoreBackUp(int slot) = 0;
};

// The Art-Net nodes found on the network.
class IOptionenArtNetNodes {
 public:
  virtual ~IOptionenArtNetNodes() = default;
  virtual int GetNumDevices() const = 0;
  virtual QString GetInfoById(int id) const = 0;
  virtual QString GetIpById(int id) const = 0;
  virtual std::uint16_t GetAddress(int id) const = 0;  // the 16-bit Port-Address
  virtual int GetIdByAdr(int portAddress) const = 0;   // -1 when no node has it
};

// What the DMX page needs of the main window.
class IOptionenDmxHost {
 public:
  virtual ~IOptionenDmxHost() = default;
  // Null when the DMX data / the Art-Net control do not exist.
  virtual IOptionenDmxData* DmxData() = 0;
  virtual IOptionenArtNetNodes* ArtNetNodes() = 0;
  // Posts a command to the main window (512 switch the output, 513 setup mode).
  virtual void PostCommand(int code, int arg) = 0;
  // The scene editor for scene 16, 17, 18 or 20 at `at` (screen pixels), modal; true on its OK.
  virtual bool RunSceneEditor(int scene, TPoint at) = 0;
  // The hourglass while the node list is searched.
  virtual void SetBusyCursor(bool busy) = 0;
};

class TvxpOptionenDmx {
 public:
  static constexpr int kNodeListDelayMs = 1000;
  static constexpr int kUniverseMax = 15;
  static constexpr int kNodeMax = 127;
  static constexpr int kSubNodeMax = 15;
  // Reads the live DMX data (when it exists) and applies the visibility rule; with the use flag
  // on, the output is switched on and the node list is asked for (TimerWanted).
  explicit TvxpOptionenDmx(IOptionenDmxHost& host);
  // Gives the hourglass back when the node list was still awaited.
  ~TvxpOptionenDmx();
  TvxpOptionenDmx(const TvxpOptionenDmx&) = delete;
  TvxpOptionenDmx& operator=(const TvxpOptionenDmx&) = delete;

  bool PageEnabled() const { return pageEnabled_; }
  // Address fields, node list and Copy visible only while use is on.
  bool AddressVisible() const;
  bool NodeListVisible() const;
  bool NodeListEnabled() const;
  bool CopyVisible() const;

  // Rows of the control box (0 use, 1 Leq, 2 short-term Leq, 3 peak): a click at height y of a
  // box of height h. Returns true when something changed. Switching use on asks for the node-list
  // timer (TimerWanted true).
  bool ClickRow(double y, double h);
  bool TimerWanted() const { return timerWanted_; }
  // The timer fired: fills the node list.
  void TimerFired();

  // Fields as typed; each acts at once. Net, SubNet and Universe are taken into their ranges
  // (0..127, 0..15, 0..15): a universe above 15 never reaches the DMX data.
  void EditIp(const QString& text);
  void EditNode(int v);
  void EditSubNode(int v);
  void EditUniverse(int v);
  QString IpText() const { return ipText_; }
  int NodeValue() const { return node_; }
  int SubNodeValue() const { return subNode_; }
  int UniverseValue() const { return universe_; }
  bool IpRed() const { return ipRed_; }
  // A stored universe the packets cannot carry: shown red, and the output sends nothing.
  bool UniverseRed() const { return universe_ < 0 || universe_ > kUniverseMax; }
  // What the dialog says when it is confirmed with a red field (empty when none is red): a red IP
  // address leaves the DMX data's address in force, a red universe keeps the output silent.
  QString RedFieldNote() const;
  // Exactly four parts separated by ".", each one to three decimal digits, 0..255.
  static bool IsValidIp(const QString& text);

  // Node list: the entries' texts and the selected entry (-1 none).
  const std::vector<QString>& NodeEntries() const { return nodeTexts_; }
  int SelectedNode() const { return selected_; }
  void SelectNode(int entry);
  // Copy: the selected node's address into the four fields.
  bool ClickCopy();

  // Context menus: (text, value) pairs; a header first. Choosing an entry puts its value into
  // the field (ChooseMenu), which then acts as typed.
  struct TMenuEntry {
    QString text;
    QString value;
    bool header = false;
  };
  std::vector<TMenuEntry> IpMenu() const;
  std::vector<TMenuEntry> NodeMenu() const;
  std::vector<TMenuEntry> UniverseMenu() const;
  std::vector<TMenuEntry> SubNodeMenu() const;
  enum TField { kFieldIp, kFieldNode, kFieldSubNode, kFieldUniverse };
  std::vector<TMenuEntry> MenuOf(TField field) const;
  void ChooseMenu(TField field, const QString& value);

  // The scene buttons (0 normal 16, 1 warning 17, 2 exceeding 18, 3 no measurement 20): the
  // output plays the scene while the editor is open, the editor's Cancel takes back the state
  // before it (address edits made on the page stay), and the dialog's blackout returns.
  static constexpr int kSceneButtonIds[4] = {899, 900, 901, 892};
  static constexpr int kScenes[4] = {16, 17, 18, 20};
  void ClickScene(int button, TPoint at);

  TSelBox sDmxUse, sDmxLeq, sDmxLeqK, sDmxPeak;
  QString dmxOldIP;
  int dmxOldNode = 0, dmxOldSubNode = 0, dmxOldUniverse = 0;

 private:
  void ApplyVisibility(bool switched);
  void SelectMatching();
  void PushFlags();
  void SetBusy(bool busy);
  int EntryOfId(int id) const;

  IOptionenDmxHost& host_;
  bool pageEnabled_ = false;
  bool timerWanted_ = false;
  QString ipText_;
  int node_ = 0, subNode_ = 0, universe_ = 0;
  bool ipRed_ = false;
  std::vector<QString> nodeTexts_;
  std::vector<int> nodeIds_;
  int selected_ = -1;
  bool busy_ = false;
};

// Where the page's controls go, in page pixels at a scale, for a page of the given size. The
// four scene buttons in a column at the left, the paint box of four check-box rows beside them,
// below them the four address fields with their labels at the left and the node list with Copy
// at the right, the trademark line at the bottom.
struct TDmxPageLayout {
  TRect scene[4];
  TRect checks;              // four rows of Round(30 x scale)
  TRect label[4], field[4];  // IP, Net, SubNet, Universe
  TRect nodeList, copy;
  TRect trademark;
  int trademarkFontHeight = 0;  // Round(-9.625 x scale)
};
TDmxPageLayout DmxPageLayout(double sf, int pageWidth, int pageHeight, int buttonWidth, int buttonHeight,
                             int labelWidth);

}  // namespace vx
