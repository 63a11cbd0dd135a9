#include "videoconsole/controls/ConsoleText.h"

#include <cstdio>
#include <memory>
#include <string>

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

UString ReplaceFirst(const UString& text, const UString& pattern, const UString& replacement) {
  UString out = text;
  const int at = pattern.IsEmpty() ? -1 : out.Find(pattern);
  if (at < 0) return out;
  out.erase(static_cast<size_t>(at), pattern.Length());
  out.insert(static_cast<size_t>(at), replacement);
  return out;
}

UString ReplaceAll(const UString& text, const UString& pattern, const UString& replacement) {
  UString out = text;
  if (pattern.IsEmpty()) return out;
  size_t from = 0;
  for (int at; (at = out.Find(pattern, from)) >= 0;) {
    out.erase(static_cast<size_t>(at), pattern.Length());
    out.insert(static_cast<size_t>(at), replacement);
    from = static_cast<size_t>(at) + replacement.Length();
  }
  return out;
}

UString FormatFirmwareVersion(uint32_t version, uint32_t year, uint32_t month, uint32_t day) {
  std::string text = std::to_string((version >> 20) & 0xF) + "." + std::to_string((version >> 16) & 0xF);
  if (const uint32_t revision = (version >> 12) & 0xF) text += std::to_string(revision);
  static const char* const kStages[4] = {"", "d", "a", "b"};
  text += kStages[(version >> 9) & 3];
  if (const uint32_t build = version & 0xFF) {
    text += std::to_string(build);
    if (year && month && day) {
      char date[48];
      std::snprintf(date, sizeof date, " (%u/%02u/%02u)", year, month, day);
      text += date;
    }
  }
  return UString(text.c_str(), 0);
}

}  // namespace Orvanta
