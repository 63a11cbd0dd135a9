// Capture from a FireWire video interface. The device sends each frame as
// a run of isochronous packets; the driver's receive DMA fills a ring of
// 16 entries and reports each finished one. The capture program turns
// finished entries into a queue of frames for the client, applies the
// capture flags, stamps each frame with the last vertical sync, drops
// frames evenly when the client falls behind and notices a stalled stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/app/ThreadSafeList.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/FireWireVideoMode.h"

class FireWireVideoConfig;
class FireWireVideoFrame;
class PipeLock;
class VideoFormat;
class VideoFormatImpl;

class CaptureProgram : public zarnfw::NuDCLProgram, public FireWireVideoIsoc::VSyncCallbackClient {
 public:
  static constexpr uint32_t kRingEntries = 16;
  static constexpr uint32_t kMostReady = 14;
  static constexpr uint32_t kRecycled = 0xFFFFFFFF;

  CaptureProgram(FireWireVideoIsoc& isoc, const VideoFormat& format, double framesPerSecond, uint32_t flags);
  ~CaptureProgram() override;

  bool Prepare() override;
  void IsocStateChanged(zarnfw::IsocState from, zarnfw::IsocState to) override;
  void BufferComplete(uint32_t index, uint32_t cycleTime) override;
  void VSyncCallback(unsigned long cycleTime) override;
  void SetFlags(uint32_t flags);
  // The frame handed out comes back: attached again when the client took
  // it, else queued again behind the frames waiting.
  void ReturnFrame(bool reattach);
  uint32_t ReadyCount();

  // The oldest ready frame becomes the current one; null when none is
  // ready or one is out.
  FireWireVideoFrame* TakeCurrentFrame();
  // The current frame back to the end of the ready queue.
  void RequeueCurrentFrame();
  bool HeaderPasses(const FireWireVideoFrame& frame) const;
  // Frames arrived, and no completion for more than five frame periods.
  bool Stalled() const;
  FireWireVideoFrame* GetCurrentFrame() const { return fCurrent; }
  uint32_t GetFrameDelay() const { return fFrameDelay; }
  uint32_t GetDropPosition() const { return fDropPosition; }
  uint32_t GetFlags() const { return fFlags; }
  uint32_t GetExpectedFirstWord() const { return fExpectedFirstWord; }
  Orvanta::ThreadSafeList<FireWireVideoFrame*>& FreeQueue() { return fFree; }
  Orvanta::ThreadSafeList<FireWireVideoFrame*>& ReadyQueue() { return fReady; }

 private:
  void Recycle(FireWireVideoFrame* frame);
  void BlackenEdgeLines(FireWireVideoFrame& frame);

  FireWireVideoIsoc& fIsoc;
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWireConfig;
  std::unique_ptr<VideoFormatImpl> fFormat;
  double fFrameRate;
  Orvanta::ThreadSafeList<FireWireVideoFrame*> fFree;
  Orvanta::ThreadSafeList<FireWireVideoFrame*> fReady;
  Orvanta::ThreadSafeList<FireWireVideoFrame*> fAll;
  FireWireVideoFrame* fCurrent = nullptr;
  uint32_t fExpectedFirstWord = 0;
  uint32_t fCheckValue = 0;
  uint32_t fCheckMask = 0;
  uint32_t fLastCompletion = 0;
  bool fFramesArrived = false;
  uint32_t fDropPosition = 0;
  uint32_t fFlags;
  uint32_t fFrameDelay = 0;
  std::atomic<uint32_t> fLastVSync{0};
};

class FireWireCaptureMode : public FireWireVideoMode {
 public:
  explicit FireWireCaptureMode(VideoIsoc& isoc);

  void SetFormat(const VideoFormat& format, double framesPerSecond) override;
  VideoFormat GetFormat() override;
  double GetFrameRate() override;
  unsigned long GetFrameDelay() override;
  unsigned long GetBufferFrameCount() override;
  bool Start(unsigned flags) override;
  bool GetPlaybackStatusFlag() override;
  bool IsActive() override;
  void SetFlags(int flags) override;
  int GetFlags() override;
  unsigned long GetNumFramesReady() override;
  std::unique_ptr<AutoFrame> GetFrame() override;
  bool CanGetFrame() override;
  bool WasFrameDropped() override;
  bool IsCapture() override;
  bool PrepareStart(unsigned flags) override;
  void Stopped() override;
  bool InsertingPulldown() override;
  zarnfw::NuDCLProgram* GetProgram() override;
  // Kept free after GetProgram.
  virtual void Reserved();

  CaptureProgram* GetCaptureProgram() const { return fProgram.get(); }

 protected:
  ~FireWireCaptureMode() override;
  bool DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) override;

 private:
  std::unique_ptr<CaptureProgram> fProgram;
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWireConfig;
  uint32_t fFlags = 0;
  std::unique_ptr<VideoFormat> fFormat;
  std::unique_ptr<PipeLock> fPipeLock;
  bool fDropped = false;
};
