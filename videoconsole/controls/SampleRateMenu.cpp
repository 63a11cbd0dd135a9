#include "videoconsole/controls/SampleRateMenu.h"

#include "framework/items/LocalizedString.h"
#include "video/lib/pci/PCIVideoConfig.h"

namespace Orvanta {

namespace {
constexpr uint32_t kRates[] = {44100, 48000, 88200, 96000};
}

SampleRateMenu::SampleRateMenu(View& parent, float skinWidth, float x, float y, VideoConfigPtr config)
    : PCIPopupMenuView(parent, GetLocalizedString("Sample Rate"), y, skinWidth, x),
      VideoConfig::Listener(config.get()),
      fConfig(config),
      fPCI(config.get() ? config->GetPCIVideoConfig(false) : nullptr) {
  for (uint32_t rate : kRates) AppendItem(UString(std::to_string(rate).c_str(), 0), rate);
  SizeToFit();
  SetVisible(true);
  CheckRate();
}

SampleRateMenu::~SampleRateMenu() { EndListening(); }

void SampleRateMenu::CheckRate() {
  if (!fPCI) return;
  if (const int index = FindItemByUserData(fPCI->GetAudioSampleRate())) SetCheckedItem(index);
}

void SampleRateMenu::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR userData) {
  if (menu != this) return;
  if (fPCI) fPCI->SetAudioSampleRate(static_cast<uint32_t>(userData));
  Invalidate();
}

void SampleRateMenu::ConfigChanged() {
  CheckRate();
  Invalidate();
}

}  // namespace Orvanta
