#include "consoles/smpte-console/Button.h"

namespace smpte_console {

void Button::SetState(int state) {
  fState = state;
  Redraw();
}

void Button::MouseDown(Point) {
  fPressedInside = true;
  if (fState == kOn) SetState(kOnPressed);
  else if (fState == kOff) SetState(kOffPressed);
}

void Button::MouseDrag(Point local, bool) {
  const bool inside = HitTest(local);
  if (inside == fPressedInside) return;
  fPressedInside = inside;
  if (!inside) {
    if (fState == kOnPressed) SetState(kOn);
    else if (fState == kOffPressed) SetState(kOff);
  } else {
    if (fState == kOn) SetState(kOnPressed);
    else if (fState == kOff) SetState(kOffPressed);
  }
}

void Button::MouseUp() {
  if (!fPressedInside) return;
  fPressedInside = false;
  if (fState == kOnPressed) SetState(kOff);
  else if (fState == kOffPressed) SetState(kOn);
}

}  // namespace smpte_console
