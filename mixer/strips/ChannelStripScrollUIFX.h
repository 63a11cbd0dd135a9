// A horizontally scrolled row of input or output strips (Inputs and
// Outputs areas of the effects-mixer and USB consoles): 32 strip views, as
// many shown as the console's strip count allows, bound to consecutive
// strips from a remembered first strip, over a scroll bar.
//
// The first strip is kept per device in the preferences
// ("ConsoleWindowFirstInput" / "ConsoleWindowFirstOutput"); a stored value
// is held to 0 .. strips - 1 when read, and to the last full window at
// every binding. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ScrollBars.h"

class ChannelStripUI;
class ConsoleUI;
class Device;

class ChannelStripScrollUIFX : public Orvanta::View, public Orvanta::RequestHandler, public ScrollBarClientOld {
 public:
  static constexpr int kStripViews = 32;

  ChannelStripScrollUIFX(Orvanta::RequestHandler* next, Device* device, int visibleCount, bool outputs);
  ~ChannelStripScrollUIFX() override;

  void SetVisibleCount(int count);
  // Scrolls just enough to show the strip, then rebinds.
  void Reveal(int strip);
  void Rebind();
  void SelectEQBand(int entry, int modifiers);
  void SetEQScale(int index);
  void SetConsole(ConsoleUI* console);
  void SetCompact(bool compact);

  void ScrollBarValueChanged(ScrollBarBaseOld* bar, uint32_t value) override;

  // The device's strip count of this side.
  uint32_t DeviceStripCount();
  int FirstStrip() const { return fFirstStrip; }
  int VisibleCount() const { return fVisibleCount; }
  bool IsOutputs() const { return fIsOutputs != 0; }
  ChannelStripUI* Strip(int i) { return i >= 0 && i < static_cast<int>(fStrips.size()) ? fStrips[i].get() : nullptr; }
  ScrollBarOld& ScrollBar() { return fScrollBar; }
  const UString& PreferenceKey() const { return fPreferenceKey; }

  Device* fDevice;
  UString fPreferencePath;
  UString fPreferenceKey;

 private:
  std::vector<std::unique_ptr<ChannelStripUI>> fStrips;
  ScrollBarOld fScrollBar;
  int fFirstStrip = 0;
  int fVisibleCount;
  uint8_t fIsOutputs;
};
