// The FireWire console's page menu: a black label over a grey field made
// of left cap, stretched centre and right cap, with blue item text; it
// grows to its longest item.
#pragma once

#include "framework/core/UString.h"
#include "videoconsole/controls/PopupMenuSkin.h"

namespace Orvanta {

class FireWirePopupMenuSkin : public PopupMenuSkin {
 public:
  FireWirePopupMenuSkin(const UString& label, float minimumWidth);
  void SizeToFit(PagePopupMenuView& view) override;
  void Draw(PagePopupMenuView& view, DrawingContext& context) override;
  Color GetTextColor() override { return Color{0.33f, 0.66f, 1.0f, 1.0f}; }
  int GetFontIndex() override { return 5; }
  const UString& GetLabel() const { return fLabel; }

 private:
  UString fLabel;
  float fMinimumWidth;
};

}  // namespace Orvanta
