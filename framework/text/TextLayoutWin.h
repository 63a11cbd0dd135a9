// The framework's text layout on GDI+: one string in one font (a font
// number and a point size), measured on a 1 x 1 bitmap of its own at
// 72 dpi, so that a point is a pixel, and drawn onto any graphics.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"
#include "framework/ui/TextLayout.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/gdiplus.h"

struct GpBitmap;
struct GpFont;

namespace Orvanta {

struct GdiPlusGraphics;

class TextLayoutWin : public TextLayout {
 public:
  TextLayoutWin();
  ~TextLayoutWin() override;
  TextLayoutWin(const TextLayoutWin&) = delete;
  TextLayoutWin& operator=(const TextLayoutWin&) = delete;

  void SetText(const UString& text) override;
  UString GetText() override;
  void SetFont(int fontNumber, int size) override;
  void SetColor(const Color& colour) override;
  void SetWidth(float width) override;
  // 1 or 2: ellipsis in the middle (path trimming); 3: ellipsis at the end;
  // anything else: no trimming.
  void SetTruncation(int mode) override;
  void SetAlignment(int mode) override;
  void SetWraps(bool wraps) override;
  float GetAscent() override;
  float GetDescent() override;
  float MeasureWidth() override;
  float MeasureHeight() override;
  float GetLineHeight() override;
  // Stores the size and rebuilds the font.
  void SetFontSize(int size);
  Color GetColor() override;
  void DrawAt(GdiPlusGraphics& graphics, const Point& at) override;
  // Vertically centred in the rectangle, which is widened to whole pixels
  // (x and y floored, width and height rounded up).
  void DrawInRect(GdiPlusGraphics& graphics, const Rect& rect) override;

  // The GDI description of the font as the graphics renders it; false
  // without a font or a graphics.
  bool GetLogFont(GdiPlusGraphics& graphics, LOGFONTW& description) const;

  // The face the font was built from after any fallback, its style and its
  // em size in points (for checks).
  UString GetFamilyName() const;
  int GetFontStyle() const;
  float GetFontEmSize() const;
  const UString& GetFaceName() const { return fFaceName; }
  // How many times the font was built (for checks).
  int GetFontBuilds() const { return fFontBuilds; }

 private:
  void RebuildFont();
  Gdiplus::Status Record(Gdiplus::Status status);

  UString fText;
  int fTrimming = 0;   // Gdiplus::StringTrimming
  int fAlignment = 0;  // Gdiplus::StringAlignment
  Color fColor{0, 0, 0, 1};
  bool fWraps = false;
  UString fFaceName;
  int fSize = -1;
  float fWrapWidth = 10000;
  float fAscent = 0;
  float fDescent = 0;
  float fLineHeight = 0;
  GpFont* fFont = nullptr;
  GpBitmap* fBitmap = nullptr;
  GdiPlusGraphics* fGraphics = nullptr;
  Gdiplus::Status fStatus = Gdiplus::Ok;
  int fFontBuilds = 0;
};

// Makes TextLayout::Create answer TextLayoutWin layouts, so that drawing
// contexts and views measure and draw text.
void InstallTextLayouts();

}  // namespace Orvanta
