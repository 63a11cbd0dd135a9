// The look of a labelled page popup menu: its size, its drawing and the
// style of the item text.
#pragma once

#include "framework/ui/Geometry.h"

namespace Orvanta {

class DrawingContext;
class PagePopupMenuView;

class PopupMenuSkin {
 public:
  virtual ~PopupMenuSkin() = default;
  virtual void SizeToFit(PagePopupMenuView& view) = 0;
  virtual void Draw(PagePopupMenuView& view, DrawingContext& context) = 0;
  virtual Color GetTextColor() = 0;
  virtual int GetFontIndex() = 0;
};

// Where the menu field starts below the label line.
inline constexpr float kPageMenuLabelHeight = 16;

}  // namespace Orvanta
