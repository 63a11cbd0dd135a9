#include "video/codec/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "framework/app/AutoVMBuffer.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/Geometry.h"
#include "platform/ui/qt/gdiplus_classes.h"
#include "video/codec/ChannelDecompressor.h"
#include "video/codec/CodecTable.h"
#include "video/codec/PixelConversion.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class Renderer::Impl {
 public:
  Impl() : fFormat(std::make_unique<VideoFormat>(std::make_unique<UnknownVideoFormat>())) {}
  // The bitmap goes before the pixels it draws from.
  virtual ~Impl() {
    fCodec.reset();
    fBitmap.reset();
    fPixels.reset();
    fFormat.reset();
  }

  std::unique_ptr<ChannelDecompressor> fCodec;
  std::unique_ptr<AutoVMBuffer> fPixels;
  std::unique_ptr<VideoFormat> fFormat;
  std::unique_ptr<Gdiplus::Bitmap> fBitmap;
};

namespace {

// A rectangle's edge as the drawing call takes it: the left (top) edge is
// x (y), or x + width when the width is negative; the extent as it stands.
struct Span {
  int start;
  int extent;
};

Span EdgeOf(float origin, float extent) {
  const int e = static_cast<int>(extent);
  const int o = static_cast<int>(origin);
  return {e < 0 ? o + e : o, e};
}

// Clamps the source span to [0, limit] and moves the destination span's
// edges with it, so that what stays visible is drawn where it would have
// been: source coordinate s lands at d.start + (s - s.start) * d.extent /
// s.extent.
bool ClampSpan(Span& source, Span& destination, int limit) {
  if (source.extent == 0) return false;
  const long first = source.start, last = static_cast<long>(source.start) + source.extent;
  const long firstClamped = std::clamp<long>(first, 0, limit), lastClamped = std::clamp<long>(last, 0, limit);
  if (firstClamped == lastClamped) return false;
  if (firstClamped == first && lastClamped == last) return true;
  auto map = [&](long s) {
    return destination.start + static_cast<long>(std::lround(static_cast<double>(s - first) * destination.extent /
                                                             source.extent));
  };
  const long d0 = map(firstClamped), d1 = map(lastClamped);
  source = {static_cast<int>(firstClamped), static_cast<int>(lastClamped - firstClamped)};
  destination = {static_cast<int>(d0), static_cast<int>(d1 - d0)};
  return true;
}

}  // namespace

Renderer::Renderer() : fImpl(new Impl) {}

Renderer::~Renderer() { delete fImpl; }

void Renderer::SetMode(Mode mode) { fMode = mode; }

void Renderer::SetCompressionFormat(const VideoFormat& format) {
  Impl& impl = *fImpl;
  if (impl.fFormat->IsValid() && *impl.fFormat == format && impl.fPixels) return;
  impl.fCodec.reset();
  impl.fBitmap.reset();
  impl.fPixels.reset();
  *impl.fFormat = format;
  const long width = format.Width(), height = format.Height();
  if (width <= 0 || height <= 0) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  auto pixels = std::make_unique<AutoVMBuffer>(bytes);
  if (!pixels->Get()) return;
  // Transparent black until the first frame, never what the heap held.
  std::memset(pixels->Get(), 0, bytes);
  impl.fPixels = std::move(pixels);
  impl.fBitmap = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height),
                                                   static_cast<INT>(width * 4), Gdiplus::PixelFormat32bppPARGB,
                                                   static_cast<BYTE*>(impl.fPixels->Get()));
  const DVCodecType type = CodecTypeOfFourCC(static_cast<uint32_t>(format.QTFormat()), static_cast<int>(height));
  if (DVFormats::IsValid(type)) impl.fCodec.reset(new (std::nothrow) ChannelDecompressor(type, kDecodeArgb));
}

void Renderer::Draw(DrawingContext& context, const Rect& destination, const Rect& source, const uint8_t* frame) {
  Impl& impl = *fImpl;
  if (!frame || !impl.fFormat->IsValid()) return;
  if (!impl.fPixels || !impl.fPixels->Get() || !impl.fBitmap) return;
  const VideoFormat& format = *impl.fFormat;
  const int width = static_cast<int>(format.Width()), height = static_cast<int>(format.Height());
  const int32_t pitch = width * 4;
  uint8_t* pixels = static_cast<uint8_t*>(impl.fPixels->Get());

  const bool singleField = fMode == FieldAlways || (fMode == FieldIfReduced && source.height > destination.height);

  // The converted part is the source rectangle's size from the frame's
  // first pixel, never more than the bitmap holds.
  const int columns = std::clamp(static_cast<int>(source.width), 0, width);
  int rows = std::clamp(static_cast<int>(source.height), 0, height);
  if (singleField) rows /= 2;
  const uint32_t code = static_cast<uint32_t>(format.QTFormat());
  const int hd = HDFlagForHeight(height);
  if (code == kFourCC2vuy || code == kFourCCV210) {
    // Frame lines are the format's, whatever part of them is converted.
    const size_t line = code == kFourCC2vuy ? static_cast<size_t>(width) * 2 : static_cast<size_t>((width + 47) / 48) * 128;
    const size_t advance = singleField ? 2 * line : line;
    for (int r = 0; r < rows && columns > 0; ++r) {
      const uint8_t* in = frame + static_cast<size_t>(r) * advance;
      uint8_t* out = pixels + static_cast<ptrdiff_t>(r) * pitch;
      if (code == kFourCC2vuy)
        ConvertYuv2ToArgb(hd, in, out, pitch, columns, 1, 0);
      else
        ConvertV210ToArgb(hd, in, out, pitch, columns, 1, 0);
    }
  } else if (impl.fCodec) {
    const DVCodecType type = impl.fCodec->Type();
    if (kDVPictureSizes[type].width <= width && kDVPictureSizes[type].lines <= height)
      impl.fCodec->DecodeFrame(frame, format.BytesPerFrame(), pixels, pitch, singleField ? 1 : 0);
  }

  GdiPlusGraphics* target = context.GetTarget();
  if (!target || !target->handle) return;
  Span dx = EdgeOf(destination.x, destination.width), dy = EdgeOf(destination.y, destination.height);
  Span sx = EdgeOf(source.x, source.width), sy = EdgeOf(source.y, source.height);
  // One field fills the bitmap's upper half: drawn at twice the height, it
  // covers the requested destination.
  if (singleField) dy.extent *= 2;
  if (!ClampSpan(sx, dx, width) || !ClampSpan(sy, dy, height)) return;
  Gdiplus::Graphics graphics(target->handle);
  target->Record(graphics.DrawImage(impl.fBitmap.get(), Gdiplus::Rect{dx.start, dy.start, dx.extent, dy.extent},
                                    sx.start, sy.start, sx.extent, sy.extent, Gdiplus::UnitPixel));
}

}  // namespace Orvanta
