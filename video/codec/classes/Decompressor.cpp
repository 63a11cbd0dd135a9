#include "video/codec/Decompressor.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "video/codec/ChannelDecompressor.h"
#include "video/codec/CodecTable.h"
#include "video/codec/PixelConversion.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class Decompressor::Impl {
 public:
  Impl() : fFormat(std::make_unique<VideoFormat>(std::make_unique<UnknownVideoFormat>())) {}
  virtual ~Impl() = default;

  std::unique_ptr<ChannelDecompressor> fCodec;
  std::unique_ptr<VideoFormat> fFormat;
  uint32_t fFlags = 0;
  uint32_t fWidth = 0;
  uint32_t fHeight = 0;
};

namespace {

// Line doubling: each of `pairs` produced rows, `step` apart from `first`,
// copied into the row one pitch further.
void DoubleLines(uint8_t* first, int32_t pitch, int32_t step, size_t rowBytes, int pairs) {
  uint8_t* row = first;
  for (int i = 0; i < pairs; ++i, row += step) std::memcpy(row + pitch, row, rowBytes);
}

}  // namespace

Decompressor::Decompressor() : fImpl(new Impl) {}

Decompressor::~Decompressor() { delete fImpl; }

void Decompressor::SetFormat(const VideoFormat& format, uint32_t flags) {
  Impl& impl = *fImpl;
  if (impl.fFormat->IsValid() && *impl.fFormat == format && impl.fFlags == flags) return;
  *impl.fFormat = format;
  impl.fFlags = flags;
  impl.fWidth = static_cast<uint32_t>(format.Width() > 0 ? format.Width() : 0);
  impl.fHeight = static_cast<uint32_t>(format.Height() > 0 ? format.Height() : 0);
  impl.fCodec.reset();
  const DVCodecType type =
      CodecTypeOfFourCC(static_cast<uint32_t>(format.QTFormat()), static_cast<int>(format.Height()));
  if (DVFormats::IsValid(type))
    impl.fCodec.reset(new (std::nothrow) ChannelDecompressor(type, DecoderOutputMode(flags)));
}

void Decompressor::SetDimensions(uint32_t width, uint32_t height) {
  fImpl->fWidth = width;
  fImpl->fHeight = height;
}

void Decompressor::DecompressFrame(uint8_t* destination, int32_t rowBytes, const uint8_t* source) {
  Impl& impl = *fImpl;
  if (!impl.fFormat->IsValid() || !destination || !source) return;
  const bool bottomUp = (impl.fFlags & kBottomUp) != 0;
  const bool singleField = (impl.fFlags & kSingleFieldDoubled) != 0;
  const int storedHeight = static_cast<int>(impl.fHeight);
  // A bottom-up picture without rows has no first row to start from.
  if (bottomUp && storedHeight <= 0) return;
  const size_t rowSize = static_cast<size_t>(std::abs(static_cast<long>(rowBytes)));
  uint8_t* start = destination;
  int32_t pitch = rowBytes;
  if (bottomUp) {
    start = destination + static_cast<ptrdiff_t>(storedHeight - 1) * rowBytes;
    pitch = -rowBytes;
  }
  const int32_t step = singleField ? 2 * pitch : pitch;
  const VideoFormat& format = *impl.fFormat;
  const uint32_t code = static_cast<uint32_t>(format.QTFormat());
  const int hd = HDFlagForHeight(static_cast<int>(format.Height()));

  if (code == kFourCC2vuy || code == kFourCCV210) {
    const int rows = singleField ? storedHeight / 2 : storedHeight;
    if (code == kFourCC2vuy)
      ConvertYuv2ToArgb(hd, source, start, step, static_cast<int>(impl.fWidth), rows, singleField ? 1 : 0);
    else
      ConvertV210ToArgb(hd, source, start, step, static_cast<int>(impl.fWidth), rows, singleField ? 1 : 0);
    // Only the rows converted are doubled.
    if (singleField) DoubleLines(start, pitch, step, rowSize, rows);
    return;
  }
  if (!impl.fCodec) return;
  // The decoder always writes its type's whole picture (every second row
  // in one field).
  const int lines = kDVPictureSizes[impl.fCodec->Type()].lines;
  const int pairs = lines / 2;
  if (bottomUp && storedHeight < lines) {
    // Upwards from the last stored row, the picture would run out of the
    // buffer: it is made aside and only the stored rows are kept.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[rowSize * static_cast<size_t>(lines)]);
    if (!scratch) return;
    const int32_t scratchPitch = static_cast<int32_t>(rowSize);
    const int32_t scratchStep = singleField ? 2 * scratchPitch : scratchPitch;
    impl.fCodec->DecodeFrame(source, format.BytesPerFrame(), scratch.get(), scratchStep, singleField ? 1 : 0);
    if (singleField) DoubleLines(scratch.get(), scratchPitch, scratchStep, rowSize, pairs);
    for (int r = 0; r < storedHeight; ++r)
      std::memcpy(start + static_cast<ptrdiff_t>(r) * pitch, scratch.get() + static_cast<size_t>(r) * rowSize, rowSize);
    return;
  }
  impl.fCodec->DecodeFrame(source, format.BytesPerFrame(), start, step, singleField ? 1 : 0);
  if (singleField) DoubleLines(start, pitch, step, rowSize, pairs);
}

}  // namespace Orvanta
