// PCIPlaybackMode: feeds a client's frames to a PCI video card, which
// plays an 8-slot ring in order, frame n from slot n mod 8. The client
// fills frames two to four ahead of the card; when it falls behind or
// pauses, a worker thread keeps the ring showing the most recent picture,
// and once a picture has repeated for a while renders it as a still in the
// user's interlace pause mode (whole frame, or one field line-doubled) so
// that a paused interlaced picture does not flicker.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/Thread.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/pci/PCIVideoMode.h"

class PCIVideoFrame;

class PCIPlaybackMode : public PCIVideoMode, public VideoConfig::Listener, private Orvanta::Thread::RunHandler {
 public:
  static constexpr uint32_t kSlots = 8;
  static constexpr uint32_t kBufferFrames = 5;
  static constexpr int kRepeatsBeforeStill = 7;

  struct RingEntry {
    int32_t frame = -1;
    int32_t fieldMode = 0;
    bool supplied = false;
  };

  explicit PCIPlaybackMode(VideoIsoc& isoc);
  ~PCIPlaybackMode() override;

  void SetFormat(const VideoFormat& format, double framesPerSecond) override;
  VideoFormat GetFormat() override;
  double GetFrameRate() override;
  unsigned long GetFrameDelay() override;
  unsigned long GetBufferFrameCount() override;
  bool Start(unsigned flags) override;
  bool GetPlaybackStatusFlag() override;
  void SetFlags(int flags) override;
  int GetFlags() override;
  unsigned long GetNumFramesReady() override;
  std::unique_ptr<AutoFrame> GetFrame() override;
  bool CanGetFrame() override;
  bool WasFrameDropped() override;
  bool IsCapture() override;
  bool PrepareStart(unsigned flags) override;
  void Stop() override;
  void Stopped() override;
  bool InsertingPulldown() override;

  void StatusChanged(unsigned long status) override;
  void ConfigChanged() override;

  // The frame number the client fills next for a card at `counter` that
  // last handed out `written`; false when the client is far enough ahead.
  static bool NextFrameNumber(int64_t counter, int64_t written, int64_t& frame);
  // A picture from `source` into `destination` (one slot's picture bytes)
  // in field mode `wanted`, the source made in mode `made`: 0 the whole
  // frame, 1 the first field doubled, 2 the second.
  static void ConvertField(const PCIVideoFormat& format, uint8_t* destination, const uint8_t* source,
                           unsigned long bytes, int wanted, int made);

  const RingEntry& GetRingEntry(uint32_t slot) const { return fRing[slot % kSlots]; }
  int32_t GetWriteIndex() const { return fWriteIndex; }
  int GetRepeatCount() const { return fRepeatCount; }
  int GetPauseFieldMode() const { return fPauseFieldMode; }

 protected:
  bool DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) override;

 private:
  bool CheckRunning();
  // A frame from GetFrame comes back (from any thread): one hold less.
  void ReturnFrame();
  // The holds of the calling thread go (a stop on the thread that holds
  // a frame).
  void ReturnFramesOfThisThread();
  // With the mutex held: waits (the mutex released meanwhile) until no
  // frame is out, the stop flag is set or the time is up; answers whether
  // none is out.
  bool WaitForFramesBack(DWORD milliseconds);
  static constexpr DWORD kFramesBackMs = 5000;
  int EvaluatePauseFieldMode();
  void ShowPausedFrame();
  void Run() override { RepeatLoop(); }
  void RepeatLoop();
  uint8_t* Picture(uint32_t slot) const;
  unsigned long PictureBytes() const;
  void ClearPicture(uint8_t* picture) const;
  void DeleteFrames();

  VideoConfigPtr fConfig;
  PCIVideoConfig* fPCIConfig = nullptr;
  int fFlags = 0;
  VideoFormat fFormat;
  PipeLock fPipeLock;
  unsigned long fVANCSize = 0;
  unsigned long fPictureOffset = 0;
  // Runs the repeat loop (Run); its end is waited for as it goes.
  std::unique_ptr<Orvanta::Thread> fThread;
  Orvanta::Mutex fMutex;
  int32_t fWriteIndex = 0;
  RingEntry fRing[kSlots];
  bool fStop = false;
  PCIVideoFrame* fFrames[kSlots] = {};
  int fRepeatCount = 0;
  int fPauseFieldMode = 0;
  uint8_t* fStaging = nullptr;
  int32_t fPausedFrame = -1;
  bool fLastSeenRunning = false;
  bool fConfigChanged = false;
  HANDLE fWake = nullptr;
  // One entry a frame handed out and not yet back: the thread that took
  // it; fReturned (manual reset) is set while none is out.
  std::vector<DWORD> fHolders;
  HANDLE fReturned = nullptr;
};
