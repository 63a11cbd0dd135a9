// The graphic context over one drawing port's device context.
#pragma once

#include "consoles/smpte-console/GraphicContext.h"
#include "platform/ui/ui_types.h"

namespace smpte_console {

class WinGraphicContext : public GraphicContext {
 public:
  explicit WinGraphicContext(HDC dc);
  // Puts the font back that the created one replaced, and deletes it.
  ~WinGraphicContext() override;
  WinGraphicContext(const WinGraphicContext&) = delete;
  WinGraphicContext& operator=(const WinGraphicContext&) = delete;

  void SetFont() override;
  void MeasureText(LPCWSTR text, Size* size) override;
  void ShrinkFont() override {}
  void DrawText(LPCWSTR text, Point point, RGBColor colour) override;
  void DrawBitmap(uint32_t key) override;
  void DrawBitmap(uint32_t key, Point point) override;
  void DrawBitmapPart(uint32_t key, Point origin, Point topLeft, Point bottomRight) override;

 private:
  HDC fDC;
  HFONT fFont = nullptr;
  HGDIOBJ fReplacedFont = nullptr;
};

}  // namespace smpte_console
