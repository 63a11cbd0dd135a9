// The PCI audio console's logic: the one object that knows the card's
// settings. It signs in to the card driver as a client, reads the card's
// state, turns the user's actions into driver calls and keeps the panel in
// step with the driver, doing all window work through its SLGuiAdapter.
//
// Driver errors throw zarn::ZARN_Exception; application errors throw their
// code as a uint32_t (2: the card is in use, 3: out of memory). The shell
// shows them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "consoles/pci-console/GrowableArray.h"
#include "consoles/pci-console/SLGuiAdapter.h"

struct ComboItem {
  char text[64];
  int32_t id;
};

struct ControlRecord {
  int32_t id;
  int32_t kind;
  int32_t index;
};

struct ColumnSlot {
  int32_t firstColumn;
  int32_t columnCount;
};

class SLConsole {
 public:
  static constexpr uint32_t kCardInUse = 2;
  static constexpr uint32_t kOutOfMemory = 3;
  static constexpr uint32_t kPrefTag = 0x4672687A;  // "zhrF" in memory order
  // The longest settings block the card driver writes (its 96-channel
  // stream with a 20-byte interface state in each of its four slots): a
  // longer file is no saved configuration and is not handed to it.
  static constexpr uint32_t kLongestSettingsFile = 39420 + 4 * (4 + 20);
  // The interface model codes the driver's GetInterfaceModelNumber answers.
  static constexpr uint32_t kTroskCode = 0x5472736B;
  static constexpr uint32_t kTroskmk3Code = 0x54726B33;

  // Registry kinds of the dynamic controls.
  enum Kind : int32_t {
    kFormatCombo = 0,
    kSourceCombo = 1,
    kInputCheck = 2,
    kOutputCheck = 3,
    kBankLabel = 4,
    kRowLabel = 5,
  };

  explicit SLConsole(SLGuiAdapter* adapter);
  ~SLConsole();
  SLConsole(const SLConsole&) = delete;
  SLConsole& operator=(const SLConsole&) = delete;

  // The shell's entry points, on the UI thread.
  void StartUp();
  void CommitSettings();
  void OnCheckBox(int id, bool on);
  void OnButton(int id);
  void OnComboSelect(int id, int selection);
  void OnTimer();

  // What the panel shows (for the shell and tests).
  bool RoutingEnabled() const { return fRoutingEnabled; }
  bool MonoRouting() const { return fMonoRouting; }
  bool RoutingSupported() const { return fRoutingSupported; }
  int LayoutState() const { return fLayoutState; }
  int32_t ShownSlot() const { return fShownSlot; }
  int32_t ColumnWidth() const { return fColumnWidth; }
  const char* StatusText() const { return fStatusText; }
  const GrowableArray& Controls() const { return fControls; }
  const GrowableArray& Items(int comboId) const;
  bool RefreshPending() const { return fRefreshPending.load(); }
  // The dynamic control of a kind and index (the most recent), or 0.
  int32_t ControlOf(int32_t kind, int32_t index) const;
  // Where the next dynamic id is taken from (a console that has run for a
  // long time; the ids before it count as given out).
  void StartIdsAt(int32_t last) { fNextControlId = last; }
  // `BankText` of a bank: "Bank A", "Bank B", ...
  static std::string BankText(int bank);

 private:
  friend class SLScopedFlag;
  friend class SLConfigChangeScope;
  static void OnDriverEvent(uint64_t context, uint32_t code, uint32_t, uint32_t);
  static void OnBufferSwitch(uint64_t, const void*, uint64_t, uint64_t);

