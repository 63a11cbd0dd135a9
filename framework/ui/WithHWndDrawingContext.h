// A drawing context on a window's client area outside its paint event, for
// the scope of the object: what a plug-in draws into a host window it does
// not own.
#pragma once

#include <memory>

#include "framework/ui/DrawingContext.h"
#include "platform/ui/ui_types.h"

namespace Orvanta {

struct GdiPlusGraphics;

class WithHWndDrawingContext {
 public:
  // No target (every drawing call the framework's error) when the window
  // gives no device context.
  explicit WithHWndDrawingContext(HWND window);
  ~WithHWndDrawingContext();
  WithHWndDrawingContext(const WithHWndDrawingContext&) = delete;
  WithHWndDrawingContext& operator=(const WithHWndDrawingContext&) = delete;

  DrawingContext& Context() { return fContext; }
  bool IsValid() const;

 private:
  HWND fWindow;
  HDC fDC = nullptr;
  std::unique_ptr<GdiPlusGraphics> fGraphics;
  DrawingContext fContext;
};

}  // namespace Orvanta
