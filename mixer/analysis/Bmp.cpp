#include "mixer/analysis/Bmp.h"

#include <cstring>

#include "framework/app/AutoVMBuffer.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/Geometry.h"
#include "platform/ui/qt/gdiplus_flat.h"

namespace analysis {

namespace {

Gdiplus::PixelFormat FormatOf(int32_t premultiplied) {
  return premultiplied ? Gdiplus::PixelFormat32bppPARGB : Gdiplus::PixelFormat32bppARGB;
}

uint8_t ChannelByte(float channel) {
  const float v = channel * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// A negative extent moves the origin by that amount; the size passes as is.
Orvanta::Rect Origin(const Orvanta::Rect& r) {
  Orvanta::Rect out = r;
  if (out.width < 0) out.x += out.width;
  if (out.height < 0) out.y += out.height;
  return out;
}

}  // namespace

Bmp::Bmp(int32_t w, int32_t h, int32_t pre) : width(w), height(h), premultiplied(pre) {
  if (w <= 0 || h <= 0) return;
  pixels = std::make_unique<Orvanta::AutoVMBuffer>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (!pixels->Get()) {
    pixels.reset();
    return;
  }
  if (GdipCreateBitmapFromScan0(w, h, w * 4, FormatOf(pre), Pixels(), &bitmap) != Gdiplus::Ok) bitmap = nullptr;
}

Bmp::~Bmp() {
  if (bitmap) GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap));
  pixels.reset();
}

uint8_t* Bmp::Pixels() const { return pixels ? static_cast<uint8_t*>(pixels->Get()) : nullptr; }

void Bmp::SetPixel(uint32_t x, uint32_t y, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  if (!pixels || x >= static_cast<uint32_t>(width) || y >= static_cast<uint32_t>(height)) return;
  uint8_t* p = Pixels() + (static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)) * 4;
  if (p[3] >= alpha) return;
  p[0] = blue;
  p[1] = green;
  p[2] = red;
  p[3] = alpha;
}

void Bmp::Fill(const Orvanta::Color& colour) {
  if (!pixels || width <= 0 || height <= 0) return;
  const uint8_t value[4] = {ChannelByte(colour.b), ChannelByte(colour.g), ChannelByte(colour.r),
                            ChannelByte(colour.a)};
  uint8_t* p = Pixels();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, value, 4);
}

void Bmp::Draw(Orvanta::DrawingContext& context, const Orvanta::Rect& source, const Orvanta::Rect& destination) {
  Orvanta::GdiPlusGraphics* target = context.GetTarget();
  if (!target) return;
  // This platform's bitmaps keep their own copy of the pixels: take the
  // current buffer before drawing, so what the plots wrote is what is drawn.
  if (pixels) {
    GpBitmap* fresh = nullptr;
    if (GdipCreateBitmapFromScan0(width, height, width * 4, FormatOf(premultiplied), Pixels(), &fresh) ==
        Gdiplus::Ok) {
      if (bitmap) GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap));
      bitmap = fresh;
    }
  }
  const Orvanta::Rect s = Origin(source);
  const Orvanta::Rect d = Origin(destination);
  GpImageAttributes* attributes = nullptr;
  const float alpha = context.GetAlpha();
  if (alpha < 1.0f && GdipCreateImageAttributes(&attributes) == Gdiplus::Ok) {
    Gdiplus::ColorMatrix matrix{};
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1.0f;
    matrix.m[3][3] = alpha;
    GdipSetImageAttributesColorMatrix(attributes, Gdiplus::ColorAdjustTypeBitmap, TRUE, &matrix, nullptr,
                                      Gdiplus::ColorMatrixFlagsDefault);
  }
  const Gdiplus::Status status =
      GdipDrawImageRectRect(target->handle, reinterpret_cast<GpImage*>(bitmap), d.x, d.y, destination.width,
                            destination.height, s.x, s.y, source.width, source.height, Gdiplus::UnitPixel,
                            attributes, nullptr, nullptr);
  if (attributes) GdipDisposeImageAttributes(attributes);
  target->Record(status);
}

}  // namespace analysis
