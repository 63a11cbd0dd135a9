#include "framework/ui/DrawingContext.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "framework/app/FrameworkError.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/ImageDrawing.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/TextLayout.h"
#include "platform/ui/qt/gdiplus_flat.h"

namespace Orvanta {

class DrawingContext::DrawingContextData {
 public:
  GdiPlusGraphics* target = nullptr;
  std::vector<std::pair<Gdiplus::GraphicsState, float>> saved;
  std::unique_ptr<TextLayout> layout;
  Color colour{0, 0, 0, 1};
  float alpha = 1.0f;
};

Gdiplus::Status DrawImageWithAlpha(GpGraphics* graphics, GpImage* image, const Rect& destination, float alpha) {
  if (alpha < 1.0f) {
    UINT width = 0;
    UINT height = 0;
    if (image) {
      GdipGetImageWidth(image, &width);
      GdipGetImageHeight(image, &height);
    }
    GpImageAttributes* attributes = nullptr;
    Gdiplus::Status status = GdipCreateImageAttributes(&attributes);
    if (status != Gdiplus::Ok) return status;
    Gdiplus::ColorMatrix matrix{};
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1.0f;
    matrix.m[3][3] = alpha;
    status = GdipSetImageAttributesColorMatrix(attributes, Gdiplus::ColorAdjustTypeBitmap, TRUE, &matrix, nullptr,
                                               Gdiplus::ColorMatrixFlagsDefault);
    Gdiplus::Status drawn = GdipDrawImageRectRect(
        graphics, image, destination.x, destination.y, destination.width, destination.height, 0, 0,
        static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height), Gdiplus::UnitPixel, attributes,
        nullptr, nullptr);
    GdipDisposeImageAttributes(attributes);
    return status != Gdiplus::Ok ? status : drawn;
  }
  return GdipDrawImageRect(graphics, image, destination.x, destination.y, destination.width, destination.height);
}

DrawingContext::DrawingContext() : fData(new DrawingContextData) {
  fData->layout.reset(TextLayout::Create());
  if (TextLayout* layout = fData->layout.get()) {
    layout->SetWraps(false);
    layout->SetColor(Color{0, 0, 0, fData->alpha});
    layout->SetFont(0, 10);
  }
}

DrawingContext::~DrawingContext() { delete fData; }

GdiPlusGraphics& DrawingContext::Target() {
  if (!fData->target) {
    std::printf("Attempt to draw outside of Draw event\n");
    std::fflush(stdout);
    throw kFrameworkError;
  }
  return *fData->target;
}

uint32_t DrawingContext::ConvertColor(const Color& colour) const {
  // Channels outside 0..1 are held at the ends rather than wrapping round.
  auto channel = [](float value) {
    float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0u;
    if (scaled >= 255.0f) return 255u;
    return static_cast<uint32_t>(scaled);
  };
  return channel(colour.a * fData->alpha) << 24 | channel(colour.r) << 16 | channel(colour.g) << 8 |
         channel(colour.b);
}

void DrawingContext::SetFont(int fontNumber, int size, const Color& colour) {
  fData->colour = colour;
  if (TextLayout* layout = fData->layout.get()) {
    layout->SetColor(Color{colour.r, colour.g, colour.b, colour.a * fData->alpha});
    layout->SetFont(fontNumber, size);
  }
}

void DrawingContext::DrawText(const UString& text, int alignment, const Rect& rect) {
  if (!(rect.width > 0) || !(rect.height > 0)) return;
  TextLayout* layout = fData->layout.get();
  if (!layout) return;
  layout->SetAlignment(alignment);
  layout->SetText(text);
  if (fData->target) layout->DrawInRect(*fData->target, rect);
}

void DrawingContext::DrawTextLayout(TextLayout* layout, const Point& at) {
  if (!layout || !fData->target) return;
  if (layout != fData->layout.get() && fData->alpha < 1.0f) {
    Color c = layout->GetColor();
    layout->SetColor(Color{c.r, c.g, c.b, c.a * fData->alpha});
    layout->DrawAt(*fData->target, at);
    layout->SetColor(c);
  } else {
    layout->DrawAt(*fData->target, at);
  }
}

void DrawingContext::DrawTextLayoutInRect(TextLayout* layout, const Rect& rect) {
  if (!layout || !fData->target) return;
  if (layout != fData->layout.get() && fData->alpha < 1.0f) {
    Color c = layout->GetColor();
    layout->SetColor(Color{c.r, c.g, c.b, c.a * fData->alpha});
    layout->DrawInRect(*fData->target, rect);
    layout->SetColor(c);
  } else {
    layout->DrawInRect(*fData->target, rect);
  }
}

void DrawingContext::DrawImageIn(PngImage& image, const Rect& rect) {
  GdiPlusGraphics& target = Target();
  auto* win = dynamic_cast<PngImageWin*>(&image);
  GpImage* handle = win ? win->GetHandle() : nullptr;
  target.Record(DrawImageWithAlpha(target.handle, handle, rect, fData->alpha));
}

void DrawingContext::DrawImage(PngImage& image, const Point& at) {
  DrawImageIn(image, Rect{at.x, at.y, image.GetWidth(), image.GetHeight()});
}

