// A horizontal slider: a title over a grooved well and a knob placed along
// it by the value between the minimum and the maximum. Pressing and
// dragging moves the value with the pointer, each move sending
// MessageReceived (the slider, 0).
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class Slider : public View, public SimpleMessageProvider {
 public:
  // Places the slider in the parent at the origin, `width` wide and the
  // knob's height + 10 high, for values 0 to `maximum`.
  void Setup(float width, View& parent, const Point& origin, const UString& title, int maximum);
  void SetTitle(const UString& title);
  const UString& GetTitle() const { return fTitle; }
  // Redraws when the value changes; the listeners are not told.
  void SetValue(int value);
  int GetValue() const { return fValue; }
  int GetMinimum() const { return fMinimum; }
  int GetMaximum() const { return fMaximum; }
  void SetRange(int minimum, int maximum);
  // The knob's left edge for the value; 0 when the range is empty.
  float KnobX();

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  void DragTo(float x);

  UString fTitle;
  int fValue = 0;
  int fMinimum = 0;
  int fMaximum = 100;
  bool fTracking = false;
};

}  // namespace Orvanta
