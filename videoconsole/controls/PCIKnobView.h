// The PCI console's rotary knob, drawn from a sprite sheet of 36-pixel
// cells, eight to a row; subclasses give it its range, step, default and
// formatting.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"

namespace Orvanta {

class PCIKnobView : public View {
 public:
  static constexpr float kCell = 36;

  PCIKnobView(float x, float y, View& parent);
  ~PCIKnobView() override;

  virtual void Nudge(float x, float y);
  virtual UString FormatValue(float value);
  virtual void ValueChanged(float value);

  float GetValue() const { return fValue; }
  // Stores the value (clamped to the range) and redraws; ValueChanged is
  // not told.
  void SetValue(float value);
  void SetRange(float minimum, float maximum);
  void SetStep(float step) { fStep = step; }
  void SetDefaultValue(float value) { fDefault = value; }
  void SetDragScale(float scale) { fDragScale = scale; }
  float GetMinimum() const { return fMinimum; }
  float GetMaximum() const { return fMaximum; }
  bool IsDragging() const { return fDragging; }
  // The sheet's frame the value shows: 4 at the minimum to 61 at the
  // maximum.
  int GetSpriteFrame() const;

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  float Clamped(float value) const;
  void EndDrag();
  float fValue = 0;
  float fDefault = 0.5f;
  float fMaximum = 1.0f;
  float fMinimum = 0.0f;
  float fStep = 0.01f;
  float fDragScale = 1.0f;
  bool fDragging = false;
  bool fHidden = false;
};

}  // namespace Orvanta
