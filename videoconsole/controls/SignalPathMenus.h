// The fixed menus of the FireWire console's signal path: the video input,
// the up- and down-conversion aspect, the HDMI output colour and the
// pulldown cadence. Each is a blue pill over one setting of the unit's
// FireWire configuration; the window checks the device's value with
// UpdateCheck whenever the configuration changes.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/BluePopupMenuView.h"

class FireWireVideoConfig;

namespace Orvanta {

class FireWireSettingMenu : public BluePopupMenuView {
 public:
  // An item's text (a localisation key) and user data; no text: a
  // separator.
  struct Item {
    const char* text;
    uint32_t userData;
  };

  FireWireSettingMenu(View& parent, const VideoConfigPtr& config, float x, float y, float width,
                      std::initializer_list<Item> items);
  ~FireWireSettingMenu() override;

  // Checks the item of the device's value; a value without an item leaves
  // the check where it was.
  void UpdateCheck();
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 protected:
  virtual uint32_t CurrentValue() = 0;
  virtual void Choose(uint32_t value) = 0;

  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
};

// The eight inputs. Choosing an HD component input, which carries no 720p
// at 23.976 or 24, first moves such a capture rate to 59.94.
class InputSrcMenu : public FireWireSettingMenu {
 public:
  InputSrcMenu(View& parent, const VideoConfigPtr& config);

 protected:
  uint32_t CurrentValue() override;
  void Choose(uint32_t value) override;
};

class UpConvertMenu : public FireWireSettingMenu {
 public:
  UpConvertMenu(View& parent, const VideoConfigPtr& config);

 protected:
  uint32_t CurrentValue() override;
  void Choose(uint32_t value) override;
};

class DownConvertMenu : public FireWireSettingMenu {
 public:
  DownConvertMenu(View& parent, const VideoConfigPtr& config);

 protected:
  uint32_t CurrentValue() override;
  void Choose(uint32_t value) override;
};

// YCbCr (1), RGB (0) or DVI (4): the DVI bits and the colour bits of one
// register, written together once.
class HDMIOutputMenu : public FireWireSettingMenu {
 public:
  HDMIOutputMenu(View& parent, const VideoConfigPtr& config);

 protected:
  uint32_t CurrentValue() override;
  void Choose(uint32_t value) override;
};

// 2:3 (8) or 2:3:3:2 (0); the window places one beside each path.
class PulldownModeMenu : public FireWireSettingMenu {
 public:
  PulldownModeMenu(View& parent, const VideoConfigPtr& config, float x, float y);

 protected:
  uint32_t CurrentValue() override;
  void Choose(uint32_t value) override;
};

}  // namespace Orvanta
