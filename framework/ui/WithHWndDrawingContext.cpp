#include "framework/ui/WithHWndDrawingContext.h"

#include "framework/ui/GdiPlusGraphics.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt/gdiplus_flat.h"

namespace Orvanta {

WithHWndDrawingContext::WithHWndDrawingContext(HWND window)
    : fWindow(window), fDC(GetDC(window)), fGraphics(std::make_unique<GdiPlusGraphics>()) {
  if (!fDC) return;
  GpGraphics* graphics = nullptr;
  if (GdipCreateFromHDC(fDC, &graphics) != Gdiplus::Ok || !graphics) return;
  GdipSetPageUnit(graphics, Gdiplus::UnitPixel);
  fGraphics->handle = graphics;
  fContext.SetTarget(fGraphics.get(), 1);
}

WithHWndDrawingContext::~WithHWndDrawingContext() {
  fContext.SetTarget(nullptr, 1);
  if (fGraphics->handle) GdipDeleteGraphics(fGraphics->handle);
  if (fDC) ReleaseDC(fWindow, fDC);
}

bool WithHWndDrawingContext::IsValid() const { return fGraphics->handle != nullptr; }

}  // namespace Orvanta
