// A page popup menu in the PCI console's look: the PCI skin of a fixed
// width with its label, placed 2 pixels above the given y.
#pragma once

#include "videoconsole/controls/PagePopupMenuView.h"

namespace Orvanta {

class PCIPopupMenuView : public PagePopupMenuView {
 public:
  PCIPopupMenuView(View& parent, const UString& label, float y, float skinWidth, float x);
};

}  // namespace Orvanta
