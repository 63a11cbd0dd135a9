#include "videoconsole/controls/DeinterlacingModeMenu.h"

#include "framework/items/LocalizedString.h"

namespace Orvanta {

DeinterlacingModeMenu::DeinterlacingModeMenu(View& parent, ConsoleVideoConfigPtr config)
    : PagePopupMenuView(parent, 20, 22, GetLocalizedString("SD De-interlacing")), fConfig(std::move(config)) {
  RemoveAllItems();
  AppendItem(GetLocalizedString("60i"), kDeinterlace60i);
  AppendItem(GetLocalizedString("30p"), kDeinterlace30p);
  AppendItem(GetLocalizedString("24p"), kDeinterlace24p);
  if (fConfig) {
    fConfig->AddListener(this);
    CheckMode(fConfig->GetSDDeinterlacing());
  }
  SizeToFit();
  SetVisible(true);
}

DeinterlacingModeMenu::~DeinterlacingModeMenu() {
  if (fConfig) fConfig->RemoveListener(this);
}

void DeinterlacingModeMenu::CheckMode(uint32_t mode) {
  if (const int index = FindItemByUserData(mode)) SetCheckedItem(index);
  Invalidate();
}

void DeinterlacingModeMenu::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR userData) {
  if (menu != this) return;
  if (fConfig) fConfig->SetSDDeinterlacing(static_cast<uint32_t>(userData), kWriteWhenChanged);
  Invalidate();
}

void DeinterlacingModeMenu::ConfigChanged(ConsoleVideoConfig& config) { CheckMode(config.GetSDDeinterlacing()); }

}  // namespace Orvanta
