// The setting controls of the FireWire console's Input, Output, Playback
// and Setup pages. Each edits one setting of the device through the video
// library's configuration: it reads the setting when built and at every
// change the configuration reports, and writes it (when changed) as the
// user changes it. Four kinds: picture knobs (the setting byte as 0 to 1),
// two-button radio groups, labelled setting menus and check buttons; and
// the Manual Refresh push button.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/CheckButtonView.h"
#include "videoconsole/controls/KnobView.h"
#include "videoconsole/controls/PagePopupMenuView.h"
#include "videoconsole/controls/RadioButtonView.h"

class FireWireVideoConfig;

namespace Orvanta {

// A knob over a setting byte 0 to 255; disabled in playback-only mode.
class SettingKnob : public KnobView, public VideoConfig::Listener {
 public:
  using Getter = unsigned long (VideoConfig::*)();
  using Setter = void (VideoConfig::*)(unsigned long, int);
  SettingKnob(View& parent, const VideoConfigPtr& config, const char* label, float x, float y, Getter get, Setter set);
  ~SettingKnob() override;
  void ValueChanged(float value) override;
  void ConfigChanged() override;

 private:
  void Follow();
  VideoConfigPtr fConfig;
  Getter fGet;
  Setter fSet;
};

class SDBrightnessKnobBtn : public SettingKnob {
 public:
  SDBrightnessKnobBtn(View& parent, const VideoConfigPtr& config);
};
class SDContrastKnobBtn : public SettingKnob {
 public:
  SDContrastKnobBtn(View& parent, const VideoConfigPtr& config);
};
class SDHueKnobBtn : public SettingKnob {
 public:
  SDHueKnobBtn(View& parent, const VideoConfigPtr& config);
};

// Two buttons: index 1 while the setting is not 0; a choice writes the
// group's value for index 1 and 0 for index 0.
class SettingRadio : public RadioButtonView, public VideoConfig::Listener {
 public:
  using Get = std::function<unsigned long(VideoConfig&)>;
  using Set = std::function<void(VideoConfig&, unsigned long)>;
  SettingRadio(View& parent, const VideoConfigPtr& config, const char* title, const char* label0, const char* label1,
               float x, float y, uint32_t value1, Get get, Set set);
  ~SettingRadio() override;
  void SelectionChanged(int index) override;
  void ConfigChanged() override;

 protected:
  // Reads the setting (and, in subclasses, what else the group follows).
  virtual void Follow();
  VideoConfigPtr fConfig;

 private:
  uint32_t fValue1;
  Get fGet;
  Set fSet;
};

class SDComponentColorBtn : public SettingRadio {
 public:
  SDComponentColorBtn(View& parent, const VideoConfigPtr& config);
};
class HDComponentColorBtn : public SettingRadio {
 public:
  HDComponentColorBtn(View& parent, const VideoConfigPtr& config);
};
class HDMIOutSrcBtn : public SettingRadio {
 public:
  HDMIOutSrcBtn(View& parent, const VideoConfigPtr& config);
};
class PausedInterlacedModeBtn : public SettingRadio {
 public:
  PausedInterlacedModeBtn(View& parent, const VideoConfigPtr& config);
};
// Usable only while the pause mode is Single Field.
class PausedInterlacedFieldBtn : public SettingRadio {
 public:
  PausedInterlacedFieldBtn(View& parent, const VideoConfigPtr& config);

 protected:
  void Follow() override;
};

// A labelled page menu: a choice sets the item's user data, and the item
// of the device's value is checked.
class SettingMenu : public PagePopupMenuView, public VideoConfig::Listener {
 public:
  struct Item {
    const char* text;  // a localisation key; null: a separator
    uint32_t userData;
  };
  using Get = std::function<unsigned long(VideoConfig&)>;
  using Set = std::function<void(VideoConfig&, unsigned long)>;
  // An empty label makes a menu without one.
  SettingMenu(View& parent, const VideoConfigPtr& config, const char* label, float x, float y, float skinWidth,
              std::initializer_list<Item> items, Get get, Set set);
  ~SettingMenu() override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override;
  // Whether the item of that position (1-based) is greyed.
  bool IsItemGreyed(int index) const;

