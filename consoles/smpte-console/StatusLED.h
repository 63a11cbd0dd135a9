// A lamp: one 54 x 17 column of the lamp sheet 10044, lit row on top.
#pragma once

#include "consoles/smpte-console/Control.h"

namespace smpte_console {

class StatusLED : public Control {
 public:
  static constexpr WORD kBitmap = 10044;

  // column: 0, 54, 108 or 162.
  StatusLED(Control* parent, int column);
  void SetLocation(Point point);
  // Redraws only when the state changes.
  void SetOn(bool on);
  bool IsOn() const { return fOn; }
  void Draw(GraphicContext& context) override;

 private:
  bool fOn = false;
  Point fLit;
  Point fUnlit;
};

}  // namespace smpte_console
