#include "consoles/smpte-console/SmpteLevelKnob.h"

#include <algorithm>

#include "consoles/smpte-console/ControlClients.h"

namespace smpte_console {

void SmpteLevelKnob::SetLocation(Point point) {
  SetSize(MakeSize(28, 28));
  SetPosition(point);
}

void SmpteLevelKnob::MouseDrag(Point local, bool fromTimer) {
  if (fromTimer) return;
  const int d = PointV(local) - PointV(PressPoint());
  if (d == 0) return;
  const int value = std::clamp(Value() - 2 * d, kMinimum, kMaximum);
  if (Client()) Client()->KnobChanged(value, Modifiers());
  MoveCursorTo(PressPoint());
}

bool SmpteLevelKnob::DoubleClick() {
  const int value = Value() < 128 ? 128 : Value() < 255 ? 255 : 64;
  if (Client()) Client()->KnobChanged(value, Modifiers());
  return true;
}

}  // namespace smpte_console
