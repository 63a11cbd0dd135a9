// A toggle drawn from three pictures: pressed while pressed, else on or
// off. It never changes its own on state: a click sends MessageReceived
// (the button, the modifier bits) on release inside it, and the owner sets
// the state. CheckBox is its check-box form.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/PressState.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class ThreeStateButton : public View, public SimpleMessageProvider {
 public:
  // Places the button in the parent at the origin in the pressed picture's
  // size; a caption widens it by its width (font 3, size 12, rounded up)
  // + 5 and makes it at least 15 high. The names are constants of the
  // program. A picture that is not installed throws BrennafordError
  // {"UIViews", 119, 13}.
  void Setup(View& parent, const Point& origin, const char* pressedImage, const char* offImage, const char* onImage,
             const UString& caption);
  // Redraws when the state changes.
  void SetOn(bool on);
  bool IsOn() const { return fOn; }
  bool IsPressed() const { return fPress.Pressed(); }

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  const char* fPressedImage = nullptr;
  const char* fOffImage = nullptr;
  const char* fOnImage = nullptr;
  UString fCaption;
  PressState fPress;
  bool fOn = false;
};

class CheckBox : public ThreeStateButton {};

}  // namespace Orvanta
