// The rotary arrow in the middle of the FireWire console's page dial:
// dragged round to point at a page, it snaps to the nearest page when
// released and selects it.
#pragma once

#include "framework/ui/View.h"

namespace Orvanta {

class TabButtonView;

class ArrowKnobView : public View {
 public:
  // 2 pi less 2.5 degrees: the largest angle the knob keeps.
  static constexpr double kMaximumAngle = 6.239552249511083;
  // Radians per unit of mouse travel in relative mode (300 pixels span the
  // whole turn).
  static constexpr double kRelativeScale = 0.020798507498370276;
  // Modifier bit of the relative mode.
  static constexpr int kRelativeModifier = 0x100;
  // 5 degrees per cell of the sprite sheet.
  static constexpr double kCellAngle = 0.08726646502812703;
  static constexpr float kCellSize = 63;

  ArrowKnobView(TabButtonView& tabView, int pageCount);

  // Above the maximum becomes 0, below 0 the maximum.
  static double Wrap(double angle);

  // Radians clockwise from 12 o'clock.
  double GetAngle() const { return fAngle; }
  // Stores the angle (wrapped) and redraws when it changed.
  void SetAngle(double angle);
  double GetStep() const { return fStep; }
  // The sprite cell that shows the angle.
  int GetCell() const;

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  TabButtonView& fTabView;
  int fPageCount;
  Point fLastMouse;
  double fAngle = 0;
  double fStep;
};

}  // namespace Orvanta
