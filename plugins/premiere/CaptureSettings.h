// The capture settings as the host keeps them in the capture module's
// settings block: 32-bit words written big-endian, 60 bytes for a
// FireWire device, 72 for a PCI device or none; a block of another device
// family, layout or capture kind is refused.
#pragma once

#include <cstdint>

class VideoConfigPtr;

namespace zarn_premiere {

class CaptureSettings {
 public:
  static constexpr uint32_t kMagic = 0x5A41524E;  // "ZARN"
  static constexpr uint32_t kTag = 0x20204241;
  static constexpr uint32_t kFireWireLength = 60;
  static constexpr uint32_t kLength = 72;
  static constexpr int kAudioTracks = 6;

  // The record length for the device.
  static uint32_t Size(const VideoConfigPtr& config);

  // The defaults for the device and the capture format in use.
  CaptureSettings(const VideoConfigPtr& config, uint32_t captureFourCC);
  CaptureSettings(const CaptureSettings& other) = default;
  CaptureSettings& operator=(const CaptureSettings& other);

  void FillFromDevice(const VideoConfigPtr& config, uint32_t captureFourCC);

  // Takes a stored block of `blockSize` bytes (the size the host reports
  // for it) when it belongs to this record's device family, layout and
  // capture kind; false, the record unchanged, otherwise, and for a block
  // shorter than its own length word.
  bool Read(const void* block, uint32_t blockSize);
  // Writes `length` bytes.
  void Write(void* block) const;

  uint32_t magic = kMagic;
  uint32_t deviceCode;
  uint32_t tag = kTag;
  uint32_t length = kLength;
  uint32_t frameRate = 0;
  int32_t videoInput = 0;
  int32_t audioBitDepth = 16;
  int32_t sampleRate = 48000;
  int32_t showSettingsInPreview = 1;
  int32_t audioInputs[kAudioTracks] = {0, 1, -1, -1, -1, -1};
  uint32_t pixelFormat = 0;
  uint32_t formatFlags = 0;
  int32_t audioMonitoring = 1;
};

}  // namespace zarn_premiere
