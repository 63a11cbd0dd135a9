#include "consoles/smpte-console/PushBtn.h"

#include "consoles/smpte-console/ControlClients.h"
#include "consoles/smpte-console/GraphicContext.h"

namespace smpte_console {

PushBtn::PushBtn(Control* parent, uint32_t bitmapKey, PushBtnClient* client)
    : Button(parent), fKey(bitmapKey), fClient(client) {}

void PushBtn::MouseUp() {
  Button::MouseUp();
  if (fClient) fClient->ButtonChanged(State() == kOn, this, Modifiers());
}

void PushBtn::Draw(GraphicContext& context) { context.DrawBitmap(fKey, fOffsets[static_cast<size_t>(State())]); }

}  // namespace smpte_console
