// A picture button: its pressed picture while pressed, else its normal
// picture, scaled into its bounds. It sends MessageReceived (the button,
// the click's modifier bits) on release inside it, or at once on the press
// when immediate.
#pragma once

#include "framework/ui/View.h"
#include "midiconsole/console/PressState.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class TwoStateButton : public View, public SimpleMessageProvider {
 public:
  // Places the button in the parent at the origin in the pressed picture's
  // size. The names are constants of the program (the image cache keeps
  // them). A picture that is not installed throws BrennafordError
  // {"UIViews", 54, 13}.
  void Setup(View& parent, const Point& origin, const char* pressedImage, const char* normalImage, bool immediate);
  bool IsPressed() const { return fPress.Pressed(); }

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  const char* fPressedImage = nullptr;
  const char* fNormalImage = nullptr;
  PressState fPress;
  bool fImmediate = false;
};

}  // namespace Orvanta
