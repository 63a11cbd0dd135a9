// What a view draws with: a GDI+ graphics target (the view's back buffer,
// attached only while the framework paints), a save stack, a global alpha,
// the current text colour and a text layout for strings. Drawing without a
// target prints "Attempt to draw outside of Draw event" and throws the
// framework's generic error (-50); the text operations do nothing instead.
#pragma once

#include <cstdint>

#include "framework/app/Noncopyable.h"
#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"

namespace Orvanta {

class Path;
class PngImage;
class TextLayout;
struct GdiPlusGraphics;

class DrawingContext : Noncopyable {
 public:
  DrawingContext();
  virtual ~DrawingContext();

  void SetFont(int fontNumber, int size, const Color& colour);
  void DrawText(const UString& text, int alignment, const Rect& rect);
  void DrawTextLayout(TextLayout* layout, const Point& at);
  void DrawTextLayoutInRect(TextLayout* layout, const Rect& rect);
  void DrawImage(PngImage& image, const Point& at);
  void DrawImageInRect(PngImage& image, const Rect& rect);
  // One row of tiles along the rectangle's top edge, each in the image's own
  // size, from the left edge on while the next tile's left edge still lies
  // in the rectangle (its right edge included), clipped to the rectangle.
  // An image without width draws nothing.
  void DrawTiledImage(PngImage& image, const Rect& rect);
  void FillRect(const Rect& rect, const Color& colour);
  void FrameRect(const Rect& rect, const Color& colour, float width);
  void FillPath(const Path& path, const Color& colour);
  void StrokePath(const Path& path, const Color& colour, float width);
  void ClipToRect(const Rect& rect);
  void ClipToPath(const Path& path);
  void SaveState();
  // Without a matching SaveState nothing is popped or restored.
  void RestoreState();
  void SetAlpha(float alpha);
  float GetAlpha() const;

  // The context's own text layout (null when no layout factory is installed).
  TextLayout* GetTextLayout() const;
  // The graphics drawn on, or null outside painting.
  GdiPlusGraphics* GetTarget() const;
  // Attaches (or with null detaches) the target; the alpha becomes `alpha`.
  void SetTarget(GdiPlusGraphics* target, float alpha);

  // The 32-bit ARGB value of a colour at the context's alpha: each channel
  // truncated from channel x 255 (alpha: a x alpha x 255), clamped to 0..255.
  uint32_t ConvertColor(const Color& colour) const;

  // SaveState at construction, RestoreState at destruction.
  class WithSavedState {
   public:
    explicit WithSavedState(DrawingContext& context);
    virtual ~WithSavedState();
    WithSavedState(const WithSavedState&) = delete;
    WithSavedState& operator=(const WithSavedState&) = delete;

   private:
    DrawingContext& fContext;
  };

  // Saves the state, then moves the origin to (dx, dy) and turns y upwards.
  class WithInvertedContext {
   public:
    WithInvertedContext(DrawingContext& context, float dx, float dy);
    virtual ~WithInvertedContext();
    WithInvertedContext(const WithInvertedContext&) = delete;
    WithInvertedContext& operator=(const WithInvertedContext&) = delete;

   private:
    DrawingContext& fContext;
  };

  class DrawingContextData;

 private:
  // The target, or the message and -50 when there is none.
  GdiPlusGraphics& Target();
  void DrawImageIn(PngImage& image, const Rect& rect);

  DrawingContextData* fData;
};

}  // namespace Orvanta
