// A status lamp with a caption in display green: lit or dark as its owner
// sets it. It takes no mouse.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"

namespace Orvanta {

class StatusView : public View {
 public:
  // Places the lamp in the parent at the origin, as high as the lamp and
  // as wide as the lamp, the caption (font 3, size 12, rounded up) and 5.
  void Setup(View& parent, const Point& origin, const UString& caption);
  // Redraws when the state changes.
  void SetOn(bool on);
  bool IsOn() const { return fOn; }

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;

 private:
  UString fCaption;
  bool fOn = false;
};

}  // namespace Orvanta