  // Start-up and the top row.
  void SignIn();
  void TakeSnapshot();
  void RebuildLists();
  void AddClockItem(int32_t id, int stringNumber, int slot);
  void ReadAll();
  void BuildRateList();
  void BuildBufferList();
  void ShowStoredPair();
  void BuildStoredPairList();
  void UpdateStatusLine();
  bool RefreshIfPending();
  void ApplySampleRate(int32_t rate);
  void ApplyBufferItem(int32_t value);
  void ApplyClockItem(int32_t value);
  void ApplyStoredPair(int32_t channel);
  void SaveSettings();
  void LoadSettings();
  void FillCombo(GrowableArray& list, int control, int32_t id);
  static int32_t ItemIdAt(const GrowableArray& list, int n);
  void AddItem(GrowableArray& list, int32_t id, const char* text);
  uint64_t InterfaceIdOf(int slot);
  void ShowDriverMessage(UINT id);
  // The option dialog of the shown slot's interface.
  void OpenInterfaceOptions();

  // The panel (layout).
  int32_t NextControlId();
  void RegisterControl(int32_t id, int32_t kind, int32_t index);
  bool LookupControl(int32_t id, int32_t* kind, int32_t* index);
  bool FindControl(int32_t kind, int32_t index, int32_t* id) const;
  void DestroyAllControls();
  void DestroyControlAt(int32_t position);
  void Relayout();
  int LayoutOffset(int state);
  void SelectInterface(int32_t slot);
  void ComputeColumns(GrowableArray* columns);
  bool GetBankChannelRange(int bank, int* first, int* last);
  int BankX(int bank);
  void CreateBankHeader(int bank);
  void CreateBankRows(int bank, int x);
  void CreateChannelRow(int x, int ch, int c);
  void DestroyBankRows(int bank);
  void UpdateLinkLabel(int32_t slot);
  void Label(int32_t kind, int32_t index, const RECT& rect, bool right, const char* text);
  int ScaleX(int pixels) const;
  int ScaleY(int pixels) const;

  // Routing and bank rules.
  void BuildSourceList();
  std::string ChannelLabel(uint32_t k);
  std::string PairLabel(uint32_t k);
  bool IsPairFromComputer(uint32_t k);
  int32_t CheckOutputPair(uint32_t k, int32_t v);
  void RefreshSourceCombos();
  void OnChannelControl(int32_t kind, int32_t index, int32_t value);
  void FollowInputPair(uint32_t k, int ch, bool on);
  void FollowOutputPair(uint32_t k, int ch, int32_t v);
  void GetBankState(int slot, int bank, bool* enabled, bool* uniform);
  bool AllBanksUniform();
  void SetBankEnabled(int slot, int bank, bool on, uint32_t token);
  void EnableRouting(bool on);
  void SetMonoRouting(bool on);
  void ApplyBankFormat(int bank, int format);
  void RefreshBankFormat(int bank);
  void CheckOpticalClock(uint64_t id, int slot, int k);
  void CheckClockAfterFormat(uint64_t id, int slot, int bank, int format);
  uint32_t FormatCount(uint64_t id, int bank);
  bool IsTrosk(uint64_t id);
  void OutputInfo(uint32_t k, bool* active, int32_t* source);
  void InputInfo(uint32_t k, bool* active, bool* enabled);

  SLGuiAdapter* fAdapter;
  SLMetrics fMetrics{};
  bool fCommitted = false;
  bool fRoutingEnabled = false;
  bool fMonoRouting = false;
  uint8_t fLayoutState = 0;
  uint8_t* fSnapshot = nullptr;
  int32_t fSnapshotSize = 0;
  int32_t fClientId = 0;
  uint32_t fUpdating = 0;
  int32_t fShownSlot = -1;
  int32_t fColumnWidth = 0;
  int32_t fNextControlId = 100;
  GrowableArray fRateItems{sizeof(ComboItem)};
  GrowableArray fClockItems{sizeof(ComboItem)};
  GrowableArray fBufferItems{sizeof(ComboItem)};
  GrowableArray fStoredPairItems{sizeof(ComboItem)};
  GrowableArray fInterfaceItems{sizeof(ComboItem)};
  GrowableArray fSourceItems{sizeof(ComboItem)};
  GrowableArray fControls{sizeof(ControlRecord)};
  std::atomic<bool> fRefreshPending{false};
  char fStatusText[256] = {};
  char fLinkText[256] = {};
  bool fRoutingSupported = false;
  char fLinkLabelText[64] = {};
};
