// The PCI video modes. PCIVideoMode owns the page-aligned ring of frame
// slots the driver maps; PCICaptureMode reads frames out of a 16-slot ring
// the card fills, frame n in slot n mod 16, keeping three frames between
// itself and the card and skipping ahead when the reader falls behind.
#pragma once

#include <cstdint>
#include <memory>

#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoMode.h"
#include "video/lib/pci/PipeLock.h"

class PCIVideoConfig;
class PCIVideoIsoc;

class PCIVideoMode : public VideoMode {
 public:
  static uint8_t* AllocatePageAlignedBuffer(uint64_t bytes);
  static void FreePageAlignedBuffer(uint8_t* buffer);

  uint8_t* GetVideoBuffer() const { return fRing; }
  uint32_t GetNumFramesInBuffer() const { return fSlots; }
  uint32_t GetFrameSize() const { return fFrameSize; }
  bool IsActive() override { return fActive; }

  // The device's format now: raster from the mode word, sample layout
  // from the ring format word.
  static VideoFormat CurrentHardwareFormat(PCIVideoConfig* config);

 protected:
  explicit PCIVideoMode(VideoIsoc& isoc);
  PCIVideoMode(const PCIVideoMode& other);
  ~PCIVideoMode() override;

  // Throws -50 when the ring cannot be had.
  void AllocateVideoBuffer(uint32_t slots, uint32_t frameSize);
  void FreeVideoBuffer();
  void SetActive(bool active) { fActive = active; }
  static void ConvertVideoFormat(PCIVideoConfig* config, const VideoFormat& format, unsigned long& code, double fps);
  PCIVideoIsoc* GetPCIIsoc() const;
  // Under the global mutex: resolution and rate of the format into the
  // mode word, validated and written.
  static void ApplyFormat(PCIVideoConfig* config, const VideoFormat& format, double fps);

 private:
  bool fActive = false;
  uint8_t* fRing = nullptr;
  uint32_t fSlots = 0;
  uint32_t fFrameSize = 0;
};

class PCICaptureMode : public PCIVideoMode {
 public:
  static constexpr uint32_t kSlots = 16;
  static constexpr uint32_t kBufferFrames = 14;

  explicit PCICaptureMode(VideoIsoc& isoc);
  ~PCICaptureMode() override;

  void SetFormat(const VideoFormat& format, double framesPerSecond) override;
  VideoFormat GetFormat() override;
  double GetFrameRate() override;
  unsigned long GetFrameDelay() override;
  unsigned long GetBufferFrameCount() override;
  bool GetPlaybackStatusFlag() override;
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

  // The frame choice for a counter `a` (frames the card completed) and
  // the next frame to hand out: how many are ready, and which one to take
  // (false when none is complete yet).
  static uint32_t FramesReady(int64_t counter, int64_t next, bool lowLatency);
  static bool ChooseFrame(int64_t counter, int64_t next, bool lowLatency, int64_t& frame, bool& dropped);

  const PipeLock& GetPipeLock() const { return fPipeLock; }

 protected:
  bool DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) override;

 private:
  bool IsStreamingMode();
  void ClearRing();

  VideoConfigPtr fConfig;
  PCIVideoConfig* fPCIConfig = nullptr;
  int fFlags = kNone;
  VideoFormat fFormat;
  PipeLock fPipeLock;
  int64_t fNextFrame = 0;
  bool fRingDirty = true;
  bool fFrameDropped = false;
};