void DrawingContext::DrawImageInRect(PngImage& image, const Rect& rect) { DrawImageIn(image, rect.Normalized()); }

void DrawingContext::DrawTiledImage(PngImage& image, const Rect& rect) {
  Target();
  const float width = image.GetWidth();
  const float height = image.GetHeight();
  const Rect& r = rect;
  // A tile without width would never move the drawing point on; a
  // rectangle without positive width and height holds no point.
  if (!(width > 0) || !(height > 0) || !(r.width > 0) || !(r.height > 0)) return;
  WithSavedState saved(*this);
  ClipToRect(r);
  const float right = r.x + r.width;
  for (float x = r.x; x <= right; x += width) DrawImageIn(image, Rect{x, r.y, width, height});
}

void DrawingContext::FillRect(const Rect& rect, const Color& colour) {
  GdiPlusGraphics& target = Target();
  Rect r = rect.Normalized();
  GpSolidFill* brush = nullptr;
  if (!target.Record(GdipCreateSolidFill(ConvertColor(colour), &brush))) return;
  target.Record(GdipFillRectangle(target.handle, reinterpret_cast<GpBrush*>(brush), r.x, r.y, r.width, r.height));
  GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
}

void DrawingContext::FrameRect(const Rect& rect, const Color& colour, float width) {
  GdiPlusGraphics& target = Target();
  Rect r = rect.Normalized();
  GpPen* pen = nullptr;
  if (!target.Record(GdipCreatePen1(ConvertColor(colour), width, Gdiplus::UnitWorld, &pen))) return;
  target.Record(GdipDrawRectangle(target.handle, pen, r.x, r.y, r.width, r.height));
  GdipDeletePen(pen);
}

void DrawingContext::FillPath(const Path& path, const Color& colour) {
  GdiPlusGraphics& target = Target();
  GpSolidFill* brush = nullptr;
  if (!target.Record(GdipCreateSolidFill(ConvertColor(colour), &brush))) return;
  target.Record(GdipFillPath(target.handle, reinterpret_cast<GpBrush*>(brush), path.GetHandle()));
  GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
}

void DrawingContext::StrokePath(const Path& path, const Color& colour, float width) {
  GdiPlusGraphics& target = Target();
  GpPen* pen = nullptr;
  if (!target.Record(GdipCreatePen1(ConvertColor(colour), width, Gdiplus::UnitWorld, &pen))) return;
  target.Record(GdipDrawPath(target.handle, pen, path.GetHandle()));
  GdipDeletePen(pen);
}

void DrawingContext::ClipToRect(const Rect& rect) {
  GdiPlusGraphics& target = Target();
  Rect r = rect.Normalized();
  target.Record(GdipSetClipRect(target.handle, r.x, r.y, r.width, r.height, Gdiplus::CombineModeIntersect));
}

void DrawingContext::ClipToPath(const Path& path) {
  GdiPlusGraphics& target = Target();
  target.Record(GdipSetClipPath(target.handle, path.GetHandle(), Gdiplus::CombineModeIntersect));
}

void DrawingContext::SaveState() {
  GdiPlusGraphics& target = Target();
  Gdiplus::GraphicsState state = 0;
  target.Record(GdipSaveGraphics(target.handle, &state));
  fData->saved.emplace_back(state, fData->alpha);
}

void DrawingContext::RestoreState() {
  GdiPlusGraphics& target = Target();
  if (fData->saved.empty()) return;
  auto [state, alpha] = fData->saved.back();
  fData->saved.pop_back();
  target.Record(GdipRestoreGraphics(target.handle, state));
  if (alpha != fData->alpha) {
    fData->alpha = alpha;
    if (TextLayout* layout = fData->layout.get()) layout->SetColor(fData->colour);
  }
}

void DrawingContext::SetAlpha(float alpha) {
  if (alpha == fData->alpha) return;
  fData->alpha = alpha;
  if (TextLayout* layout = fData->layout.get()) layout->SetColor(fData->colour);
}

float DrawingContext::GetAlpha() const { return fData->alpha; }
TextLayout* DrawingContext::GetTextLayout() const { return fData->layout.get(); }
GdiPlusGraphics* DrawingContext::GetTarget() const { return fData->target; }

void DrawingContext::SetTarget(GdiPlusGraphics* target, float alpha) {
  fData->target = target;
  fData->alpha = alpha;
  fData->saved.clear();
}

DrawingContext::WithSavedState::WithSavedState(DrawingContext& context) : fContext(context) { fContext.SaveState(); }
DrawingContext::WithSavedState::~WithSavedState() { fContext.RestoreState(); }

DrawingContext::WithInvertedContext::WithInvertedContext(DrawingContext& context, float dx, float dy)
    : fContext(context) {
  fContext.SaveState();
  GdiPlusGraphics& target = fContext.Target();
  target.Record(GdipTranslateWorldTransform(target.handle, dx, dy, Gdiplus::MatrixOrderPrepend));
  target.Record(GdipScaleWorldTransform(target.handle, 1, -1, Gdiplus::MatrixOrderPrepend));
}

DrawingContext::WithInvertedContext::~WithInvertedContext() { fContext.RestoreState(); }

}  // namespace Orvanta
