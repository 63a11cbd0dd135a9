// Helpers of the client classes' tests: a format of any code and size (for
// codes no device family has), pictures and DV frames made with our own
// encoder, and a 64-byte-aligned buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "video/codec/ChannelCompressor.h"
#include "video/codec/ChannelDecompressor.h"
#include "video/codec/DVFormats.h"
#include "video/lib/VideoFormat.h"

namespace classtest {

// A valid format of the given code, size and frame bytes.
class FixedFormat : public VideoFormatImpl {
 public:
  FixedFormat(unsigned long code, long width, long height, unsigned long bytes)
      : fCode(code), fWidth(width), fHeight(height), fBytes(bytes) {}
  std::unique_ptr<VideoFormatImpl> Copy() const override { return std::make_unique<FixedFormat>(*this); }
  std::unique_ptr<VideoFormatImpl> CopyHardwareFormat(const VideoConfigPtr&) const override { return Copy(); }
  bool IsValid() const override { return true; }
  unsigned long QTFormat() const override { return fCode; }
  bool IsNTSC() const override { return fHeight == 480 || fHeight == 486; }
  bool Equals(const VideoFormatImpl& other) const override {
    auto* o = dynamic_cast<const FixedFormat*>(&other);
    return o && o->fCode == fCode && o->fWidth == fWidth && o->fHeight == fHeight && o->fBytes == fBytes;
  }
  unsigned long BytesPerFrame() const override { return fBytes; }
  unsigned long GetMaxBytesPerFrame(unsigned long) const override { return fBytes; }
  long Width() const override { return fWidth; }
  long Height() const override { return fHeight; }
  UString Name() const override { return UString(u"test"); }
  bool IsBottomFieldFirst() const override { return false; }
  unsigned long GetNumPossibleFrameRates() const override { return 0; }
  double GetNthPossibleFrameRate(unsigned long) const override { return 0; }

 private:
  unsigned long fCode;
  long fWidth;
  long fHeight;
  unsigned long fBytes;
};

inline VideoFormat MakeFormat(unsigned long code, long width, long height, unsigned long bytes) {
  return VideoFormat(std::make_unique<FixedFormat>(code, width, height, bytes));
}

class Aligned {
 public:
  explicit Aligned(size_t size, uint8_t fill = 0)
      : fData(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64))), fSize(size) {
    std::fill(fData.get(), fData.get() + size, fill);
  }
  uint8_t* data() { return fData.get(); }
  const uint8_t* data() const { return fData.get(); }
  size_t size() const { return fSize; }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(fData.get(), fData.get() + fSize); }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> fData;
  size_t fSize;
};

// 32-bit pixels (blue, green, red, alpha 255) of `fn(x, y)` = 0xRRGGBB.
template <class Fn>
Aligned MakePicture(int width, int height, Fn&& fn) {
  Aligned picture(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = fn(x, y);
      uint8_t* p = picture.data() + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      p[3] = 255;
    }
  return picture;
}

// Colour bars: seven 75% bars over the width.
inline uint32_t Bars(int x, int width) {
  static const uint32_t kBars[7] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF};
  return kBars[x * 7 / width];
}

// A frame of `type` encoded from 32-bit pixels by our encoder.
inline Aligned EncodeArgb(DVCodecType type, const Aligned& picture, size_t frameBytes) {
  Aligned frame(frameBytes);
  ChannelCompressor compressor(kSourceArgb, type);
  compressor.EncodeFrame(1, picture.data(), kDVPictureSizes[type].width * 4, frame.data(), frameBytes);
  return frame;
}

// The whole picture of a frame in an output mode, rows `pitch` apart in a
// buffer filled with `fill`.
inline Aligned Decode(DVCodecType type, const Aligned& frame, int32_t mode, int32_t pitch, uint8_t fill = 0) {
  const int lines = kDVPictureSizes[type].lines;
  Aligned out(static_cast<size_t>(pitch) * lines, fill);
  ChannelDecompressor decompressor(type, mode);
  decompressor.DecodeFrame(frame.data(), frame.size(), out.data(), pitch, 0);
  return out;
}

}  // namespace classtest
