// The joints between GDI+ text and GDI: the GDI description of a GDI+ font
// as a graphics would render it, and a device context on a graphics' target,
// so that GDI text calls draw onto the same pixels.
#pragma once

#include "platform/ui/gdi_text.h"
#include "platform/ui/gdiplus.h"

struct GpGraphics;
struct GpFont;

// The font's description at the graphics' resolution (the em height in
// device pixels, negated, as GDI takes it).
Gdiplus::Status GdipGetLogFontW(GpFont* font, GpGraphics* graphics, LOGFONTW* description);
// A device context that draws onto the graphics' target. The graphics must
// not be drawn on until GdipReleaseDC gives the context back.
Gdiplus::Status GdipGetDC(GpGraphics* graphics, HDC* hdc);
Gdiplus::Status GdipReleaseDC(GpGraphics* graphics, HDC hdc);
