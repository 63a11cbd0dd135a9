// The PCI console's setting menus: one family, each member a table of
// items whose user data is the value written to the card, the card's
// current value checked, and an enabling rule.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "video/lib/VideoConfig.h"
#include "videoconsole/controls/PCIPopupMenuView.h"

class PCIVideoConfig;

namespace Orvanta::PCIConsole {

class PCIConfigMenu : public PCIPopupMenuView, public VideoConfig::Listener {
 public:
  struct Item {
    const char* key;
    uint32_t value;
  };

  ~PCIConfigMenu() override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override;

  // The card's value that the checked item shows.
  virtual uint32_t Current() = 0;

 protected:
  PCIConfigMenu(View& parent, PCIVideoConfig& config, const char* label, const char* help, float x, float y,
                float width);
  // Appends the items, checks the current value and shows the menu.
  void Finish(std::initializer_list<Item> items);
  bool IsGantrel() const;
  virtual void Choose(uint32_t value) = 0;
  // Enabled unless the rule says otherwise; the help of the disabled menu.
  virtual bool ShouldEnable() { return true; }
  virtual const char* DisabledHelp() { return nullptr; }

  PCIVideoConfig& fConfig;

 private:
  void Apply();
  const char* fHelp;
};

class InputSrcMenu : public PCIConfigMenu {
 public:
  InputSrcMenu(View& parent, PCIVideoConfig& config);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

class CaptureClockSourceMenu : public PCIConfigMenu {
 public:
  CaptureClockSourceMenu(View& parent, PCIVideoConfig& config, float x, float y, float width);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

class PlaybackClockSourceMenu : public PCIConfigMenu {
 public:
  PlaybackClockSourceMenu(View& parent, PCIVideoConfig& config, float x, float y, float width);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

class AnalogOutputModeMenu : public PCIConfigMenu {
 public:
  AnalogOutputModeMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

// YCbCr 1, RGB 0, DVI 4: the colour field in bits 0-1 and the DVI field
// in bits 2-3 of register 532.
class HDMIOutputMenu : public PCIConfigMenu {
 public:
  HDMIOutputMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

// Enabled only for the 486i format.
class NTSCSetupMenu : public PCIConfigMenu {
 public:
  NTSCSetupMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
  bool ShouldEnable() override;
};

class AnalogFormatMenu : public PCIConfigMenu {
 public:
  AnalogFormatMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
  bool ShouldEnable() override;
};

class TimecodeSourceMenu : public PCIConfigMenu {
 public:
  TimecodeSourceMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

// Disabled while capture takes its timecode from the 9-pin deck.
class TimecodeDestMenu : public PCIConfigMenu {
 public:
  TimecodeDestMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
  bool ShouldEnable() override;
  const char* DisabledHelp() override { return "HELP-TimecodeDestDisabled"; }
};

class SDIOutTimecodeFormatMenu : public PCIConfigMenu {
 public:
  SDIOutTimecodeFormatMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
  bool ShouldEnable() override;
  const char* DisabledHelp() override { return "HELP-TimecodeTypeDisabled"; }
};

class SDIPatchThruModeControl : public PCIConfigMenu {
 public:
  SDIPatchThruModeControl(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

// The frame rate of the playback timecode offset; the time is kept.
class TCOffsetTypeMenu : public PCIConfigMenu {
 public:
  TCOffsetTypeMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

// Drop-frame or non-drop-frame numbering of 29.97 fps playback timecode.
class DropFrameMenu : public PCIConfigMenu {
 public:
  DropFrameMenu(View& parent, PCIVideoConfig& config, float x, float y);
  uint32_t Current() override;

 protected:
  void Choose(uint32_t value) override;
};

// The card's video formats; the format code (raster | rate) is the user
// data.
class FormatMenu : public PCIConfigMenu {
 public:
  FormatMenu(View& parent, PCIVideoConfig& config);
  uint32_t Current() override;
  // While another program holds the card's video engine, only the current
  // format and its progressive or segmented-frame twin can be chosen.
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  bool IsRestricted() const { return fRestricted; }

 protected:
  void Choose(uint32_t value) override;

 private:
  bool fRestricted = false;
};

}  // namespace Orvanta::PCIConsole
