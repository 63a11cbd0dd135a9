// The PCI card's audio sample rate: 44100, 48000, 88200 or 96000, the
// card's rate checked, the choice set through the card's audio.
#pragma once

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/PCIPopupMenuView.h"

class PCIVideoConfig;

namespace Orvanta {

class SampleRateMenu : public PCIPopupMenuView, public VideoConfig::Listener {
 public:
  SampleRateMenu(View& parent, float skinWidth, float x, float y, VideoConfigPtr config);
  ~SampleRateMenu() override;

  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override;

 private:
  void CheckRate();
  VideoConfigPtr fConfig;
  PCIVideoConfig* fPCI;
};

}  // namespace Orvanta