 protected:
  // Checks the device's value (and, in subclasses, what else the menu
  // follows).
  virtual void Follow();
  void Mark(unsigned long value);
  void Grey(int index, bool greyed);
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;

 private:
  Get fGet;
  Set fSet;
};

class NTSCOutLegalizerMenu : public SettingMenu {
 public:
  NTSCOutLegalizerMenu(View& parent, const VideoConfigPtr& config);
};
class PALOutLegalizerMenu : public SettingMenu {
 public:
  PALOutLegalizerMenu(View& parent, const VideoConfigPtr& config);
};
// "Selected Input" cannot be chosen in playback-only mode.
class PlaybackClockSourceMenu : public SettingMenu {
 public:
  PlaybackClockSourceMenu(View& parent, const VideoConfigPtr& config);

 protected:
  void Follow() override;
};
class DropFrameMenu : public SettingMenu {
 public:
  DropFrameMenu(View& parent, const VideoConfigPtr& config);
};
// The rate of the playback timecode offset; the time is kept.
class TCOffsetTypeMenu : public SettingMenu {
 public:
  TCOffsetTypeMenu(View& parent, const VideoConfigPtr& config);
};
// 400 only where the link carries it; usable on the Quiven4 only.
class FullRasterBandwidthMenu : public SettingMenu {
 public:
  FullRasterBandwidthMenu(View& parent, const VideoConfigPtr& config);
  void Rebuild();
  void StatusChanged(unsigned long status) override;

 protected:
  void Follow() override;

 private:
  bool f400Supported = false;
};
// A menu usable only while the mode the unit runs (playback in playback,
// else capture) has 480 lines.
class Setting480Menu : public SettingMenu {
 public:
  using SettingMenu::SettingMenu;

 protected:
  void Follow() override;
};
class NTSCSetupMenu : public Setting480Menu {
 public:
  NTSCSetupMenu(View& parent, const VideoConfigPtr& config);
};
class AnalogFormatMenu : public Setting480Menu {
 public:
  AnalogFormatMenu(View& parent, const VideoConfigPtr& config);
};
// A menu of an input setting: usable unless the unit plays back only.
class InputSettingMenu : public SettingMenu {
 public:
  using SettingMenu::SettingMenu;

 protected:
  void Follow() override;
};
class AutoDetectFormatMenu : public InputSettingMenu {
 public:
  AutoDetectFormatMenu(View& parent, const VideoConfigPtr& config);
};
class TimecodeSourceMenu : public InputSettingMenu {
 public:
  TimecodeSourceMenu(View& parent, const VideoConfigPtr& config);
};
class TimecodeDestMenu : public SettingMenu {
 public:
  TimecodeDestMenu(View& parent, const VideoConfigPtr& config);
};
class SDIOutTimecodeFormatMenu : public SettingMenu {
 public:
  SDIOutTimecodeFormatMenu(View& parent, const VideoConfigPtr& config);
};

// A check button on a flag of the device.
class SettingCheck : public CheckButtonView, public VideoConfig::Listener {
 public:
  using Get = std::function<bool(VideoConfig&)>;
  using Set = std::function<void(VideoConfig&, bool)>;
  SettingCheck(View& parent, const VideoConfigPtr& config, const char* label, float x, float y, Get get, Set set);
  ~SettingCheck() override;
  void CheckChanged(bool checked) override;
  void ConfigChanged() override;

 private:
  VideoConfigPtr fConfig;
  Get fGet;
  Set fSet;
};

class VideoEnableBtn : public SettingCheck {
 public:
  VideoEnableBtn(View& parent, const VideoConfigPtr& config);
};
class PlaybackOnlyBtn : public SettingCheck {
 public:
  PlaybackOnlyBtn(View& parent, const VideoConfigPtr& config);
};

// Asks the unit to detect its input again (command 32); shown only while
// the input format is set by hand and the unit is not playback-only.
class ManualRefreshButton : public View, public VideoConfig::Listener {
 public:
  static constexpr unsigned long kRefreshCommand = 32;
  ManualRefreshButton(View& parent, const VideoConfigPtr& config);
  ~ManualRefreshButton() override;
  bool IsPressed() const { return fPressed; }
  void ConfigChanged() override;
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseUp(int modifiers) override;

 private:
  void Follow();
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
  bool fPressed = false;
};

}  // namespace Orvanta
