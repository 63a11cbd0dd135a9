// One registered bitmap: a resource picture, optionally given per-pixel
// alpha by a mask picture, held as a 32-bit DIB section made on first draw.
#pragma once

#include <cstdint>

#include "consoles/smpte-console/Coordinates.h"
#include "platform/ui/gdi_bitmaps.h"

namespace smpte_console {

class AlphaBitmap {
 public:
  // Loads "msimg32.dll" and its "AlphaBlend"; DrawingError without them.
  AlphaBitmap(WORD bitmapId, WORD maskId);
  ~AlphaBitmap();
  AlphaBitmap(const AlphaBitmap&) = delete;
  AlphaBitmap& operator=(const AlphaBitmap&) = delete;

  // Mask id x 65536 + bitmap id.
  uint32_t Key() const { return fKey; }
  WORD BitmapId() const { return fBitmapId; }
  WORD MaskId() const { return fMaskId; }

  // Makes the picture (and applies the mask) with the drawing context;
  // DrawingError when a resource cannot be loaded.
  void Load(HDC dc);
  bool IsLoaded() const { return fPicture != nullptr; }
  // Alpha = the mask's red byte and colour x alpha / 255, only when both
  // pictures have the same size.
  void ApplyMask(const AlphaBitmap& mask);
  // With a mask blended over the target, without copied.
  void Draw(HDC dc, Point point);
  void DrawPart(HDC dc, Point origin, Point topLeft, Point bottomRight);

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  // The DIB section's pixels (0xAARRGGBB, top row first); null before Load.
  uint32_t* Pixels() const { return fPixels; }

 private:
  WORD fBitmapId;
  WORD fMaskId;
  uint32_t fKey;
  HBITMAP fPicture = nullptr;
  int fWidth = 0;
  int fHeight = 0;
  uint32_t* fPixels = nullptr;
  BLENDFUNCTION fBlend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  HMODULE fLibrary = nullptr;
  BOOL (*fAlphaBlend)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION) = nullptr;
};

}  // namespace smpte_console
