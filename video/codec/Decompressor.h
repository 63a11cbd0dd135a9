// Turns one frame of a format (DV, or uncompressed '2vuy' / 'v210') into a
// client buffer of 32-bit pixels, '2vuy' or 'v210', top-down or bottom-up,
// optionally one field with its lines doubled.
#pragma once

#include <cstdint>

class VideoFormat;

namespace Orvanta {

class Decompressor {
 public:
  class Impl;

  // Flags of SetFormat.
  static constexpr uint32_t kBottomUp = 0x01;
  static constexpr uint32_t kSingleFieldDoubled = 0x02;
  static constexpr uint32_t kOutput2vuy = 0x04;
  static constexpr uint32_t kOutputV210 = 0x08;

  Decompressor();
  virtual ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Keeps everything when the valid stored format and flags are the same;
  // otherwise stores both, takes the format's size and makes a new codec.
  void SetFormat(const VideoFormat& format, uint32_t flags);
  // The client picture's size: it governs the uncompressed conversions and
  // where a bottom-up picture starts.
  void SetDimensions(uint32_t width, uint32_t height);
  void DecompressFrame(uint8_t* destination, int32_t rowBytes, const uint8_t* source);

 private:
  Impl* fImpl;
};

}  // namespace Orvanta
