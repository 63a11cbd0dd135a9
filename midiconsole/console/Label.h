// A line of text on a page: its colour (black unless set), font 3 at its
// size (12 unless set) and its alignment (0 and 1 left, 2 centred, 3
// right), vertically centred in its frame. It takes no mouse.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/SkinDrawing.h"

namespace Orvanta {

class Label : public View {
 public:
  // Places the label in the parent at the frame's origin in the frame's
  // size; a negative width or height is normalised first.
  void Setup(View& parent, const UString& text, int alignment, const Rect& frame);
  void SetText(const UString& text);
  const UString& GetText() const { return fText; }
  void SetColor(const Color& colour);
  void SetFontSize(int size);
  int GetAlignment() const { return fAlignment; }

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;

 private:
  Color fColour = kSkinBlack;
  UString fText;
  int fAlignment = 0;
  int fFontSize = 12;
};

}  // namespace Orvanta
