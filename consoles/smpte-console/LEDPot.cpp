#include "consoles/smpte-console/LEDPot.h"

#include <algorithm>

#include "consoles/smpte-console/GraphicContext.h"
#include "platform/ui/qt/surfaces.h"

namespace smpte_console {

LEDPot::LEDPot(Control* parent, KnobClient* client, WORD bitmapId, WORD maskId, int minimum, int maximum)
    : Control(parent),
      fClient(client),
      fMinimum(minimum),
      fMaximum(maximum),
      fSlope(28.0 / (maximum - minimum)),
      fIntercept(2 - 28.0 / (maximum - minimum) * minimum),
      fBitmapId(bitmapId),
      fMaskId(maskId) {
  SetValue(0);
}

void LEDPot::SetValue(int value) {
  fValue = std::clamp(value, fMinimum, fMaximum);
  fFrame = std::clamp(static_cast<int>(fValue * fSlope + fIntercept), kFirstFrame, kLastFrame);
}

void LEDPot::Draw(GraphicContext& context) {
  const uint32_t key = fMaskId ? static_cast<uint32_t>(fMaskId) << 16 | fBitmapId : fBitmapId;
  const int width = SizeWidth(GetSize());
  const int height = SizeHeight(GetSize());
  context.DrawBitmap(key, MakePoint(-(fFrame % 8) * width, -(fFrame / 8) * height));
}

void LEDPot::MouseDown(Point local) {
  fPress = local;
  if (!fCursorHidden) {
    ShowCursor(FALSE);
    fCursorHidden = true;
  }
}

void LEDPot::MouseUp() {
  if (fCursorHidden) {
    ShowCursor(TRUE);
    fCursorHidden = false;
  }
}

}  // namespace smpte_console
