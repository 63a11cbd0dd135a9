#include "videoconsole/controls/ConsoleText.h"

#include <memory>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/TextLayout.h"

namespace Orvanta {

float MeasureConsoleText(const UString& text, int fontNumber, int size) {
  std::unique_ptr<TextLayout> layout(TextLayout::Create());
  if (!layout) return 0;
  layout->SetFont(fontNumber, size);
  layout->SetText(text);
  return layout->MeasureWidth();
}

float ImageWidth(PngImageWin* image) { return image ? image->GetWidth() : 0; }
float ImageHeight(PngImageWin* image) { return image ? image->GetHeight() : 0; }

void DrawConsoleImage(DrawingContext& context, PngImageWin* image, const Point& at) {
  if (image && image->GetHandle()) context.DrawImage(*image, at);
}

void DrawConsoleImageInRect(DrawingContext& context, PngImageWin* image, const Rect& rect) {
  if (image && image->GetHandle() && rect.width > 0 && rect.height > 0) context.DrawImageInRect(*image, rect);
}

}  // namespace Orvanta
