// Turns one client frame (32-bit pixels, '2vuy' or 'v210', by the flags)
// into a frame of a format: DV, or uncompressed '2vuy' / 'v210' from 32-bit
// pixels.
#pragma once

#include <cstdint>

class VideoFormat;

namespace Orvanta {

class Compressor {
 public:
  class Impl;

  // Flags of SetFormat: bottom-up source, the simple search (0x02), and the
  // source kind (0x04 '2vuy', 0x08 'v210', 0x10 and 0x20 '2vuy' at half and
  // quarter size, else 32-bit pixels).
  static constexpr uint32_t kBottomUp = 0x01;
  static constexpr uint32_t kSimpleSearch = 0x02;

  Compressor();
  virtual ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Always rebuilds: stores the flags and format, takes the format's size
  // and makes a new codec.
  void SetFormat(const VideoFormat& format, uint32_t flags);
  void SetDimensions(uint32_t width, uint32_t height);
  void CompressFrame(uint8_t* destination, const uint8_t* source, int32_t rowBytes);

 private:
  Impl* fImpl;
};

}  // namespace Orvanta
