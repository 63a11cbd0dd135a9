// A push button with a caption, drawn from the skin's three-piece button
// pictures (its middle stretched to the width). A click sends
// MessageReceived (the button, the click's modifier bits) to its listeners
// when the mouse is released inside it, or at once on the press for an
// immediate button. A disabled button ignores the mouse.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/PressState.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class SimpleUIButton : public View, public SimpleMessageProvider {
 public:
  // Places the button in the parent at the origin, `width` wide and as high
  // as the "btndnl" piece; not immediate.
  void Setup(float width, View& parent, const Point& origin, const UString& caption);
  void SetImmediate(bool immediate) { fImmediate = immediate; }
  bool IsImmediate() const { return fImmediate; }
  const UString& GetCaption() const { return fCaption; }
  bool IsPressed() const { return fPress.Pressed(); }

  void SetEnabled(bool enabled) override;
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  UString fCaption;
  PressState fPress;
  bool fImmediate = false;
};

}  // namespace Orvanta
