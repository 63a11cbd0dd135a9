// What a control draws with: text in the console's small font and the
// cached bitmaps by key. A text is a string or, below 65536, the number of
// a string resource.
#pragma once

#include <cstdint>

#include "consoles/smpte-console/Coordinates.h"
#include "platform/win32/types.h"

namespace smpte_console {

class GraphicContext {
 public:
  virtual ~GraphicContext() = default;
  // Selects a 7-point "Arial" for the port.
  virtual void SetFont() = 0;
  virtual void MeasureText(LPCWSTR text, Size* size) = 0;
  // For a label that does not fit.
  virtual void ShrinkFont() = 0;
  // Transparent background, the text's top-left corner at the point.
  virtual void DrawText(LPCWSTR text, Point point, RGBColor colour) = 0;
  virtual void DrawBitmap(uint32_t key) = 0;
  // Nothing when the key is not in the cache.
  virtual void DrawBitmap(uint32_t key, Point point) = 0;
  // The bitmap's part from topLeft to bottomRight, placed at origin + topLeft.
  virtual void DrawBitmapPart(uint32_t key, Point origin, Point topLeft, Point bottomRight) = 0;
};

}  // namespace smpte_console
