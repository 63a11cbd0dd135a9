// The console's popup menus: small views that look like a closed menu (a
// picture and a label) and open the framework's DynamicMenu when clicked.
//
//   SimpleMenu              a text menu of MenuItemRecords (the OSC window)
//   MixSelectMenu           which mix the console shows (kActiveBus)
//   MixAssignMenu           which output a mix goes to (kBusAssign)
//   MonitorMenu             which output pairs the monitor fader controls
//   ConfigListMenu          the stored mixer configurations
//   HardwarePresetNamesMenu the preset names stored in the interface
//   EarlyReflectionsMenu    the reverb's early-reflection room
//   TBLBInputMenu           the talkback or listenback input
//
// Every item carries its tag as user data; a choice comes back through
// MenuItemSelected. Menus with the two-item rule do not open for a single
// item. Separators are plain framework separators (the framework keeps no
// record, and so no user data, for them). UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "framework/app/DynamicMenu.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/app/ConfigurationEntry.h"
#include "mixer/model/values/UIControl.h"

class Device;
class Value;
namespace Orvanta {
class PngImage;
}

// The marker word of the console's menu separators.
inline constexpr uint32_t kMenuSeparatorTag = 0xdeadf00d;

// The shared part of the popup menu views: the menu, its pop-up at the
// view's corner and the greying of an item by position.
class ConsolePopupMenu : public Orvanta::View, public Orvanta::DynamicMenu {
 public:
  ConsolePopupMenu(float width, float height);
  bool SupportsFeature(int feature) override;
  int ItemCount() const;
  // Greys the item at a 1-based index.
  void GreyItem(int index);
  bool IsItemGreyed(int index) const;
  // Opens the menu at the view's top-left corner on the screen.
  void PopUpHere();
  // PopUpHere when active and the menu holds two items or more.
  void PopUpWhenTwoItems();
  // The text a closed menu draws, dimmed to 0.6 while disabled.
  void DrawLabel(Orvanta::DrawingContext& context, const UString& text, const Orvanta::Rect& rect, int alignment);
  void DimWhenDisabled(Orvanta::DrawingContext& context);

  uint8_t fActive = 1;
  int fFontSize = 10;
  Orvanta::Color fTextColour{0, 0, 0, 1};
  Orvanta::PngImage* fImage = nullptr;
};

struct MenuItemRecord {
  enum Kind : int32_t { kSelectable = 0, kCommand = 1, kDisabled = 2, kHidden = 3, kSeparator = 4 };
  UString fText;
  UString fKey;
  int32_t fTag = -1;
  int32_t fKind = kHidden;
  bool operator==(const MenuItemRecord& other) const {
    return fText == other.fText && fTag == other.fTag && fKey == other.fKey && fKind == other.fKind;
  }
};

class SimpleMenu : public ConsolePopupMenu {
 public:
  class Client {
   public:
    virtual void ItemChosen(SimpleMenu* menu, const MenuItemRecord& item) = 0;

   protected:
    ~Client() = default;
  };

  SimpleMenu();
  void SetClient(Client* client) { fClient = client; }
  void SetMenuItemList(const std::vector<MenuItemRecord>& items);
  void SetSelectionByName(const UString& name);
  void SelectFirstItem(int ignored = 0);
  bool GetSelectedItem(MenuItemRecord& out) const;
  std::optional<MenuItemRecord> FindItem(const UString& key) const;
  std::optional<MenuItemRecord> FindItemByName(const UString& text) const;
  std::optional<MenuItemRecord> FindItemByTag(int32_t tag) const;
  std::optional<MenuItemRecord> FindMatchingItem(const MenuItemRecord& record) const;
  void RebuildMenu();
  int32_t SelectedTag() const { return fSelectedTag; }

  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Client* fClient = nullptr;
  int32_t fSelectedTag = -1;
  std::vector<MenuItemRecord> fItems;
};

// The console page that a mix choice switches to its mixes area (area 1).
class ConsoleAreaSwitch {
 public:
  virtual void ShowArea(int area) = 0;

 protected:
  ~ConsoleAreaSwitch() = default;
};

class MixSelectMenu : public ConsolePopupMenu {
 public:
  explicit MixSelectMenu(Device* device);
  virtual void RebuildMenu();
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void Draw(Orvanta::DrawingContext& context) override;

  uint8_t fTriangle = 1;
  Device* fDevice;
  ConsoleAreaSwitch* fOwner = nullptr;
};

// The USB family's mix select menu: each mix item also names the output
// strips the mix feeds now (the model's mix select menu items).
class MixSelectMenuOneToMany : public MixSelectMenu {
 public:
  using MixSelectMenu::MixSelectMenu;
  void RebuildMenu() override;
};

