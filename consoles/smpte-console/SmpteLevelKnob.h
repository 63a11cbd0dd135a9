// The generator's output level knob: frames of 28 x 28 in the strip 10061,
// values 64 to 255, two steps per pixel of vertical drag.
#pragma once

#include "consoles/smpte-console/LEDPot.h"

namespace smpte_console {

class SmpteLevelKnob : public LEDPot {
 public:
  static constexpr WORD kBitmap = 10061;
  static constexpr int kMinimum = 64;
  static constexpr int kMaximum = 255;

  SmpteLevelKnob(Control* parent, KnobClient* client) : LEDPot(parent, client, kBitmap, 0, kMinimum, kMaximum) {}

  void SetLocation(Point point);
  // Reports value - 2 x (v - pressed v), clamped, and puts the cursor back
  // where the press was; the knob's own value waits for its owner.
  void MouseDrag(Point local, bool fromTimer) override;
  // 64 -> 128 -> 255 -> 64.
  bool DoubleClick() override;
};

}  // namespace smpte_console
