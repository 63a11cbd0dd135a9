// The press state of a skinned button: inside (the pointer is within the
// bounds) and tracking (the mouse button is held since a press on it). The
// button shows pressed while both are set.
#pragma once

namespace Orvanta {

struct PressState {
  bool inside = true;
  bool tracking = false;

  bool Pressed() const { return inside && tracking; }
};

}  // namespace Orvanta