class MixAssignMenu : public ConsolePopupMenu, public UIControl {
 public:
  explicit MixAssignMenu(Device* device);
  ~MixAssignMenu() override;
  void SetMix(uint32_t mix);
  void Unbind();
  virtual void RebuildMenu();
  void PositionChanged(Value* value, float position) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void Draw(Orvanta::DrawingContext& context) override;
  // The label a closed menu shows.
  UString Label();

  Device* fDevice;
  Value* fValue = nullptr;
  uint32_t fMix = 0;
};

// The USB family's source menu of one output (kOutputBusAssign): muted, a
// mix, an input or a generator, from the model's mix assign menu items.
class MixAssignMenuOneToMany : public MixAssignMenu {
 public:
  using MixAssignMenu::MixAssignMenu;
  void SetOutput(uint32_t output);
  void RebuildMenu() override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void Draw(Orvanta::DrawingContext& context) override;
  UString SourceLabel();

  uint32_t fOutput = 0;
};

class MonitorMenu : public UIControl, public ConsolePopupMenu {
 public:
  static constexpr uint32_t kPairSlots = 16;
  struct Layout {
    UString fText;
    bool fKey;
    int32_t fCode;
    int32_t fState;
  };

  MonitorMenu();
  ~MonitorMenu() override;
  void AttachDevice(Device* device);
  void DetachDevice();
  void PositionChanged(Value* value, float position) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void Draw(Orvanta::DrawingContext& context) override;
  UString Label() const;
  int32_t EntryState(Layout& entry);
  void Recompute();
  void RebuildMenu();

  Device* fDevice = nullptr;
  Value* fValues[kPairSlots] = {};
  uint8_t fFlags[kPairSlots] = {};
  uint32_t fPairs = 0;
  // A device wider than the pair slots: no items, and choices do nothing.
  bool fInert = false;
  int32_t fCurrent = 0;
  std::vector<Layout> fLayouts;
};

class ConfigListMenuListener {
 public:
  virtual ~ConfigListMenuListener() = default;
  virtual void ConfigurationChosen(class ConfigListMenu* menu, Orvanta::UniqueID id) = 0;
};

class ConfigListMenu : public ConsolePopupMenu {
 public:
  ConfigListMenu();
  size_t SetConfigurations(const std::vector<ConfigurationEntry>& list);
  void SelectConfiguration(const ConfigurationEntry& entry);
  Orvanta::UniqueID SelectNext();
  Orvanta::UniqueID SelectPrevious();
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void Draw(Orvanta::DrawingContext& context) override;
  UString Label() const;

  uint8_t fFlag = 1;
  int32_t fSelected = -1;
  std::map<int32_t, ConfigurationEntry> fEntries;
  ConfigListMenuListener* fListener = nullptr;

 private:
  Orvanta::UniqueID Step(int direction);
};

class HardwarePresetNamesMenuListener {
 public:
  virtual ~HardwarePresetNamesMenuListener() = default;
  virtual void PresetChosen(class HardwarePresetNamesMenu* menu, int32_t index) = 0;
};

class HardwarePresetNamesMenu : public ConsolePopupMenu {
 public:
  HardwarePresetNamesMenu();
  size_t SetPresetNames(const std::vector<UString>& names);
  int32_t SelectNext();
  int32_t SelectPrevious();
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void Draw(Orvanta::DrawingContext& context) override;
  UString Label() const;

  uint8_t fFlag = 1;
  int32_t fSelected = 0;
  std::vector<UString> fNames;
  HardwarePresetNamesMenuListener* fListener = nullptr;
};

class EarlyReflectionsMenu : public ConsolePopupMenu, public UIControl {
 public:
  EarlyReflectionsMenu();
  ~EarlyReflectionsMenu() override;
  // The owner's binding: registers (null unbinds).
  void SetValue(Value* value);
  void PositionChanged(Value* value, float position) override;
  void RebuildMenu();
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void Draw(Orvanta::DrawingContext& context) override;
  UString Label();

  UString fRooms[5];
  int32_t fRoom = 0;
  Value* fValue = nullptr;
};

class TBLBInputMenu : public ConsolePopupMenu, public UIControl {
 public:
  static constexpr uint32_t kDisabledInput = 4095;
  explicit TBLBInputMenu(int32_t which);
  ~TBLBInputMenu() override;
  void AttachDevice(Device* device);
  void DetachDevice();
  void PositionChanged(Value* value, float position) override;
  void RebuildMenu();
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR tag) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Value* fValue = nullptr;
  Device* fDevice = nullptr;
  UString fLabel;
  int32_t fWhich;
};
