// The menu fields of the USB setup windows: the current entry's name on the
// "MenuLong" field and, on a click, a native menu of the entries with the
// current one checked. A choice becomes the current code and goes to the
// item listener, which writes the parameter; the menus write nothing.
//
//   USBRoutingMenuPXI / PXII       the sources of a channel sent to the computer
//   USBPrePostEffectsRoutingMenu   the tap: PreEffects (may be hidden), PostEQ, PostCompressor
//   HostBufferMultiplierMenu       1, 2, 4, 8, 14
//   SampleRateMenu                 44100 .. 96000
//
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/controls/views/PopupMenus.h"

class SetupMenu : public ConsolePopupMenu {
 public:
  struct Entry {
    UString name;
    int32_t hidden = 0;
  };

  SetupMenu();
  // Refills the native menu from the entries (routing menus with their
  // separators) and checks the current code's item.
  virtual void Rebuild();
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void Draw(Orvanta::DrawingContext& context) override;

  // The name shown for the current code (empty when no entry has it).
  UString CurrentName() const;
  void SetCurrentCode(int32_t code) {
    fCurrentCode = code;
    Invalidate();
  }
  int32_t CurrentCode() const { return fCurrentCode; }
  void SetShown(bool shown) {
    fShown = shown;
    Invalidate();
  }
  bool IsShownMenu() const { return fShown; }

  Orvanta::MenuItemSelectedListener* fItemListener = nullptr;

 protected:
  void Add(int32_t code, const UString& name) { fEntries[code] = Entry{name, 0}; }
  // Routing menus: the entries in their menu order, 0 marking a separator.
  std::vector<int32_t> fOrder;
  std::map<int32_t, Entry> fEntries;
  int32_t fCurrentCode = 0;
  bool fShown = true;
};

class USBRoutingMenuPXI : public SetupMenu {
 public:
  USBRoutingMenuPXI();
};

class USBRoutingMenuPXII : public SetupMenu {
 public:
  USBRoutingMenuPXII();
};

class USBPrePostEffectsRoutingMenu : public SetupMenu {
 public:
  USBPrePostEffectsRoutingMenu();
  // Hiding PreEffects while it is current moves the menu to PostEQ; showing
  // it again does not move back.
  void SetPreEffectsHidden(bool hidden);
  bool IsPreEffectsHidden() const { return fEntries.at(0).hidden != 0; }
};

class HostBufferMultiplierMenu : public SetupMenu {
 public:
  HostBufferMultiplierMenu();
};

class SampleRateMenu : public SetupMenu {
 public:
  SampleRateMenu();
};
