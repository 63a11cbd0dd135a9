// The hardware queue: on every tick of the frame clock it moves the first
// host buffer into a playback frame of the device or out of a captured one,
// numbers the frame for the clock, and hands the buffer back done. Without
// frames from the device, capture buffers are blanked and played buffers
// retired one per tick.
#pragma once

#include <cstdint>

#include "plugins/avid/BufferQueue.h"
#include "plugins/avid/TOFThread.h"

class VideoFrame;
class VideoMode;

namespace Orvanta {
class Decompressor;
}

namespace AvidPlugIn {

class ZARNDevice;

class HardwareQueue final : public BufferQueue, public CompressionSettings::Client, public TOFThread::Client {
 public:
  // What one serving pass came to.
  enum Result {
    kNoMode = 0,
    kUntilNextTick = 1,
    kRepeated = 2,
    kNoHardwareFrame = 3,
    kConversionFailed = 4,
    kNotTaken = 5,
    kBeforeStart = 6,
    kHandedToHardware = 7,
    kFarEnoughAhead = 8,
  };

  HardwareQueue(ZARNDevice& adaptor, TOFThread& clock);
  ~HardwareQueue() override;

  // Serves once and starts the pacing; the frame the first buffer went to.
  // `onTheWay`: the host queued buffers that are still being converted
  // for this queue; they count as queued.
  void Start(int64_t startFrame, int64_t* actualFrame, bool onTheWay = false);
  void Hold();
  void ReleaseHold();
  void SetHoldLastFrame(bool hold);
  CompressionSettings& Settings() { return fSettings; }
  // How often the worker went to wait: it has done what a wake asked once
  // this count moves on.
  uint64_t WaitsEntered();

  // TOFThread::Client
  void Tick(int64_t frame) override;
  // CompressionSettings::Client
  void FormatChanged(const VideoFormat& hardware, uint32_t bitDepth) override;

  void Run() override;

  // Fills a capture buffer with black of its bit depth: the first line made,
  // every other a copy of it.
  static ACFRESULT Blank(acf::IVideo_Buffer* buffer);
  // Moves the picture between the buffer and the frame, by the frame's
  // direction.
  ACFRESULT MovePicture(acf::IVideo_Buffer* buffer, VideoFrame& frame, bool capture);

 private:
  void FlushHook() override;
  // Under the queue lock.
  Result Serve();
  void Retire(int64_t frameNumber, bool countGaps);

  ZARNDevice& fAdaptor;
  TOFThread& fClock;
  bool fStarted = false;
  bool fHeld = false;
  int64_t fStartFrame = 0;
  int64_t fLastServedTick = 0;
  int64_t fLastFrameNumber = 0;
  bool fRepeat = false;
  // A capture buffer was made black since the device last gave a frame.
  bool fBlanked = false;
  bool fHoldLastFrame = false;
  bool fTimeStamped = false;
  int64_t fLatestTick = 0;
  int64_t fLastQueued = 0;
  CompressionSettings fSettings;
  std::unique_ptr<Orvanta::Decompressor> fDecompressor;
  bool fWaiting = false;
  uint64_t fWaits = 0;
};

}  // namespace AvidPlugIn
