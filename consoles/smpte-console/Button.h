// A two-state control pressed with the mouse: on or off, and pressed while
// the mouse went down on it and is inside it.
#pragma once

#include "consoles/smpte-console/Control.h"

namespace smpte_console {

class Button : public Control {
 public:
  enum State : int {
    kOn = 0,
    kOnPressed = 1,
    kOff = 2,
    kOffPressed = 3,
  };

  explicit Button(Control* parent) : Control(parent) {}

  // Stores the state and redraws.
  void SetState(int state);
  void SetOn(bool on) { SetState(on ? kOn : kOff); }
  int State() const { return fState; }
  bool IsOn() const { return fState == kOn; }

  void MouseDown(Point local) override;
  void MouseDrag(Point local, bool fromTimer) override;
  void MouseUp() override;

 private:
  int fState = kOff;
  bool fPressedInside = false;
};

}  // namespace smpte_console
