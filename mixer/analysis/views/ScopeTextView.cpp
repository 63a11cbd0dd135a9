#include "mixer/analysis/views/ScopeTextView.h"

#include "framework/ui/Geometry.h"
#include "framework/ui/TextLayout.h"

ScopeTextView::ScopeTextView() {
  fFontNumber = 1;
  SetFontSize(10);
  if (GetLayout()) GetLayout()->SetColor(Orvanta::Color{0, 0, 0, 1});
  Invalidate();
}
