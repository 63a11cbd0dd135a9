#include "videoconsole/controls/SignalPathMenus.h"

#include "framework/items/LocalizedString.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/preview/PreviewView.h"

namespace Orvanta {

namespace {
constexpr int kWriteWhenChanged = VideoConfig::kWriteWhenChanged;
}

FireWireSettingMenu::FireWireSettingMenu(View& parent, const VideoConfigPtr& config, float x, float y, float width,
                                         std::initializer_list<Item> items)
    : BluePopupMenuView(x, y, parent, width),
      fConfig(config),
      fFireWire(fConfig.get() ? fConfig->GetFireWireVideoConfig(false) : nullptr) {
  for (const Item& item : items) {
    if (item.text) AppendItem(GetLocalizedString(item.text), item.userData);
    else AppendSeparator();
  }
}

FireWireSettingMenu::~FireWireSettingMenu() = default;

void FireWireSettingMenu::UpdateCheck() {
  if (!fFireWire) return;
  if (const int index = FindItemByUserData(CurrentValue())) SetCheckedItem(index);
  Invalidate();
}

void FireWireSettingMenu::MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) {
  BluePopupMenuView::MenuItemSelected(menu, index, userData);
  if (menu != this || !fFireWire) return;
  Choose(static_cast<uint32_t>(userData));
}

InputSrcMenu::InputSrcMenu(View& parent, const VideoConfigPtr& config)
    : FireWireSettingMenu(parent, config, 58, 139, 152,
                          {{"SD Composite", 0},
                           {"SD S-Video", 1},
                           {"SD Component YPbPr", 2},
                           {"SD Component RGB", 3},
                           {"SD SDI", 4},
                           {nullptr, 0},
                           {"HD Component YPbPr", 5},
                           {"HD Component RGB", 6},
                           {"HD SDI", 7}}) {}

uint32_t InputSrcMenu::CurrentValue() { return static_cast<uint32_t>(fFireWire->GetInputSource()); }

void InputSrcMenu::Choose(uint32_t value) {
  // Another input is another picture, and perhaps another format.
  PreviewView::WithPreviewDisabled paused;
  if (value == 5 || value == 6) {
    VideoConfig::FireWireConfigMode* capture = fFireWire->GetFireWireCaptureConfigMode();
    const uint32_t rate = capture->GetFrameRateCode();
    if (rate == 0 || rate == 0x1000) {
      capture->SetFrameRateCode(0x6000);
      capture->Apply(false);
    }
  }
  fFireWire->SetInputSource(value, kWriteWhenChanged);
}

UpConvertMenu::UpConvertMenu(View& parent, const VideoConfigPtr& config)
    : FireWireSettingMenu(parent, config, 228, 89, 115,
                          {{"Pillar Box", 0},
                           {"14:9 Pillar Box", 0x1000000},
                           {"Full Screen", 0x2000000},
                           {"Anamorphic", 0x3000000}}) {}

uint32_t UpConvertMenu::CurrentValue() { return static_cast<uint32_t>(fFireWire->GetUpConvertMode()); }
void UpConvertMenu::Choose(uint32_t value) { fFireWire->SetUpConvertMode(value, kWriteWhenChanged); }

DownConvertMenu::DownConvertMenu(View& parent, const VideoConfigPtr& config)
    : FireWireSettingMenu(parent, config, 228, 189, 115,
                          {{"Letterbox", 0},
                           {"14:9 Letterbox", 0x4000000},
                           {"Full Screen", 0x8000000},
                           {"Anamorphic", 0xC000000}}) {}

uint32_t DownConvertMenu::CurrentValue() { return static_cast<uint32_t>(fFireWire->GetDownConvertMode()); }
void DownConvertMenu::Choose(uint32_t value) { fFireWire->SetDownConvertMode(value, kWriteWhenChanged); }

HDMIOutputMenu::HDMIOutputMenu(View& parent, const VideoConfigPtr& config)
    : FireWireSettingMenu(parent, config, 532, 120, 115, {{"HDMI YCbCr", 1}, {"HDMI RGB", 0}, {"DVI", 4}}) {}

uint32_t HDMIOutputMenu::CurrentValue() {
  return static_cast<uint32_t>(fFireWire->GetHDMIOutputDVI() | fFireWire->GetHDMIOutputColor());
}

void HDMIOutputMenu::Choose(uint32_t value) {
  fFireWire->SetHDMIOutputDVI(value & 0xC, VideoConfig::kStoreOnly);
  fFireWire->SetHDMIOutputColor(value & 3, VideoConfig::kWriteAlways);
}

PulldownModeMenu::PulldownModeMenu(View& parent, const VideoConfigPtr& config, float x, float y)
    : FireWireSettingMenu(parent, config, x, y, 54, {{"2:3", 8}, {"2:3:3:2", 0}}) {}

uint32_t PulldownModeMenu::CurrentValue() { return static_cast<uint32_t>(fFireWire->GetPulldownMode()); }
void PulldownModeMenu::Choose(uint32_t value) { fFireWire->SetPulldownMode(value, kWriteWhenChanged); }

}  // namespace Orvanta
