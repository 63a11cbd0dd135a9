// The PCI console's page menu: a white label over a dark field of fixed
// width, its middle repeated between the two ends.
#pragma once

#include "framework/core/UString.h"
#include "videoconsole/controls/PopupMenuSkin.h"

namespace Orvanta {

class PCIPopupMenuSkin : public PopupMenuSkin {
 public:
  PCIPopupMenuSkin(const UString& label, float width);
  void SizeToFit(PagePopupMenuView& view) override;
  void Draw(PagePopupMenuView& view, DrawingContext& context) override;
  Color GetTextColor() override { return Color{1.0f, 1.0f, 1.0f, 0.75f}; }
  int GetFontIndex() override { return 0; }
  const UString& GetLabel() const { return fLabel; }

 private:
  UString fLabel;
  float fWidth;
};

}  // namespace Orvanta
