#include "consoles/smpte-console/StatusLED.h"

#include "consoles/smpte-console/GraphicContext.h"

namespace smpte_console {

StatusLED::StatusLED(Control* parent, int column)
    : Control(parent), fLit(MakePoint(-column, 0)), fUnlit(MakePoint(-column, -17)) {}

void StatusLED::SetLocation(Point point) {
  SetPosition(point);
  SetSize(MakeSize(54, 17));
}

void StatusLED::SetOn(bool on) {
  if (on == fOn) return;
  fOn = on;
  Redraw();
}

void StatusLED::Draw(GraphicContext& context) { context.DrawBitmap(kBitmap, fOn ? fLit : fUnlit); }

}  // namespace smpte_console
