// The FireWire console's rotary knob: a skinned body with a lit arc that
// follows the value (0 to 1), the value printed in its window and a label
// below. Dragged with the pointer hidden, reset by a double-click.
#pragma once

#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/View.h"

namespace Orvanta {

class TextLayout;

class KnobView : public View {
 public:
  KnobView(View& parent, const UString& label, float x, float y);
  ~KnobView() override;

  virtual void Nudge(float x, float y);
  virtual UString FormatValue(float value);
  virtual void ValueChanged(float value);

  float GetValue() const { return fValue; }
  // Stores the value (clamped) and redraws; ValueChanged is not told.
  void SetValue(float value);
  float GetDefaultValue() const { return fDefault; }
  void SetDefaultValue(float value) { fDefault = value; }
  bool IsDragging() const { return fDragging; }

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  void EndDrag();
  std::unique_ptr<TextLayout> fLabel;
  float fValue = 0;
  float fDefault = 0.5f;
  bool fDragging = false;
  bool fHidden = false;
};

}  // namespace Orvanta
