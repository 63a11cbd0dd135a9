// The compressor: playback frames the device cannot take as they come are
// converted on its own thread into the plug-in's buffers and queued on the
// hardware queue. Converted buffers come back to a free list, so the steady
// state allocates nothing; at most six are out at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/avid/BufferQueue.h"
#include "plugins/avid/VideoBuffer.h"

namespace Orvanta {
class Compressor;
}

namespace AvidPlugIn {

class HardwareQueue;

class Compressor final : public BufferQueue, public VideoBuffer::Client, public CompressionSettings::Client {
 public:
  static constexpr uint32_t kMaxOutstanding = 6;

  explicit Compressor(HardwareQueue& target);
  ~Compressor() override;

  CompressionSettings& Settings() { return fSettings; }
  // Buffers made since construction, and those out on the hardware queue.
  uint32_t BuffersMade();
  uint32_t Outstanding();
  // Whether host buffers wait here or one is being converted and not yet
  // on the hardware queue.
  bool Holds();

  void BufferReturned(VideoBuffer* buffer) override;
  void FormatChanged(const VideoFormat& hardware, uint32_t bitDepth) override;
  void Run() override;

 private:
  void BufferAdded() override;
  void FlushHook() override;

  HardwareQueue& fTarget;
  std::vector<VideoBuffer*> fFree;
  uint32_t fOutstanding = 0;
  uint32_t fMade = 0;
  bool fWaiting = false;
  bool fConverting = false;
  bool fInHand = false;  // a host buffer taken, its conversion not yet queued
  bool fDiscard = false;
  CompressionSettings fSettings;
  std::unique_ptr<Orvanta::Compressor> fCompressor;
  uint32_t fScale = 0;
  std::unique_ptr<VideoFormat> fHardwareFormat;
  bool fFormatChanged = false;
};

}  // namespace AvidPlugIn
