#include "video/codec/Compressor.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "video/codec/ChannelCompressor.h"
#include "video/codec/CodecTable.h"
#include "video/codec/CompressorConversion.h"
#include "video/codec/PixelConversion.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class Compressor::Impl {
 public:
  Impl() : fFormat(std::make_unique<VideoFormat>(std::make_unique<UnknownVideoFormat>())) {}
  virtual ~Impl() = default;

  std::unique_ptr<ChannelCompressor> fCodec;
  std::unique_ptr<VideoFormat> fFormat;
  uint32_t fFlags = 0;
  uint32_t fWidth = 0;
  uint32_t fHeight = 0;
};

Compressor::Compressor() : fImpl(new Impl) {}

Compressor::~Compressor() { delete fImpl; }

void Compressor::SetFormat(const VideoFormat& format, uint32_t flags) {
  Impl& impl = *fImpl;
  impl.fFlags = flags;
  *impl.fFormat = format;
  impl.fWidth = static_cast<uint32_t>(format.Width() > 0 ? format.Width() : 0);
  impl.fHeight = static_cast<uint32_t>(format.Height() > 0 ? format.Height() : 0);
  impl.fCodec.reset();
  const DVCodecType type =
      CodecTypeOfFourCC(static_cast<uint32_t>(format.QTFormat()), static_cast<int>(format.Height()));
  if (DVFormats::IsValid(type))
    impl.fCodec.reset(new (std::nothrow) ChannelCompressor(CompressorSourceKind(flags), type));
}

void Compressor::SetDimensions(uint32_t width, uint32_t height) {
  fImpl->fWidth = width;
  fImpl->fHeight = height;
}

void Compressor::CompressFrame(uint8_t* destination, const uint8_t* source, int32_t rowBytes) {
  Impl& impl = *fImpl;
  if (!source || !destination || rowBytes == 0) return;
  const int height = static_cast<int>(impl.fHeight);
  int32_t step = rowBytes;
  if (impl.fFlags & kBottomUp) {
    // No stored rows: no last row to start from.
    if (height <= 0) return;
    source += static_cast<ptrdiff_t>(height - 1) * rowBytes;
    step = -rowBytes;
  }
  const VideoFormat& format = *impl.fFormat;
  const uint32_t code = static_cast<uint32_t>(format.QTFormat());
  const int hd = HDFlagForHeight(static_cast<int>(format.Height()));
  if (code == kFourCC2vuy) {
    ConvertArgbTo2vuy(hd, source, step, destination, static_cast<int>(impl.fWidth), height);
  } else if (code == kFourCCV210) {
    ConvertArgbToV210(hd, source, step, destination, static_cast<int>(impl.fWidth), height);
  } else if (format.IsValid() && impl.fCodec) {
    const int lines = kDVPictureSizes[CodecTypeOfFourCC(code, static_cast<int>(format.Height()))].lines;
    if ((impl.fFlags & kBottomUp) && height < lines) {
      // Upwards from the last stored row the encoder would read before the
      // client's buffer: the stored rows are taken in order and the last
      // one repeated down to the codec's picture height.
      const size_t rowSize = static_cast<size_t>(std::abs(static_cast<long>(rowBytes)));
      std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[rowSize * static_cast<size_t>(lines)]);
      if (!scratch) return;
      for (int r = 0; r < lines; ++r)
        std::memcpy(scratch.get() + static_cast<size_t>(r) * rowSize,
                    source + static_cast<ptrdiff_t>(r < height ? r : height - 1) * step, rowSize);
      impl.fCodec->EncodeFrame(CompressorToleranceSearch(impl.fFlags), scratch.get(), static_cast<int32_t>(rowSize),
                               destination, format.BytesPerFrame());
      return;
    }
    impl.fCodec->EncodeFrame(CompressorToleranceSearch(impl.fFlags), source, step, destination,
                             format.BytesPerFrame());
  }
}

}  // namespace Orvanta
