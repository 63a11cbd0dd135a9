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
      fBitmapId(bitmapId),
      fMaskId(maskId) {
  SetValue(0);
}

void LEDPot::SetValue(int value) {
  fValue = std::clamp(value, fMinimum, fMaximum);
  // value x slope + intercept, reckoned exactly: in floating point the
  // maximum came out a hair below the last frame and showed the one before.
  const int frames = kLastFrame - kFirstFrame;
  fFrame = std::clamp(kFirstFrame + (fValue - fMinimum) * frames / (fMaximum - fMinimum), kFirstFrame, kLastFrame);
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
