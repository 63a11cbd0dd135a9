#include "consoles/smpte-console/SmpteBtn.h"

namespace smpte_console {

void SmpteBtn::SetLocation(Point point) {
  // The on cell, the pressed cell for both pressed states, the off cell.
  SetDrawOffset(kOn, MakePoint(-24, 0));
  SetDrawOffset(kOnPressed, MakePoint(-24, -19));
  SetDrawOffset(kOff, MakePoint(0, 0));
  SetDrawOffset(kOffPressed, MakePoint(-24, -19));
  SetPosition(point);
  SetSize(MakeSize(kWidth, kHeight));
}

}  // namespace smpte_console
