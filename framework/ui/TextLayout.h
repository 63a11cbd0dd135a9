// The interface through which views measure and draw one string in one
// font. The text area of the framework implements it (its GDI+ layout) and
// installs the factory with SetTextLayoutFactory; until a factory is
// installed, drawing contexts have no layout and their text operations draw
// and measure nothing.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"

namespace Orvanta {

struct GdiPlusGraphics;

class TextLayout {
 public:
  virtual ~TextLayout() = default;
  virtual void SetText(const UString& text) = 0;
  virtual UString GetText() = 0;
  virtual void SetFont(int fontNumber, int size) = 0;
  virtual void SetColor(const Color& colour) = 0;
  virtual void SetWidth(float width) = 0;
  virtual void SetTruncation(int mode) = 0;
  // 2 centre, 3 right, anything else left.
  virtual void SetAlignment(int mode) = 0;
  virtual void SetWraps(bool wraps) = 0;
  virtual float GetAscent() = 0;
  virtual float GetDescent() = 0;
  virtual float MeasureWidth() = 0;
  virtual float MeasureHeight() = 0;
  virtual float GetLineHeight() = 0;

  // What drawing contexts need beyond measuring: the colour, and drawing
  // onto a graphics (its target) at a point or into a rectangle.
  virtual Color GetColor() = 0;
  virtual void DrawAt(GdiPlusGraphics& graphics, const Point& at) = 0;
  virtual void DrawInRect(GdiPlusGraphics& graphics, const Rect& rect) = 0;

  // A new layout from the installed factory (the caller owns it), or null
  // when none is installed.
  static TextLayout* Create();
};

using TextLayoutFactory = TextLayout* (*)();
// Installs (or with null removes) the factory of TextLayout::Create.
void SetTextLayoutFactory(TextLayoutFactory factory);

}  // namespace Orvanta
