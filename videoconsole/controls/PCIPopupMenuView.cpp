#include "videoconsole/controls/PCIPopupMenuView.h"

#include <memory>

#include "videoconsole/controls/PCIPopupMenuSkin.h"

namespace Orvanta {

PCIPopupMenuView::PCIPopupMenuView(View& parent, const UString& label, float y, float skinWidth, float x)
    : PagePopupMenuView(parent, x, y, std::make_unique<PCIPopupMenuSkin>(label, skinWidth)) {}

}  // namespace Orvanta
