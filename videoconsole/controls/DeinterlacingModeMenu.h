// The Convert page's SD de-interlacing menu: 60i, 30p and 24p, the unit's
// mode checked, the choice written to the unit.
#pragma once

#include "videoconsole/controls/PagePopupMenuView.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class DeinterlacingModeMenu : public PagePopupMenuView, public ConsoleVideoConfigListener {
 public:
  DeinterlacingModeMenu(View& parent, ConsoleVideoConfigPtr config);
  ~DeinterlacingModeMenu() override;

  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged(ConsoleVideoConfig& config) override;

 private:
  // A mode with no item of its own leaves the check where it was.
  void CheckMode(uint32_t mode);
  ConsoleVideoConfigPtr fConfig;
};

}  // namespace Orvanta
